// The window of the run mode "full": a wizard that follows the update run
// step by step. It starts no work itself: it shows what the update process
// reports and answers with posts to the process. Only the process changes
// the page (by showing a step); Next, Finish and Cancel are handed to the
// process, which decides what follows.
#pragma once

#include <QPointer>
#include <QWizard>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/RunModeWindow.h"
#include "engine/Thread.h"
#include "engine/UpdateProcess.h"

class CHyperLink;
class CModeFullPage;
class CModeFullPropCheck;
class QAction;

class CModeFullSheet : public QWizard, private CRunModeMessages {
  Q_OBJECT
 public:
  // The wizard's own buttons, as the pages set them.
  static constexpr int PSWIZB_NEXT = 0x2;
  static constexpr int PSWIZB_FINISH = 0x4;
  // What the pages hand to the sheet.
  static constexpr int kButtonNext = 1;
  static constexpr int kButtonFinish = 4;
  // The page the sheet shows after the install, when the user goes on.
  static constexpr int kFinishPage = TASK_END_OF_FORWARD_PATH;
  static constexpr int kAboutLinkId = 1019;

  // `process` receives every answer; `initialStep` is shown first.
  CModeFullSheet(SUpdateProcessContext context, CThreadRef process, int32_t initialStep);
  ~CModeFullSheet() override;

  // Sets the window up, shows it and the initial step.
  void Create();

  // What the process sends and posts to its window.
  void OnShowStep(int32_t step) override;
  void OnWindowMessage(const SMessage& message);
  bool AskCloseApplication(const std::string& caption, const std::string& title,
                           const std::string& explanation, const std::string& yes,
                           const std::string& no);

  // The pages' Next (1) and Finish (4).
  bool OnWizardButton(int button);
  // Cancel, Escape and closing the window; true when something was posted.
  bool ConfirmCancel();
  // Next enabled, Finish shown instead of Next (PSWIZB_ flags).
  void SetWizardButtons(int flags);
  int GetWizardButtons() const { return m_buttons; }
  bool IsCancelEnabled() const { return m_cancelEnabled; }
  // The Close command of the window menu.
  bool IsCloseEnabled() const { return m_closeEnabled; }

  // The process has dropped its window: nothing more reaches it from here.
  void Detach() { m_detached = true; }

  int32_t GetCurrentStep() const { return m_currentStep; }
  bool IsInstallDone() const { return m_installDone; }
  bool IsFinished() const { return m_finished; }
  // True only while the sheet itself changes the page.
  bool IsNavigating() const { return m_navigating; }
  const SUpdateProcessContext& GetContext() const { return m_context; }
  CModeFullPage* GetPage(int id) const;
  CHyperLink* GetAboutLink() const { return m_aboutLink; }
  // The window menu: "About Updater..." and Close.
  QAction* GetAboutAction() const { return m_aboutAction; }
  QAction* GetCloseAction() const { return m_closeAction; }

  // The header picture: LOGOSMALL when it is exactly 435 x 58, else the
  // built-in one.
  static QImage LoadHeaderBitmap(const std::string& file);
  // The watermark of the first and last page: LOGOLARGE when it is exactly
  // 164 x 314, else the built-in one.
  static QImage LoadWatermarkBitmap(const std::string& file);

 protected:
  int nextId() const override;
  void reject() override;  // Cancel and Escape
  void accept() override;  // Finish
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPage(int id);
  void ApplyButtons();
  void ApplyForceUpdate();
  void OnTaskDone(int32_t step) override;
  void OnTaskError(int32_t error, const std::string& detail, int64_t number,
                   const std::string& reason) override;
  void OnQuestion(int32_t question, const SMessage& message) override;
  void OnRegisterResult(int64_t registered, const std::string& path) override;
  void OnProgress(bool total, int percent, const std::string& text) override;
  void ShowAbout();
  void Post(uint32_t id, int64_t wParam = 0, int64_t lParam = 0);
  // Closes dialogs that other threads wait on, so a cancelled run ends.
  void CancelRun(uint32_t id, int64_t wParam, int64_t lParam = 0);
  void PlaceAboutLink();

  SUpdateProcessContext m_context;
  CThreadRef m_process;
  int32_t m_initialStep;
  int32_t m_currentStep;
  bool m_installDone = false;
  bool m_finished = false;
  bool m_navigating = false;
  bool m_detached = false;
  int m_target = -1;
  int m_buttons = 0;
  bool m_cancelEnabled = true;
  bool m_closeEnabled = true;
  CModeFullPropCheck* m_check = nullptr;
  CHyperLink* m_aboutLink = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_closeAction = nullptr;
};

// The sheet as the update process's window. When the process drops it, the
// sheet is detached at once and deleted after any dialog it runs has closed.
class CModeFullWindow : public IRunModeWindow {
 public:
  CModeFullWindow(SUpdateProcessContext context, CThreadRef process, int32_t initialStep);
  ~CModeFullWindow() override;

  void OnCreate() override;
  void OnShowStep(int32_t step) override;
  void OnWindowMessage(const SMessage& message) override;
  bool AskCloseApplication(const std::string& caption, const std::string& title,
                           const std::string& explanation, const std::string& yes,
                           const std::string& no) override;

  CModeFullSheet* GetSheet() const { return m_sheet; }

 private:
  QPointer<CModeFullSheet> m_sheet;
};

// The window of the run mode "full" for the process, at its current task.
std::unique_ptr<IRunModeWindow> CreateModeFullWindow(CUpdateProcess& process, int32_t currentTask);
