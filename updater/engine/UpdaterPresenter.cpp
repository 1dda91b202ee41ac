/*
 * Implements the stderr presenter. Each dialog becomes one text block, written through PrintOwn,
 * that starts with "Updater: " and the caption, followed by the title, the explanation and an
 * optional extra line. A confirmation prints its no-button text and returns IDNO without waiting.
 * The tool dialogs and the language dialog each print one line through ReportNoDisplay and change
 * nothing.
 */
#include "engine/UpdaterPresenter.h"

#include <cstdio>

#include "foundation/FileVersion.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/TextFormat.h"

namespace {

// Builds "Updater: caption: title\nexplanation\nmore\n", where an empty title drops the ": title"
// part and an empty more drops its line. For example, caption "Error", an empty title and
// explanation "x" give "Updater: Error\nx".
void WriteBlock(const std::string& caption, const std::string& title,
                const std::string& explanation, const std::string& more = {}) {
  std::string text = "Updater: " + caption;
  if (!title.empty()) text += ": " + title;
  text += "\n" + explanation + "\n";
  if (!more.empty()) text += more + "\n";
  text.pop_back();  // the line end PrintMasked gives
  PrintOwn(text);
}

}  // namespace

void ReportNotBuilt(const std::string& what) {
  std::fprintf(stderr, "Updater: %s is not built yet.\n", what.c_str());
}

void CStderrPresenter::ShowErrorBox(const std::string& text) {
  PrintOwn("Updater: " + text);
}

// The yes text is ignored: the answer is always IDNO, and the printed "(answered: ...)" line shows
// the caller's no-button text.
int CStderrPresenter::ShowConfirmDialog(const std::string& caption, const std::string& title,
                                        const std::string& explanation, const std::string&,
                                        const std::string& no) {
  WriteBlock(caption, title, explanation, "(answered: " + no + ")");
  return IDNO;
}

// Both button texts are left out of the output; more, when not empty, becomes the block's last
// line.
void CStderrPresenter::ShowErrorDialog(const std::string& caption, const std::string& title,
                                       const std::string& explanation, const std::string& more,
                                       const std::string&, const std::string&) {
  WriteBlock(caption, title, explanation, more);
}

void CStderrPresenter::ShowInfoDialog(const std::string& caption, const std::string& title,
                                      const std::string& explanation, const std::string&) {
  WriteBlock(caption, title, explanation);
}

void CStderrPresenter::ShowWarningDialog(const std::string& caption, const std::string& title,
                                         const std::string& explanation, const std::string&) {
  WriteBlock(caption, title, explanation);
}

// The file version is loaded from the program path on every call and follows the second text after
// one space.
void CStderrPresenter::ShowAboutBox() {
  CFileVersion version;
  version.Load(CPaths::GetInstance().GetProgramPath());
  WriteBlock(
      LoadLanguageString(10059), LoadLanguageString(10060) + " " + version.GetFileVersion(),
      FormatText("%s %s, %s.", {LoadLanguageString(10061), kUpdaterDeveloper, kUpdaterReleaseDate}),
      kUpdaterWebAddress);
}

void ReportNoDisplay(const std::string& what) {
  std::fprintf(stderr, "Updater: %s needs a display, and there is none.\n", what.c_str());
}

void CStderrPresenter::ShowProxySettingsDialog() {
  ReportNoDisplay("the proxy settings dialog");
}

void CStderrPresenter::ShowRestoreDialog() {
  ReportNoDisplay("the restore dialog");
}

void CStderrPresenter::ShowLogViewer() {
  ReportNoDisplay("the log viewer");
}

void CStderrPresenter::ShowLanguageDialog() {
  ReportNoDisplay("the language dialog (the system language is used)");
}
