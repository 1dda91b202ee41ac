// The check that every downloaded file is the one the signed update
// description names, made by the download task as each file arrives and by
// the install again right before it changes anything: the file's SHA-256
// must equal the SHA256 its download action carries. A download action
// without one passes only when its content is merely displayed (the pop-up
// menu bitmaps); everything copied, run, registered or unpacked needs it.
//
// Where a download lies on its way: the transfer writes it (with its resume
// file) to its staging path in the updater temp folder, never to its
// destination. Once its check passed, a download whose destination lies in
// the updater temp folder is moved there at once; any other destination (the
// application's own files, say) is written only by the install, which backs
// it up first like the target of a copy action.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CEventActionTable;
class CFileDownloadAction;
class CUpdateFileItem;
class CUpdateInfo;

// Whether the file at path is the one the action names.
bool IsPayloadIntact(const CFileDownloadAction& action, const std::string& path);

// Deletes a refused download and its resume file, so that no later run
// resumes from its bytes.
void DeletePayload(const std::string& path);
// The folders above path that are empty now, up to (not including) the
// updater temp folder, are removed: a download that is gone leaves no chain
// of empty folders behind in "downloads".
void RemoveEmptyFoldersAbove(const std::string& path, const std::string& tempFolder);

// The staging path of a destination: "downloads" in the updater temp folder
// followed by the destination's absolute path. Empty for a destination that
// leads out of it ("..").
std::string GetStagingPath(const std::string& tempFolder, const std::string& destination);
// Whether the destination lies outside the updater temp folder, so that the
// install moves the download into place (an empty one stands for the temp
// folder).
bool IsPlacedByInstall(const std::string& tempFolder, const std::string& destination);
// Where a checked download lies before the install: its staging path when the
// install places it, else its destination.
std::string GetPayloadPath(const std::string& tempFolder, const std::string& destination);

// Calls visit for every download action of the chosen FILE records, in
// order, while it returns true; false when it stopped the walk.
using DownloadVisitor =
    std::function<bool(const CUpdateFileItem& file, const CFileDownloadAction& download)>;
bool ForEachChosenDownload(const CUpdateInfo& info, const DownloadVisitor& visit);

// The path of the first downloaded file of the chosen FILE records that is
// not intact (where it lies before the install), or none when all are.
std::optional<std::string> FindTamperedPayload(const CUpdateInfo& info,
                                               const std::string& tempFolder);

// Once a run has finished its install: removes from the updater temp folder
// every download of the chosen FILE records (those that lie there and the
// staging folder), with their resume files, and then what earlier runs that
// were cut off downloaded there (RemoveLeftDownloads), so that the temp
// folder does not keep a whole release per update. What the restore needs
// (the rollback folder, "restoreinfo.xml") stays, and so does a download
// that an ONCLOSE run action of the events starts after the run.
void RemoveDownloadedPayloads(const CUpdateInfo& info, const CEventActionTable& events,
                              const std::string& tempFolder, const std::string& rollbackFolder);
// Once an install is finished (by its run, or from its journal by the next
// start): everything of the temp folder but what a restore needs (the
// rollback folder, "restoreinfo.xml"), its locks and the paths kept is
// removed, each named in the log; links are removed, never followed.
void RemoveLeftDownloads(const std::string& tempFolder, const std::vector<std::string>& kept = {});
