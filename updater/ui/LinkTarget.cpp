/*
 * Decides whether a link target may be opened and opens it with the desktop's opener.
 * OpenLinkTarget strips the quotes and checks the target with IsOpenableLinkTarget against the
 * folders from GetLinkFolders before calling the opener. A web or mail address passes by its
 * scheme; a path must be absolute, must exist and must resolve to a location below one of the
 * folders.
 */
#include "ui/LinkTarget.h"

#include <filesystem>
#include <system_error>

#include "foundation/Paths.h"
#include "platform/AsciiText.h"
#include "platform/Shell.h"

namespace {

// Compares path components rather than string prefixes, so "/opt/app2/x" is not inside "/opt/app".
// At least one component must follow the base, so the folder itself does not count.
bool IsInside(const std::filesystem::path& file, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  auto f = file.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    // Iterating "/opt/app/" ends with an empty element, which is skipped.
    if (b->empty()) continue;  // the trailing separator of a folder
    if (f == file.end() || *f != *b) return false;
    ++f;
  }
  return f != file.end();
}

}  // namespace

std::string StripLinkQuotes(std::string_view target) {
  // At most one quote is removed from each end.
  if (!target.empty() && target.front() == '"') target.remove_prefix(1);
  if (!target.empty() && target.back() == '"') target.remove_suffix(1);
  return std::string(target);
}

bool IsOpenableLinkTarget(const std::string& target, const std::vector<std::string>& folders) {
  const std::string lower = platform::AsciiLower(target);
  for (const char* scheme : {"http://", "https://"}) {
    if (lower.starts_with(scheme) && lower.size() > std::string_view(scheme).size()) return true;
  }
  if (lower.starts_with("mailto:") && lower.size() > 7) return true;
  // Only absolute paths are considered; relative names are refused.
  if (target.empty() || target.front() != '/') return false;
  std::error_code ec;
  // canonical fails for a missing file and resolves ".." and links, so "/opt/app/../etc/x" is
  // checked as "/opt/etc/x".
  const std::filesystem::path file = std::filesystem::canonical(target, ec);
  if (ec) return false;
  for (const std::string& folder : folders) {
    if (IsInside(file, folder)) return true;
  }
  return false;
}

std::vector<std::string> GetLinkFolders() {
  const CPaths& paths = CPaths::GetInstance();
  return {paths.GetApplicationFolder(), paths.GetUpdaterFolder(), paths.GetUpdaterTempFolder()};
}

bool OpenLinkTarget(std::string_view target) {
  const std::string stripped = StripLinkQuotes(target);
  if (!IsOpenableLinkTarget(stripped, GetLinkFolders())) return false;
  // True only when the opener returned a value.
  return platform::OpenWithDesktop(stripped).has_value();
}
