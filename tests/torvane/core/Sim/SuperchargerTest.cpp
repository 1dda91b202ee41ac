#include "Sim/Blower/Supercharger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Misc/AppDirectory.h"
#include "support/CompressorMapText.h"
#include "support/MessageCapture.h"
#include "support/TempFolder.h"

namespace {

// Points the program folder at a temporary one with a Maps folder.
class MapFolderTest : public ::testing::Test {
 protected:
  MapFolderTest() : m_savedFolder(GetAppDirectory()) { SetAppDirectory(m_folder.Path().string()); }
  ~MapFolderTest() override { SetAppDirectory(m_savedFolder); }

  void WriteMap(const std::string& name, const std::string& text) {
    m_folder.Write("Manuals & Videos/Menus/Maps/" + name, text);
  }
  // The texts of the boxes shown.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : m_capture.m_boxes) texts.push_back(box.m_text);
    return texts;
  }

  // The text of a message's box.
  std::string MessageText(uint16_t nMessage) {
    ShowErrorMessage(nMessage);
    const std::string text = m_capture.Last().m_text;
    m_capture.m_boxes.pop_back();
    return text;
  }

  MessageCapture m_capture;
  TempFolder m_folder;
  std::string m_savedFolder;
};

using SuperchargerMapTest = MapFolderTest;

TEST_F(SuperchargerMapTest, LoadsAMapRowByRowWithRatioBeforeFlow) {
  MapText map;
  map.m_grid[0][1] = 11;
  map.m_grid[1][0] = 22;
  map.m_grid[99][199] = 33;
  WriteMap("GOOD.MAP", map.Text());
  CSupercharger blower;
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));
  EXPECT_TRUE(m_capture.m_boxes.empty());
  EXPECT_EQ(blower.m_mapGrid[0][1], 11);
  EXPECT_EQ(blower.m_mapGrid[1][0], 22);
  EXPECT_EQ(blower.m_mapGrid[99][199], 33);
  EXPECT_EQ(blower.m_speedLines[1].m_lineSpeed, 20000.0f);
  EXPECT_FLOAT_EQ(blower.m_speedLines[1].m_pressureRatio[0], 2.0f);
  EXPECT_FLOAT_EQ(blower.m_speedLines[1].m_flow[19], 39.0f);
  EXPECT_EQ(blower.m_speedLines[3].m_lineSpeed, -1.0f);
  EXPECT_EQ(blower.TopLine(), 2);
}

TEST_F(SuperchargerMapTest, RefusesDamagedAndUnusableMaps) {
  struct Case {
    const char* m_what;
    std::function<std::string()> m_text;
    bool m_bLoads;
  };
  const auto edited = [](std::function<void(MapText&)> edit) {
    return [edit] {
      MapText map;
      edit(map);
      return map.Text();
    };
  };
  const auto replaced = [](const std::string& from, const std::string& to) {
    return [from, to] {
      std::string text = MapText().Text();
      text.replace(text.find(from), from.size(), to);
      return text;
    };
  };
  const Case cases[] = {
      {"a first line of four characters", edited([](MapText& m) { m.m_firstLine = "ABCD"; }), true},
      {"an empty first line", edited([](MapText& m) { m.m_firstLine = ""; }), true},
      {"a longer first line leaves letters to the grid",
       edited([](MapText& m) { m.m_firstLine = "ABCDEF"; }), false},
      {"an empty file", [] { return std::string(); }, false},
      {"a file cut inside the speed lines",
       [] {
         const std::string text = MapText().Text();
         return text.substr(0, text.size() - 400);
       },
       false},
      {"a word in the grid", replaced("60 60 60", "60 sixty 60"), false},
      {"a fraction in the grid", replaced("60 60 60", "60 60.5 60"), false},
      {"a first line that is not in use",
       edited([](MapText& m) { m.m_lines.front().m_speed = -1.0f; }), false},
      {"a speed of zero", edited([](MapText& m) { m.m_lines.front().m_speed = 0.0f; }), false},
      {"speeds that do not rise", edited([](MapText& m) { m.m_lines[2].m_speed = 20000.0f; }),
       false},
      {"flows that do not rise along a line",
       edited([](MapText& m) { m.m_lines[1].m_flow[7] = m.m_lines[1].m_flow[6]; }), false},
      {"a number that is not finite",
       edited([](MapText& m) { m.m_lines[1].m_ratio[3] = std::nanf(""); }), false},
      {"an infinite speed", edited([](MapText& m) { m.m_lines[2].m_speed = INFINITY; }), false},
      {"a flow of 100 lb/min lies outside the grid",
       edited([](MapText& m) { m.m_lines[2].m_flow[19] = 100.0f; }), false},
      {"a flow far beyond anything a grid cell can number",
       edited([](MapText& m) { m.m_lines[2].m_flow[19] = 9.6e10f; }), false},
      {"a pressure ratio of 4.8 lies outside the grid",
       edited([](MapText& m) { m.m_lines[2].m_ratio[0] = 4.8f; }), false},
      {"a line after the last in use may hold anything", edited([](MapText& m) {
         MapText::Line unused;
         unused.m_flow.fill(500.0f);
         m.m_lines.push_back(unused);
         unused.m_speed = 5.0f;
         m.m_lines.push_back(unused);
       }),
       true},
  };
  const std::string readError = MessageText(45);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    m_capture.m_boxes.clear();
    WriteMap("CASE.MAP", c.m_text());
    CSupercharger blower;
    EXPECT_EQ(blower.LoadMap("CASE.MAP"), c.m_bLoads);
    if (c.m_bLoads)
      EXPECT_TRUE(m_capture.m_boxes.empty());
    else
      EXPECT_EQ(Boxes(), std::vector<std::string>{readError});
  }
}

TEST_F(SuperchargerMapTest, AMapIsNamedByItsPlainFileNameOnly) {
  const std::string text = MapText().Text();
  WriteMap("GOOD.MAP", text);
  m_folder.Write("Manuals & Videos/Menus/OUTSIDE.MAP", text);
  m_folder.Write("Manuals & Videos/Menus/Maps/sub/INSIDE.MAP", text);
  const std::string openError = MessageText(173);
  for (const char* name : {"MISSING.MAP", "../OUTSIDE.MAP", "..\\OUTSIDE.MAP", "sub/INSIDE.MAP",
                           "..", ".", "", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    m_capture.m_boxes.clear();
    CSupercharger blower;
    EXPECT_FALSE(blower.LoadMap(name));
    EXPECT_EQ(Boxes(), std::vector<std::string>{openError});
  }
}

// Every run starts by loading its map: a map read well is read again only
// when it is another file or its file has changed (size or time of change).
TEST_F(SuperchargerMapTest, AMapIsReadAgainOnlyWhenItsFileChanges) {
  namespace fs = std::filesystem;
  const fs::path path = m_folder.Path() / "Manuals & Videos/Menus/Maps/GOOD.MAP";
  MapText map;
  map.m_grid[5][5] = 11;
  WriteMap("GOOD.MAP", map.Text());
  WriteMap("OTHER.MAP", MapText().Text());
  const fs::file_time_type stamped = fs::last_write_time(path);
  CSupercharger blower;
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));

  // Other cells of the same size at the same time: the file is not read.
  map.m_grid[5][5] = 22;
  WriteMap("GOOD.MAP", map.Text());
  fs::last_write_time(path, stamped);
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));
  EXPECT_EQ(blower.m_mapGrid[5][5], 11);

  // A later time of change, another map between, or another size: it is.
  fs::last_write_time(path, stamped + std::chrono::seconds(1));
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));
  EXPECT_EQ(blower.m_mapGrid[5][5], 22);
  ASSERT_TRUE(blower.LoadMap("OTHER.MAP"));
  map.m_grid[5][5] = 33;
  WriteMap("GOOD.MAP", map.Text());
  fs::last_write_time(path, stamped + std::chrono::seconds(1));
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));
  EXPECT_EQ(blower.m_mapGrid[5][5], 33);
  map.m_grid[5][5] = 4;
  WriteMap("GOOD.MAP", map.Text());
  fs::last_write_time(path, stamped + std::chrono::seconds(1));
  ASSERT_TRUE(blower.LoadMap("GOOD.MAP"));
  EXPECT_EQ(blower.m_mapGrid[5][5], 4);

  // A map that failed is read again, and a removed one fails.
  WriteMap("GOOD.MAP", "damaged");
  EXPECT_FALSE(blower.LoadMap("GOOD.MAP"));
  WriteMap("GOOD.MAP", map.Text());
  fs::last_write_time(path, stamped + std::chrono::seconds(1));
  EXPECT_TRUE(blower.LoadMap("GOOD.MAP"));
  fs::remove(path);
  EXPECT_FALSE(blower.LoadMap("GOOD.MAP"));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{MessageText(45), MessageText(173)}));
}

TEST_F(SuperchargerMapTest, InitReadsAMapOnlyForTheKindsThatRunOnOne) {
  WriteMap("GOOD.MAP", MapText().Text());
  struct Case {
    int16_t m_kind;
    const char* m_mapName;
    int m_result;
    size_t m_boxes;
  };
  const Case cases[] = {
      {0, "NO_MAP", 1, 0},    {0, "STALE.MAP", 1, 0}, {3, "STALE.MAP", 1, 0},
      {4, "../x", 1, 0},      {1, "GOOD.MAP", 1, 0},  {2, "GOOD.MAP", 1, 0},
      {1, "STALE.MAP", 0, 0}, {2, "NO_MAP", 0, 0},    {1, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.m_kind) + " " + c.m_mapName);
    m_capture.m_boxes.clear();
    BlowerInput input;
    input.m_blowerKind = c.m_kind;
    input.m_mapName = c.m_mapName;
    input.m_turbineDiameter = 3.0f;
    input.m_blowerParameter1 = 54.0f;
    CSupercharger blower(input);
    blower.m_limitState[2] = 2;
    blower.m_surgeCount = 5;
    EXPECT_EQ(blower.Init(), c.m_result);
    EXPECT_EQ(m_capture.m_boxes.size(), c.m_boxes);
    EXPECT_EQ(blower.m_inputTemperature, 539.67f);
    EXPECT_EQ(blower.m_outputTemperature, 539.67f);
    EXPECT_EQ(blower.m_inputPressure, 14.7f);
    EXPECT_EQ(blower.m_outputPressure, 14.7f);
    EXPECT_EQ(blower.m_efficiency, 0.5f);
    EXPECT_EQ(blower.m_limitState[2], 0);
    EXPECT_EQ(blower.m_surgeCount, 0);
    EXPECT_FLOAT_EQ(blower.m_peakEfficiency, 0.54f);
    EXPECT_EQ(blower.m_turbineRadius, 1.5f);
    EXPECT_EQ(blower.m_turbineEfficiencyBase, 0.019999994f * 2.0f + 0.6f);
    EXPECT_EQ(blower.m_referenceSpeed, 13333.333f * 2.0f + 80000.0f);
  }
}

// Init shows nothing: its caller reports a map that fails, once. A map that
// failed is new again only when its file changes, or after it was read well.
TEST_F(SuperchargerMapTest, AMapThatFailsIsNewOnlyUntilItsFileChanges) {
  namespace fs = std::filesystem;
  const std::string good = MapText().Text();
  const std::string truncated = good.substr(0, good.size() / 2);
  BlowerInput input;
  input.m_blowerKind = 1;
  input.m_mapName = "TURBO.MAP";
  CSupercharger blower(input);
  const struct {
    const char* what;
    bool bChange;             // the file is written (or removed) before this Init
    const std::string* text;  // what is written; null: the file is removed
    int result;
    bool bNew;
  } steps[] = {
      {"missing", true, nullptr, 0, true},      {"still missing", false, nullptr, 0, false},
      {"truncated", true, &truncated, 0, true}, {"truncated as it was", false, nullptr, 0, false},
      {"repaired", true, &good, 1, false},      {"damaged once more", true, &truncated, 0, true},
  };
  const fs::path path = m_folder.Path() / "Manuals & Videos/Menus/Maps/TURBO.MAP";
  int nChange = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.bChange && step.text) {
      WriteMap(input.m_mapName, *step.text);
      // A time of its own for each change, as a user's edit gives it.
      fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++nChange));
    } else if (step.bChange) {
      fs::remove(path);
    }
    EXPECT_EQ(blower.Init(), step.result);
    if (step.result == 0) EXPECT_EQ(blower.IsNewMapFailure(), step.bNew);
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

class SuperchargerLookupTest : public MapFolderTest {
 protected:
  void SetUp() override {
    MapText map;
    map.m_grid[23][50] = 77;  // flow 25, ratio 1.9
    map.m_grid[5][15] = 20;   // flow 7.5, ratio 1.2: below the floor of 0.5
    WriteMap("LOOKUP.MAP", map.Text());
    ASSERT_TRUE(m_blower.LoadMap("LOOKUP.MAP"));
  }
  CSupercharger m_blower;
};

TEST_F(SuperchargerLookupTest, FindsTheLineOfTheSpeedAndThePressureAtTheFlow) {
  struct Case {
    const char* m_what;
    float m_speed, m_flow;
    int m_status;
    float m_ratio;
    float m_efficiency;  // 0.123: unchanged
  };
  const Case cases[] = {
      {"below line 0: line 0 scaled by the speed", 5000, 7.5f, kMapOnMap, 1.2f, 0.5f},
      {"at line 0's speed", 10000, 10.0f, kMapOnMap, 1.5f, 0.6f},
      {"at a line's speed", 20000, 25.0f, kMapOnMap, 1.9f, 0.77f},
      {"between two lines", 15000, 20.0f, kMapOnMap, 1.65f, 0.6f},
      {"between two points of a line between lines", 25000, 30.5f, kMapOnMap, 2.14f, 0.6f},
      {"at the top line's speed", 30000, 49.0f, kMapOnMap, 2.12f, 0.6f},
      {"surge side keeps the first point's ratio", 20000, 19.0f, kMapSurge, 2.0f, 0.123f},
      {"choke side falls", 20000, 45.0f, kMapChoke, 1.62f - 6.0f / 101.0f * 1.62f * 2.2f, 0.123f},
      {"choke side stops at 1", 20000, 135.0f, kMapChoke, 1.0f, 0.123f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    m_blower.m_efficiency = 0.123f;
    EXPECT_EQ(m_blower.MapLookup(c.m_speed, c.m_flow), c.m_status);
    EXPECT_NEAR(m_blower.m_outputPressure, c.m_ratio * 14.7f, 2e-4f);
    EXPECT_NEAR(m_blower.m_efficiency, c.m_efficiency, 1e-6f);
  }
}

TEST_F(SuperchargerLookupTest, OverSpeedGivesTheTopLinesFirstRatioAndKeepsTheEfficiency) {
  m_blower.m_efficiency = 0.71f;
  m_blower.m_outputPressure = 0.0f;
  EXPECT_EQ(m_blower.MapLookup(30001.0f, 35.0f), kMapOverSpeed);
  EXPECT_FLOAT_EQ(m_blower.m_outputPressure, 2.5f * 14.7f);
  EXPECT_EQ(m_blower.m_efficiency, 0.71f);
}

// A centrifugal read past its top line or its choke end behaves as a
// compressor does: at a given flow its pressure rises with its speed, at a
// given speed it falls with the flow past choke, and neither steps. Past the
// top line it read that line's first ratio whatever the flow: a choked
// blower's boost doubled as the drive passed the line.
TEST_F(SuperchargerLookupTest, ACentrifugalPastItsTopLineIsThatLineSpunFaster) {
  // The top line at 1.2 x its speed: flows and the pressure rise x 1.2.
  EXPECT_EQ(m_blower.CompressorLookup(36000.0f, 1.2f * 40.0f), kMapOverSpeed);
  EXPECT_NEAR(m_blower.m_outputPressure, (1.0f + 1.3f * 1.2f) * 14.7f, 2e-4f);
  // At the line's speed and just past it, the same at every flow.
  for (float flow : {20.0f, 35.0f, 45.5f, 55.0f, 80.0f}) {
    SCOPED_TRACE(flow);
    m_blower.CompressorLookup(30000.0f, flow);
    const float atLine = m_blower.m_outputPressure;
    EXPECT_EQ(m_blower.CompressorLookup(30000.5f, flow), kMapOverSpeed);
    EXPECT_NEAR(m_blower.m_outputPressure, atLine, 2e-3f);
  }
  // Over speeds from below the top line to far past it.
  for (float flow : {20.0f, 35.0f, 45.5f, 55.0f, 80.0f}) {
    SCOPED_TRACE(flow);
    float before = 0.0f;
    for (float speed = 25000.0f; speed <= 60000.0f; speed += 500.0f) {
      m_blower.CompressorLookup(speed, flow);
      EXPECT_GE(m_blower.m_outputPressure, before) << speed;
      before = m_blower.m_outputPressure;
    }
  }
  // Over flows past the top line's choke end, at and past its speed.
  for (float speed : {30000.0f, 36000.0f, 60000.0f}) {
    SCOPED_TRACE(speed);
    const float f = std::max(speed / 30000.0f, 1.0f);
    float before = 1.0e9f;
    for (float flow = 49.5f * f; flow < 140.0f * f; flow += 0.5f) {
      m_blower.CompressorLookup(speed, flow);
      EXPECT_LE(m_blower.m_outputPressure, before) << flow;
      if (before > 14.71f) EXPECT_LT(m_blower.m_outputPressure, before) << flow;
      before = m_blower.m_outputPressure;
    }
    EXPECT_FLOAT_EQ(before, 14.7f);
  }
}

// The centrifugal's efficiency is read between the grid's points, on its
// lines and off them: by the nearest cell it stepped by whole per cents as
// the flow crossed a cell, and off the lines it kept whatever point a line
// had been read at before (the search for the boost then depended on the
// order of its tries).
TEST_F(SuperchargerLookupTest, ACentrifugalsEfficiencyMovesWithoutSteps) {
  // Line 1 at flow 25 and ratio 1.9 lies in the cell of 77 % amid 60 %.
  float before = 0.0f;
  for (float flow = 23.0f; flow <= 27.0f; flow += 0.01f) {
    m_blower.CompressorLookup(20000.0f, flow);
    if (before > 0.0f) EXPECT_NEAR(m_blower.m_efficiency, before, 0.005f) << flow;
    before = m_blower.m_efficiency;
  }
  // Past choke and short of surge: the grid's there, not the last one read.
  for (float flow : {19.0f, 45.0f}) {
    SCOPED_TRACE(flow);
    m_blower.m_efficiency = 0.123f;
    EXPECT_NE(m_blower.CompressorLookup(20000.0f, flow), kMapOnMap);
    EXPECT_FLOAT_EQ(m_blower.m_efficiency, 0.6f);
  }
}

// The boost a centrifugal makes at a speed is where the engine's demand and
// the map meet, whatever ratio the speed before left: the search stopped
// anywhere within 0.01 of it (0.15 psi), on either side, by where it began.
TEST_F(SuperchargerLookupTest, ACentrifugalsBoostDoesNotDependOnWhereItsSearchBegins) {
  BlowerInput input;
  input.m_blowerKind = 2;
  input.m_mapName = "LOOKUP.MAP";
  input.m_internalGearRatio = 3.0f;
  input.m_beltGearRatio = 2.0f;
  input.m_boostLimit = 40.0f;
  // On the lines, past choke (a large engine), and past the top line.
  for (const auto& [rpm, displacement] :
       {std::pair{3000.0f, 180.0f}, std::pair{3000.0f, 600.0f}, std::pair{6000.0f, 350.0f}}) {
    SCOPED_TRACE(testing::Message() << rpm << " rpm, " << displacement << " cu in");
    std::vector<float> ratios;
    for (float start : {1.0f, 1.37f, 1.8f, 2.6f}) {
      CSupercharger blower(input);
      ASSERT_EQ(blower.Init(), 1);
      blower.m_volEffTable.fill(0.9f);
      blower.m_pressureRatio = start;
      blower.ComputeType2(rpm, displacement);
      ratios.push_back(blower.m_pressureRatio);
      // The ratio is the one the map gives for the demand it makes.
      const float demand = blower.Efficiency(rpm, displacement, blower.m_pressureRatio, 0.5f);
      blower.CompressorLookup(blower.m_speed, demand);
      EXPECT_NEAR(blower.m_outputPressure / 14.7f, ratios.back(), 1e-4f) << start;
    }
    for (float ratio : ratios) EXPECT_NEAR(ratio, ratios.front(), 1e-5f);
  }
}

TEST_F(SuperchargerLookupTest, LimitFindingsCountInTheirPistonSpeedWindows) {
  m_blower.m_speed = 15000.0f;  // above line 0
  // Surge: the first finding records nothing, then state 1, then 2.
  EXPECT_FALSE(m_blower.CheckLimits(kMapSurge, 2000.0f, 2000.0f));
  EXPECT_EQ(m_blower.m_limitState[kMapSurge], 0);
  EXPECT_TRUE(m_blower.CheckLimits(kMapSurge, 2500.0f, 2500.0f));
  EXPECT_EQ(m_blower.m_limitState[kMapSurge], 1);
  EXPECT_FALSE(m_blower.CheckLimits(kMapSurge, 2600.0f, 5001.0f));  // outside, not counted
  EXPECT_TRUE(m_blower.CheckLimits(kMapSurge, 3000.0f, 3000.0f));
  EXPECT_EQ(m_blower.m_limitState[kMapSurge], 2);
  EXPECT_EQ(m_blower.m_limitRpm[kMapSurge], 3000.0f);
  EXPECT_EQ(m_blower.m_limitSpeed[kMapSurge], 15000.0f);
  EXPECT_EQ(m_blower.m_surgeCount, 3);

  struct Case {
    const char* m_what;
    int m_status;
    float m_speed, m_pistonSpeed;
    bool m_bRecorded;
    int m_state;
  };
  const Case cases[] = {
      {"surge at line 0's speed", kMapSurge, 10000, 2000, false, 0},
      {"surge below the window", kMapSurge, 15000, 999, false, 0},
      {"choke", kMapChoke, 15000, 4500, true, 1},
      {"choke above its window", kMapChoke, 15000, 4501, false, 0},
      {"choke at line 0's speed", kMapChoke, 10000, 3000, false, 0},
      {"over-speed within a quarter", kMapOverSpeed, 37500, 1000, true, 1},
      {"over-speed beyond a quarter", kMapOverSpeed, 37501, 5000, true, 2},
      {"over-speed outside the window", kMapOverSpeed, 50000, 5001, false, 0},
      {"on the map", kMapOnMap, 15000, 3000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    CSupercharger blower = m_blower;
    blower.m_limitState = {0, 0, 0, 0};
    blower.m_speed = c.m_speed;
    EXPECT_EQ(blower.CheckLimits(c.m_status, 4000.0f, c.m_pistonSpeed), c.m_bRecorded);
    EXPECT_EQ(blower.m_limitState[c.m_status], c.m_state);
    EXPECT_EQ(blower.m_surgeCount, m_blower.m_surgeCount + (c.m_bRecorded && c.m_status == 1));
  }
}

TEST(Supercharger, GridIndexAndTheTurbineSizeScale) {
  int nColumn = -1, nRow = -1;
  CSupercharger::MapGridIndex(25.0f, 1.9f, nColumn, nRow);
  EXPECT_EQ(nColumn, 50);
  EXPECT_EQ(nRow, 23);
  CSupercharger::MapGridIndex(-3.0f, 0.5f, nColumn, nRow);
  EXPECT_EQ(nColumn, 0);
  EXPECT_EQ(nRow, 0);
  CSupercharger::MapGridIndex(150.0f, 6.0f, nColumn, nRow);  // no upper bound
  EXPECT_EQ(nColumn, 300);
  EXPECT_EQ(nRow, 131);
  CSupercharger::MapGridIndex(9.6e10f, 3.0e38f, nColumn, nRow);  // beyond any int
  EXPECT_GE(nColumn, CSupercharger::kGridColumns);
  EXPECT_GE(nRow, CSupercharger::kGridRows);

  EXPECT_NEAR(ScaleFlowToMapAxis(350.0f, 0.0f, 100000.0f), 3.0801322f, 1e-5f);
  EXPECT_EQ(ScaleFlowToMapAxis(350.0f, 99.0f, 100000.0f),
            ScaleFlowToMapAxis(350.0f, 0.0f, 100000.0f));
  EXPECT_EQ(ScaleFlowToMapAxis(10.0f, 20.0f, 100000.0f), 1.0f);
  EXPECT_EQ(ScaleFlowToMapAxis(10000.0f, 20.0f, 1000.0f), 10.0f);
}

TEST(Supercharger, AirDemandReadsEachSpeedsOwnEntryOfTheVolumetricEfficiencyTable) {
  // Entries 2 to 29 hold the pass's speeds from 1000 to 14500 rpm, entries 0
  // and 1 the first one's again for the warm-up at 500 rpm.
  CSupercharger blower;
  for (int k = 0; k < CSupercharger::kVolEffEntries; ++k)
    blower.m_volEffTable[k] = 0.5f + 0.01f * k;
  blower.m_volEffTable[3] = 0.1f;  // below the floor of 0.2
  blower.m_inputTemperature = 539.67f;
  const auto swept = [](float ve, float rpm) { return ve * rpm * 350.0 * 0.00028935185 * 0.0691; };
  EXPECT_NEAR(blower.Efficiency(500.0f, 350.0f, 0.9f, 0.6f), swept(0.51f, 500.0f), 1e-4);
  EXPECT_NEAR(blower.Efficiency(1000.0f, 350.0f, 0.9f, 0.6f), swept(0.52f, 1000.0f), 1e-4);
  EXPECT_NEAR(blower.Efficiency(1500.0f, 350.0f, 0.9f, 0.6f), swept(0.2f, 1500.0f), 1e-4);
  EXPECT_NEAR(blower.Efficiency(2000.0f, 350.0f, 0.9f, 0.6f), swept(0.54f, 2000.0f), 1e-4);
  EXPECT_NEAR(blower.Efficiency(14500.0f, 350.0f, 0.9f, 0.6f), swept(0.79f, 14500.0f), 1e-3);
  // Compressed air is denser, less so for the heat of the compression.
  const double t = 539.67;
  const double gain = 2.0 * t / (t + t * (std::pow(2.0, 0.283) - 1.0) / 0.6);
  EXPECT_NEAR(blower.Efficiency(1000.0f, 350.0f, 2.0f, 0.6f), swept(0.52f, 1000.0f) * gain, 1e-3);
}

// A positive-displacement blower on a 350 cu in engine.
BlowerInput RootsInput(int16_t kind) {
  BlowerInput input;
  input.m_blowerKind = kind;
  input.m_stroke = 3.48f;
  input.m_flowPerRevolution = 0.1447f;
  input.m_beltGearRatio = 1.2f;
  input.m_blowerParameter1 = 54.0f;
  input.m_blowerParameter2 = 8500.0f;
  input.m_boostLimit = 30.0f;
  return input;
}

TEST(Supercharger, DisplacementBlowersBalanceDeliveryAgainstDemand) {
  struct Case {
    int16_t m_kind;
    float m_addend;
  };
  for (const Case& c : {Case{3, 14.7f}, Case{4, 19.11f}}) {
    SCOPED_TRACE("kind " + std::to_string(c.m_kind));
    const BlowerInput input = RootsInput(c.m_kind);
    CSupercharger blower(input);
    ASSERT_EQ(blower.Init(), 1);
    blower.m_volEffTable.fill(0.85f);
    for (float rpm = 500.0f; rpm <= 8000.0f; rpm += 500.0f) {
      SCOPED_TRACE(rpm);
      blower.ComputeBoost(rpm, 350.0f, 1999.67f, 539.67f, 30.0f, 12.2f);
      EXPECT_NEAR(blower.m_speed, rpm * 1.2f * 0.998f, 1e-2f);
      // Converged: the demand at the found ratio gives that ratio again.
      const float demand =
          blower.Efficiency(rpm, 350.0f, blower.m_pressureRatio, blower.m_efficiency);
      const float pressure = (blower.m_deliveredFlow - demand) / demand * 14.7f + c.m_addend;
      EXPECT_NEAR(pressure / 14.7f, blower.m_pressureRatio, 0.02f);
      EXPECT_GE(blower.m_efficiency, 0.3f);
      EXPECT_TRUE(std::isfinite(blower.m_driveLossPressure));
      EXPECT_TRUE(std::isfinite(blower.m_outputTemperature));
    }
  }
}

TEST(Supercharger, RootsEfficiencyPeaksAtItsBestSpeedAndDeliveryLevelsOff) {
  const BlowerInput input = RootsInput(3);
  CSupercharger blower(input);
  blower.Init();
  blower.m_inputTemperature = 539.67f;
  blower.m_inputPressure = 14.7f;
  blower.m_pressureRatio = 1.0f;
  blower.ComputeType3(8500.0f / (1.2f * 0.998f), 350.0f);
  EXPECT_NEAR(blower.m_efficiency, 0.54f, 1e-5f);

  blower.m_beltGearRatio = 2.0f;
  blower.m_pressureRatio = 1.5f;
  blower.ComputeType3(8000.0f, 350.0f);  // 15968 rpm
  const double n = 8000.0f * 2.0f * 0.998f;
  // It leaks by the ratio it makes (within the rounds' 0.01), not by the
  // one it started from.
  const double polynomial = 0.00094 + 0.00026 * n - 2.9e-8 * n * n + 1.5e-12 * n * n * n -
                            2.9e-17 * n * n * n * n - 0.08 * blower.m_pressureRatio;
  EXPECT_GT(std::fabs(blower.m_pressureRatio - 1.5f), 0.1f);
  EXPECT_NEAR(blower.m_deliveryFactor, std::max(polynomial, 0.05), 1e-3);
  blower.m_beltGearRatio = 2.01f;
  blower.ComputeType3(8000.0f, 350.0f);  // 16048 rpm
  EXPECT_EQ(blower.m_deliveryFactor, 0.95f);
}

TEST(Supercharger, BoostAboveTheLimitIsPulledFromThePreviousSpeedsPressure) {
  BlowerInput input = RootsInput(3);
  input.m_boostLimit = 2.0f;
  CSupercharger blower(input);
  blower.Init();
  blower.m_volEffTable.fill(0.85f);
  const float limit = 2.0f + 14.7f;
  float previous = 0.0f;
  for (float rpm : {5000.0f, 5500.0f, 6000.0f}) {
    SCOPED_TRACE(rpm);
    // What the blower alone makes at this speed, from the same state.
    CSupercharger alone = blower;
    alone.m_pressureRatio = alone.m_outputPressure / alone.m_inputPressure;
    alone.ComputeType3(rpm, 350.0f);
    const float ratio = std::max(alone.m_outputPressure, 1.0f) / 14.7f;
    ASSERT_GT(ratio * 14.7f, limit);

    blower.ComputeBoost(rpm, 350.0f, 1999.67f, 539.67f, 30.0f, 12.2f);
    const float expected = previous + (limit - previous) * 0.65f;
    EXPECT_NEAR(blower.m_outputPressure, expected, 1e-4f);
    EXPECT_NEAR(blower.m_pressureRatio, expected / 14.7f, 1e-5f);
    // The discharge temperature keeps the unlimited ratio for this kind.
    const double t = 539.67;
    EXPECT_NEAR(blower.m_outputTemperature,
                t + t * (std::pow(ratio, 0.283) - 1.0) / alone.m_efficiency, 1e-2);
    previous = blower.m_outputPressure;
  }
}

class SuperchargerTurboTest : public MapFolderTest {
 protected:
  void SetUp() override {
    // The TRB40 item on a fixture map scaled to its speeds.
    MapText map;
    for (int k = 0; k < 3; ++k) {
      map.m_lines[k].m_speed = 40000.0f * (k + 1);
      for (int i = 0; i < 20; ++i) map.m_lines[k].m_ratio[i] = 1.3f + 0.5f * k - 0.01f * i;
    }
    WriteMap("TURBO.MAP", map.Text());
  }

  static BlowerInput TurboInput(float count) {
    BlowerInput input;
    input.m_blowerKind = 1;
    input.m_mapName = "TURBO.MAP";
    input.m_stroke = 3.48f;
    input.m_turbineDiameter = 2.0f;
    input.m_turbineArRatio = 0.48f;
    input.m_turboCount = count;
    input.m_boostLimit = 10.0f;
    return input;
  }
};

TEST_F(SuperchargerTurboTest, TwinTurbosShareTheAirOfTheEngine) {
  // Two turbos on twice the engine work as one turbo on one engine.
  const BlowerInput oneInput = TurboInput(1.0f);
  const BlowerInput twinInput = TurboInput(2.0f);
  CSupercharger one(oneInput);
  CSupercharger twin(twinInput);
  ASSERT_EQ(one.Init(), 1);
  ASSERT_EQ(twin.Init(), 1);
  one.m_volEffTable.fill(0.85f);
  twin.m_volEffTable.fill(0.85f);
  // Near rest the pair gives what one gives, not twice the pressure.
  one.ComputeBoost(500.0f, 175.0f, 1999.67f, 539.67f, 0.0f, 12.2f);
  twin.ComputeBoost(500.0f, 350.0f, 1999.67f, 539.67f, 0.0f, 12.2f);
  EXPECT_NEAR(twin.m_outputPressure, one.m_outputPressure, 1e-3f);
  EXPECT_LT(twin.m_outputPressure, 14.7f * 1.2f);
  bool bBoosted = false;
  for (float rpm = 1000.0f; rpm <= 7000.0f; rpm += 500.0f) {
    SCOPED_TRACE(rpm);
    one.ComputeBoost(rpm, 175.0f, 1999.67f, 539.67f, 30.0f, 12.2f);
    twin.ComputeBoost(rpm, 350.0f, 1999.67f, 539.67f, 30.0f, 12.2f);
    EXPECT_NEAR(twin.m_outputPressure, one.m_outputPressure, 1e-3f);
    EXPECT_NEAR(twin.m_speed, one.m_speed, 1.0f);
    EXPECT_NEAR(twin.m_backPressureRise, one.m_backPressureRise, 1e-3f);
    EXPECT_NEAR(twin.m_airDemand, 2.0f * one.m_airDemand, 1e-3f);
    EXPECT_LE(twin.m_outputPressure, 10.0f + 15.7f + 0.1f);
    bBoosted |= twin.m_outputPressure > 20.0f;
  }
  EXPECT_TRUE(bBoosted);
}

// A turbo's boost at a speed is where the engine's demand, the turbine's
// balance with that demand's exhaust and the map meet, whatever ratio,
// shaft speed and compressor efficiency the speed before left. The rounds
// that sized it sped the shaft up at every round and stopped on the ratio
// alone, wherever a round changed it by less than 0.01; and the demand's
// compression heating took the efficiency the speed before left, so that
// where the grid's efficiency changes steeply (short of surge near the top
// line) the boost at one speed followed the point of the speed before
// (37.9, 28.2, 37.9 psi at 3000, 3500 and 4000 rpm on a 572, its flow
// rising by a tenth at each).
TEST_F(SuperchargerTurboTest, ATurbosBoostIsWhereDemandTurbineAndMapMeet) {
  const BlowerInput input = TurboInput(1.0f);
  for (const auto& [rpm, displacement] :
       {std::pair{2000.0f, 175.0f}, std::pair{3500.0f, 175.0f}, std::pair{5000.0f, 350.0f}}) {
    SCOPED_TRACE(testing::Message() << rpm << " rpm, " << displacement << " cu in");
    std::vector<float> ratios;
    struct Start {
      float ratio, speed, efficiency;
    };
    for (const Start& start : {Start{1.0f, 0.0f, 0.5f}, Start{1.6f, 90000.0f, 0.5f},
                               Start{2.4f, 400000.0f, 0.5f}, Start{1.6f, 90000.0f, 0.83f}}) {
      const float startRatio = start.ratio;
      CSupercharger blower(input);
      ASSERT_EQ(blower.Init(), 1);
      blower.m_volEffTable.fill(0.85f);
      blower.m_arEffective = 0.48f;
      blower.m_pressureRatio = startRatio;
      blower.m_speed = start.speed;
      blower.m_efficiency = start.efficiency;  // as the speed before left it
      blower.ComputeTurbo(rpm, displacement, 1999.67f, 539.67f, 12.2f, 40.0f);
      ratios.push_back(blower.m_pressureRatio);
      // The ratio is the map's at the demand it makes with the grid's
      // efficiency there, on the turbine's balance with that demand's
      // exhaust.
      const float demand =
          blower.Efficiency(rpm, displacement, blower.m_pressureRatio, blower.m_efficiency);
      blower.TurboBalance(1999.67f, 539.67f, demand + demand / 12.2f);
      blower.MapLookup(blower.m_speed, demand);
      EXPECT_NEAR(blower.m_outputPressure / 14.7f, ratios.back(), 1e-4f) << startRatio;
    }
    for (float ratio : ratios) EXPECT_NEAR(ratio, ratios.front(), 1e-5f);
  }
}

// Short of surge and past choke as on the lines, a turbo's efficiency is
// the grid's at the flow and ratio it delivers: it kept that of whatever
// point a line was read at before, at this speed or one well below it.
TEST_F(SuperchargerTurboTest, ATurbosEfficiencyIsTheGridsWhereItWorks) {
  const BlowerInput input = TurboInput(1.0f);
  int offLines = 0;
  for (const auto& [rpm, ve] : {std::pair{1000.0f, 0.3f}, std::pair{2000.0f, 0.85f},
                                std::pair{3500.0f, 0.85f}, std::pair{6000.0f, 1.2f}}) {
    SCOPED_TRACE(testing::Message() << rpm << " rpm, " << ve);
    CSupercharger blower(input);
    ASSERT_EQ(blower.Init(), 1);
    blower.m_volEffTable.fill(ve);
    blower.m_arEffective = 0.48f;
    blower.m_efficiency = 0.83f;  // as a point read before left it
    const int status = blower.ComputeTurbo(rpm, 175.0f, 1999.67f, 539.67f, 12.2f, 40.0f);
    offLines += status != kMapOnMap ? 1 : 0;
    EXPECT_FLOAT_EQ(blower.m_efficiency, 0.6f) << status;  // every cell holds 60
  }
  EXPECT_GT(offLines, 0);
}

// The over-speed light says what the map says where the boost is held: a
// turbo held at its limit past its top line (the line gives less than the
// limit at the flow) holds it spun just past that line, whichever side of
// the line the walk to the limit last read, and so does one whose map's
// pressure past the line lies within the walk's band above the limit (the
// limit holds it all the same); only a shaft that runs free, its map's
// pressure below the limit, lights it where the exhaust spins it. Read at
// the free shaft's speed, a limit of 18.5 psi lit the red light where one
// of 16 psi lit the amber one.
TEST_F(SuperchargerTurboTest, TheOverSpeedLightIsReadWhereTheBoostIsHeld) {
  struct Case {
    float limit;  // psi
    int state;
    bool atTopLine;
  };
  constexpr float kTopLine = 120000.0f;
  for (const Case& c : {Case{16.0f, 1, true}, Case{18.5f, 1, true}, Case{30.0f, 2, false}}) {
    SCOPED_TRACE(c.limit);
    BlowerInput input = TurboInput(1.0f);
    input.m_boostLimit = c.limit;
    CSupercharger blower(input);
    ASSERT_EQ(blower.Init(), 1);
    blower.m_volEffTable.fill(0.85f);
    blower.ComputeBoost(6000.0f, 350.0f, 1999.67f, 539.67f, 30.0f, 12.2f);
    EXPECT_EQ(blower.m_limitState[kMapOverSpeed], c.state);
    if (c.atTopLine)
      EXPECT_EQ(blower.m_limitSpeed[kMapOverSpeed], kTopLine);
    else
      EXPECT_GT(blower.m_limitSpeed[kMapOverSpeed], 1.25f * kTopLine);
    EXPECT_EQ(blower.m_limitState[kMapChoke], 0);
  }
}

// Past 1.3 times its reference speed the turbine's efficiency holds at its
// figure there: the polynomial of the speed fell to 0.55 of its base at 1.6
// times it and 0.16 at 1.7, so that more exhaust hardly spun the shaft
// faster, and a big turbo's boost fell below its limit as the engine drew
// more (23.2 to 18.1 psi over 4500-6500 rpm on a 454 on a turbo 80).
TEST(Supercharger, PastThirteenTenthsOfItsReferenceSpeedTheTurbinesEfficiencyHolds) {
  BlowerInput input;
  input.m_turbineDiameter = 4.0f;
  CSupercharger blower(input);
  blower.Init();
  blower.m_arEffective = 0.96f;
  const double s = 1.3;
  const float held = static_cast<float>(
      (2.7049 * std::pow(s, 4) - 0.96708 * std::pow(s, 5) - 1.7672 * std::pow(s, 3) -
       1.1282 * s * s + 1.5715 * s + 0.57428) *
      blower.m_turbineEfficiencyBase);
  double perFlow = 0.0;
  int past = 0;
  for (float flow = 40.0f; flow <= 200.0f; flow += 10.0f) {
    SCOPED_TRACE(flow);
    blower.TurboBalance(1999.67f, 539.67f, flow);
    if (blower.m_speed <= 1.3f * blower.m_referenceSpeed) continue;
    ++past;
    EXPECT_FLOAT_EQ(blower.m_turbineEfficiency, held);
    // The shaft speed rises with the exhaust in proportion.
    if (perFlow == 0.0) perFlow = blower.m_speed / flow;
    EXPECT_NEAR(blower.m_speed / flow, perFlow, 1e-5 * perFlow);
  }
  EXPECT_GT(past, 3);
  EXPECT_GT(blower.m_speed, 1.7f * blower.m_referenceSpeed);
}

using SuperchargerTurbineTest = MapFolderTest;

// Past 1.3 times its reference speed, where the turbine's efficiency holds,
// the exhaust's back pressure for a compressor's work does not depend on
// how fast the shaft turns: a turbine that turns faster there is no worse.
// Its factor of the shaft speed went on rising as the shaft, no longer
// held back by a falling efficiency, ran faster (to 1.57 at its map's top
// line, 1.64 times its reference): a 262 on a turbo 70 held 66 psi against
// 31 psi of boost, and its torque fell from 333 to 153 lb-ft at 3000 rpm.
TEST_F(SuperchargerTurbineTest,
       PastThirteenTenthsOfItsReferenceSpeedAFasterTurbineNeedsNoMoreBackPressure) {
  // Two lines past 1.3 times the reference speed (80000 rpm) that give the
  // same ratio at a flow: the compressor's work there is the same at any
  // shaft speed between them.
  MapText map;
  map.m_lines.resize(3);
  for (int k = 0; k < 3; ++k) {
    map.m_lines[k].m_speed = k == 0 ? 40000.0f : 110000.0f + 90000.0f * (k - 1);
    for (int i = 0; i < 20; ++i) {
      map.m_lines[k].m_flow[i] = 2.0f + i;
      map.m_lines[k].m_ratio[i] = (k == 0 ? 1.3f : 2.0f) - 0.01f * i;
    }
  }
  WriteMap("TURBO.MAP", map.Text());
  BlowerInput input;
  input.m_blowerKind = 1;
  input.m_mapName = "TURBO.MAP";
  input.m_stroke = 3.48f;
  input.m_turbineDiameter = 1.0f;
  input.m_turboCount = 1.0f;
  struct Turbine {
    float ratio, speed, efficiency, backPressure;
  };
  std::vector<Turbine> turbines;
  // A smaller housing spins the shaft faster on the same exhaust.
  for (float ar : {0.7f, 0.6f, 0.5f}) {
    SCOPED_TRACE(ar);
    input.m_turbineArRatio = ar;
    CSupercharger blower(input);
    ASSERT_EQ(blower.Init(), 1);
    blower.m_volEffTable.fill(0.85f);
    blower.m_arEffective = ar;
    blower.ComputeTurbo(1000.0f, 175.0f, 1999.67f, 539.67f, 12.2f, 40.0f);
    EXPECT_GT(blower.m_speed, 110000.0f);
    EXPECT_LT(blower.m_speed, 200000.0f);
    turbines.push_back(
        {blower.m_pressureRatio, blower.m_speed, blower.m_efficiency, blower.m_backPressureRise});
  }
  EXPECT_GT(turbines.back().speed, 1.3f * turbines.front().speed);
  for (const Turbine& t : turbines) {
    EXPECT_FLOAT_EQ(t.ratio, turbines.front().ratio);
    EXPECT_FLOAT_EQ(t.efficiency, turbines.front().efficiency);
    EXPECT_NEAR(t.backPressure, turbines.front().backPressure,
                1e-4f * turbines.front().backPressure)
        << t.speed;
  }
}

// The speed the turbine's exhaust drives it to at its own efficiency there.
double TurbineDrive(const CSupercharger& blower, float speed, float flow) {
  const double s = std::min(speed / blower.m_referenceSpeed, 1.3f);
  const double te =
      static_cast<float>((2.7049 * std::pow(s, 4) - 0.96708 * std::pow(s, 5) -
                          1.7672 * std::pow(s, 3) - 1.1282 * s * s + 1.5715 * s + 0.57428) *
                         blower.m_turbineEfficiencyBase);
  const double r = blower.m_turbineRadius;
  return 1999.67 / 539.67 * 0.55 * flow * 25007.236 * te /
         (r * r * blower.m_arEffective * 6.2831855) * 0.998;
}

// The turbine turns at the speed its exhaust drives it to at its efficiency
// there, whatever speed the shaft turned at before, and more exhaust drives
// it faster. The shaft only ever sped up (by a quarter of the turbine's
// efficiency wherever less exhaust drove it slower), so its speed told how
// often it had been balanced more than what drove it.
TEST(Supercharger, TheTurbineTurnsAtTheSpeedItsExhaustDrivesIt) {
  BlowerInput input;
  input.m_turbineDiameter = 2.0f;
  CSupercharger blower(input);
  blower.Init();
  blower.m_arEffective = 0.5f;
  float slower = 0.0f;
  // From a fifth of the reference speed to past 1.7 times it; past 1.3
  // times it the efficiency holds at its figure there.
  for (float flow : {0.5f, 2.0f, 6.0f, 10.0f, 20.0f, 40.0f, 80.0f, 160.0f}) {
    SCOPED_TRACE(flow);
    std::vector<float> speeds;
    for (float start : {0.0f, 60000.0f, 2.0e6f}) {
      blower.m_speed = start;
      blower.TurboBalance(1999.67f, 539.67f, flow);
      const float speed = blower.m_speed;
      // Just below it the exhaust drives the shaft faster, just above slower.
      const float d = 1e-6f * speed;
      EXPECT_GT(TurbineDrive(blower, speed - d, flow), speed - d) << start;
      EXPECT_LT(TurbineDrive(blower, speed + d, flow), speed + d) << start;
      const double s = std::min(speed / blower.m_referenceSpeed, 1.3f);
      EXPECT_NEAR(blower.m_turbineEfficiency,
                  TurbineDrive(blower, speed, flow) / TurbineDrive(blower, 0.0f, flow) * 0.57428 *
                      blower.m_turbineEfficiencyBase,
                  1e-5)
          << s;
      speeds.push_back(speed);
    }
    for (float speed : speeds) EXPECT_FLOAT_EQ(speed, speeds.front());
    EXPECT_GT(speeds.front(), slower);
    slower = speeds.front();
  }
  EXPECT_GT(slower, 1.7f * blower.m_referenceSpeed);
  blower.TurboBalance(1999.67f, 539.67f, 0.0f);
  EXPECT_EQ(blower.m_speed, 0.0f);
}

}  // namespace
