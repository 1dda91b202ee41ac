#include "MainFrm.h"

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Torvane6"));
  resize(1024, 720);
}
