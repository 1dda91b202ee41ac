/*
 * Builds the fixed modal notices from labels, pictures and one default OK button, laid out in
 * grids or columns. The light dialogs paint a near-white ground themselves and let a style sheet
 * colour their labels; labels flagged picture or heading stay transparent so that ground shows
 * through. The help dialog keeps its two heading labels invisible and draws their text over them
 * in its own paint step, after the base fill.
 */
#include "InfoDialogs.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Misc/ErrCode.h"
#include "Resources.h"

// The bitmap's image becomes a pixmap as it is, with no colour left out; callers that want
// transparency replace it.
QLabel* PictureLabel(int nBitmap, QWidget* parent) {
  auto* pLabel = new QLabel(parent);
  pLabel->setPixmap(QPixmap::fromImage(LoadResourceBitmap(nBitmap)));
  pLabel->setAlignment(Qt::AlignCenter);
  return pLabel;
}

QLabel* ParagraphLabel(const QString& text, QWidget* parent) {
  auto* pLabel = new QLabel(text, parent);
  pLabel->setWordWrap(true);
  return pLabel;
}

namespace {

// The single OK is made the default button, so Enter accepts, and accepted closes the dialog
// through QDialog::accept.
QDialogButtonBox* OkButton(QDialog* pDialog) {
  auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, pDialog);
  pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
  return pButtons;
}

// The heading placeholders and the paint step share this font, so the drawn text has the size the
// layout gave the placeholders.
QFont HeadingFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(9);
  font.setWeight(QFont::Black);
  font.setItalic(false);
  return font;
}

}  // namespace

CLightDialog::CLightDialog(QWidget* parent) : QDialog(parent) {
  // With no automatic fill, the dialog's ground is only what paintEvent draws.
  setAutoFillBackground(false);
  // Control colours: navy text on white wherever a control paints itself.
  setStyleSheet(QStringLiteral(
      "QLabel { color: rgb(0, 0, 128); background: white; }"
      "QLabel[picture=\"true\"], QLabel[heading=\"true\"] { background: transparent; }"
      "QPushButton { color: rgb(0, 0, 128); }"));
}

void CLightDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(250, 250, 250));
}

// The grid has four columns. The picture fills column 0 of rows 0 to 2, and the headings and
// paragraphs span columns 1 to 3 of rows 0 to 4. The small pictures, the line and OK then each
// take a row.
CHelpDlg::CHelpDlg(QWidget* parent) : CLightDialog(parent) {
  setWindowTitle(QStringLiteral("Torvane Help"));
  auto* pLayout = new QGridLayout(this);
  m_pHeading1 = new QLabel(QStringLiteral("Additional Expert Camshaft And Component"), this);
  m_pHeading2 = new QLabel(QStringLiteral("Selection Help Is As Close As Your Phone."), this);
  for (QLabel* pHeading : {m_pHeading1, m_pHeading2}) {
    pHeading->setFont(HeadingFont());
    pHeading->setProperty("heading", true);
    // A placeholder: the dialog paints the text over it.
    pHeading->setStyleSheet(QStringLiteral("color: transparent; background: transparent;"));
  }
  pLayout->addWidget(PictureLabel(200, this), 0, 0, 3, 1);
  pLayout->addWidget(m_pHeading1, 0, 1, 1, 3);
  pLayout->addWidget(m_pHeading2, 1, 1, 1, 3);
  pLayout->addWidget(
      ParagraphLabel(
          QStringLiteral("Torvane is a powerful tool that can help you find the best "
                         "camshaft, valvetrain components, and even torque-converter stall "
                         "speeds for a wide range of applications."),
          this),
      2, 1, 1, 3);
  pLayout->addWidget(
      ParagraphLabel(QStringLiteral("However, if you have any selection or application questions, "
                                    "don't hesitate to call our tech support lines."),
                     this),
      3, 1, 1, 3);
  pLayout->addWidget(
      ParagraphLabel(QStringLiteral("Our technical experts are ready to help you find the best "
                                    "engine and drivetrain combination for your individual "
                                    "application."),
                     this),
      4, 1, 1, 3);
  // n = 0, 1, 2 puts bitmaps 201, 202, 203 in columns 1, 2, 3 of row 5.
  for (int n = 0; n < 3; ++n) {
    QLabel* pPicture = PictureLabel(201 + n, this);
    pPicture->setProperty("picture", true);
    pLayout->addWidget(pPicture, 5, 1 + n);
  }
  auto* pLine = new QFrame(this);
  pLine->setFrameShape(QFrame::HLine);
  pLayout->addWidget(pLine, 6, 0, 1, 4);
  pLayout->addWidget(OkButton(this), 7, 0, 1, 4);
}

QLabel* CHelpDlg::GetHeading(int nId) const {
  // Any id other than the two constants is a broken invariant; past the check, an id that is not
  // kHeadingLine1 yields the second heading.
  TORVANE_VERIFY(nId == kHeadingLine1 || nId == kHeadingLine2, "HelpDlg");
  return nId == kHeadingLine1 ? m_pHeading1 : m_pHeading2;
}

// The base fill comes first, then the headings. The child labels paint after the dialog, and the
// transparent placeholders let this text show through.
void CHelpDlg::paintEvent(QPaintEvent* event) {
  CLightDialog::paintEvent(event);
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setFont(HeadingFont());
  for (const QLabel* pHeading : {m_pHeading1, m_pHeading2}) {
    const QRect r = pHeading->geometry();
    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, pHeading->text());
  }
}

CTutWarnDlg::CTutWarnDlg(QWidget* parent) : CLightDialog(parent) {
  setWindowTitle(QStringLiteral("Two-Minute Tutorial"));
  auto* pLayout = new QGridLayout(this);
  auto* pIcon = new QLabel(this);
  pIcon->setProperty("picture", true);
  // Icon 235 at 32 by 32 pixels, flagged as a picture so the style sheet leaves its background
  // transparent.
  pIcon->setPixmap(LoadResourceIcon(235).pixmap(32, 32));
  pLayout->addWidget(pIcon, 0, 0);
  pLayout->addWidget(
      ParagraphLabel(QStringLiteral("The tutorial is a short video: it opens in your video player, "
                                    "which may take a few seconds to start playing it."),
                     this),
      0, 1);
  pLayout->addWidget(OkButton(this), 1, 0, 1, 2);
}

// Derives from QDialog, not CLightDialog, so it keeps the default look and colours.
CNoMatchDlg::CNoMatchDlg(CDocument* pDoc, QWidget* parent) : QDialog(parent), m_pDoc(pDoc) {
  setWindowTitle(QStringLiteral("Further information on Acceptable cams"));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("IMPORTANT: Brackwell offers a custom-grind cam that is better suited to "
                     "your application than the \"off-the-shelf\" cams included in Torvane!"),
      this));
  pLayout->addWidget(PictureLabel(200, this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("Call the Grindline help service and talk to one of our product "
                     "specialists today."),
      this));
  pLayout->addWidget(OkButton(this));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Torvane"));
  auto* pLayout = new QVBoxLayout(this);
  QLabel* pLogo = PictureLabel(171, this);
  // The plain bitmap that PictureLabel set is replaced by the version from LoadTransparentPixmap.
  pLogo->setPixmap(LoadTransparentPixmap(171));
  pLayout->addWidget(pLogo);
  pLayout->addWidget(new QLabel(QStringLiteral("Version 6.0.101507,  October 15, 2007"), this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("Torvane's recommendations are given in good faith; the makers accept no "
                     "liability for any loss or damage that comes from using them."),
      this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("The cam maker updates its catalogue regularly: its current catalogue "
                     "supplements the recommendations shown here."),
      this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("The installer is responsible for checking that every part fits and works "
                     "in the engine it is installed in."),
      this));
  pLayout->addWidget(ParagraphLabel(
      QStringLiteral("Some parts may not be legal for use on vehicles driven on public roads: "
                     "check the emission laws that apply to you."),
      this));
  pLayout->addWidget(OkButton(this));
}
