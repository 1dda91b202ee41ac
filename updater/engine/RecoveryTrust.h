// What the start-up's recovery may take up of a run that was cut off. A
// journal tells it which files to copy back, delete or replace; one that
// another account could have written (or one that reaches outside the
// installation) would let that account steer a run of root. So the recovery
// takes a journal only when it, and every folder from its own up to the
// updater folder, belongs to the running account or root and is writable by
// its owner alone, and only when each path it names lies inside the
// application folder or the updater's own folders (the updater folder and
// the folder of the updater program), saved copies inside the journal's
// rollback folder: each path judged where its write lands (a "." or ".."
// part, or a link, resolved as the system resolves it, after every folder it
// passes is judged by the same rule), as this release and the one before it
// recorded them. A journal refused is left as it is and named, with the
// reason and the way out, on stderr and in the log.
#pragma once

#include <string>
#include <vector>

#include "foundation/BackupActions.h"

// Why the file may not be taken up (it or one of its folders could be
// changed by another account), with the way out (platform::DescribeWayOut)
// after "; ", or empty when it may. A missing file is empty text when
// mayBeMissing.
std::string FindUntrustedRecoveryFile(const std::string& path, bool mayBeMissing = false);

// Why the actions may not be carried out: the first that names a path
// outside the application folder and the updater's own folders, or a saved
// copy outside rollbackFolder, or copies a saved folder back into a target
// that leads outside (the copy of a folder writes below what its target
// names, a link at its end followed). Empty when every path lies inside.
std::string FindActionOutside(const std::vector<CBackupAction>& actions,
                              const std::string& rollbackFolder);
// The same for plain paths (the targets a copy journal names).
std::string FindPathOutside(const std::vector<std::string>& paths);

// The paths a journal records, each taken where its writes landed
// (CBackUp::RealPath: a relative one from the start-up folder, its folder
// as it really is, "." and ".." resolved as the system resolves them).
// This release records them so already; an earlier one recorded some as
// the settings and the description wrote them (a LOCATION with "..", a
// link or a relative one), and its journals are this installation's own
// all the same. Registry paths stay as they are. Judge the folders of the
// recorded paths (FindChangeableTargetFolder walks them as the system does)
// before relying on where these lead, and these by FindActionOutside.
std::vector<CBackupAction> ResolveRecordedActions(const std::vector<CBackupAction>& actions);
std::vector<std::string> ResolveRecordedPaths(const std::vector<std::string>& paths);
// FindActionOutside and FindPathOutside of the resolved paths, naming the
// recorded one where the two differ ("it names RECORDED, which has a "."
// or ".." part and leads to RESOLVED, outside ...").
std::string FindRecordedActionOutside(const std::vector<CBackupAction>& recorded,
                                      const std::vector<CBackupAction>& resolved,
                                      const std::string& rollbackFolder);
std::string FindRecordedPathOutside(const std::vector<std::string>& recorded,
                                    const std::vector<std::string>& resolved);

// The reason a journal is refused for what it holds (a path outside, one
// that cannot be followed, a damaged line), which no owner or mode mends,
// with the way out: "...; the way out, once what it names is put right by
// hand: mv JOURNAL JOURNAL.left-alone". A journal of that name is taken up
// by no start, so the next run goes on; it stays for whoever looks into it.
std::string WithSetAsideWayOut(const std::string& journal, const std::string& reason);

// Leaves a journal alone: one line in the log. The start-up asks for these
// afterwards (TakeRefusedJournals) and says each on stderr once: while a
// journal is left alone, no install and no restore runs over what it would
// put back.
void ReportRefusedJournal(const std::string& journal, const std::string& reason);

struct SRefusedJournal {
  std::string journal;
  std::string reason;
};
// The journals left alone since the last call, in the order they were met.
std::vector<SRefusedJournal> TakeRefusedJournals();
