// The message dialogs: their results and how they fit their texts.
#include "ui/MessageDlg.h"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/ModalWindows.h"
#include "ui/TransparentStatic.h"

namespace {

// Finds a button by its object name, which these tests expect to be the button's id as a decimal
// string; the result is nullptr if no child matches.
QPushButton* Button(QWidget* dialog, int id) {
  return dialog->findChild<QPushButton*>(QString::number(id));
}

// QRect::bottom() is y + height - 1, so adding 1 gives the first row below the widget, which the
// layout checks measure from.
int Bottom(QWidget* widget) {
  return widget->geometry().bottom() + 1;
}

TEST(MessageDlg, ButtonsCloseBoxAndEscapeGiveTheirResults) {
  struct SCase {
    const char* what;
    std::function<void(QWidget*)> act;
    int result;
  };
  const SCase cases[] = {
      {"yes", [](QWidget* w) { Button(w, CMessageDlg::kYesId)->click(); }, IDYES},
      {"no", [](QWidget* w) { Button(w, CMessageDlg::kNoId)->click(); }, IDNO},
      {"close box", [](QWidget* w) { w->close(); }, IDCANCEL},
      {"escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
  };
  for (const SCase& c : cases) {
    // A new dialog is made for each case, and WhenModal is armed before DoModal, which blocks
    // until the action ends the dialog.
    CConfirmDlg dialog("caption", "title", "Really?", "Yes", "No");
    WhenModal(c.act);
    EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
  }
  CWarningDlg warning("caption", "title", "Careful.", "OK");
  WhenModal([](QWidget* w) { Button(w, CMessageDlg::kOkId)->click(); });
  EXPECT_EQ(warning.DoModal(), IDOK);
}

TEST(MessageDlg, TheTitleIsBoldAtTwentyPixelsAndEveryTextIsTheCallers) {
  CErrorDlg dialog("The caption", "The title", "The explanation", "The more", "Fine", "Details");
  EXPECT_EQ(dialog.windowTitle(), "The caption");
  auto* title = static_cast<CTransparentStatic*>(dialog.GetControl(CMessageDlg::kTitleId));
  EXPECT_EQ(title->GetText(), "The title");
  EXPECT_EQ(title->font().pixelSize(), 20);
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(Button(&dialog, CMessageDlg::kOkId)->text(), "Fine");
  // The caller's "Details" gets " >>" appended while the more text is hidden.
  EXPECT_EQ(Button(&dialog, CMessageDlg::kMoreId)->text(), "Details >>");
  EXPECT_EQ(dialog.parentWidget(), nullptr);
}

// A title that does not fit its strip at 20 px is drawn smaller, never cut
// off at the picture; one that fits keeps its 20 px.
TEST(MessageDlg, ATitleTooWideForItsStripIsDrawnSmaller) {
  struct SCase {
    const char* title;
    bool smaller;
  };
  const SCase cases[] = {{"Error", false}, {"Please confirm the closing", true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.title);
    CConfirmDlg dialog("caption", c.title, "Really?", "Yes", "No");
    QWidget* title = dialog.GetControl(CMessageDlg::kTitleId);
    // Fitting means the title's width in its final font does not exceed the label's width, for
    // both the short and the long title.
    EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(c.title), title->width());
    EXPECT_EQ(title->font().pixelSize() < 20, c.smaller);
    EXPECT_TRUE(title->font().bold());
  }
}

TEST(MessageDlg, TheHeightFollowsTheExplanation) {
  CInfoDlg shortOne("c", "t", "One line.", "OK");
  CInfoDlg longOne("c", "t", QString("A long explanation that needs many lines. ").repeated(12),
                   "OK");
  for (CInfoDlg* dialog : {&shortOne, &longOne}) {
    QWidget* explanation = dialog->GetControl(CMessageDlg::kExplanationId);
    QWidget* ok = dialog->GetControl(CMessageDlg::kOkId);
    // Both dialogs keep a 13 px gap below the explanation and below OK, so the height grows with
    // the wrapped explanation instead of being fixed.
    EXPECT_EQ(ok->y(), Bottom(explanation) + 13);
    EXPECT_EQ(dialog->height(), Bottom(ok) + 13);
  }
  // Twelve repeats of the sentence wrap to many lines, and more than 40 px of extra height shows
  // that the explanation label grew.
  EXPECT_GT(longOne.height(), shortOne.height() + 40);
}

TEST(MessageDlg, MoreShowsTheMoreTextAndTwiceReturnsToTheFirstHeight) {
  CErrorDlg dialog("c", "t", "It failed.", "Here is why, at some length, over a few lines of text.",
                   "OK", "More");
  QPushButton* more = Button(&dialog, CMessageDlg::kMoreId);
  QWidget* ok = dialog.GetControl(CMessageDlg::kOkId);
  QWidget* line = dialog.GetControl(CMessageDlg::kMoreLineId);
  QWidget* moreText = dialog.GetControl(CMessageDlg::kMoreTextId);
  const int first = dialog.height();
  EXPECT_EQ(first, Bottom(ok) + 13);
  EXPECT_TRUE(more->isEnabled());

  QTest::mouseClick(more, Qt::LeftButton);
  EXPECT_TRUE(dialog.IsMoreShown());
  EXPECT_EQ(more->text(), "<< More");
  EXPECT_FALSE(line->isHidden());
  // The 1 px line starts 13 px under OK, and the more text starts 13 px under the line, so its top
  // is Bottom(ok) + 13 + 1 + 13 = Bottom(ok) + 27.
  EXPECT_EQ(line->y(), Bottom(ok) + 13);
  EXPECT_EQ(line->height(), 1);
  EXPECT_EQ(moreText->y(), Bottom(ok) + 27);
  EXPECT_EQ(dialog.height(), Bottom(moreText) + 13);

  QTest::mouseClick(more, Qt::LeftButton);
  EXPECT_EQ(more->text(), "More >>");
  EXPECT_TRUE(line->isHidden());
  // Collapsing returns the exact first height, so the line and the more text leave no space
  // behind.
  EXPECT_EQ(dialog.height(), first);
}

TEST(MessageDlg, AnEmptyMoreTextDisablesMore) {
  CErrorDlg dialog("c", "t", "It failed.", "", "OK", "More");
  // With no more text, the button stays disabled and the height matches the collapsed layout.
  EXPECT_FALSE(Button(&dialog, CMessageDlg::kMoreId)->isEnabled());
  EXPECT_EQ(dialog.height(), Bottom(dialog.GetControl(CMessageDlg::kOkId)) + 13);
}

}  // namespace
