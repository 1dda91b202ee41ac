/*
 * Runs the install task on its own thread. InitInstance starts the three install parts as children
 * (files, INI items, registry items), writes the Handover program for a self-update, and makes
 * this thread the owner of each part. TASKCTL_START runs three checks in order: target folders
 * another account could change, an unfinished earlier journal, and, with rollback on, opening the
 * journal. Then it either starts part 0 or asks the owner to close the application. Parts run one
 * at a time, each WM_INSTALL_PART_DONE starting the next. Their progress is merged into one item
 * and one total percentage, and an error sets m_failed so that no further part starts.
 */
#include "engine/Install.h"

#include "engine/HandoverProgram.h"
#include "engine/InstallFiles.h"
#include "engine/InstallIni.h"
#include "engine/InstallPart.h"
#include "engine/InstallRegistry.h"
#include "engine/PayloadCheck.h"
#include "engine/TargetFolders.h"
#include "engine/TaskProtocol.h"
#include "foundation/BackupActions.h"
#include "foundation/BackupJournal.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "platform/SafeFileWriter.h"

namespace {
constexpr const char* kHandoverName = "handover";
}

CInstall::CInstall(SContext context) : CThread("CInstall"), m_context(std::move(context)) {}

// The writeHandover hook stays empty, so InitInstance writes the carried program through
// WriteHandoverProgram.
CInstall::SContext CInstall::Singletons() {
  SContext context;
  context.info = &CUpdateInfo::GetInstance();
  const CSettings& settings = CSettings::GetInstance();
  context.applicationName = settings.GetApplicationName();
  context.applicationLocation = settings.GetApplicationLocation();
  context.applicationFolder = CPaths::GetInstance().GetApplicationFolder();
  context.startupFolder = CPaths::GetInstance().GetStartupFolder();
  context.backups = &CBackupActionList::GetInstance();
  context.journalPath = CPaths::GetInstance().GetRollbackFolder() + CBackupJournal::kFileName;
  return context;
}

bool CInstall::WriteHandoverProgram(const std::string& path) {
  std::error_code error;
  // Mode 0755 lets every account read and run the program, and only the owner write it.
  if (!platform::WriteFileSafely(path, GetHandoverProgram(), &error, 0755)) {
    CLog::GetInstance().WriteOwn("cannot write " + path + ": " + error.message());
    return false;
  }
  return true;
}

bool CInstall::InitInstance() {
  CLog::GetInstance().WriteOwn("CInstall::InitInstance()");
  const CUpdateInfo& info = *m_context.info;
  // A context without a list falls back to the process's list, so backups is not null from here
  // on.
  if (!m_context.backups) m_context.backups = &CBackupActionList::GetInstance();
  CBackupActionList& backups = *m_context.backups;
  // The slots are in running order (0 files, 1 INI, 2 registry); StartPart, OnInstallPartDone and
  // the progress sum all index them that way.
  m_parts[0] =
      static_cast<CInstallPart*>(StartChild(std::make_unique<CInstallFiles>(info, backups)));
  m_parts[1] = static_cast<CInstallPart*>(StartChild(std::make_unique<CInstallIni>(info, backups)));
  m_parts[2] =
      static_cast<CInstallPart*>(StartChild(std::make_unique<CInstallRegistry>(info, backups)));
  if (info.IsSelfUpdate()) {
    // The name is appended to the startup folder as it stands, with no separator added.
    const std::string path = m_context.startupFolder + kHandoverName;
    if (m_context.writeHandover) {
      m_context.writeHandover(path);
    } else {
      WriteHandoverProgram(path);
    }
  }
  // Until a part has its owner it has nowhere to post progress, done or errors, so this is sent
  // before any part is started.
  for (CInstallPart* part : m_parts) {
    if (!part) continue;
    SMessage setOwner = SMessage::Make(WM_SET_OWNER);
    setOwner.m_value = GetRef();
    part->Post(std::move(setOwner));
  }
  m_lastUnits = 0;
  m_accumulatedUnits = 0;
  return true;
}

int CInstall::ExitInstance() {
  CLog::GetInstance().WriteOwn("CInstall::ExitInstance()");
  return CThread::ExitInstance();
}

void CInstall::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TASK_CONTROL:
      OnTaskControl(message.m_wParam);
      return;
    case WM_INSTALL_PROGRESS:
      OnInstallProgress(message);
      return;
    case WM_INSTALL_PART_DONE:
      OnInstallPartDone();
      return;
    case WM_TASK_ERROR:
      // The detail shown and logged is the text of the item at hand.
      m_failed = true;
      // With m_failed set, a later WM_INSTALL_PART_DONE is ignored, so no further part starts.
      PostToOwner(SMessage::WithText(WM_TASK_ERROR, message.m_wParam, m_itemText));
      return;
    // These go up to the owner unchanged.
    case WM_REGISTER_RESULT:
    case WM_QUESTION:
      PostToOwner(message);
      return;
    // Every part gets a copy; each decides whether the message concerns it.
    case WM_REGISTER_ACK:
      ToParts(message);
      return;
    case WM_QUESTION_ANSWER:
      OnQuestionAnswer(message);
      return;
    default:
      return;
  }
}

void CInstall::ToParts(const SMessage& message) {
  for (CInstallPart* part : m_parts) {
    if (!part) continue;
    SMessage copy = message;
    part->Post(std::move(copy));
  }
}

void CInstall::OnTaskControl(int64_t control) {
  // FINISH and CANCEL both end the thread; any control other than START is ignored.
  if (control == TASKCTL_FINISH || control == TASKCTL_CANCEL) {
    PostQuit();
    return;
  }
  if (control != TASKCTL_START) return;
  // Before anything is closed, backed up or written: a folder on the way
  // to a write that another account may change could lead it elsewhere.
  if (const SChangeableFolder found =
          FindChangeableTargetFolder(GetInstallTargetFolders(*m_context.info));
      !found.reason.empty()) {
    const std::string text = ReportChangeableFolder("The install", found, false);
    m_failed = true;
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, found.folder, text));
    PostQuit();
    return;
  }
  // Skipped when the backup list already records into this journal, which would then be this
  // process's own.
  if (!m_context.journalPath.empty() &&
      m_context.backups->GetJournalPath() != m_context.journalPath) {
    // An earlier install whose finish failed (and failed again at this
    // start) still stands on these backups: an install now would back up
    // over them.
    const auto earlier = CBackupJournal::Load(m_context.journalPath);
    // A journal that still holds a completion record marks an install whose finish has not yet
    // succeeded.
    if (earlier && earlier->completion) {
      CLog::GetInstance().WriteOwn("the install of version " + earlier->completion->newVersion +
                                   " is not finished (" + m_context.journalPath +
                                   "): nothing is installed until its finish succeeds");
      m_failed = true;
      PostToOwner(
          SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, m_context.journalPath));
      PostQuit();
      return;
    }
  }
  // The journal is opened only with rollback on and only when the list does not already have it
  // open; a failure stops the task before any change.
  if (m_context.info->IsRollbackEnabled() && !m_context.journalPath.empty() &&
      m_context.backups->GetJournalPath() != m_context.journalPath &&
      !m_context.backups->OpenJournal(m_context.journalPath)) {
    // Without the journal a crash could not be rolled back.
    CLog::GetInstance().WriteOwn("cannot open the backup journal " + m_context.journalPath);
    m_failed = true;
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE, m_context.journalPath));
    PostQuit();
    return;
  }
  const CFunctions& functions = CFunctions::GetInstance();
  // The parts start at once when the description says not to close or when no program from the
  // application folder is running. Otherwise the owner asks the user, and the answer comes back
  // through OnQuestionAnswer.
  if (m_context.info->GetCloseMode() == CLOSEMODE_DONT_CLOSE ||
      !functions.IsProcessRunning(m_context.applicationLocation, m_context.applicationFolder)) {
    StartPart(0);
    return;
  }
  PostToOwner(
      SMessage::WithText(WM_QUESTION, QUESTION_CLOSE_APPLICATION, m_context.applicationName));
}

// Ends the task with UPDATE_ERROR_CLOSE_APP naming the application.
void CInstall::CloseFailed() {
  m_failed = true;
  PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_CLOSE_APP, m_context.applicationName));
  PostQuit();
}

void CInstall::OnQuestionAnswer(const SMessage& message) {
  // Any question other than the close question belongs to the parts.
  if (message.m_wParam != QUESTION_CLOSE_APPLICATION) {
    ToParts(message);
    return;
  }
  // Any answer but yes fails the task.
  if (message.m_lParam != QUESTION_ANSWER_YES) {
    CloseFailed();
    return;
  }
  const CFunctions& functions = CFunctions::GetInstance();
  // A close counts only when the application is gone afterwards.
  if (!functions.CloseProcess(m_context.applicationLocation, m_context.applicationFolder) ||
      functions.IsProcessRunning(m_context.applicationLocation, m_context.applicationFolder)) {
    CLog::GetInstance().WriteOwn("cannot close " + m_context.applicationLocation);
    CloseFailed();
    return;
  }
  StartPart(0);
}

void CInstall::StartPart(int index) {
  // The index is set before the check, so OnInstallPartDone continues from the right slot.
  m_partIndex = index;
  // The downloads are checked once more right before the first change, so a
  // file altered since it arrived is never copied, run, registered or
  // unpacked.
  if (index == 0) {
    if (const std::optional<std::string> tampered =
            FindTamperedPayload(*m_context.info, CPaths::GetInstance().GetUpdaterTempFolder())) {
      CLog::GetInstance().WriteOwn("Install refused: the SHA-256 of " + *tampered +
                                   " is no longer the one the update description gives");
      m_failed = true;
      SMessage refused =
          SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_FILE_CORRUPT, GetTextAfterLast(*tampered));
      // REFUSAL_HASH in m_lParam gives the reason; the text holds only the part of the path after
      // its last separator.
      refused.m_lParam = REFUSAL_HASH;
      PostToOwner(std::move(refused));
      PostQuit();
      return;
    }
  }
  // An empty slot reports UPDATE_ERROR_UNKNOWN to the owner.
  if (m_parts[static_cast<size_t>(index)]) {
    m_parts[static_cast<size_t>(index)]->Post(WM_INSTALL_START);
  } else {
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_UNKNOWN);
  }
}

void CInstall::OnInstallPartDone() {
  if (m_failed) return;
  // The finished part is told to quit before the next one is started.
  if (CInstallPart* part = m_parts[static_cast<size_t>(m_partIndex)]) part->Post(WM_QUIT);
  ++m_partIndex;
  // After the third part, item and total are both set to 100 before WM_TASK_DONE.
  if (m_partIndex < 3) {
    StartPart(m_partIndex);
    return;
  }
  PostToOwner(SMessage::WithText(WM_FILE_PROGRESS, 100, m_itemText));
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  PostToOwner(WM_TASK_DONE, TASK_INSTALL);
  PostQuit();
}

void CInstall::OnInstallProgress(const SMessage& message) {
  const auto* record = std::any_cast<SInstallProgress>(&message.m_value);
  if (!record) return;
  // The weights are summed again on every message from the parts' current totals.
  int64_t weightTotal = 0;
  for (const CInstallPart* part : m_parts) {
    if (part) weightTotal += part->GetWeightTotal();
  }
  m_itemText = record->itemText;
  // partUnitsDone counts from the start of the reporting part. Only increases are added: reports
  // of 40 then 70 add 40 and then 30. A drop, as when the next part counts from its own start,
  // adds nothing and only moves the baseline.
  const int64_t difference = record->partUnitsDone - m_lastUnits;
  if (difference > 0) m_accumulatedUnits += difference;
  m_lastUnits = record->partUnitsDone;
  const int itemPercent =
      record->itemTotal == 0 ? 0 : static_cast<int>(record->itemDone * 100 / record->itemTotal);
  // With 150 units accumulated of a weight of 600, the total is 25; a weight of zero gives 0.
  const int totalPercent =
      weightTotal == 0 ? 0 : static_cast<int>(m_accumulatedUnits * 100 / weightTotal);
  // Only a changed value is posted; the initial -1 makes the first report always go out.
  if (itemPercent != m_itemPercent) {
    PostToOwner(SMessage::WithText(WM_FILE_PROGRESS, itemPercent, m_itemText));
  }
  if (totalPercent != m_totalPercent) PostToOwner(WM_TOTAL_PROGRESS, totalPercent);
  m_itemPercent = itemPercent;
  m_totalPercent = totalPercent;
}
