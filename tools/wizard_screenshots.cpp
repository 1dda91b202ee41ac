// Takes pictures of the updater's wizard pages as a user sees them: a sample
// update description, the steps a run goes through, and each page grabbed
// into "<folder>/wizard-<page>.png". Run it under a display, for instance
//   xvfb-run -a build/tools/wizard_screenshots /tmp/shots
#include <QApplication>
#include <QPixmap>

#include <clocale>
#include <cstdio>
#include <string>

#include "engine/UpdateProcess.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Language.h"
#include "foundation/UpdateInfo.h"
#include "support/UpdaterStart.h"
#include "ui/ModeFullSheet.h"
#include "ui/WizardPages.h"

namespace {

const char* kSettings =
    "[APPLICATION]\nNAME=Torvane\nVERSION=1.0\n"
    "[UPDATER]\nLINKCOLORLINK=R0,G70,B200\nLINKCOLORHOVER=R0,G0,B255\n";

const char* kDescription =
    "<UPDATEINFO><GENERAL><VERSION>1.2</VERSION><LICENSE>Torvane licence agreement\n\n"
    "1. You may install and use the program on your own computers.\n"
    "2. The program comes without any warranty.</LICENSE></GENERAL>"
    "<FEATURES>"
    "<FEATURE><TEXT>Faster cam search</TEXT><LINK>https://torvane.example.org/1.2</LINK></FEATURE>"
    "<FEATURE><TEXT>New turbocharger maps</TEXT><LINK>https://torvane.example.org/maps</LINK>"
    "</FEATURE></FEATURES>"
    "<SHORTCUTS askuser=\"true\"><SHORTCUT><TARGETFILE>%app%torvane</TARGETFILE>"
    "<LINKFILE>%app%torvane.desktop</LINKFILE></SHORTCUT></SHORTCUTS>"
    "<SECTIONS>"
    "<SECTION name=\"program\" title=\"Program\" version=\"1.2\" description=\"The program "
    "itself, with the faster cam search.\" url=\"https://torvane.example.org/1.2\"/>"
    "<SECTION name=\"maps\" title=\"Compressor maps\" version=\"1.1\" description=\"Maps of "
    "twelve new turbochargers.\"/>"
    "<SECTION name=\"manual\" title=\"Manual\" version=\"1.0\" check=\"false\" "
    "description=\"The printed manual as a PDF file.\"/>"
    "</SECTIONS></UPDATEINFO>";

bool Save(QWidget& window, const std::string& folder, const char* name) {
  QApplication::processEvents();
  const std::string path = folder + "/wizard-" + name + ".png";
  const bool saved = window.grab().save(QString::fromStdString(path));
  std::printf("%s %s\n", saved ? "wrote" : "could not write", path.c_str());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  UpdaterStart start;
  if (!start.Settings(kSettings)) return 1;
  CEventActionTable events(CPaths::GetInstance(), CFunctions::GetInstance());
  CUpdateInfo info(CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(), events);
  if (!info.LoadUpdateFile(start.Folder().Write("updatefile.xml", kDescription))) return 1;
  CInstalledSections sections;
  sections.SetVersion("manual", "0.9");

  SUpdateProcessContext context = SUpdateProcessContext::Singletons();
  context.info = &info;
  context.sections = &sections;
  // Nobody listens: what the wizard posts goes nowhere.
  CModeFullSheet sheet(context, CThreadRef(), TASK_INIT);
  sheet.Create();
  sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INIT));
  bool ok = Save(sheet, folder, "welcome");

  sheet.OnShowStep(TASK_CHECKVERSION);
  sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_CHECKVERSION));
  ok = Save(sheet, folder, "check") && ok;

  sheet.OnShowStep(TASK_LICENSE);
  ok = Save(sheet, folder, "license") && ok;

  sheet.OnShowStep(TASK_SELECTUPDATE);
  ok = Save(sheet, folder, "select") && ok;

  sheet.OnShowStep(TASK_DOWNLOAD);
  sheet.GetPage(TASK_DOWNLOAD)->OnFileProgress(64, "maps/turbo-12.map");
  sheet.GetPage(TASK_DOWNLOAD)->OnTotalProgress(37);
  ok = Save(sheet, folder, "download") && ok;

  sheet.OnShowStep(TASK_INSTALL);
  sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INSTALL));
  sheet.OnWizardButton(CModeFullSheet::kButtonNext);
  ok = Save(sheet, folder, "finish") && ok;
  return ok ? 0 : 1;
}
