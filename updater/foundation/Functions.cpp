#include "foundation/Functions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "foundation/FileVersion.h"
#include "foundation/Log.h"
#include "foundation/Md5.h"
#include "foundation/Numbers.h"
#include "foundation/UrlOrigin.h"
#include "platform/SafeFileWriter.h"

namespace fs = std::filesystem;

CFunctions& CFunctions::GetInstance() {
  static CFunctions instance;
  return instance;
}

// --- versions -------------------------------------------------------------

std::string CFunctions::GetVersionSeparator(const std::string& version) const {
  for (const char* candidate : {".", ",", "_", "|", "-", " "}) {
    if (version.find(candidate) != std::string::npos) return candidate;
  }
  return {};
}

namespace {

std::vector<int32_t> VersionNumbers(const std::string& version, const std::string& separator) {
  std::vector<int32_t> numbers;
  size_t start = 0;
  while (numbers.size() < static_cast<size_t>(CFunctions::kMaxVersionParts)) {
    const size_t end = separator.empty() ? std::string::npos : version.find(separator, start);
    std::string part = version.substr(start, end == std::string::npos ? end : end - start);
    std::erase(part, ' ');
    numbers.push_back(AtolSaturated(part));
    if (end == std::string::npos) break;
    start = end + separator.size();
  }
  return numbers;
}

}  // namespace

int CFunctions::CompareVersions(const std::string& a, const std::string& b) const {
  const std::vector<int32_t> first = VersionNumbers(a, GetVersionSeparator(a));
  const std::vector<int32_t> second = VersionNumbers(b, GetVersionSeparator(b));
  for (size_t i = 0; i < static_cast<size_t>(kMaxVersionParts); ++i) {
    const int32_t x = i < first.size() ? first[i] : 0;
    const int32_t y = i < second.size() ? second[i] : 0;
    if (x != y) return x > y ? 1 : 2;
  }
  return 0;
}

// --- single files ---------------------------------------------------------

std::string CFunctions::GetFileVersion(const std::string& path) const {
  CFileVersion version;
  if (!version.Load(path)) return kNoVersion;
  std::string text = version.GetFileVersion();
  return text.empty() ? std::string(kNoVersion) : text;
}

namespace {

bool LocalModificationTime(const std::string& path, std::tm& local) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  const time_t when = st.st_mtime;
  return ::localtime_r(&when, &local) != nullptr;
}

}  // namespace

std::string CFunctions::GetFileDate(const std::string& path) const {
  std::tm t{};
  if (!LocalModificationTime(path, t)) return kNoDate;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string CFunctions::GetFileDateTime(const std::string& path) const {
  std::tm t{};
  if (!LocalModificationTime(path, t)) return kNoDateTime;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string CFunctions::GetFileHash(const std::string& path) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  CMd5Context context;
  ComputeFileMd5(path, context);
  return context.GetHexDigest();
}

int64_t CFunctions::GetFileSize(const std::string& path) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  ::close(fd);
  return size;
}

// --- folder trees -----------------------------------------------------------

namespace {

std::string WithoutTrailingSlashes(const std::string& path) {
  std::string result = path;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// Adds up the files of a folder. Only real folders are entered, so a link
// (to a folder or anywhere above) can never make the walk go round.
void SumFolder(const std::string& folder, bool bRecursive, int64_t& count, int64_t& size) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (bRecursive) SumFolder(path, bRecursive, count, size);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // A link to a file counts as that file; links to folders and dangling
      // links count nothing.
      if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    }
    ++count;
    if (S_ISREG(st.st_mode)) size += static_cast<int64_t>(st.st_size);
  }
  ::closedir(dir);
}

}  // namespace

int64_t CFunctions::CountFiles(const std::string& folder, bool bRecursive) const {
  int64_t count = 0, size = 0;
  if (!folder.empty()) SumFolder(WithoutTrailingSlashes(folder), bRecursive, count, size);
  return count;
}

int64_t CFunctions::GetFolderSize(const std::string& folder, bool bRecursive) const {
  int64_t count = 0, size = 0;
  if (!folder.empty()) SumFolder(WithoutTrailingSlashes(folder), bRecursive, count, size);
  return size;
}

int CFunctions::MakeFolder(const std::string& folder) {
  // mkdir takes the umask away from its mode: 0755 stays 0755 under 002 or
  // 000, and becomes 0750 or 0700 under 027 or 077, as the account wants;
  // the owner's bits stay whatever the umask.
  return platform::MakeOwnFolder(folder, kFolderMode);
}

int CFunctions::CompareDates(std::string_view a, std::string_view b) {
  // The runs of digits of each, leading zeros left out, so that a number of
  // any length compares by its length first.
  const auto numbers = [](std::string_view text) {
    std::vector<std::string_view> parts;
    for (size_t at = 0; at < text.size();) {
      if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      std::string_view digits = text.substr(at, end - at);
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      parts.push_back(digits);
      at = end;
    }
    return parts;
  };
  const std::vector<std::string_view> x = numbers(a);
  const std::vector<std::string_view> y = numbers(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::string_view p = i < x.size() ? x[i] : "0";
    const std::string_view q = i < y.size() ? y[i] : "0";
    if (p.size() != q.size()) return p.size() > q.size() ? 1 : -1;
    if (const int order = p.compare(q); order != 0) return order > 0 ? 1 : -1;
  }
  return 0;
}

bool CFunctions::CreateFolderPath(const std::string& path, std::string* why) const {
  if (why) why->clear();
  if (path.empty()) return false;
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Up from the deepest folder to the first that is there (one look for a
  // folder that is there already, as every file of an update finds it),
  // then each missing one from the top down, so that every one made has the
  // run's mode (create_directories would give them 0777 less the umask).
  std::vector<std::string> missing;
  struct stat status {};
  while (::stat(folder.c_str(), &status) != 0 && errno == ENOENT) {
    missing.push_back(folder);
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) break;  // relative: the current folder is there
    folder.erase(slash == 0 ? 1 : slash);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  }
  int failed = 0;
  std::string failedFolder;
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    const int error = MakeFolder(*made);
    if (error != 0 && error != EEXIST) {
      failed = error;
      failedFolder = *made;
      break;
    }
  }
  std::error_code error;
  if (fs::is_directory(fs::path(path), error)) return true;
  if (why) {
    // The topmost part that is there but is no folder stands in the way.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    for (size_t end = trimmed.find('/', 1); why->empty(); end = trimmed.find('/', end + 1)) {
      const std::string part = trimmed.substr(0, end);
      struct stat st {};
      if (::lstat(part.c_str(), &st) == 0 && !fs::is_directory(fs::path(part), error)) {
        *why = "the folder " + part + " cannot be made: " +
               (S_ISLNK(st.st_mode) ? "a link that leads to no folder" : "a file of that name") +
               " is in its place";
      }
      if (end == std::string::npos) break;
    }
    if (why->empty()) {
      *why = "the folder " + (failedFolder.empty() ? trimmed : failedFolder) +
             " cannot be made: " + std::strerror(failed != 0 ? failed : ENOTDIR);
    }
  }
  return false;
}

namespace {

// Deletes what lies below the folder open as dirFd (and closes it). Every
// step goes through the folder's descriptor with O_NOFOLLOW, so a link, even
// one swapped in while the walk runs, is removed and never entered.
void DeleteBelow(int dirFd) {
  // Like taking off the read-only attribute: entries of a folder without
  // write permission cannot be removed.
  struct stat st {};
  if (::fstat(dirFd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
    ::fchmod(dirFd, (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    const int childFd =
        ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd >= 0) {
      DeleteBelow(childFd);
      ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dirFd, name.c_str(), 0);
    }
  }
  ::closedir(dir);  // closes dirFd
}

}  // namespace

// A relative path would be taken from whatever the current folder is when a
// delete is replayed, so only absolute paths below the root are deleted.
bool CFunctions::IsRefusedFolder(const std::string& folder) {
  if (!folder.starts_with('/')) return true;
  const std::string normal = fs::path(folder).lexically_normal().string();
  return normal.find_first_not_of('/') == std::string::npos;
}

bool CFunctions::DeleteFolderTree(const std::string& folder, bool bRemoveFolder) const {
  if (IsRefusedFolder(folder)) return false;
  const std::string target = WithoutTrailingSlashes(folder);
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return true;
  if (S_ISLNK(st.st_mode)) {
    // A link given as the folder is removed itself; its target stays.
    if (bRemoveFolder) ::unlink(target.c_str());
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return true;
  const int dirFd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return true;
  DeleteBelow(dirFd);
  if (bRemoveFolder) ::rmdir(target.c_str());
  return true;
}

// --- texts ------------------------------------------------------------------

bool CFunctions::IsUrl(const std::string& text) const {
  return text.starts_with("http") || text.starts_with("www");
}

std::string CFunctions::GetRegistryRoot(const std::string& path) const {
  const size_t first = path.find('\\');
  return first == std::string::npos ? path : path.substr(0, first);
}

std::string CFunctions::GetRegistryKey(const std::string& path) const {
  const size_t first = path.find('\\');
  std::string rest = first == std::string::npos ? path : path.substr(first + 1);
  const size_t last = rest.rfind('\\');
  if (last != std::string::npos) rest.erase(last);
  return rest;
}

std::string CFunctions::GetRegistryValueName(const std::string& path) const {
  const size_t last = path.rfind('\\');
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string CFunctions::StripParenthesisSuffix(const std::string& text) const {
  const size_t open = text.rfind('(');
  if (open == std::string::npos) return text;
  std::string result = text.substr(0, open);
  while (!result.empty() && (result.back() == ' ' || result.back() == '\t' ||
                             result.back() == '\r' || result.back() == '\n'))
    result.pop_back();
  return result;
}

std::string CFunctions::ReplaceCredentialVariables(const std::string& text,
                                                   const SCredentials& credentials, bool inUrl,
                                                   std::string* shown) {
  const struct {
    std::string_view name;
    const std::string* value;
    bool secret;
  } variables[] = {
      {"%ftpusername%", &credentials.strFtpUserName, false},
      {"%ftppassword%", &credentials.strFtpPassword, true},
      {"%httpusername%", &credentials.strHttpUserName, false},
      {"%httppassword%", &credentials.strHttpPassword, true},
  };
  // One scan over the original text: what has been inserted is never
  // searched again, so a value holding a variable name stays as it is.
  std::string result;
  if (shown) shown->clear();
  size_t at = 0;
  while (at < text.size()) {
    bool bReplaced = false;
    for (const auto& variable : variables) {
      if (text.compare(at, variable.name.size(), variable.name) == 0) {
        const std::string value = inUrl ? PercentEncode(*variable.value) : *variable.value;
        result += value;
        if (shown) *shown += variable.secret && !value.empty() ? std::string("***") : value;
        at += variable.name.size();
        bReplaced = true;
        break;
      }
    }
    if (!bReplaced) {
      if (shown) *shown += text[at];
      result += text[at++];
    }
  }
  return result;
}

namespace {

std::string ReplaceShown(const std::string& text, const SCredentials& credentials, bool inUrl) {
  std::string shown;
  std::string replaced = CFunctions::ReplaceCredentialVariables(text, credentials, inUrl, &shown);
  CLog::GetInstance().KeepShownLocation(replaced, std::move(shown));
  return replaced;
}

}  // namespace

std::string CFunctions::ReplaceCredentialVariables(const std::string& text) const {
  return ReplaceShown(text, m_credentialSource ? m_credentialSource() : SCredentials{}, false);
}

std::string CFunctions::ReplaceCredentialVariablesInUrl(const std::string& text) const {
  return ReplaceShown(text, m_credentialSource ? m_credentialSource() : SCredentials{}, true);
}

void CFunctions::SetCredentialSource(std::function<SCredentials()> source) {
  m_credentialSource = std::move(source);
}
