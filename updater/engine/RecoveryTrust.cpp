#include "engine/RecoveryTrust.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/BackUp.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/FileTrust.h"
#include "platform/ProgramFolder.h"
#include "platform/SafeFileWriter.h"
#include "platform/Shell.h"

namespace {

std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Whether a part of the path is "." or "..": where such a path leads
// depends on the links it climbs back out of, so it is not taken up at all.
bool HasDotPart(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

// Whether real (a path without links) is folder or lies below it.
bool IsWithin(const std::string& real, const std::string& folder) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return real == folder || real.starts_with(prefix);
}

// Strictly below folder, by the path's own names and also by where its
// folder really leads through links (the path itself may be a link: what
// is copied back or deleted is the link, not what it names). A path with a
// "." or ".." part, or one whose folder cannot be followed, is not.
bool IsInside(const std::string& path, const std::string& folder) {
  if (path.empty() || path.front() != '/' || folder.empty() || folder.front() != '/' ||
      HasDotPart(path))
    return false;
  const std::string text = WithoutTrailingSlash(path);
  const std::string base = WithoutTrailingSlash(std::filesystem::path(folder).lexically_normal());
  const std::string prefix = base == "/" ? base : base + "/";
  if (text.size() <= prefix.size() || !text.starts_with(prefix)) return false;
  std::error_code error;
  const std::filesystem::path realBase = std::filesystem::weakly_canonical(base, error);
  if (error) return false;
  std::filesystem::path lands =
      std::filesystem::weakly_canonical(std::filesystem::path(text).parent_path(), error);
  if (error || !platform::ResolveLinkChain(lands, error)) return false;
  lands = std::filesystem::weakly_canonical(lands, error);
  return !error && IsWithin(lands.string(), WithoutTrailingSlash(realBase.string()));
}

// Where the path itself leads: its folders' links and a chain of links at
// its end followed; empty when that cannot be told.
std::string WhereItLeads(const std::string& path) {
  std::error_code error;
  std::filesystem::path lands =
      std::filesystem::weakly_canonical(WithoutTrailingSlash(path), error);
  if (error || !platform::ResolveLinkChain(lands, error)) return {};
  lands = std::filesystem::weakly_canonical(lands, error);
  return error ? std::string() : lands.string();
}

// Inside folder as IsInside judges it, and what is written there lands in
// folder too: a folder copied back into a link is written into what the
// link names.
bool LeadsInside(const std::string& path, const std::string& folder) {
  if (!IsInside(path, folder)) return false;
  std::error_code error;
  const std::filesystem::path realBase = std::filesystem::weakly_canonical(
      WithoutTrailingSlash(std::filesystem::path(folder).lexically_normal()), error);
  const std::string lands = WhereItLeads(path);
  return !error && !lands.empty() && IsWithin(lands, WithoutTrailingSlash(realBase.string()));
}

bool IsInsideInstallation(const std::string& path, bool followed = false) {
  const CPaths& paths = CPaths::GetInstance();
  for (const std::string& folder :
       {paths.GetApplicationFolder(), paths.GetUpdaterFolder(), GetExecutableFolder()}) {
    if (followed ? LeadsInside(path, folder) : IsInside(path, folder)) return true;
  }
  return false;
}

// Whether path is the application folder itself, by its name and by where
// it leads (the folder is taken as it really is, so it is no link).
bool IsApplicationFolder(const std::string& path) {
  const std::string folder = WithoutTrailingSlash(CPaths::GetInstance().GetApplicationFolder());
  return !folder.empty() && folder.front() == '/' && !HasDotPart(path) &&
         WithoutTrailingSlash(path) == folder && WhereItLeads(path) == folder;
}

// Whether the replay copies the saved copy back as a folder (a missing one
// too: it puts back an empty tree), which writes below its target
// wherever that leads.
bool IsSavedFolder(const std::string& saved) {
  struct stat st {};
  return ::lstat(saved.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

// Why path, as recorded, lies outside where; resolved is where it leads
// when the journal is taken up (the path itself for a reader that takes no
// path with a "." or ".." part).
std::string Outside(const std::string& recorded, const std::string& where,
                    const std::string& resolved) {
  const std::string named = "it names " + recorded;
  if (resolved != recorded && (HasDotPart(recorded) || !recorded.starts_with('/'))) {
    return named + (HasDotPart(recorded) ? ", which has a \".\" or \"..\" part and" : ", which") +
           " leads to " + resolved + ", outside " + where;
  }
  if (HasDotPart(recorded)) return named + ", which has a \".\" or \"..\" part";
  return named + ", which lies outside " + where;
}

constexpr const char* kInstallation = "the application folder and the updater's folders";

std::mutex g_refusedLock;
std::vector<SRefusedJournal> g_refused;

}  // namespace

std::string FindUntrustedRecoveryFile(const std::string& path, bool mayBeMissing) {
  platform::SChangeable found = platform::JudgeChangeable(path, mayBeMissing, true);
  // Each folder up to the updater folder; one outside it, its own folder.
  const std::string updater = WithoutTrailingSlash(CPaths::GetInstance().GetUpdaterFolder());
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const bool below = IsInside(path, updater);
  while (found.reason.empty() && !folder.empty()) {
    const std::string text = folder.string();
    const bool last = !below || text == updater || !IsInside(text, updater);
    // The updater folder may be reached through a link; those below it not.
    found = platform::JudgeChangeable(text, false, !last);
    if (last || folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  if (found.reason.empty()) return {};
  // With the owner and mode it needs, as the folder checks say it.
  const std::string wayOut = platform::DescribeWayOut({found});
  return wayOut.empty() ? found.reason : found.reason + "; " + wayOut;
}

namespace {

// The first of the actions, as resolved, that lies outside; recorded gives
// the path each names in the journal, for the reason.
std::string FindOutside(const std::vector<CBackupAction>& actions,
                        const std::vector<CBackupAction>& recorded,
                        const std::string& rollbackFolder) {
  for (size_t i = 0; i < actions.size(); ++i) {
    const CBackupAction& action = actions[i];
    const CBackupAction& named = recorded[i];
    switch (action.GetKind()) {
      case CBackupAction::BACKUP_COPY:
        if (!IsInside(action.GetFirst(), rollbackFolder))
          return Outside(named.GetFirst(), "its rollback folder " + rollbackFolder,
                         action.GetFirst());
        // A folder saved whole puts back the application folder itself (an
        // unzip over %app% saves it): that writes below it.
        if (IsSavedFolder(action.GetFirst()) && IsApplicationFolder(action.GetSecond())) break;
        if (!IsInsideInstallation(action.GetSecond()))
          return Outside(named.GetSecond(), kInstallation, action.GetSecond());
        if (IsSavedFolder(action.GetFirst()) && !IsInsideInstallation(action.GetSecond(), true)) {
          const std::string lands = WhereItLeads(action.GetSecond());
          return "it copies a folder back into " + named.GetSecond() +
                 (lands.empty() ? ", which cannot be followed" : ", which leads to " + lands) +
                 ", outside " + kInstallation;
        }
        break;
      case CBackupAction::BACKUP_DELETE:
      case CBackupAction::BACKUP_UNREGISTER:
        if (!IsInsideInstallation(action.GetFirst()))
          return Outside(named.GetFirst(), kInstallation, action.GetFirst());
        break;
      case CBackupAction::BACKUP_REGISTRY:
        break;
    }
  }
  return {};
}

}  // namespace

std::string FindActionOutside(const std::vector<CBackupAction>& actions,
                              const std::string& rollbackFolder) {
  return FindOutside(actions, actions, rollbackFolder);
}

std::string FindPathOutside(const std::vector<std::string>& paths) {
  return FindRecordedPathOutside(paths, paths);
}

std::vector<CBackupAction> ResolveRecordedActions(const std::vector<CBackupAction>& actions) {
  std::vector<CBackupAction> resolved;
  resolved.reserve(actions.size());
  for (const CBackupAction& action : actions) {
    if (action.GetKind() == CBackupAction::BACKUP_REGISTRY) {
      resolved.push_back(action);
      continue;
    }
    const std::string second = action.GetKind() == CBackupAction::BACKUP_COPY
                                   ? CBackUp::RealPath(action.GetSecond())
                                   : action.GetSecond();
    resolved.emplace_back(action.GetKind(), CBackUp::RealPath(action.GetFirst()), second,
                          action.GetValueType(), action.GetExisted());
  }
  return resolved;
}

std::vector<std::string> ResolveRecordedPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> resolved;
  resolved.reserve(paths.size());
  for (const std::string& path : paths) resolved.push_back(CBackUp::RealPath(path));
  return resolved;
}

std::string FindRecordedActionOutside(const std::vector<CBackupAction>& recorded,
                                      const std::vector<CBackupAction>& resolved,
                                      const std::string& rollbackFolder) {
  if (recorded.size() != resolved.size()) return "its paths cannot be resolved";
  return FindOutside(resolved, recorded, rollbackFolder);
}

std::string FindRecordedPathOutside(const std::vector<std::string>& recorded,
                                    const std::vector<std::string>& resolved) {
  if (recorded.size() != resolved.size()) return "its paths cannot be resolved";
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (!IsInsideInstallation(resolved[i])) return Outside(recorded[i], kInstallation, resolved[i]);
  }
  return {};
}

std::string WithSetAsideWayOut(const std::string& journal, const std::string& reason) {
  return reason + "; the way out, once what it names is put right by hand: mv " +
         platform::ShellWord(journal) + " " + platform::ShellWord(journal + ".left-alone");
}

void ReportRefusedJournal(const std::string& journal, const std::string& reason) {
  // stderr hears of it once, from the start-up, which knows what the
  // refusal stops.
  CLog::GetInstance().WriteOwnWhenOpen("The journal " + journal + " is left alone: " + reason);
  const std::lock_guard<std::mutex> guard(g_refusedLock);
  g_refused.push_back({journal, reason});
}

std::vector<SRefusedJournal> TakeRefusedJournals() {
  const std::lock_guard<std::mutex> guard(g_refusedLock);
  return std::exchange(g_refused, {});
}
