/*
 * Drives CNumericEdit and CTipEdit through simulated keys, mouse clicks, clipboard text and focus
 * changes, then checks the resulting text, beeps, palette and font. The numeric-edit tests count
 * refused characters through a CSoundRecorder that is live while the keys are sent. The tip-edit
 * tests cover read-only mode, where input is swallowed but selection, copying, key forwarding and
 * the tooltip still work. They also cover focus colours and the font setter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QTest>

#include <vector>

#include "Controls/TipEdit.h"
#include "Sound.h"

namespace {

// Types each character of keys; returns the beeps it cost.
int Type(QWidget& edit, const QString& keys) {
  // The recorder is made just before the keys are sent, so the size returned counts the sounds of
  // this call.
  CSoundRecorder sounds;
  for (const QChar c : keys) QTest::keyClick(&edit, c.toLatin1());
  return static_cast<int>(sounds.m_sounds.size());
}

}  // namespace

// Each row starts from a text, may select all of it, types keys, then compares the resulting text
// and the beep count. For example, "7" plus "e9" refuses the e (one beep) and appends the 9,
// giving "79"; in "a +x" each of the four characters is refused.
TEST(NumericEdit, FiltersTypedCharacters) {
  const struct {
    const char* pszBefore;
    bool bSelectAll;
    const char* pszTyped;
    const char* pszAfter;
    int nBeeps;
  } cases[] = {
      {"", false, "12,5", "12.5", 0},         // a comma becomes a point
      {"12.5", false, ",", "12.5", 1},        // a second point is refused
      {"12.5", false, ".", "12.5", 1},
      {"3.5", true, ".", ".", 0},             // over the whole text it replaces it
      {"3.5", true, "-", "-", 0},
      {"3.5", true, ",", ".", 0},
      {"35", false, "-", "35-", 0},           // a minus at any caret position
      {"-35", false, "-", "-35", 1},          // but only one
      {"", false, "a +x", "", 4},             // letters, spaces, plus
      {"7", false, "e9", "79", 1},
  };
  for (const auto& c : cases) {
    CNumericEdit edit;
    edit.setText(QString::fromLatin1(c.pszBefore));
    // With everything selected the typed character replaces the whole text, which is why a point
    // is accepted over "3.5" even though it already holds one.
    if (c.bSelectAll) edit.selectAll();
    EXPECT_EQ(Type(edit, QString::fromLatin1(c.pszTyped)), c.nBeeps)
        << c.pszBefore << " + " << c.pszTyped;
    EXPECT_EQ(edit.text().toStdString(), c.pszAfter) << c.pszBefore << " + " << c.pszTyped;
  }
}

// Home then Delete removes the '1', leaving "234". End then Left puts the caret before the '4',
// and Backspace removes the '3', leaving "24" with no beep.
TEST(NumericEdit, EditingKeysStillWork) {
  CNumericEdit edit;
  edit.setText(QStringLiteral("1234"));
  CSoundRecorder sounds;
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClick(&edit, Qt::Key_Left);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.text(), QStringLiteral("24"));
  EXPECT_TRUE(sounds.m_sounds.empty());
}

// Paste inserts at the caret after the "1". A clip that reads as a number goes in with its comma
// turned into a point ("3,25" gives "13.25"). Other clips leave "1", except "-7": a minus is taken
// at any position, as typing allows.
TEST(NumericEdit, PasteOnlyANumberTextAndCopyAlways) {
  const struct {
    const char* pszClip;
    const char* pszAfter;
  } cases[] = {{"3,25", "13.25"}, {"abc", "1"}, {"2.5.1", "1"}, {"-7", "1-7"}};
  for (const auto& c : cases) {
    CNumericEdit edit;
    edit.setText(QStringLiteral("1"));
    QApplication::clipboard()->setText(QString::fromLatin1(c.pszClip));
    edit.paste();
    EXPECT_EQ(edit.text().toStdString(), c.pszAfter) << c.pszClip;
  }
  // Copy is checked separately: it works on a selection of any content.
  CNumericEdit edit;
  edit.setText(QStringLiteral("4.5"));
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("4.5"));
}

TEST(TipEdit, NotEditableSwallowsInputButKeepsSelectionAndTip) {
  CTipEdit edit;
  edit.resize(200, 22);
  edit.setText(QStringLiteral("Description of the selected camshaft"));
  // In SetTipText, true shows the text as the tooltip; the later call with false clears it.
  edit.SetEditable(false);
  edit.SetTipText(QStringLiteral("Description of the selected camshaft."), true);
  EXPECT_EQ(edit.toolTip(), QStringLiteral("Description of the selected camshaft."));
  const QString before = edit.text();

  // Typed characters, Ctrl+V, Backspace, Delete and a middle-button click must all leave the text
  // as it was.
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  QTest::keyClicks(&edit, QStringLiteral("xyz"));
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::mouseClick(&edit, Qt::MiddleButton, {}, QPoint(20, 10));
  EXPECT_EQ(edit.text(), before);

  // The context menu event comes back accepted, so the edit handles it itself.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5));
  QApplication::sendEvent(&edit, &menu);
  EXPECT_TRUE(menu.isAccepted());
  QTest::mousePress(&edit, Qt::RightButton, {}, QPoint(20, 10));
  QTest::mouseRelease(&edit, Qt::RightButton, {}, QPoint(20, 10));

  // The mouse still selects.
  QTest::mouseDClick(&edit, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(&edit, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(edit.hasSelectedText());

  edit.SetTipText(QStringLiteral("off"), false);
  EXPECT_TRUE(edit.toolTip().isEmpty());

  // Turning editing back on restores normal typing.
  edit.SetEditable(true);
  edit.setText(QString());
  QTest::keyClicks(&edit, QStringLiteral("ab"));
  EXPECT_EQ(edit.text(), QStringLiteral("ab"));
}

// The box's own keys copy and select as in any read-only edit; Tab and the
// keys it has no use for go on to the window around it.
TEST(TipEdit, NotEditableCopiesSelectsAndPassesOtherKeysOn) {
  // The parent records every key that reaches it. It ignores Shift and Control so that the
  // modifier presses sent with shortcuts do not enter the list.
  struct Window final : QWidget {
    void keyPressEvent(QKeyEvent* event) override {
      const int nKey = event->key();
      if (nKey != Qt::Key_Shift && nKey != Qt::Key_Control) m_keys.push_back(nKey);
    }
    std::vector<int> m_keys;
  } window;
  CTipEdit edit(&window);
  QLineEdit other(&window);
  other.move(0, 40);
  edit.setText(QStringLiteral("Hydraulic flat tappet"));
  edit.SetEditable(false);
  window.show();
  QApplication::setActiveWindow(&window);
  edit.setFocus();
  // The focus arrives only once the window is active, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit.hasFocus(); }));

  QTest::keyClick(&edit, Qt::Key_End);
  // Ctrl+Shift+Left from the end selects the last word.
  QTest::keyClick(&edit, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(edit.selectedText(), QStringLiteral("tappet"));
  QApplication::clipboard()->clear();
  QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("tappet"));
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(edit.selectedText(), edit.text());
  // Cut and undo are both refused, so the text stays whole.
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("Hydraulic flat tappet"));

  // F6 and Escape are of no use to the box and reach the window; Tab moves the focus on to the
  // next widget.
  QTest::keyClick(&edit, Qt::Key_F6);
  QTest::keyClick(&edit, Qt::Key_Escape);
  EXPECT_EQ(window.m_keys, (std::vector<int>{Qt::Key_F6, Qt::Key_Escape}));
  QTest::keyClick(&edit, Qt::Key_Tab);
  EXPECT_TRUE(other.hasFocus());
}

TEST(TipEdit, FocusColoursFromFocusInToFocusOut) {
  QWidget window;
  CTipEdit edit(&window);
  QLineEdit other(&window);
  other.move(0, 40);
  // Colours are integers whose low byte is red: 0x00FFFF gives QColor(255, 255, 0) and 0xFF0000
  // gives blue.
  edit.SetNormalBkColor(0xFFFFFF);
  edit.SetNormalTextColor(0x323232);
  edit.SetFocusBkColor(0x00FFFF);   // yellow
  edit.SetFocusTextColor(0xFF0000);  // blue
  window.show();
  QApplication::setActiveWindow(&window);
  other.setFocus();
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x32, 0x32, 0x32));
  edit.setFocus();
  EXPECT_TRUE(edit.IsFocused());
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0, 0, 255));
  // The grabbed pixel shows that the painted background, not only the palette, uses the focus
  // colour.
  EXPECT_EQ(edit.grab().toImage().pixelColor(edit.width() / 2, 3), QColor(255, 255, 0));
  other.setFocus();
  EXPECT_FALSE(edit.IsFocused());
  EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 255));
}

// The checks show the argument order: points, then bold, then italic, then face.
TEST(TipEdit, TextFontByPointsAndFace) {
  CTipEdit edit;
  edit.SetTextFont(8, false, true, QStringLiteral("Arial"));
  EXPECT_EQ(edit.font().pointSize(), 8);
  EXPECT_TRUE(edit.font().italic());
  EXPECT_FALSE(edit.font().bold());
  EXPECT_EQ(edit.font().family(), QStringLiteral("Arial"));
}
