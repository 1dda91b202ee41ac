/*
 * Builds message dialogs with a fixed 300 px width: a title picture strip with a title drawn over
 * it, a separator line and a word-wrapped plain-text explanation. Subclasses add right-aligned
 * buttons with AddButton and then call Fit, which sizes the explanation to its text, moves the
 * buttons below it and fixes the height. CErrorDlg adds a "more" text that a toggle button shows
 * or hides by changing that height. Each control's object name is its numeric id, which GetControl
 * uses to find it.
 */
#include "ui/MessageDlg.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "foundation/TextFormat.h"
#include "ui/DeferredDelete.h"
#include "ui/TransparentStatic.h"
#include "ui/UpdaterBitmaps.h"

namespace {

// The layout of the dialog resource, in pixels.
constexpr int kWidth = 300;
constexpr int kBitmapHeight = 58;
constexpr int kMargin = 12;
constexpr int kSmallestTitlePixels = 11;
constexpr int kExplanationTop = 70;
constexpr int kExplanationHeight = 40;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 6;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CMessageDlg::CMessageDlg(int titleBitmap, const QString& caption, const QString& title,
                         const QString& explanation)
    : QDialog(nullptr) {
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // Only the width is fixed here; the height comes from Fit.
  setFixedWidth(kWidth);

  auto* bitmap = new QLabel(this);
  // Object names carry the numeric ids that GetControl searches for.
  bitmap->setObjectName(QString::number(kBitmapId));
  bitmap->setPixmap(QPixmap::fromImage(UpdaterBitmaps::GetBitmap(titleBitmap)));
  bitmap->setGeometry(0, 0, kWidth, kBitmapHeight);

  m_title = new CTransparentStatic(this, StaticStyle::SS_CENTERIMAGE | StaticStyle::SS_NOPREFIX);
  m_title->setObjectName(QString::number(kTitleId));
  QFont titleFont = font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  // A title too wide for the strip at 20 px (a long text, or a font wider
  // than the one the strip was laid out for) is drawn smaller rather than
  // cut off at the picture.
  const int titleWidth = kWidth - 2 * kMargin - 50;
  // Shrinks by 1 px at a time within 300 - 24 - 50 = 226 px, stopping at 11 px even if the title
  // still does not fit.
  while (titleFont.pixelSize() > kSmallestTitlePixels &&
         QFontMetrics(titleFont).horizontalAdvance(title) > titleWidth)
    titleFont.setPixelSize(titleFont.pixelSize() - 1);
  m_title->setFont(titleFont);
  m_title->SetText(title);
  m_title->setGeometry(kMargin, 0, titleWidth, kBitmapHeight);

  auto* line = new QFrame(this);
  line->setObjectName(QString::number(kLineId));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(0, kBitmapHeight, kWidth, 2);

  m_explanation = new QLabel(explanation, this);
  m_explanation->setObjectName(QString::number(kExplanationId));
  m_explanation->setWordWrap(true);
  // Plain text, so the explanation is never read as markup.
  m_explanation->setTextFormat(Qt::PlainText);
  m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_explanation->setGeometry(kMargin, kExplanationTop, kWidth - 2 * kMargin, kExplanationHeight);
}

QPushButton* CMessageDlg::AddButton(int id, const QString& text, int left, bool isDefault) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(QString::number(id));
  // The starting top assumes the 40 px explanation; Fit moves the buttons later.
  button->setGeometry(left, kExplanationTop + kExplanationHeight + kGap, kButtonWidth,
                      kButtonHeight);
  button->setDefault(isDefault);
  // With auto-default off, moving focus to another button does not change which button is the
  // default.
  button->setAutoDefault(false);
  m_buttons.push_back(button);
  return button;
}

QWidget* CMessageDlg::GetControl(int id) const {
  // Only direct children are searched, by the name set from the id.
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int CMessageDlg::NeededHeight(const QString& text, int width) const {
  // The height of the text wrapped at the given width; the zero height of the rectangle does not
  // limit it.
  return QFontMetrics(font()).boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).height();
}

int CMessageDlg::FitButtons() {
  const QRect explanation = m_explanation->geometry();
  m_explanation->setGeometry(explanation.left(), explanation.top(), explanation.width(),
                             NeededHeight(m_explanation->text(), explanation.width()));
  // bottom() is the last pixel row, hence +1: an explanation at 70 with height 40 ends at 109, so
  // the buttons go to 110 + kGap.
  const int top = m_explanation->geometry().bottom() + 1 + kGap;
  int bottom = top;
  for (QPushButton* button : m_buttons) {
    button->move(button->x(), top);
    // With no buttons the result is just the top.
    bottom = std::max(bottom, button->geometry().bottom() + 1);
  }
  return bottom;
}

void CMessageDlg::Fit() {
  setFixedHeight(FitButtons() + kGap);
}

int CMessageDlg::DoModal() {
  // Fitted again before showing, in case the texts or fonts changed after construction.
  Fit();
  CModalLoopScope scope;
  return exec();
}

CConfirmDlg::CConfirmDlg(const QString& caption, const QString& title, const QString& explanation,
                         const QString& yes, const QString& no)
    : CMessageDlg(UpdaterBitmaps::kBitmapConfirmTitle, caption, title, explanation) {
  // No sits at 300 - 12 - 80 = 208 and Yes to its left at 208 - 6 - 80 = 122.
  const int noLeft = kWidth - kMargin - kButtonWidth;
  QPushButton* yesButton = AddButton(kYesId, yes, noLeft - kButtonGap - kButtonWidth, true);
  QPushButton* noButton = AddButton(kNoId, no, noLeft, false);
  connect(yesButton, &QPushButton::clicked, this, [this] { done(IDYES); });
  connect(noButton, &QPushButton::clicked, this, [this] { done(IDNO); });
  // Fit runs after the buttons exist, so they are placed under the measured explanation.
  Fit();
}

CErrorDlg::CErrorDlg(const QString& caption, const QString& title, const QString& explanation,
                     const QString& more, const QString& ok, const QString& moreButton)
    : CMessageDlg(UpdaterBitmaps::kBitmapErrorTitle, caption, title, explanation),
      m_moreButtonText(moreButton) {
  const int moreLeft = kWidth - kMargin - kButtonWidth;
  QPushButton* okButton = AddButton(kOkId, ok, moreLeft - kButtonGap - kButtonWidth, true);
  // The button reads "Details >>" for "Details", and it stays disabled when there is no more text.
  m_more = AddButton(kMoreId, Q(FormatText("%s >>", {moreButton.toStdString()})), moreLeft, false);
  m_more->setEnabled(!more.isEmpty());
  connect(okButton, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(m_more, &QPushButton::clicked, this, [this] { OnMore(); });

  m_moreLine = new QFrame(this);
  m_moreLine->setObjectName(QString::number(kMoreLineId));
  m_moreLine->setFrameShape(QFrame::HLine);
  m_moreLine->setFrameShadow(QFrame::Plain);
  // The line stays hidden until the more text is shown.
  m_moreLine->hide();
  m_moreText = new QLabel(more, this);
  m_moreText->setObjectName(QString::number(kMoreTextId));
  m_moreText->setWordWrap(true);
  m_moreText->setTextFormat(Qt::PlainText);
  m_moreText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only a starting rectangle; Fit places and sizes the text below the buttons.
  m_moreText->setGeometry(kMargin, 0, kWidth - 2 * kMargin, kExplanationHeight);
  Fit();
}

void CErrorDlg::OnMore() {
  m_moreShown = !m_moreShown;
  const std::string text = m_moreButtonText.toStdString();
  // The arrow flips with the state: "<< Details" while the text is shown.
  m_more->setText(Q(FormatText(m_moreShown ? "<< %s" : "%s >>", {text})));
  m_moreLine->setVisible(m_moreShown);
  // Fit changes the dialog's height to show or cut off the more text.
  Fit();
}

void CErrorDlg::Fit() {
  const int buttonsBottom = FitButtons();
  // The more text sits below the buttons either way; without "more shown"
  // the bottom edge cuts it off.
  m_moreLine->setGeometry(kMargin, buttonsBottom + kGap, kWidth - 2 * kMargin, 1);
  // Keeps the width set above, 300 - 24 = 276 px, and measures the wrapped height for it.
  const int width = m_moreText->width();
  m_moreText->setGeometry(kMargin, buttonsBottom + kMoreTextGap, width,
                          NeededHeight(m_moreText->text(), width));
  // Shown, the dialog ends kGap below the more text; hidden, kGap below the buttons.
  setFixedHeight(m_moreShown ? m_moreText->geometry().bottom() + 1 + kGap : buttonsBottom + kGap);
}

CInfoDlg::CInfoDlg(const QString& caption, const QString& title, const QString& explanation,
                   const QString& ok)
    : CInfoDlg(UpdaterBitmaps::kBitmapInfoTitle, caption, title, explanation, ok) {}

// The picture is a parameter so CWarningDlg can reuse this layout with another title picture.
CInfoDlg::CInfoDlg(int titleBitmap, const QString& caption, const QString& title,
                   const QString& explanation, const QString& ok)
    : CMessageDlg(titleBitmap, caption, title, explanation) {
  QPushButton* okButton = AddButton(kOkId, ok, kWidth - kMargin - kButtonWidth, true);
  connect(okButton, &QPushButton::clicked, this, [this] { done(IDOK); });
  Fit();
}

// The same single-OK layout as CInfoDlg, with the warning title picture.
CWarningDlg::CWarningDlg(const QString& caption, const QString& title, const QString& explanation,
                         const QString& ok)
    : CInfoDlg(UpdaterBitmaps::kBitmapWarningTitle, caption, title, explanation, ok) {}
