#include "ChildFrm.h"

#include <QCloseEvent>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

#include "AppColors.h"
#include "Document.h"
#include "MainFrm.h"
#include "Resources.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "Views/OutputForm.h"

namespace {

// Stands in for a view until the view itself is built.
QWidget* MakePane(QWidget* parent, uint8_t nColor) {
  auto* pPane = new QWidget(parent);
  pPane->setAutoFillBackground(true);
  QPalette palette = pPane->palette();
  palette.setColor(QPalette::Window, GetAppColor(nColor));
  pPane->setPalette(palette);
  pPane->setFocusPolicy(Qt::StrongFocus);
  return pPane;
}

}  // namespace

CChildFrame::CChildFrame(std::unique_ptr<CDocument> pDoc, CMainFrame& frame)
    : QMdiSubWindow(nullptr), m_frame(frame), m_host(frame, *this), m_pDoc(std::move(pDoc)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(LoadResourceIcon(128));
  m_pDoc->SetHost(&m_host);

  m_pSplitter = new QSplitter(Qt::Horizontal, this);
  m_pSplitter->setChildrenCollapsible(false);
  if (auto* pEngine = dynamic_cast<CTorvaneDoc*>(m_pDoc.get())) {
    m_pInputView = new CInputForm(*pEngine, m_pSplitter);
    m_pSplitter->addWidget(m_pInputView);
    m_onInputViewMessage = [this](unsigned nMessage, uintptr_t wParam, intptr_t lParam) {
      m_pInputView->OnInputViewMessage(nMessage, wParam, lParam);
    };
    m_pOutputView = new COutputForm(*pEngine, m_pSplitter);
    m_pSplitter->addWidget(m_pOutputView);
    m_pOutputView->m_syncInputView = [this] { m_pInputView->SyncRadioChecks(); };
  } else {
    m_pSplitter->addWidget(MakePane(m_pSplitter, 5));
    m_pSplitter->addWidget(MakePane(m_pSplitter, 4));
  }
  // The input view keeps its width; the output view takes the rest.
  m_pSplitter->setStretchFactor(0, 0);
  m_pSplitter->setStretchFactor(1, 1);
  m_pSplitter->widget(0)->setMinimumWidth(kInputPaneWidth);
  m_pSplitter->setSizes({kInputPaneWidth, kInputPaneWidth});
  setWidget(m_pSplitter);

  // A document window is never resized by hand.
  if (QMenu* pMenu = systemMenu()) {
    for (QAction* pAction : pMenu->actions()) {
      if (pAction->text().remove(QLatin1Char('&')) == QStringLiteral("Size"))
        pMenu->removeAction(pAction);
    }
  }
  SyncTitle();
  if (m_pInputView) m_pInputView->OnInitialUpdate();
  if (m_pOutputView) {
    m_host.SetOutputView(m_pOutputView);
    m_pOutputView->OnInitialUpdate();
  }
}

CChildFrame::~CChildFrame() {
  m_host.SetOutputView(nullptr);
  m_pDoc->SetHost(nullptr);
  // The views go before the document they show.
  m_pInputView = nullptr;
  m_pOutputView = nullptr;
  delete m_pSplitter;
}

QWidget* CChildFrame::GetPane(int nPane) const {
  return m_pSplitter->widget(nPane);
}

void CChildFrame::SyncTitle() {
  setWindowTitle(QString::fromStdString(m_pDoc->GetTitle()));
}

void CChildFrame::UpdateViews() {
  if (m_pInputView) m_pInputView->OnUpdate();
  if (m_pOutputView) m_pOutputView->OnUpdate();
  for (int n = 0; n < m_pSplitter->count(); ++n) m_pSplitter->widget(n)->update();
}

void CChildFrame::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  // Restored or minimised: maximised again once the change is through.
  if (event->type() == QEvent::WindowStateChange && !isMaximized() && !m_bRemaximise) {
    m_bRemaximise = true;
    QTimer::singleShot(0, this, [this] {
      m_bRemaximise = false;
      if (!isMaximized()) showMaximized();
    });
  }
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  if (!m_frame.SaveModified(*this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}
