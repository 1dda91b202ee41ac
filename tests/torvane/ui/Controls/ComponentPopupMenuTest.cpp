#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "ComponentMenu.h"
#include "Controls/ComponentPopupMenu.h"
#include "platform/SpreadSheet.h"
#include "support/TypedAsShown.h"

namespace {

// One line a menu entry: "-" a separator, "> text" a sub-menu opening,
// "<" its end, else "text #id"; the heading comes first.
void Describe(const QMenu& menu, std::string& out) {
  for (const QAction* pAction : menu.actions()) {
    if (pAction->isSeparator())
      out += "-\n";
    else if (pAction->menu()) {
      out += "> " + pAction->text().toStdString() + "\n";
      Describe(*pAction->menu(), out);
      out += "<\n";
    } else
      out += pAction->text().toStdString() + " #" + std::to_string(MenuCommandId(pAction)) + "\n";
  }
}

// The menu tree of a menu sheet's text.
void BuildFromSheet(CComponentMenu& tree, const char* pszSheet) {
  const auto sheet = CSpreadSheet::FromText(pszSheet);
  ComponentMenuTable table;
  BuildComponentMenu(tree, table, *sheet);
}

// Each row's letters are typed at once; a pause would start a new word.
class NoPauseBetweenKeys {
 public:
  NoPauseBetweenKeys() { QApplication::setKeyboardInputInterval(24 * 3600 * 1000); }
  ~NoPauseBetweenKeys() { QApplication::setKeyboardInputInterval(m_nInterval); }

 private:
  const int m_nInterval = QApplication::keyboardInputInterval();
};

}  // namespace

TEST(ComponentPopupMenu, FollowsTheTreeWithIdsAndLiteralAmpersands) {
  const auto sheet = CSpreadSheet::FromText(
      "Application\nLevel\tKey\tText\n"
      "1\tpopup\tA\n"
      "2\tPN_X\tTrucks & Off Road\n"
      "2\tpopup\tB & C\n"
      "3\tPN_Y\ty\n"
      "1\tseparator\t\n"
      "1\tPN_Z\tz\n");
  CComponentMenu tree;
  ComponentMenuTable table;
  BuildComponentMenu(tree, table, *sheet);

  const auto pMenu = BuildComponentPopupMenu(tree);
  std::string shape;
  Describe(*pMenu, shape);
  EXPECT_EQ(shape,
            "Application #0\n"
            "-\n"
            "> A\n"
            "Trucks && Off Road #33800\n"
            "> B && C\n"
            "y #33801\n"
            "<\n"
            "<\n"
            "-\n"
            "z #33802\n");
  EXPECT_FALSE(pMenu->actions().first()->isEnabled());
  // Shown literally: the doubled "&" is no shortcut mark.
  EXPECT_EQ(pMenu->actions()[2]->menu()->actions()[0]->iconText().toStdString(),
            "Trucks & Off Road");
}

TEST(ComponentPopupMenu, TitleOnlyMenuHasJustItsHeading) {
  CComponentMenu tree;
  tree.SetTitle("Fuel");
  const auto pMenu = BuildComponentPopupMenu(tree);
  ASSERT_EQ(pMenu->actions().size(), 2);
  EXPECT_EQ(pMenu->actions()[0]->text(), QStringLiteral("Fuel"));
  EXPECT_EQ(MenuCommandId(nullptr), 0);
}

// Typed letters move to the entry they begin, as in a list: a word from
// the entry shown now, the same letter again on to the next entry with it,
// a blank inside a word, any case; a sub-menu found so is only shown on
// Enter; a text no entry begins with leaves the entry where it is.
TEST(ComponentPopupMenu, TypedLettersFindTheEntryTheyBegin) {
  CComponentMenu tree;
  BuildFromSheet(tree,
                 "Fuel\nLevel\tKey\tText\n"
                 "1\tPN_GAS\tGasoline\n"
                 "1\tPN_GAS_N2O\tGasoline, Nitrous\n"
                 "1\tseparator\t\n"
                 "1\tpopup\tMethanol & More\n"
                 "2\tPN_METH\tMethanol\n"
                 "1\tPN_E85\tE85 Ethanol\n"
                 "1\tPN_METH_WATER\tMethanol Water\n");
  const NoPauseBetweenKeys noPause;
  const struct {
    const char* pszName;
    const char* pszTyped;
    const char* pszActive;  // after typing, from no entry shown
  } rows[] = {
      {"a first letter", "g", "Gasoline"},
      {"the same letter again goes on", "gg", "Gasoline, Nitrous"},
      {"round to the first again", "ggg", "Gasoline"},
      {"a word keeps the entry that fits", "gasoline", "Gasoline"},
      {"a word with a blank", "gasoline, n", "Gasoline, Nitrous"},
      {"a sub-menu's entry", "meth", "Methanol & More"},
      {"an ampersand as shown", "methanol &", "Methanol & More"},
      {"a longer word on to the next that fits", "methanol w", "Methanol Water"},
      {"capitals", "E8", "E85 Ethanol"},
      {"no entry begins so", "x", ""},
  };
  for (const auto& row : rows) {
    const auto pMenu = BuildComponentPopupMenu(tree);
    pMenu->popup(QPoint(0, 0));
    QTest::keyClicks(pMenu.get(), QString::fromLatin1(row.pszTyped));
    const QAction* pActive = pMenu->activeAction();
    EXPECT_EQ(pActive ? pActive->iconText().toStdString() : "", row.pszActive) << row.pszName;
    EXPECT_EQ(QApplication::activePopupWidget(), pMenu.get()) << row.pszName;
    pMenu->close();
  }
  const auto pMenu = BuildComponentPopupMenu(tree);
  pMenu->popup(QPoint(0, 0));
  // Enter shows the sub-menu, and Escape closes it again.
  QTest::keyClicks(pMenu.get(), QStringLiteral("m"));
  QTest::keyClick(pMenu.get(), Qt::Key_Return);
  EXPECT_NE(QApplication::activePopupWidget(), pMenu.get());
  pMenu->close();
}

// Typed as shown, with Shift for the capitals and the "(": Shift's own
// press keeps the word going, "a" and "A" are the same letter, and the
// entry a sub-menu opened with Right shows first is found by its letters.
TEST(ComponentPopupMenu, EntriesTypedWithShiftAreFoundAsShown) {
  CComponentMenu tree;
  BuildFromSheet(tree,
                 "Heads\nLevel\tKey\tText\n"
                 "1\tPN_SR\tSolid Roller\n"
                 "1\tPN_HR\tHydraulic Roller\n"
                 "1\tPN_SF\tSolid (Flat Tappet)\n"
                 "1\tPN_HF\tHydraulic (Flat Tappet)\n"
                 "1\tpopup\tWedge\n"
                 "2\tPN_LS\tLow Performance, Stock Ports\n"
                 "2\tPN_LP\tLow Performance, Pocket Ported\n"
                 "2\tPN_LL\tLow Performance, Ported, Large Valves\n"
                 "2\tPN_HS\tHigh Performance, Stock Ports\n");
  const NoPauseBetweenKeys noPause;
  const struct {
    const char* pszName;
    bool bWedge;  // typed in the sub-menu, opened with Right
    const char* pszTyped;
    const char* pszActive;
  } rows[] = {
      {"a capital and a parenthesis", false, "Hydraulic (F", "Hydraulic (Flat Tappet)"},
      {"another", false, "Solid (F", "Solid (Flat Tappet)"},
      {"a capital after a comma", true, "Low Performance, P", "Low Performance, Pocket Ported"},
      {"a comma and a capital after it", true, "Low Performance, Ported, L",
       "Low Performance, Ported, Large Valves"},
      {"the first entry of a sub-menu opened with Right", true, "L",
       "Low Performance, Stock Ports"},
      {"its letter again goes on", true, "LL", "Low Performance, Pocket Ported"},
      {"a word beginning with it", true, "Low Performance, S", "Low Performance, Stock Ports"},
      {"a small letter then its capital", false, "sS", "Solid (Flat Tappet)"},
      {"a capital then its small letter", false, "Hh", "Hydraulic (Flat Tappet)"},
      {"another sub-menu entry", true, "H", "High Performance, Stock Ports"},
  };
  for (const auto& row : rows) {
    const auto pMenu = BuildComponentPopupMenu(tree);
    pMenu->popup(QPoint(0, 0));
    QMenu* pTyped = pMenu.get();
    if (row.bWedge) {
      TypeAsShown(pMenu.get(), QStringLiteral("W"));
      QTest::keyClick(pMenu.get(), Qt::Key_Right);
      pTyped = pMenu->activeAction() ? pMenu->activeAction()->menu() : nullptr;
      ASSERT_TRUE(pTyped) << row.pszName;
      ASSERT_TRUE(QTest::qWaitFor([pTyped] { return QApplication::activePopupWidget() == pTyped; }))
          << row.pszName;
      ASSERT_TRUE(pTyped->activeAction()) << "Right shows the first entry";
    }
    TypeAsShown(pTyped, QString::fromLatin1(row.pszTyped));
    const QAction* pActive = pTyped->activeAction();
    EXPECT_EQ(pActive ? pActive->iconText().toStdString() : "", row.pszActive) << row.pszName;
    EXPECT_EQ(QApplication::activePopupWidget(), pTyped) << row.pszName;
    pMenu->close();
  }
}

// The keys that only make the next character (a modifier, a dead key,
// compose, an input method's key) type nothing and end no word; the keys
// that do something else are no such key.
TEST(ComponentPopupMenu, KeysThatOnlyMakeACharacter) {
  const struct {
    Qt::Key key;
    const char* pszText;
    bool bPrepares;
  } rows[] = {
      {Qt::Key_Shift, "", true},      {Qt::Key_Control, "", true},
      {Qt::Key_AltGr, "", true},      {Qt::Key_CapsLock, "", true},
      {Qt::Key_Dead_Acute, "", true}, {Qt::Key_Dead_Diaeresis, "", true},
      {Qt::Key_Multi_key, "", true},  {Qt::Key_Hiragana, "", true},
      {Qt::Key_unknown, "", true},    {Qt::Key_Down, "", false},
      {Qt::Key_Right, "", false},     {Qt::Key_Escape, "", false},
      {Qt::Key_F4, "", false},        {Qt::Key_Return, "\r", false},
      {Qt::Key_A, "a", false},
  };
  for (const auto& row : rows) {
    const QKeyEvent event(QEvent::KeyPress, row.key, Qt::NoModifier,
                          QString::fromLatin1(row.pszText));
    EXPECT_EQ(PreparesCharacter(event), row.bPrepares) << row.key;
  }
}
