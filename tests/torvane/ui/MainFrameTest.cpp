/*
 * Builds a main frame on the stack and checks that its window title is exactly "Torvane6".
 */
#include <gtest/gtest.h>

#include "MainFrm.h"

TEST(MainFrame, IsTitledTorvane6) {
  CMainFrame frame;
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Torvane6"));
}
