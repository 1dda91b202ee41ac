#include <gtest/gtest.h>

#include <QMenu>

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
