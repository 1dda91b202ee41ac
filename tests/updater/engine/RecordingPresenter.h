// Records what the updater would show, one line per box or tool, and
// answers confirmations as scripted (no by default).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/UpdaterPresenter.h"

// Implements IUpdaterPresenter without showing anything: each Show method passes its kind and its
// string arguments to Record, which appends them to m_dialogs in call order, so a test reads
// afterwards which boxes and tools came up and in what order.
class RecordingPresenter : public IUpdaterPresenter {
 public:
  // One recorded call: kind names the method, and texts holds its string arguments in parameter
  // order; it is empty for the boxes and tools that take none.
  struct Dialog {
    std::string kind;  // "error", "confirm", "info", "warning", "about", "errorbox" or a tool
    std::vector<std::string> texts;
  };

  void ShowErrorBox(const std::string& text) override { Record("errorbox", {text}); }
  int ShowConfirmDialog(const std::string& caption, const std::string& title,
                        const std::string& explanation, const std::string& yes,
                        const std::string& no) override {
    Record("confirm", {caption, title, explanation, yes, no});
    // The answer is whatever the test put into m_confirmAnswer before the call, so the same answer
    // is given to every confirmation until it is changed.
    return m_confirmAnswer;
  }
  void ShowErrorDialog(const std::string& caption, const std::string& title,
                       const std::string& explanation, const std::string& more,
                       const std::string& ok, const std::string& moreButton) override {
    Record("error", {caption, title, explanation, more, ok, moreButton});
  }
  void ShowInfoDialog(const std::string& caption, const std::string& title,
                      const std::string& explanation, const std::string& ok) override {
    Record("info", {caption, title, explanation, ok});
  }
  void ShowWarningDialog(const std::string& caption, const std::string& title,
                         const std::string& explanation, const std::string& ok) override {
    Record("warning", {caption, title, explanation, ok});
  }
  void ShowAboutBox() override { Record("about", {}); }
  void ShowProxySettingsDialog() override { Record("proxysettings", {}); }
  void ShowRestoreDialog() override { Record("restore", {}); }
  void ShowLogViewer() override { Record("log", {}); }
  void ShowLanguageDialog() override { Record("language", {}); }

  // Only the kinds, in recorded order, so a test can compare the sequence of boxes with one vector
  // and leave their texts aside.
  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const Dialog& dialog : m_dialogs) kinds.push_back(dialog.kind);
    return kinds;
  }

  std::vector<Dialog> m_dialogs;
  int m_confirmAnswer = IDNO;
  // Runs inside every box or tool, while it is "open".
  std::function<void(const std::string& kind)> m_whileOpen;

 private:
  // The entry is appended before m_whileOpen runs, so the callback finds its own box as the last
  // of m_dialogs; a box shown from inside the callback is appended after it.
  void Record(const std::string& kind, std::vector<std::string> texts) {
    m_dialogs.push_back({kind, std::move(texts)});
    if (m_whileOpen) m_whileOpen(kind);
  }
};
