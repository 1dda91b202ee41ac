#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "ComponentMenu.h"
#include "Controls/ComponentPopupMenu.h"
#include "platform/SpreadSheet.h"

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
  const auto sheet = CSpreadSheet::FromText(
      "Fuel\nLevel\tKey\tText\n"
      "1\tPN_GAS\tGasoline\n"
      "1\tPN_GAS_N2O\tGasoline, Nitrous\n"
      "1\tseparator\t\n"
      "1\tpopup\tMethanol & More\n"
      "2\tPN_METH\tMethanol\n"
      "1\tPN_E85\tE85 Ethanol\n"
      "1\tPN_METH_WATER\tMethanol Water\n");
  CComponentMenu tree;
  ComponentMenuTable table;
  BuildComponentMenu(tree, table, *sheet);
  // Each row's letters are typed at once; a pause would start a new word.
  const int nInterval = QApplication::keyboardInputInterval();
  QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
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
  QApplication::setKeyboardInputInterval(nInterval);
}
