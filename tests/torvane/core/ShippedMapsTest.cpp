// Checks the compressor maps that ship with the program against the
// forced-induction menu that names them.
#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "Sim/Blower/Supercharger.h"

#include "support/MessageCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// TORVANE_BIN_DIR comes from the build. The component data, the app directory and the compressor
// map folder are all resolved against this folder.
const fs::path kProgramFolder = TORVANE_BIN_DIR;

TEST(ShippedMaps, EveryNamedMapLoadsAndFitsItsItem) {
  MessageCapture capture;
  // The component data must be loaded before GetTable is called. SetAppDirectory points LoadMap at
  // the shipped maps. The old folder is put back at the end, so later tests see it unchanged.
  LoadComponentData(kProgramFolder);
  const std::string savedFolder = GetAppDirectory();
  SetAppDirectory(kProgramFolder.string());

  std::set<std::string> named;
  const ComponentMenuTable& table = GetComponentData().GetTable(kMenuForcedInduction);
  for (const ComponentMenuItem& item : table.m_items) {
    SCOPED_TRACE(item.m_key);
    // Column 0 gives the induction kind and column 2 the map name. Any kind other than TURBO or
    // CF_SC must name NO_MAP and is not loaded.
    const std::string& kind = item.m_values[0];
    const std::string& name = item.m_values[2];
    if (kind != "TURBO" && kind != "CF_SC") {
      EXPECT_EQ(name, "NO_MAP");
      continue;
    }
    named.insert(name);
    CSupercharger blower;
    ASSERT_TRUE(blower.LoadMap(name)) << name;
    // TopLine is the index of the last speed line, so requiring at least 1 means there are at
    // least two lines to compare.
    const int nTop = blower.TopLine();
    ASSERT_GE(nTop, 1);
    const float firstSpeed = blower.m_speedLines[0].m_lineSpeed;
    const float topSpeed = blower.m_speedLines[nTop].m_lineSpeed;

    int nPeak = 0;
    for (const auto& row : blower.m_mapGrid)
      nPeak = std::max(nPeak, *std::max_element(row.begin(), row.end()));
    // The highest cell anywhere in the map grid must equal the peak stored in column 5.
    EXPECT_EQ(nPeak, std::stoi(item.m_values[5])) << "island peak";
    const float boostLimit = std::stof(item.m_values[8]);
    // The boost figure in column 8 is divided by 14.7 and added to 1. For example, 7.35 requires
    // the top line's first pressure ratio to be above 1.5.
    EXPECT_GT(blower.m_speedLines[nTop].m_pressureRatio[0], 1.0f + boostLimit / 14.7f);
    // Along every line from 0 to the top, the pressure ratio must fall strictly from each point to
    // the next.
    for (int k = 0; k <= nTop; ++k) {
      const CSupercharger::SpeedLine& line = blower.m_speedLines[k];
      for (int i = 1; i < CSupercharger::kLinePoints; ++i)
        EXPECT_LT(line.m_pressureRatio[i], line.m_pressureRatio[i - 1]) << "line " << k;
    }

    if (kind == "TURBO") {
      // Column 3 moves the reference speed: a value of 1 gives 80000 and 4 gives about 120000. The
      // first speed line must lie below it and the top line above it.
      const float reference = 80000.0f + 13333.333f * (std::stof(item.m_values[3]) - 1.0f);
      EXPECT_LT(firstSpeed, reference);
      EXPECT_GT(topSpeed, reference);
    } else {
      // For CF_SC items, columns 6 and 7 multiply to the blower speed per engine rpm. The lines
      // must then cover 1000 to 6500 rpm, and the best speed in column 4 must fall strictly
      // between the first and top lines.
      const float perRpm = std::stof(item.m_values[6]) * std::stof(item.m_values[7]) * 0.998f;
      const float bestSpeed = std::stof(item.m_values[4]);
      EXPECT_LE(firstSpeed, 1000.0f * perRpm);
      EXPECT_GE(topSpeed, 6500.0f * perRpm);
      EXPECT_GT(bestSpeed, firstSpeed);
      EXPECT_LT(bestSpeed, topSpeed);
    }
  }
  // Any message box raised while loading fails the test and reports the last box's text.
  EXPECT_TRUE(capture.m_boxes.empty()) << capture.Last().m_text;

  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(CompressorMapFolder(kProgramFolder)))
    found.insert(entry.path().filename().string());
  // Every file in the map folder must be named by some item, and every named map must be present
  // as a file.
  EXPECT_EQ(found, named);
  EXPECT_EQ(named.size(), 8u);

  SetAppDirectory(savedFolder);
  FreeComponentData();
}

}  // namespace
