// The input view on a real engine document of the built program folder,
// shown offscreen, with a host that forwards the document's calls to the
// view and records the dialogs the document asks for.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "AppColors.h"
#include "Controls/SimSpecEditCtrl.h"
#include "DocumentHost.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"

// The view's side of the host: updates, the chart and posted messages reach
// the view (posted ones from the event loop); the dialogs are only counted.
class ViewHost final : public IDocumentHost {
 public:
  void UpdateAllViews(CDocument&) override {
    ++m_nViewUpdates;
    if (m_pView) m_pView->OnUpdate();
  }
  bool HasInputView(const CDocument&) const override { return m_pView != nullptr; }
  bool HasMainFrame() const override { return true; }
  CDocument* GetActiveDocument() const override { return m_pDoc; }
  void PostInputViewMessage(CDocument&, unsigned nMessage, uintptr_t wParam,
                            intptr_t lParam) override {
    m_posted.push_back(nMessage);
    ++m_nUndelivered;
    QTimer::singleShot(0, [this, nMessage, wParam, lParam] {
      if (m_pView) m_pView->OnInputViewMessage(nMessage, wParam, lParam);
      --m_nUndelivered;  // after what the message itself posted
    });
  }
  void UpdateChart(CDocument&) override {
    if (m_pView) m_pView->UpdateChart();
  }
  void RunSearchProgress(CDocument&) override { ++m_nProgressDialogs; }
  bool ShowCompressionCalculator(CDocument&) override {
    ++m_nCalculatorShown;
    return false;
  }
  bool ShowAirflowEditor(CDocument&) override {
    ++m_nAirflowShown;
    return false;
  }

  CInputForm* m_pView = nullptr;
  CDocument* m_pDoc = nullptr;
  std::vector<unsigned> m_posted;
  int m_nUndelivered = 0;  // posted and not yet handled
  int m_nViewUpdates = 0;
  int m_nProgressDialogs = 0;
  int m_nCalculatorShown = 0;
  int m_nAirflowShown = 0;
};

class InputFormTest : public ::testing::Test {
 protected:
  InputFormTest() {
    ResetAppColorsForTest();
    InitAppColors(24);
    m_pDoc = std::make_unique<CTorvaneDoc>(std::filesystem::path(TORVANE_BIN_DIR));
    m_pDoc->OnNewDocument();
    m_host.m_pDoc = m_pDoc.get();
    m_pDoc->SetHost(&m_host);
    m_pView = std::make_unique<CInputForm>(*m_pDoc);
    m_pView->resize(450, 1000);  // the whole form without scrolling
    m_host.m_pView = m_pView.get();
    m_pView->OnInitialUpdate();
    m_pView->show();
    QApplication::setActiveWindow(m_pView.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pView.get()));
  }
  ~InputFormTest() override {
    m_host.m_pView = nullptr;
    m_pView.reset();
    m_pDoc->SetHost(nullptr);
    m_pDoc.reset();
    ResetAppColorsForTest();
  }

  CTorvaneDoc& Doc() { return *m_pDoc; }
  CInputForm& View() { return *m_pView; }
  CSimSpecEditCtrl* Field(int nId) {
    CSimSpecEditCtrl* pField = m_pView->GetField(nId);
    EXPECT_NE(pField, nullptr) << nId;
    return pField;
  }
  std::string Text(int nId) { return Field(nId)->GetText().toStdString(); }

  // The street 350 V8 in a new document, simulated, shown.
  void Build350() {
    Doc().OnNewDocument();
    Build350V8(Doc());
    Doc().UpdateAllViews();
  }

  // Mouse movement over the page at a point of the page.
  void MoveMouse(QPoint at) {
    QWidget* pPage = m_pView->GetPage();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), pPage->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pPage, &move);
  }
  QPoint InsideBody(int nGroup) {
    const QRect r = m_pView->GetGroupRect(nGroup);
    return QPoint(r.right() - 4, r.bottom() - 3);
  }
  // Paints the page once, so that the tab metrics exist.
  QImage GrabPage() {
    return m_pView->GetPage()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // How long a wait for a state may take before the test gives up; a state
  // that comes ends the wait at once, however busy the machine is.
  static constexpr int kGiveUpMs = 60000;

  // Returns once every message posted to the view has been handled (and
  // the searches and runs they start have ended).
  bool WaitForPostedMessages() {
    return QTest::qWaitFor([&] { return m_host.m_nUndelivered == 0; }, kGiveUpMs);
  }

  // Runs act on the field's edit window once it shows; returns after the
  // view has handled the end of the edit and what it posted.
  bool EditField(int nId, const std::function<void(CSimSpecEditDlg&)>& act) {
    CSimSpecEditCtrl* pField = Field(nId);
    bool bOpened = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      CSimSpecEditDlg* pDlg = pField->GetEditDlg();
      if (pDlg && pDlg->isVisible()) {
        poll.stop();
        bOpened = true;
        act(*pDlg);
      }
    });
    poll.start();
    QApplication::setActiveWindow(m_pView.get());
    pField->setFocus();
    pField->PostStart();
    return QTest::qWaitFor(
        [&] {
          return bOpened && !pField->GetEditDlg() && !pField->IsStartPending() &&
                 !pField->IsDonePending() && m_host.m_nUndelivered == 0;
        },
        kGiveUpMs);
  }

  MessageCapture m_capture;
  ViewHost m_host;
  std::unique_ptr<CTorvaneDoc> m_pDoc;
  std::unique_ptr<CInputForm> m_pView;
};
