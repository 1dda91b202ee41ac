// Updater's boxes and dialogs as windows. A box makes the Qt application
// when it is the first window; without a display the texts go to stderr, as
// the built-in presenter writes them, and to the log when it is open, and a
// tool names itself on stderr.
#pragma once

#include <memory>
#include <string>

#include "engine/ModeHidden.h"
#include "engine/RunModeWindow.h"
#include "engine/UpdaterPresenter.h"

class CQtUpdaterPresenter : public CStderrPresenter {
 public:
  // The refused language file: stop icon, OK, no parent.
  void ShowErrorBox(const std::string& text) override;
  int ShowConfirmDialog(const std::string& caption, const std::string& title,
                        const std::string& explanation, const std::string& yes,
                        const std::string& no) override;
  void ShowErrorDialog(const std::string& caption, const std::string& title,
                       const std::string& explanation, const std::string& more,
                       const std::string& ok, const std::string& moreButton) override;
  void ShowInfoDialog(const std::string& caption, const std::string& title,
                      const std::string& explanation, const std::string& ok) override;
  void ShowWarningDialog(const std::string& caption, const std::string& title,
                         const std::string& explanation, const std::string& ok) override;
  void ShowAboutBox() override;
  // The tools run on the main thread, modally and without a parent.
  void ShowProxySettingsDialog() override;
  void ShowRestoreDialog() override;
  void ShowLogViewer() override;
  void ShowLanguageDialog() override;
};

// The windows of the run modes: the hidden mode without Qt; the windowed
// modes need a display, and without one the run ends as for a mode that
// names no window (its line on stderr says why).
class CQtRunModes : public IRunModeFactory {
 public:
  explicit CQtRunModes(SHiddenPauses pauses = {}) : m_builtIn(pauses) {}
  std::unique_ptr<IRunModeWindow> CreateRunModeWindow(const std::string& mode,
                                                      CUpdateProcess& process,
                                                      int32_t currentTask) override;
  std::string DescribeMissingWindow(const std::string& mode) const override;

 private:
  CBuiltInRunModes m_builtIn;
};
