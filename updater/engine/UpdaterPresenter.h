// What Updater shows in windows of its own: the four message dialogs, the
// about box and the tool dialogs. The engine has no windows; the ui installs
// a presenter that shows them, and until then (and in runs without a
// display) the default one writes their texts on stderr.
#pragma once

#include <string>

#include "foundation/MessageBox.h"

// The results of a confirmation.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class IUpdaterPresenter : public IMessageBoxPresenter {
 public:
  // Every text comes from the caller.
  virtual int ShowConfirmDialog(const std::string& caption, const std::string& title,
                                const std::string& explanation, const std::string& yes,
                                const std::string& no) = 0;
  virtual void ShowErrorDialog(const std::string& caption, const std::string& title,
                               const std::string& explanation, const std::string& more,
                               const std::string& ok, const std::string& moreButton) = 0;
  virtual void ShowInfoDialog(const std::string& caption, const std::string& title,
                              const std::string& explanation, const std::string& ok) = 0;
  virtual void ShowWarningDialog(const std::string& caption, const std::string& title,
                                 const std::string& explanation, const std::string& ok) = 0;
  virtual void ShowAboutBox() = 0;

  // The tools that the command line chooses; each runs modally.
  virtual void ShowProxySettingsDialog() = 0;
  virtual void ShowRestoreDialog() = 0;
  virtual void ShowLogViewer() = 0;
  // Stores the language chosen in the settings; leaves them when none is.
  virtual void ShowLanguageDialog() = 0;
};

// Writes every text on stderr, one box per block; a confirmation is
// answered "no", since nobody can be asked. A tool dialog cannot be shown:
// one line names it, and nothing is changed.
class CStderrPresenter : public IUpdaterPresenter {
 public:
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
  void ShowProxySettingsDialog() override;
  void ShowRestoreDialog() override;
  void ShowLogViewer() override;
  void ShowLanguageDialog() override;
};

// The maker's texts of the log header, the about box and the error boxes.
constexpr const char* kUpdaterDeveloper = "the Torvane developers";
constexpr const char* kUpdaterReleaseDate = "December 2026";
constexpr const char* kUpdaterWebAddress = "https://torvane.example.org";

// One line on stderr naming a part of Updater that this build does not have.
void ReportNotBuilt(const std::string& what);
// One line on stderr naming a window that cannot show without a display.
void ReportNoDisplay(const std::string& what);
