// The folders an install, a rollback, a restore or a recovery writes into,
// and the check made on them before anything is changed. Updater runs as
// root on folders that other accounts may reach: a folder that another
// account may change (rename, exchange for a link, fill) between the
// application folder and a write could move that write, a delete or an
// owner change out of the installation while the run goes on. So a run
// changes nothing while any folder it would write into, from the
// application folder and the updater's own folders down to the folder of
// the file, could be changed by an account other than the running one or
// root (platform::FindChangeableFolder, the settings' rule). Folders that
// are not there yet are the run's own once it makes them; folders that
// lie outside the installation (a link of the installation's own leading
// out of it) are not judged.
#pragma once

#include <string>
#include <vector>

#include "foundation/BackupActions.h"

class CUpdateInfo;

// The folders whose contents count as the installation: the application
// folder, the updater folder and the folder of the updater program.
std::vector<std::string> GetInstallationFolders();

// The folders that the install of the records marked to be updated writes
// into: the folder of each copy target, deleted file, placed download,
// file whose attributes are set and library registered; each unzip
// destination with the folders of its entries; the folder of each INI
// file; and the updater folder, its temp folder and its rollback folder.
std::vector<std::string> GetInstallTargetFolders(const CUpdateInfo& info);

// The folders that replaying these backup actions writes into or reads
// the saved copies from: for a copy, the folder of its target and of its
// saved copy and, for a saved folder, the target and every folder below
// it that the saved tree has; for a delete or an unregistration, the
// folder of its path.
std::vector<std::string> GetReplayTargetFolders(const std::vector<CBackupAction>& actions);
// The folders of plain paths (the targets a copy journal names).
std::vector<std::string> GetPathFolders(const std::vector<std::string>& paths);

struct SChangeableFolder {
  std::string folder;  // the first folder another account may change
  // "FOLDER is writable by group or others", ..., for every such folder on
  // the way to each of the folders, joined by "; "
  std::string reason;
  // The owner and mode they need and the commands that give them
  // (platform::DescribeWayOut): "the way out: owner root, no write for group
  // or others: chmod -R go-w FOLDER"; empty when no command mends them (a
  // folder that cannot be checked).
  std::string wayOut;
  // The reason and the way out, for a refusal's text.
  std::string Text() const { return wayOut.empty() ? reason : reason + "; " + wayOut; }
};
// The folders on the way to these that another account may change, or none
// (an empty folder and reason).
SChangeableFolder FindChangeableTargetFolder(const std::vector<std::string>& folders);

// The same for the folders that replaying a journal's actions writes into,
// both as recorded and as resolved where they lead (ResolveRecordedActions,
// RecoveryTrust.h): the way to each must be one that no other account can
// change, so that where a recorded path leads is where it led.
SChangeableFolder FindChangeableReplayFolder(const std::vector<CBackupAction>& recorded,
                                             const std::vector<CBackupAction>& resolved);

// The same for the updater temp folder and every folder below it (a link
// there is not entered; one among the downloads is refused, since the run
// makes none): checked before anything is downloaded, so that no other
// account can lead a download, its check or the cleanup after it.
SChangeableFolder FindChangeableTempFolder();

// Says that what (the install, the rollback, the restore) is refused for
// these folders, in the log and, unless the run's last line says it (an
// update run's refusal), on stderr; the text said.
std::string ReportChangeableFolder(const std::string& what, const SChangeableFolder& found,
                                   bool onStderr = true);
