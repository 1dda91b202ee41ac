#include "Controls/SimSpecEditCtrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <memory>
#include <string>

#include "AppColors.h"
#include "Controls/ComponentPopupMenu.h"
#include "Controls/SimSpec.h"
#include "Misc/ErrCode.h"
#include "Sound.h"
#include "TorvaneDoc.h"

namespace {

constexpr const char* kSource = "SimSpecEdit";

// The one open edit window.
CSimSpecEditDlg* g_pOpenDlg = nullptr;

// The size of the edit window before it is placed, and of its controls.
constexpr int kDlgHeight = 28;
constexpr int kEditHeight = 20;
constexpr QSize kDropSize(17, 20);

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

CSimSpecEditCtrl::CSimSpecEditCtrl(QWidget* parent, bool bNotify) : CPopUpStatic(parent, bNotify) {}

CSimSpecEditCtrl::~CSimSpecEditCtrl() = default;

void CSimSpecEditCtrl::Setup(int nGroupId, CSimSpec* pSpec, int nMode,
                             const CComponentMenu* pMenu) {
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  if (nMode == kModeTyped || nMode == kModeSelect) TORVANE_VERIFY(HasNotifyStyle(), kSource);
  m_nGroupId = nGroupId;
  m_pSpec = pSpec;
  m_nMode = nMode;
  m_pMenu = pMenu;
  if (nMode == kModeDisplay)
    SetColorIndices({5, 12, 4, 11, 14, 16, 13, 15, 18, 17});
  else
    SetColorIndices({5, 10, 4, 9, 14, 16, 13, 15, 18, 17});
}

void CSimSpecEditCtrl::RefreshText(bool bWithUnits) {
  TORVANE_VERIFY(m_pSpec != nullptr, kSource);
  m_bWithUnits = bWithUnits;
  const std::string text =
      Trimmed(bWithUnits ? m_pSpec->GetValueStringWithUnits() : m_pSpec->GetValueString());
  if (text != Trimmed(GetText().toStdString())) SetText(QString::fromStdString(text));
}

int CSimSpecEditCtrl::ApplyText(const QString& text) {
  TORVANE_VERIFY(m_nMode == kModeTyped && m_pSpec != nullptr, kSource);
  const std::string value = text.toStdString();
  if (!m_pSpec->SetFromString(value.c_str(), true)) return kApplyRejected;
  CTorvaneDoc* pDoc = GetView().GetDocument();
  TORVANE_VERIFY(pDoc != nullptr, kSource);
  if (!pDoc->ConfirmSpecChange(m_pSpec)) return kApplyDeclined;
  TORVANE_VERIFY(m_pSpec->SetFromString(value.c_str(), false), kSource);
  return kApplyStored;
}

ISpecEditView* CSimSpecEditCtrl::FindView() const {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (auto* pView = dynamic_cast<ISpecEditView*>(p)) return pView;
  return nullptr;
}

ISpecEditView& CSimSpecEditCtrl::GetView() const {
  ISpecEditView* pView = FindView();
  TORVANE_VERIFY(pView != nullptr, kSource);
  return *pView;
}

void CSimSpecEditCtrl::PostStart(bool bShowMenu) {
  // A double click gives two starts; one edit at a time.
  if (m_bStartPending || m_pEditDlg) return;
  m_bStartPending = true;
  m_bMenuOnStart = bShowMenu;
  QTimer::singleShot(0, this, [this] { OnSpecEditStart(); });
}

void CSimSpecEditCtrl::OnSpecEditStart() {
  m_bStartPending = false;
  if (m_pEditDlg) return;
  TORVANE_VERIFY(m_pSpec != nullptr, kSource);
  ISpecEditView& view = GetView();
  view.SetStatusText(QString::fromStdString(m_pSpec->GetPrompt()));
  bool bOk = false;
  {
    auto pDlg = std::make_unique<CSimSpecEditDlg>(this, m_pMenu);
    m_pEditDlg = pDlg.get();
    // Shown from the dialog's own loop, once the window is up.
    if (m_bMenuOnStart && m_pMenu)
      QTimer::singleShot(0, pDlg.get(), [pShown = pDlg.get()] { pShown->OnDropDown(); });
    m_bMenuOnStart = false;
    bOk = pDlg->exec() == QDialog::Accepted;
    m_pEditDlg = nullptr;
  }
  // Back to the field, as before the edit.
  window()->activateWindow();
  setFocus(Qt::OtherFocusReason);
  repaint();
  m_bDonePending = true;
  QTimer::singleShot(0, this, [this, bOk] {
    m_bDonePending = false;
    GetView().OnSpecEditDone(this, bOk);
  });
}

bool CSimSpecEditCtrl::event(QEvent* event) {
  // Tab and Shift+Tab go to the view before Qt moves the focus.
  if (event->type() == QEvent::KeyPress) {
    auto* pKey = static_cast<QKeyEvent*>(event);
    if (pKey->key() == Qt::Key_Tab || pKey->key() == Qt::Key_Backtab) {
      const bool bForward =
          pKey->key() == Qt::Key_Tab && !(pKey->modifiers() & Qt::ShiftModifier);
      QTimer::singleShot(0, this, [this, bForward] { GetView().OnSpecEditTab(this, bForward); });
      event->accept();
      return true;
    }
  }
  return CPopUpStatic::event(event);
}

void CSimSpecEditCtrl::mousePressEvent(QMouseEvent* event) {
  if (!OpenOnClick(*event)) CPopUpStatic::mousePressEvent(event);
}

void CSimSpecEditCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!OpenOnClick(*event)) CPopUpStatic::mouseDoubleClickEvent(event);
}

bool CSimSpecEditCtrl::OpenOnClick(QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  // Every click opens the field. The pointer need not have moved onto it
  // since the focus went elsewhere (the form moves it on after an edit,
  // Tab moves it, a window over the field closes), so a click on a field
  // without the focus takes the focus and opens it as well. The two starts
  // of a double click open one edit.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  PostStart();
  event.accept();
  return true;
}

void CSimSpecEditCtrl::keyPressEvent(QKeyEvent* event) {
  if (hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    PostStart();
    event->accept();
    return;
  }
  // A field shows nothing to type into until its edit window opens.
  if (hasFocus() && m_pMenu && m_nMode != kModeDisplay &&
      CSimSpecEditDlg::IsMenuKey(*event, true)) {
    PostStart(true);
    event->accept();
    return;
  }
  CPopUpStatic::keyPressEvent(event);
}

// The prompts go nowhere while the view is being taken down.
void CSimSpecEditCtrl::focusInEvent(QFocusEvent* event) {
  if (ISpecEditView* pView = FindView()) pView->SetStatusText(QString::fromLatin1(kEditPrompt));
  CPopUpStatic::focusInEvent(event);
}

void CSimSpecEditCtrl::focusOutEvent(QFocusEvent* event) {
  ISpecEditView* pView = FindView();
  if (pView && !m_pEditDlg) pView->SetStatusText(QString::fromLatin1(kReadyPrompt));
  CPopUpStatic::focusOutEvent(event);
}

CSimSpecEditDlg::CSimSpecEditDlg(CSimSpecEditCtrl* pField, const CComponentMenu* pMenu)
    : QDialog(pField, Qt::Dialog | Qt::FramelessWindowHint), m_pField(pField), m_pMenu(pMenu) {
  TORVANE_VERIFY(g_pOpenDlg == nullptr && pField != nullptr, kSource);
  g_pOpenDlg = this;
  setModal(true);
  resize(100, kDlgHeight);

  m_pEdit = new QLineEdit(this);
  m_pEdit->setObjectName(QStringLiteral("1667"));
  m_pEdit->resize(60, kEditHeight);
  m_pDrop = new CColorButton(this);
  m_pDrop->setObjectName(QStringLiteral("2911"));
  m_pDrop->resize(kDropSize);
  // Reached by Tab from the edit box; a click leaves the focus where it is.
  m_pDrop->setFocusPolicy(Qt::TabFocus);
  m_pDrop->setAutoDefault(false);
  m_pDrop->SetButtonStyle(2);
  m_pDrop->SetTextMode(0);
  m_pDrop->SetBitmap(kDropArrowBitmap, 0xFF00FF);
  // Framed with its gradient face at all times, not only under the mouse.
  m_pDrop->m_bGradient = true;
  QObject::connect(m_pDrop, &QPushButton::clicked, this, [this] { OnDropDown(); });

  Place();
  const CSimSpec* pSpec = m_pField->GetSpec();
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  m_pEdit->setText(QString::fromStdString(pSpec->GetValueString()));
  m_pEdit->setReadOnly(m_pField->GetMode() != CSimSpecEditCtrl::kModeTyped);
  // All selected, the cursor at the start: a text longer than the window
  // shows its start, as the field does.
  const int nLength = static_cast<int>(m_pEdit->text().size());
  m_pEdit->setSelection(nLength, -nLength);
  m_pEdit->setFocus();
  m_pEdit->installEventFilter(this);
}

CSimSpecEditDlg::~CSimSpecEditDlg() {
  if (g_pOpenDlg == this) g_pOpenDlg = nullptr;
}

void CSimSpecEditDlg::Place() {
  const QRect F(m_pField->mapToGlobal(QPoint(0, 0)), m_pField->size());
  const QSize B = m_pDrop->size();
  const int nHeight = height();
  const int d = nHeight > F.height() ? (nHeight - F.height()) / 2 : 0;
  setGeometry(F.left() - 8, F.top() - d, F.width() + B.width() + 3, nHeight);
  m_pDrop->move(F.width() + 1, 4);
  m_pEdit->setGeometry(1, 4, F.width() - 2, m_pEdit->height());
}

void CSimSpecEditDlg::OnOK() {
  if (m_bClosing) return;
  m_bClosing = true;
  if (m_pField->GetMode() != CSimSpecEditCtrl::kModeTyped) {
    // Nothing can have been typed: the shown value is confirmed as it is.
    done(QDialog::Accepted);
    return;
  }
  switch (m_pField->ApplyText(m_pEdit->text().trimmed())) {
    case CSimSpecEditCtrl::kApplyStored:
      done(QDialog::Accepted);
      return;
    case CSimSpecEditCtrl::kApplyRejected:
      if (m_bDeactivated) {
        // Leaving with a bad text keeps the old value, silently.
        done(QDialog::Rejected);
        return;
      }
      GetSoundPlayer().Beep();
      m_pEdit->setFocus();
      m_bClosing = false;
      return;
    default:
      done(QDialog::Rejected);
      return;
  }
}

void CSimSpecEditDlg::OnDropDown() {
  if (!m_pMenu) return;
  // Boxes that open while a choice is applied must not commit the text.
  const bool bWasClosing = m_bClosing;
  m_bClosing = true;
  std::unique_ptr<QMenu> pMenu = BuildComponentPopupMenu(*m_pMenu, this);
  m_pShownMenu = pMenu.get();
  const int nCommand = m_pDrop->ShowMenu(pMenu.get());
  m_pShownMenu = nullptr;
  m_bIgnoreDeactivate = true;
  if (nCommand == 0) {
    m_bClosing = bWasClosing;
    return;
  }
  CTorvaneDoc* pDoc = m_pField->GetView().GetDocument();
  TORVANE_VERIFY(pDoc != nullptr, kSource);
  CSimSpec* pSpec = m_pField->GetSpec();
  // A choice may undo the calculator's work as a typed value would.
  if (!pDoc->ConfirmSpecChange(pSpec)) {
    done(QDialog::Rejected);
    return;
  }
  // A choice the menu file cannot give leaves the value as it was.
  if (!pDoc->ApplyMenuSelection(pSpec, nCommand)) {
    done(QDialog::Rejected);
    return;
  }
  m_pField->RefreshText(true);
  m_pEdit->setText(QString::fromStdString(pSpec->GetValueString()));
  done(QDialog::Accepted);
}

bool CSimSpecEditDlg::IsMenuKey(const QKeyEvent& event, bool bSpaceOpens) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_F4:
      return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
    case Qt::Key_Up:
      return modifiers == Qt::AltModifier;
    case Qt::Key_Space:
      return bSpaceOpens && modifiers == Qt::NoModifier;
    default:
      return false;
  }
}

bool CSimSpecEditDlg::eventFilter(QObject* pWatched, QEvent* event) {
  if (pWatched == m_pEdit && event->type() == QEvent::KeyPress && m_pMenu &&
      IsMenuKey(*static_cast<QKeyEvent*>(event), m_pEdit->isReadOnly())) {
    OnDropDown();
    return true;
  }
  return QDialog::eventFilter(pWatched, event);
}

void CSimSpecEditDlg::OnCommit() {
  if (m_bIgnoreDeactivate) {
    m_bIgnoreDeactivate = false;
    return;
  }
  m_bDeactivated = true;
  OnOK();
}

bool CSimSpecEditDlg::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate && isVisible())
    QTimer::singleShot(0, this, [this] { OnCommit(); });
  return QDialog::event(event);
}

void CSimSpecEditDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), GetAppColor(kBackgroundColor));
}

void CSimSpecEditDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape rejects
}
