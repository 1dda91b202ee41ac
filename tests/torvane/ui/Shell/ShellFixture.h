// Shared pieces of the shell's tests: a small document that reads and writes
// one line, the scripted file chooser, and a fixture that sends the user's
// folders and the profile to a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "AppColors.h"
#include "ChildFrm.h"
#include "Document.h"
#include "MainFrm.h"
#include "Misc/FileChooser.h"
#include "support/MessageCapture.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedChooser.h"
#include "support/TempFolder.h"

// A document whose file is one line of text.
class CLineDoc : public CDocument {
 public:
  bool OnOpenDocument(const std::string& path) override {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, m_line);
    return true;
  }
  bool OnSaveDocument(const std::string& path) override {
    std::ofstream out(path);
    out << m_line << "\n";
    return bool(out);
  }
  std::string m_line = "new";
};

inline SDocumentType LineDocType() {
  SDocumentType type;
  type.create = [] { return std::make_unique<CLineDoc>(); };
  return type;
}

// The menu of the frame's menu bar with this title, or null.
inline QMenu* MenuTitled(QWidget& frame, const QString& title) {
  for (QMenuBar* pBar : frame.findChildren<QMenuBar*>())
    for (QAction* pAction : pBar->actions())
      if (pAction->text() == title) return pAction->menu();
  return nullptr;
}

// Waits (running the event loop) until the condition holds; false when the
// test gives up, after a minute however busy the machine is.
inline bool WaitFor(const std::function<bool()>& condition, int nMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > nMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the action on the first modal dialog of type T that opens (polling
// from the event loop); after five seconds without one, whatever modal
// window is open is rejected so that the test cannot hang.
template <typename T>
void WhenModal(std::function<void(T*)> action, int nWaitedMs = 0) {
  QTimer::singleShot(20, [action, nWaitedMs] {
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
      T* pDialog = dynamic_cast<T*>(pWidget);
      if (pDialog && pDialog->isVisible() && pDialog->isModal()) {
        action(pDialog);
        return;
      }
    }
    if (nWaitedMs > 5000) {
      ADD_FAILURE() << "no such dialog opened";
      for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pOther = qobject_cast<QDialog*>(pWidget); pOther && pOther->isVisible())
          pOther->reject();
      return;
    }
    WhenModal<T>(action, nWaitedMs + 20);
  });
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    m_env.Set("HOME", m_home / "home");
    m_env.Set("XDG_CONFIG_HOME", m_home / "config");
    m_env.Set("XDG_DATA_HOME", m_home / "data");
    m_env.Set("XDG_RUNTIME_DIR", m_home.Path().string());
    ResetAppColorsForTest();
    InitAppColors(24);
  }
  ~ShellTest() override { ResetAppColorsForTest(); }

  // A main frame with the line document and the scripted chooser.
  std::unique_ptr<CMainFrame> MakeFrame() {
    auto pFrame = std::make_unique<CMainFrame>();
    pFrame->SetDocumentType(LineDocType());
    pFrame->SetFileChooser(&m_chooser);
    pFrame->SetSaveQuestion([this](const QString& title) {
      m_questions.push_back(title.toStdString());
      const ESaveAnswer answer =
          m_saveAnswers.empty() ? ESaveAnswer::Cancel : m_saveAnswers.front();
      if (!m_saveAnswers.empty()) m_saveAnswers.pop_front();
      return answer;
    });
    pFrame->resize(1000, 700);
    pFrame->show();
    return pFrame;
  }

  std::string WriteDoc(const std::string& name, const std::string& line) {
    return m_home.Write(name, line + "\n");
  }

  TempFolder m_home;
  ScopedEnvironment m_env;
  MessageCapture m_capture;
  ScriptedChooser m_chooser;
  std::deque<ESaveAnswer> m_saveAnswers;
  std::vector<std::string> m_questions;
};
