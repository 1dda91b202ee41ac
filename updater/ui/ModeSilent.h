// The window of the run modes "silent" and "verysilent": no wizard, only an
// icon in the notification area. It drives the run by itself as the hidden
// mode does and keeps the user informed through the icon (a picture
// animated per step, a tooltip with the progress), short notices (a balloon
// of the icon, or the notifier window when the settings ask for it) and a
// right-click menu: the about box, "Exit", and, once the run is finished,
// the update description's own menu items.
//
// "silent" shows notices and asks questions; "verysilent" shows the icon
// and its tooltip only and answers every question yes.
//
// It lives on the update process's loop (the program's main thread). Its
// pauses are delayed posts to the process, which hold the messages behind
// them, so the order is kept and windows go on painting.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Message.h"
#include "engine/RunModeWindow.h"
#include "ui/SystemTray.h"

class CNotifyDlg;
class CUpdateProcess;

// The pauses of the mode, and how long a balloon stays in view.
struct SSilentPauses {
  std::chrono::milliseconds nextTask{100};
  std::chrono::milliseconds afterNotice{500};
  std::chrono::milliseconds afterError{3000};
  std::chrono::milliseconds balloon{10000};
};

class CModeSilent : public QObject, private CRunModeMessages {
 public:
  // The icon id, which is also the number of the tray menu.
  static constexpr int kIconId = 109;
  static constexpr int kCommandAbout = 32783;
  static constexpr int kCommandExit = 32771;
  static constexpr int kCommandFirstPopupItem = 32772;

  CModeSilent(CUpdateProcess& process, int32_t initialStep, std::string mode,
              std::unique_ptr<ITrayHost> trayHost, SSilentPauses pauses = {});
  ~CModeSilent() override;

  void OnInitDialog();
  void OnShowStep(int32_t step) override;
  void OnWindowMessage(const SMessage& message);
  // The question of a "closeapplication" event action: asked in "silent"
  // as a confirmation, yes at once in "verysilent".
  bool AskCloseApplication(const std::string& caption, const std::string& title,
                           const std::string& explanation, const std::string& yes,
                           const std::string& no);
  void OnTrayNotify(int iconId, uint32_t mouseMessage);
  void OnCommand(int command);
  void OnExit();
  void RunPopupItem(int index);

  // The process has dropped the window: nothing more goes to it from here,
  // but for the answer of a question a task waits for.
  void Detach();

  bool IsVerySilent() const { return m_verySilent; }
  bool IsFinished() const { return m_finished; }
  bool IsRollingBack() const { return m_rollingBack; }
  int32_t GetCurrentStep() const { return m_step; }
  CSystemTray& GetTray() const { return *m_tray; }
  CNotifyDlg* GetNotifier() const { return m_notifier.get(); }
  // The menu of the last right click, or null.
  QMenu* GetTrayMenu() const { return m_menu; }
  const std::string& GetFileBar() const { return m_fileBar; }
  const std::string& GetTotalBar() const { return m_totalBar; }

  // "[" + n times "||" + (10 - n) times two blanks + "]", n = percent / 10.
  static std::string MakeTextBar(int percent);

 private:
  void OnTaskDone(int32_t task) override;
  void OnTaskError(int32_t error, const std::string& detail, int64_t number,
                   const std::string& reason) override;
  void OnRegisterResult(int64_t registered, const std::string& file) override;
  void OnQuestion(int32_t question, const SMessage& message) override;
  void OnProgress(bool total, int percent, const std::string& item) override;
  void OnRefreshStatus() override;
  void OnShowNotifier(const std::string& title, const std::string& description) override;
  // A notice of the mode itself; shown in "silent" only, and skipped once
  // after a notice of the description.
  void ShowNotice(const std::string& notifierTitle, const std::string& balloonTitle,
                  const std::string& text, int kind);
  void ShowNoticeNow(const std::string& notifierTitle, const std::string& balloonTitle,
                     const std::string& text, int kind);
  void PostStepNotice(const std::string& text);
  bool IsNoticeInView() const;
  // Ends the run after the pause, and not while its last notice is still in
  // view.
  void FinishAfter(std::chrono::milliseconds pause);
  void StartAnimation(int first, int last);
  int Confirm(const std::string& caption, const std::string& explanation);
  void BuildTrayMenu();

  CUpdateProcess& m_process;
  int32_t m_step;
  const std::string m_mode;
  const bool m_verySilent;
  SSilentPauses m_pauses;
  std::unique_ptr<CSystemTray> m_tray;
  std::unique_ptr<CNotifyDlg> m_notifier;
  QPointer<QMenu> m_menu;

  std::string m_statusText = "Updater";
  std::string m_fileLabel;
  int m_filePercent = 0;
  int m_totalPercent = 0;
  std::string m_fileBar;
  std::string m_totalBar;
  bool m_finished = false;
  bool m_rollingBack = false;
  bool m_notifierShown = false;
  std::string m_errorText;  // the short text of the run's last error
  bool m_iconRemoved = false;
  bool m_detached = false;

  std::chrono::steady_clock::time_point m_balloonUntil{};
  QTimer m_finishTimer;
  std::chrono::steady_clock::time_point m_finishNotBefore{};
};

// The window as the process holds it. Dropping it hides the mode at once
// and deletes it once no dialog's loop runs any more.
class CModeSilentWindow : public IRunModeWindow {
 public:
  explicit CModeSilentWindow(CModeSilent* mode) : m_mode(mode) {}
  ~CModeSilentWindow() override;

  void OnCreate() override { m_mode->OnInitDialog(); }
  void OnShowStep(int32_t step) override { m_mode->OnShowStep(step); }
  void OnWindowMessage(const SMessage& message) override { m_mode->OnWindowMessage(message); }
  bool AskCloseApplication(const std::string& caption, const std::string& title,
                           const std::string& explanation, const std::string& yes,
                           const std::string& no) override {
    return m_mode->AskCloseApplication(caption, title, explanation, yes, no);
  }

  CModeSilent* GetMode() const { return m_mode; }

 private:
  QPointer<CModeSilent> m_mode;
};

// The window for "silent" or "verysilent"; the application must exist.
std::unique_ptr<CModeSilentWindow> CreateModeSilent(CUpdateProcess& process, int32_t initialStep,
                                                    const std::string& mode,
                                                    std::unique_ptr<ITrayHost> trayHost = {},
                                                    SSilentPauses pauses = {});
