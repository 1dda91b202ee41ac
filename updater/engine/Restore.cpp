#include "engine/Restore.h"

#include <filesystem>

#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/RestoreInfo.h"
#include "foundation/Settings.h"
#include "platform/IniFile.h"

CRestore::CRestore(std::vector<CBackupAction> actions, std::string applicationLocation,
                   std::string applicationName)
    : CReplay("CRestore", std::move(actions)),
      m_applicationLocation(std::move(applicationLocation)),
      m_applicationFolder(CPaths::GetInstance().GetApplicationFolder()),
      m_applicationName(std::move(applicationName)) {}

void CRestore::OnStart() {
  if (m_asking) return;
  if (m_applicationLocation.empty() ||
      !CFunctions::GetInstance().IsProcessRunning(m_applicationLocation, m_applicationFolder)) {
    BeginReplay();
    return;
  }
  m_asking = true;
  PostToOwner(SMessage::WithText(WM_QUESTION, QUESTION_CLOSE_APPLICATION, m_applicationName));
}

void CRestore::OnOtherMessage(const SMessage& message) {
  if (message.m_id != WM_QUESTION_ANSWER || message.m_wParam != QUESTION_CLOSE_APPLICATION ||
      !m_asking)
    return;
  m_asking = false;
  const CFunctions& functions = CFunctions::GetInstance();
  // A close counts only when the application is gone afterwards.
  if (message.m_lParam != QUESTION_ANSWER_YES ||
      !functions.CloseProcess(m_applicationLocation, m_applicationFolder) ||
      functions.IsProcessRunning(m_applicationLocation, m_applicationFolder)) {
    CloseFailed();
    return;
  }
  BeginReplay();
}

void CRestore::CloseFailed() {
  CLog::GetInstance().Write("RESTORE: " + m_applicationName + " was not closed: nothing restored");
  PostToOwner(SMessage::WithText(WM_TASK_ERROR, UPDATE_ERROR_CLOSE_APP, m_applicationName));
  PostQuit();
}

void CRestore::OnReplayEnd() {
  PostToOwner(WM_TOTAL_PROGRESS, 100);
  if (GetFirstError() >= 0) {
    PostToOwner(SMessage::WithText(WM_TASK_ERROR, GetFirstError(), GetFirstErrorPath()));
  } else {
    PostToOwner(WM_TASK_DONE, 100);
  }
}

CRestoreTool::~CRestoreTool() {
  if (m_worker) m_worker->Join();
}

std::string CRestoreTool::FindPreviousVersion() {
  const CSettings& settings = CSettings::GetInstance();
  const CFunctions& functions = CFunctions::GetInstance();
  const std::string parent = CPaths::GetInstance().GetStartupFolder() + "updater_temp_" +
                             MakeSafeFileName(settings.GetApplicationName()) + "/";
  const std::string current = settings.GetApplicationVersion();
  std::string best;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || !it->is_directory(ec)) continue;
    if (!std::filesystem::is_regular_file(it->path() / kRestoreInfoFileName, ec)) continue;
    if (functions.CompareVersions(name, current) != 2) continue;
    if (best.empty() || functions.CompareVersions(name, best) == 1) best = name;
  }
  m_previousVersion = best.empty() ? CFunctions::kNoVersion : best;
  m_restoreFolder = best.empty() ? std::string() : parent + best + "/";
  return m_previousVersion;
}

bool CRestoreTool::CanRestore() const {
  std::error_code ec;
  return !m_restoreFolder.empty() &&
         std::filesystem::is_regular_file(m_restoreFolder + kRestoreInfoFileName, ec);
}

std::string CRestoreTool::GetExplanation() const {
  const std::string name = CSettings::GetInstance().GetApplicationName();
  return FormatLanguageString(10156, {name, name, m_previousVersion});
}

bool CRestoreTool::StartRestore(const CThreadRef& dialog) {
  if (IsBusy() || !CanRestore()) return false;
  if (m_worker) m_worker->Join();
  CRestoreInfo info;
  std::vector<CBackupAction> actions;
  m_sections.clear();
  // A file that cannot be read leaves nothing to replay.
  if (info.Read(m_restoreFolder + kRestoreInfoFileName)) {
    for (int i = 0; i < info.GetActionCount(); ++i)
      actions.push_back(ToBackupAction(*info.GetAction(i)));
    for (int i = 0; i < info.GetSectionCount(); ++i) m_sections.push_back(info.GetSection(i));
  }
  const CSettings& settings = CSettings::GetInstance();
  m_worker = std::make_unique<CRestore>(std::move(actions), settings.GetApplicationLocation(),
                                        settings.GetApplicationName());
  if (!m_worker->Start()) {
    m_worker.reset();
    return false;
  }
  SMessage owner = SMessage::Make(WM_SET_OWNER);
  owner.m_value = dialog;
  m_worker->Post(std::move(owner));
  m_worker->Post(WM_TASK_CONTROL, TASKCTL_START);
  return true;
}

void CRestoreTool::AnswerCloseQuestion(bool yes) {
  if (m_worker)
    m_worker->Post(WM_QUESTION_ANSWER, QUESTION_CLOSE_APPLICATION,
                   yes ? QUESTION_ANSWER_YES : QUESTION_ANSWER_NO);
}

bool CRestoreTool::IsBusy() const {
  return m_worker && !m_worker->HasEnded();
}

void CRestoreTool::OnRestoreDone(bool succeeded) {
  if (m_worker) m_worker->Join();
  if (!succeeded) return;
  const CSettings& settings = CSettings::GetInstance();
  const std::string folder = CPaths::GetInstance().GetUpdaterFolder();
  const std::string setting = settings.GetApplicationVersionSetting();
  std::error_code ec;
  if (setting.empty() || !std::filesystem::is_regular_file(setting, ec)) {
    platform::WritePrivateProfileText(folder + CSettings::kSettingsFileName, "APPLICATION",
                                      "version", m_previousVersion);
  }
  CInstalledSections sections;
  for (const CSectionVersion& section : m_sections)
    sections.SetVersion(section.name, section.version);
  sections.Save(folder + "sections.xml");
}
