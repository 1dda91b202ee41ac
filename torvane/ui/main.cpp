#include <QApplication>

#include <clocale>

#include "MainFrm.h"
#include "MessageBoxPresenter.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt sets the user's locale; every number we read or print uses the C one.
  std::setlocale(LC_NUMERIC, "C");
  CMessageBoxPresenter presenter;
  SetMessagePresenter(&presenter);
  SetAssertHandler(&ShowAssertionBoxAndExit);

  CMainFrame frame;
  frame.showMaximized();
  return app.exec();
}
