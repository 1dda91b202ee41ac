/*
 * Checks each chosen download against the SHA-256 its action carries, works out where it lies
 * before the install, and clears the updater temp folder once a run is over. ForEachChosenDownload
 * is the walk shared by FindTamperedPayload and RemoveDownloadedPayloads. GetPayloadPath joins
 * IsPlacedByInstall and GetStagingPath into the path the check reads. Paths are compared only
 * after Normal. The cleanup gathers the ONCLOSE run locations first, and both its per-download
 * removal and RemoveLeftDownloads skip them.
 */
#include "engine/PayloadCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/BackUp.h"
#include "engine/ResumeFile.h"
#include "foundation/EventActions.h"
#include "foundation/FileDigest.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"

namespace {

// Absolute and normalised, without a trailing "/".
std::string Normal(const std::string& path) {
  return CBackUp::NormalisePath(path);
}

// Strictly below, with a '/' after the base: for base "/t/u", "/t/u/a" is inside while "/t/ux" and
// "/t/u" are not. path is compared as given, so callers normalise it.
bool IsInside(const std::string& folder, const std::string& path) {
  const std::string base = Normal(folder);
  return !base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
         path[base.size()] == '/';
}

}  // namespace

bool IsPayloadIntact(const CFileDownloadAction& action, const std::string& path) {
  if (action.IsDisplayedOnly()) return true;
  // An action without a SHA256 fails here without the file being read.
  return !action.GetSha256().empty() && FileSha256Hex(path) == action.GetSha256();
}

void DeletePayload(const std::string& path) {
  // The error_code overloads keep a missing file from throwing, and the resume file goes even when
  // the payload was already gone.
  std::error_code error;
  std::filesystem::remove(path, error);
  std::filesystem::remove(GetResumeFilePath(path), error);
}

void RemoveEmptyFoldersAbove(const std::string& path, const std::string& tempFolder) {
  const std::string top = Normal(tempFolder);
  const std::string file = Normal(path);
  if (!IsInside(top, file)) return;
  // The folders between the temp folder and the file, entered one by one
  // through their descriptors without following a link: a link on the way
  // ends the walk, so no folder it leads to is removed.
  std::vector<std::string> parts;
  // With top "/t" and file "/t/downloads/a/b.bin" the parts are "downloads" and "a"; the file's
  // own name has no slash after it.
  for (size_t start = top.size() + 1, slash; (slash = file.find('/', start)) != std::string::npos;
       start = slash + 1)
    parts.push_back(file.substr(start, slash - start));
  std::vector<int> fds{::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (fds.back() < 0) return;
  for (const std::string& part : parts) {
    const int fd =
        ::openat(fds.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A missing folder or a link stops the descent; only the folders opened so far are candidates.
    if (fd < 0) break;
    fds.push_back(fd);
  }
  // From the deepest up; unlinkat(2) removes an empty folder only, and never
  // what a link swapped in since leads to.
  for (size_t i = fds.size() - 1; i > 0; --i) {
    // fds[i] is parts[i - 1] opened inside fds[i - 1]; the first folder that is not empty ends the
    // climb, and fds[0], the temp folder, is never removed.
    if (::unlinkat(fds[i - 1], parts[i - 1].c_str(), AT_REMOVEDIR) != 0) break;
  }
  for (const int fd : fds) ::close(fd);
}

std::string GetStagingPath(const std::string& tempFolder, const std::string& destination) {
  const std::string path = Normal(destination);
  // With temp "/t", "/opt/app/x" becomes "/t/downloads/opt/app/x".
  const size_t first = path.find_first_not_of('/');
  if (tempFolder.empty() || first == std::string::npos) return {};
  const std::string_view relative = std::string_view(path).substr(first);
  if (relative == ".." || relative.starts_with("../")) return {};
  return Normal(tempFolder) + "/downloads/" + std::string(relative);
}

bool IsPlacedByInstall(const std::string& tempFolder, const std::string& destination) {
  // A destination equal to the temp folder is not strictly inside it, so it counts as placed by
  // the install.
  return !destination.empty() && !IsInside(tempFolder, Normal(destination));
}

std::string GetPayloadPath(const std::string& tempFolder, const std::string& destination) {
  return IsPlacedByInstall(tempFolder, destination) ? GetStagingPath(tempFolder, destination)
                                                    : destination;
}

bool ForEachChosenDownload(const CUpdateInfo& info, const DownloadVisitor& visit) {
  for (int f = 0; f < info.GetFileCount(); ++f) {
    const CUpdateFileItem& file = *info.GetFile(f);
    if (!file.GetToUpdate()) continue;
    for (int a = 0; a < file.GetActionCount(); ++a) {
      const auto* download = dynamic_cast<const CFileDownloadAction*>(file.GetAction(a));
      if (download != nullptr && !visit(file, *download)) return false;
    }
  }
  return true;
}

std::optional<std::string> FindTamperedPayload(const CUpdateInfo& info,
                                               const std::string& tempFolder) {
  std::optional<std::string> tampered;
  ForEachChosenDownload(info, [&](const CUpdateFileItem&, const CFileDownloadAction& download) {
    const std::string path = GetPayloadPath(tempFolder, download.GetDestination());
    if (!IsPayloadIntact(download, path)) tampered = path;
    // Returning false once a path is found ends the walk, so tampered holds the first failing
    // download.
    return !tampered;
  });
  return tampered;
}

void RemoveDownloadedPayloads(const CUpdateInfo& info, const CEventActionTable& events,
                              const std::string& tempFolder, const std::string& rollbackFolder) {
  std::vector<std::string> kept;
  const CEventActionList& onClose = events.GetEvent(ONCLOSE);
  for (int i = 0; i < onClose.GetCount(); ++i) {
    if (const auto* run = dynamic_cast<const CRunAction*>(onClose.GetAt(i)))
      kept.push_back(Normal(run->GetLocation()));
  }
  const auto remove = [&](const std::string& path) {
    const std::string normal = Normal(path);
    // A destination elsewhere is left alone here; its staged copy goes with "downloads" below.
    if (!IsInside(tempFolder, normal) || IsInside(rollbackFolder, normal)) return;
    for (const std::string& k : kept) {
      if (k == normal) return;
    }
    DeletePayload(normal);
  };
  ForEachChosenDownload(info, [&](const CUpdateFileItem&, const CFileDownloadAction& download) {
    if (!download.GetDestination().empty()) {
      remove(download.GetDestination());
      return true;
    }
    // Fetched to the temp folder under the name of the location that answered.
    for (int l = 0; l < download.GetLocationCount(); ++l)
      remove(tempFolder + download.GetFileName(l));
    return true;
  });
  // Links in it are removed, never followed.
  CFunctions::GetInstance().DeleteFolderTree(Normal(tempFolder) + "/downloads", true);
  // What runs cut off before left (their releases are not this one).
  RemoveLeftDownloads(tempFolder, kept);
}

void RemoveLeftDownloads(const std::string& tempFolder, const std::vector<std::string>& kept) {
  const std::string top = Normal(tempFolder);
  if (top.empty()) return;
  std::error_code ec;
  std::vector<std::filesystem::path> left;
  // Entries are collected before any is deleted; a listing error ends the loop, and those
  // collected are still removed.
  for (std::filesystem::directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == "restoreinfo.xml" || name == "rollback" || name.ends_with(".lock")) continue;
    if (std::find(kept.begin(), kept.end(), Normal(it->path().string())) != kept.end()) continue;
    left.push_back(it->path());
  }
  CFunctions& functions = CFunctions::GetInstance();
  for (const std::filesystem::path& path : left) {
    // symlink_status makes a link to a folder count as a file, so remove deletes the link alone.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
      functions.DeleteFolderTree(path.string(), true);
    } else {
      std::filesystem::remove(path, ec);
    }
    // Logged only when the entry is really gone; a failed removal stays silent.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      CLog::GetInstance().WriteOwnWhenOpen("removed " + path.string() + ", downloaded by a run");
  }
}
