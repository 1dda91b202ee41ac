/*
 * Collects the folders that an install or a backup replay writes into, and checks that no account
 * other than the running one or root can change a folder on the way to them. CFolderList gathers
 * folders once each, in the order first named. GetInstallTargetFolders walks the update records
 * and their file actions, and GetReplayTargetFolders walks the backup actions and the saved trees
 * on disk. FindChangeable passes each folder, with the installation roots, to
 * platform::FindChangeableFolders and merges the findings into one SChangeableFolder.
 * ReportChangeableFolder turns that into a refusal for the log and stderr.
 */
#include "engine/TargetFolders.h"

#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "engine/PayloadCheck.h"
#include "engine/UnzipFile.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "platform/FileTrust.h"
#include "platform/ProgramFolder.h"

namespace {

// The folder a path's last part lies in; the path itself for a folder.
std::string FolderOf(const std::string& path) {
  // Trailing slashes go first, then the last part: "/a/b/" gives "/a", "/x" gives "/", and a name
  // with no slash gives ".".
  std::string text = path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const size_t slash = text.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : text.substr(0, slash);
}

// Folders in the order first named, each once.
class CFolderList {
 public:
  void Add(const std::string& folder) {
    // Empty folders are dropped, and a repeated folder keeps its first place. The check compares
    // text, so "/a" and "/a/" count as two.
    if (!folder.empty() && m_seen.insert(folder).second) m_folders.push_back(folder);
  }
  void AddFolderOf(const std::string& path) {
    if (!path.empty()) Add(FolderOf(path));
  }
  // Moves the list out, so it is called once, after all adds.
  std::vector<std::string> Take() { return std::move(m_folders); }

 private:
  std::unordered_set<std::string> m_seen;
  std::vector<std::string> m_folders;
};

void AddActionFolders(const CFileAction& action, CFolderList& folders) {
  switch (action.GetKind()) {
    case FileActionKind::Copy:
      folders.AddFolderOf(static_cast<const CFileCopyAction&>(action).GetNewLocation());
      return;
    case FileActionKind::Delete:
      folders.AddFolderOf(static_cast<const CFileDeleteAction&>(action).GetLocation());
      return;
    case FileActionKind::SetFileAttr:
      folders.AddFolderOf(static_cast<const CFileSetAttrAction&>(action).GetLocation());
      return;
    case FileActionKind::Register:
      folders.AddFolderOf(static_cast<const CFileRegisterAction&>(action).GetLocation());
      return;
    case FileActionKind::Download: {
      const auto& download = static_cast<const CFileDownloadAction&>(action);
      const std::string& temp = CPaths::GetInstance().GetUpdaterTempFolder();
      // A download counts only when the install places it; otherwise it stays in the temp folder,
      // which is already listed.
      if (IsPlacedByInstall(temp, download.GetDestination())) {
        folders.AddFolderOf(download.GetDestination());
        // And where it was staged, which the install reads it from.
        folders.AddFolderOf(GetStagingPath(temp, download.GetDestination()));
      }
      return;
    }
    case FileActionKind::Unzip: {
      const auto& unzip = static_cast<const CFileUnzipAction&>(action);
      // An archive that cannot be read unpacks nothing: its action fails.
      CUnzipFile archive(unzip.GetLocation());
      for (const std::string& folder : archive.GetEntryFolders(unzip.GetDestination()))
        folders.Add(folder);
      return;
    }
    default:
      return;
  }
}

}  // namespace

std::vector<std::string> GetInstallationFolders() {
  const CPaths& paths = CPaths::GetInstance();
  // The application folder, the updater folder and the running program's folder, which
  // FindChangeableTargetFolder uses as roots.
  return {paths.GetApplicationFolder(), paths.GetUpdaterFolder(), GetExecutableFolder()};
}

std::vector<std::string> GetInstallTargetFolders(const CUpdateInfo& info) {
  const CPaths& paths = CPaths::GetInstance();
  CFolderList folders;
  // The updater's own folders lead the list, ahead of those of the records.
  folders.Add(paths.GetUpdaterFolder());
  folders.Add(paths.GetUpdaterTempFolder());
  folders.Add(paths.GetRollbackFolder());
  for (int i = 0; i < info.GetFileCount(); ++i) {
    const CUpdateFileItem& file = *info.GetFile(i);
    // Records not marked to be updated write nothing and are left out.
    if (!file.GetToUpdate()) continue;
    for (int j = 0; j < file.GetActionCount(); ++j) AddActionFolders(*file.GetAction(j), folders);
  }
  for (int i = 0; i < info.GetIniItemCount(); ++i)
    folders.AddFolderOf(info.GetIniItem(i)->GetLocation());
  return folders.Take();
}

std::vector<std::string> GetReplayTargetFolders(const std::vector<CBackupAction>& actions) {
  CFolderList folders;
  for (const CBackupAction& action : actions) {
    switch (action.GetKind()) {
      case CBackupAction::BACKUP_COPY: {
        const std::string& saved = action.GetFirst();
        const std::string& target = action.GetSecond();
        folders.AddFolderOf(saved);
        folders.AddFolderOf(target);
        std::error_code ec;
        // With symlink_status, a link to a folder is not taken for a saved tree, and a saved plain
        // file stops here.
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(saved, ec))) break;
        // A saved tree is put back folder by folder.
        folders.Add(target);
        // The walk ends at its first error and keeps the folders found so far; folder links are
        // not added.
        for (std::filesystem::recursive_directory_iterator it(saved, ec), end; !ec && it != end;
             it.increment(ec)) {
          if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.Add(target + "/" + it->path().lexically_relative(saved).string());
        }
        break;
      }
      case CBackupAction::BACKUP_DELETE:
      case CBackupAction::BACKUP_UNREGISTER:
        folders.AddFolderOf(action.GetFirst());
        break;
      // A registry action writes no file, so it adds no folder.
      case CBackupAction::BACKUP_REGISTRY:
        break;
    }
  }
  return folders.Take();
}

std::vector<std::string> GetPathFolders(const std::vector<std::string>& paths) {
  CFolderList folders;
  for (const std::string& path : paths) folders.AddFolderOf(path);
  return folders.Take();
}

namespace {

// Every folder on the way to these (below one of roots) that another account
// may change, with the links refused beside them.
SChangeableFolder FindChangeable(const std::vector<std::string>& folders,
                                 const std::vector<std::string>& roots,
                                 const std::vector<platform::SChangeable>& refused = {}) {
  SChangeableFolder found;
  // A finding reached from two folders is reported once, keyed by its path, and the refused links
  // come first.
  std::unordered_set<std::string> named;
  std::vector<platform::SChangeable> all = refused;
  for (const std::string& folder : folders) {
    for (platform::SChangeable& one : platform::FindChangeableFolders(folder, roots))
      if (named.insert(one.path).second) all.push_back(std::move(one));
  }
  for (const platform::SChangeable& one : all) {
    // The first finding names the folder and every reason is joined with "; ", so when nothing is
    // found all three fields stay empty.
    if (found.folder.empty()) found.folder = one.path;
    found.reason += (found.reason.empty() ? "" : "; ") + one.reason;
  }
  found.wayOut = platform::DescribeWayOut(all);
  return found;
}

}  // namespace

SChangeableFolder FindChangeableTargetFolder(const std::vector<std::string>& folders) {
  return FindChangeable(folders, GetInstallationFolders());
}

SChangeableFolder FindChangeableReplayFolder(const std::vector<CBackupAction>& recorded,
                                             const std::vector<CBackupAction>& resolved) {
  // Folders both as recorded and as resolved are checked, one list after the other.
  std::vector<std::string> folders = GetReplayTargetFolders(recorded);
  for (std::string& folder : GetReplayTargetFolders(resolved)) folders.push_back(std::move(folder));
  return FindChangeableTargetFolder(folders);
}

SChangeableFolder FindChangeableTempFolder() {
  const std::string temp = CPaths::GetInstance().GetUpdaterTempFolder();
  // Without a temp folder there is nothing to check.
  if (temp.empty()) return {};
  // The appended letter makes FolderOf drop only the trailing slash of the temp folder.
  const std::string top = FolderOf(temp + "x");  // without its trailing "/"
  const std::string downloads = top + "/downloads";
  std::vector<std::string> roots = GetInstallationFolders();
  // The temp folder's parent becomes a root as well, so the way to it is judged wherever it lies.
  roots.push_back(FolderOf(top));  // updater_temp_NAME, wherever it lies
  std::vector<std::string> folders{top};
  std::vector<platform::SChangeable> links;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(top, ec), end; !ec && it != end;
       it.increment(ec)) {
    // symlink_status, together with the iterator's default of not following folder links, keeps
    // links from being entered.
    const std::filesystem::file_status status = it->symlink_status(ec);
    const std::string path = it->path().string();
    if (std::filesystem::is_directory(status)) {
      folders.push_back(path);
    } else if (std::filesystem::is_symlink(status) && path.starts_with(downloads + "/")) {
      links.push_back({path, path + " is a symbolic link", platform::SChangeable::EKind::Link});
    }
  }
  return FindChangeable(folders, roots, links);
}

std::string ReportChangeableFolder(const std::string& what, const SChangeableFolder& found,
                                   bool onStderr) {
  std::string text = what + " is refused, nothing was changed: " + found.reason +
                     ", so another account could lead its writes out of the installation";
  // The way out is appended only when a command mends the folders.
  if (!found.wayOut.empty()) text += "; " + found.wayOut;
  if (onStderr) PrintOwn("Updater: " + text);
  // Written to the log whether or not stderr gets it.
  CLog::GetInstance().WriteOwnWhenOpen(text);
  return text;
}
