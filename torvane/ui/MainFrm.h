// The main window of Torvane.
#pragma once

#include <QMainWindow>

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(QWidget* parent = nullptr);
};
