#include "ChildFrm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QSplitter>
#include <QTimer>

#include "AppColors.h"
#include "Document.h"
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

CChildFrame::CChildFrame(std::shared_ptr<CShellDocumentHost> pHost, IShellFrame& frame)
    : QMdiSubWindow(nullptr), m_frame(frame), m_pHost(std::move(pHost)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(LoadResourceIcon(128));
  // A second window on a document shows the cam the document has.
  const bool bFirstWindow = m_pHost->GetWindowCount() == 0;
  m_pHost->AddWindow(*this);

  m_pSplitter = new QSplitter(Qt::Horizontal, this);
  m_pSplitter->setChildrenCollapsible(false);
  COutputForm* pOutputView = nullptr;
  auto* pEngine = dynamic_cast<CTorvaneDoc*>(&GetDocument());
  if (pEngine) {
    m_pInputView = new CInputForm(*pEngine, m_pSplitter);
    m_pSplitter->addWidget(m_pInputView);
    m_onInputViewMessage = [this](unsigned nMessage, uintptr_t wParam, intptr_t lParam) {
      m_pInputView->OnInputViewMessage(nMessage, wParam, lParam);
    };
    pOutputView = new COutputForm(*pEngine, m_pSplitter);
    m_pSplitter->addWidget(pOutputView);
    pOutputView->m_syncInputView = [this] { m_pInputView->SyncRadioChecks(); };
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
  m_pHost->SyncTitles();
  if (m_pInputView) m_pInputView->OnInitialUpdate();
  if (pOutputView) {
    // The output view is known to the host once it is set up.
    m_pOutputView = pOutputView;
    if (!bFirstWindow && m_pOutputView->IsSelectedRowAResult()) pEngine->m_bCamKept = true;
    m_pOutputView->OnInitialUpdate();
  }
}

CChildFrame::~CChildFrame() {
  // The host stops reaching this window before its views go; the document
  // goes after them, with the last window's host.
  m_pHost->RemoveWindow(*this);
  m_pInputView = nullptr;
  m_pOutputView = nullptr;
  delete m_pSplitter;
  m_pHost->SyncTitles();
}

QWidget* CChildFrame::GetPane(int nPane) const {
  return m_pSplitter->widget(nPane);
}

void CChildFrame::SetTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
}

void CChildFrame::UpdateViews() {
  if (m_pInputView) m_pInputView->OnUpdate();
  if (m_pOutputView) m_pOutputView->OnUpdate();
  for (int n = 0; n < m_pSplitter->count(); ++n) m_pSplitter->widget(n)->update();
}

void CChildFrame::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Maximised, the window gives its caption to the main window, which
  // shows its buttons at the right of the menu bar.
  const Qt::WindowFlags flags = isMaximized() ? windowFlags() | Qt::FramelessWindowHint
                                              : windowFlags() & ~Qt::FramelessWindowHint;
  if (flags != windowFlags()) setWindowFlags(flags);
  m_frame.OnWindowStateChanged(isMaximized());
  if (isMaximized()) return;
  // The active window, restored or minimised, is maximised again once the
  // change is through. The workspace restores the window that another
  // replaces as the active one: that one is left as it is, or the two
  // would maximise each other in turn for ever.
  if (m_bRemaximise) return;
  m_bRemaximise = true;
  QTimer::singleShot(0, this, [this] {
    m_bRemaximise = false;
    if (isMaximized() || !m_frame.KeepsWindowsMaximised()) return;
    if (mdiArea() && mdiArea()->currentSubWindow() == this) showMaximized();
  });
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // The question comes with the document's last window.
  if (m_pHost->GetWindowCount() == 1 && !m_frame.SaveModified(*m_pHost)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  // Closed windows are deleted later: the others take their titles now.
  m_pHost->RemoveWindow(*this);
  m_pHost->SyncTitles();
}
