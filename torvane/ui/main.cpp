#include <QApplication>

#include <clocale>

#include "MessageBoxPresenter.h"
#include "TorvaneApp.h"
#include "TorvaneDoc.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt sets the user's locale; every number we read or print uses the C one.
  std::setlocale(LC_NUMERIC, "C");
  CMessageBoxPresenter presenter;
  SetMessagePresenter(&presenter);
  SetAssertHandler(&ShowAssertionBoxAndExit);

  CTorvaneApp theApp;
  // "torvane -p FILE": the report is printed as the print command does.
  theApp.m_printReport = [](CDocument& doc) {
    if (auto* pDoc = dynamic_cast<CTorvaneDoc*>(&doc)) pDoc->OnFoliosetPrint();
  };
  if (!theApp.InitInstance(QApplication::arguments().mid(1))) return theApp.GetExitCode();
  return app.exec();
}
