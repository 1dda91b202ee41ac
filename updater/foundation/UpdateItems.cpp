/*
 * Converts file-action kinds to and from their type texts through a single table, and appends
 * download locations and file actions up to their fixed limits.
 */
#include "foundation/UpdateItems.h"

#include "foundation/KindTexts.h"
#include "foundation/Paths.h"

namespace {

// GetTypeText and GetKindOf both look up this one table, so a kind and its text must be added here
// together.
constexpr SKindText<FileActionKind> kFileTypes[] = {
    {FileActionKind::Download, "download"}, {FileActionKind::Copy, "copy"},
    {FileActionKind::Run, "run"},           {FileActionKind::Delete, "delete"},
    {FileActionKind::Unzip, "unzip"},       {FileActionKind::SetFileAttr, "setfileattr"},
    {FileActionKind::Register, "register"},
};

}  // namespace

const char* CFileAction::GetTypeText(FileActionKind kind) {
  return GetKindText(kFileTypes, kind);
}

bool CFileAction::GetKindOf(const std::string& type, FileActionKind& kind) {
  return FindKindOfText(kFileTypes, type, kind);
}

bool CFileDownloadAction::AddLocation(std::string location, std::optional<std::string> fileName) {
  if (m_locations.size() >= kMaxLocations) return false;
  // The fallback name is taken before `location` is moved from, while the string is still intact.
  m_fileNames.push_back(fileName ? std::move(*fileName) : GetTextAfterLast(location));
  m_locations.push_back(std::move(location));
  return true;
}

int CUpdateFileItem::AddAction(std::unique_ptr<CFileAction> action) {
  if (m_actions.size() >= kMaxActions) return -1;
  m_actions.push_back(std::move(action));
  // The index is the new last position: the first action gets 0.
  return static_cast<int>(m_actions.size()) - 1;
}
