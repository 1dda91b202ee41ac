// Checks the component menus, cam catalogue and notes that ship with the
// program (the copy beside the built programs) for everything the menu
// choices, the cam search and the cam details rely on.
#include "CamCatalog.h"
#include "ComponentData.h"
#include "Sim/EngineInput.h"
#include "platform/SpreadSheet.h"

#include "support/MessageCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder is fixed when the program is built, so every test reads the data copy that sits
// beside the built programs.
const fs::path kProgramFolder = TORVANE_BIN_DIR;

// The whole text as a real number (C locale, nothing left over), or none.
std::optional<double> NumberOf(const std::string& text) {
  // A leading space is rejected here because strtod would skip it without a word; empty text has
  // no number at all.
  if (text.empty() || text.front() == ' ') return std::nullopt;
  // errno is cleared first because strtod sets it on a range error but never resets it, so text
  // like "1e999" yields none.
  errno = 0;
  char* pEnd = nullptr;
  const double value = std::strtod(text.c_str(), &pEnd);
  // The whole text must be used: "12.5" ends pEnd at the terminator and passes, while "12.5x" and
  // "12.5 " stop early and yield none.
  if (errno != 0 || pEnd != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// A cell's text; empty when the cell cannot be read.
template <typename Column>
std::string CellText(const CSpreadSheet& sheet, int nRow, Column column) {
  // value_or("") turns an unreadable cell into empty text, so callers treat a failed read like an
  // empty cell; Column may be a column index or a column name.
  return std::string(sheet.Cell(nRow, column).value_or(""));
}

// A numeric catalogue cell as the output view accepts it: one trailing
// non-digit may go, then only digits and "." with an optional leading "-".
bool IsCleanNumber(std::string text) {
  // Traces: "0.050\"" loses the quote and passes, "12" passes unchanged, and "-" loses its only
  // character and fails.
  if (text.empty()) return false;
  // Only one trailing non-digit is dropped, so "12in" becomes "12i" and fails in the loop.
  if (text.back() < '0' || text.back() > '9') text.pop_back();
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0))) return false;
  }
  return true;
}

// The numbers of a cell's first bracket group.
std::vector<int> NoteNumbersOf(const std::string& text) {
  std::vector<int> numbers;
  // Only the first bracket group is read; any later group in the same text is ignored.
  const size_t open = text.find('[');
  if (open == std::string::npos) return numbers;
  // Without a closing bracket the group runs to the end of the text.
  const size_t close = text.find(']', open);
  const std::string group =
      text.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
  // -1 means no number is being read; a run of digits is pushed when a non-digit ends it, so
  // "[3,12]" gives 3 at the comma and 12 at the closing bracket.
  int value = -1;
  for (const char c : group) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (value >= 0) {
      numbers.push_back(value);
      value = -1;
    }
  }
  return numbers;
}

// One ComponentData is loaded for the whole suite and shared by every test, and the number of
// message boxes raised while loading is kept for the first test to check.
class ShippedDataTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The capture lives only through the load, so it counts just the boxes that Load raises.
    MessageCapture capture;
    // release() hands ownership to the static pointer, which TearDownTestSuite deletes.
    s_pData = ComponentData::Load(kProgramFolder).release();
    s_nLoadBoxes = static_cast<int>(capture.m_boxes.size());
  }
  static void TearDownTestSuite() {
    delete s_pData;
    // Reset so no later code sees the deleted data through the static.
    s_pData = nullptr;
  }

  // nMenu must lie in 0..kComponentMenuCount-1 for both helpers; MenuName gives the menu's file
  // name to label failures.
  static const ComponentMenuTable& Table(int nMenu) { return s_pData->GetTable(nMenu); }
  static std::string MenuName(int nMenu) { return ComponentMenuFiles[static_cast<size_t>(nMenu)]; }

  static const ComponentData* s_pData;
  static int s_nLoadBoxes;
};

const ComponentData* ShippedDataTest::s_pData = nullptr;
int ShippedDataTest::s_nLoadBoxes = 0;

// Every menu file must lie in the folder that holds menu 0, and that folder may hold nothing else.
TEST_F(ShippedDataTest, EveryFileLiesUnderItsExactName) {
  std::set<std::string> expected;
  for (const char* name : ComponentMenuFiles) expected.insert(name);
  std::set<std::string> found;
  for (const auto& entry :
       fs::directory_iterator(ComponentMenuPath(kProgramFolder, 0).parent_path()))
    found.insert(entry.path().filename().string());
  // A set comparison ignores order but not case, so a misspelled or extra file shows up as a
  // difference.
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(fs::is_regular_file(CatalogPath(kProgramFolder)));
  EXPECT_TRUE(fs::is_regular_file(NotesPath(kProgramFolder)));
  // Checked here because the single load ran in SetUpTestSuite.
  EXPECT_EQ(s_nLoadBoxes, 0) << "loading showed a message";
}

TEST_F(ShippedDataTest, MenusHaveItemsWithUniqueKeysAndShortTexts) {
  for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
    SCOPED_TRACE(MenuName(nMenu));
    const ComponentMenuTable& table = Table(nMenu);
    EXPECT_GE(table.GetCount(), 1);
    const std::string& title = s_pData->GetMenu(nMenu).GetTitle();
    EXPECT_FALSE(title.empty());
    // 79 characters is the same limit that a document's fuel text is held to below.
    EXPECT_LE(title.size(), 79u);
    std::set<std::string> keys;
    for (const ComponentMenuItem& item : table.m_items) {
      EXPECT_TRUE(keys.insert(item.m_key).second) << "repeated key " << item.m_key;
      // rfind with position 0 matches only at the start, so this tests the prefix: "PN_X" gives 0
      // and "XPN_" gives npos.
      EXPECT_EQ(item.m_key.rfind("PN_", 0), 0u) << item.m_key;
      EXPECT_FALSE(item.m_text.empty()) << item.m_key;
      EXPECT_LE(item.m_text.size(), 79u) << item.m_key;
    }
  }
}

// Value strings that menu choices set values from, with the ranges of those
// values (English units). Items whose key is listed under "skip" set none.
struct ValueRange {
  // The menu whose items are checked.
  int m_nMenu;
  // The index into each item's m_values.
  int m_nString;
  // m_min and m_max are inclusive bounds.
  double m_min;
  double m_max;
  // The value must also be a whole number.
  bool m_bWhole;
};

// A menu may have several rows, one per value string, as with kMenuFuelType strings 0 and 1; each
// row is checked against every item of its menu.
const ValueRange kValueRanges[] = {
    {kMenuAFRatio, 0, 1, 36, false},
    {kMenuBeltRatio, 0, 0.1, 10, false},
    {kMenuBoostLimit, 0, 0.5, 80, false},
    {kMenuCam2Activation, 0, 2500, 8000, false},
    {kMenuCamAdvance, 0, -15, 15, false},
    {kMenuCompRatio, 0, 3, 18, false},
    {kMenuExhaustValveDiam, 0, 0.5, 3.25, false},
    {kMenuExhaustValveLift, 0, 0.05, 1.5, false},
    {kMenuFuelType, 0, 0, 500, false},
    {kMenuFuelType, 1, 1, 36, false},
    {kMenuInductAirflow, 0, 40, 7000, false},
    {kMenuInductAirflow, 1, 1.5, 3, false},
    {kMenuInductionPD, 0, 1.5, 3, false},
    {kMenuIntakeValveDiam, 0, 0.75, 4, false},
    {kMenuIntakeValveLift, 0, 0.05, 1.5, false},
    {kMenuIntercoolerEff, 0, 0, 150, false},
    {kMenuIntercoolerPD, 0, 0, 50, false},
    {kMenuInternalRatio, 0, 0.1, 10, false},
    {kMenuLifterType, 0, 1, 5, true},
    {kMenuNitrousFlow, 0, 0, 500, false},
    {kMenuNumberOfCylinders, 0, 1, 12, true},
    {kMenuNumberOfTurbos, 0, 1, 4, true},
    {kMenuNumValves, 0, 1, 3, true},
    {kMenuNumValves, 1, 1, 3, true},
    {kMenuPinOffset, 0, -0.5, 0.5, false},
    {kMenuRodLength, 0, 1, 18, false},
    {kMenuRodRatios, 0, 1, 3, false},
    {kMenuShortBlock, 5, 2, 7, false},
    {kMenuShortBlock, 6, 1.5, 7, false},
    {kMenuShortBlock, 7, 1, 12, true},
    {kMenuShortBlock, 8, 1, 3, false},
    {kMenuShortBlock, 11, -30, 30, false},
    {kMenuTurbineAR, 0, 0.3, 2, false},
    {kMenuTurbineSize, 0, 1, 10, false},
    {kMenuApplication, 0, 0, 4, true},
    {kMenuApplication, 1, 1, 10, true},
    {kMenuApplication, 4, 150, 320, false},
    {kMenuApplication, 5, -40, 40, false},
    {kMenuApplication, 6, -40, 40, false},
    {kMenuWeight, 0, 500, 10000, false},
    {kMenuAltitude, 0, 0, 10000, false},
    {kMenuTemperature, 0, -10, 140, false},
    // Every blower fills every string any blower kind reads.
    {kMenuForcedInduction, 1, 0.00706, 0.353147, false},
    {kMenuForcedInduction, 3, 1, 10, false},
    {kMenuForcedInduction, 4, 0, 200000, false},
    {kMenuForcedInduction, 5, 0, 100, false},
    {kMenuForcedInduction, 6, 0.1, 10, false},
    {kMenuForcedInduction, 7, 0.1, 10, false},
    {kMenuForcedInduction, 8, 0.5, 80, false},
    {kMenuForcedInduction, 9, 0.3, 2, false},
};

// These items carry no numbers; the keys test below makes sure they still exist.
const std::set<std::string> kItemsWithoutValues = {"PN_EXH_VALVE_AUTO", "PN_INT_VALVE_AUTO",
                                                   "PN_SHORTBLOCK_CUSTOM", "PN_FORCED_INDUC_NONE"};

TEST_F(ShippedDataTest, ValuesLieWithinTheRangesTheyAreSetInto) {
  for (const ValueRange& range : kValueRanges) {
    SCOPED_TRACE(MenuName(range.m_nMenu) + " string " + std::to_string(range.m_nString));
    for (const ComponentMenuItem& item : Table(range.m_nMenu).m_items) {
      if (kItemsWithoutValues.count(item.m_key)) continue;
      const std::optional<double> value = NumberOf(item.m_values[range.m_nString]);
      // ASSERT ends the test at the first text that is not a number, since the range checks need
      // one.
      ASSERT_TRUE(value) << item.m_key << ": '" << item.m_values[range.m_nString] << "'";
      EXPECT_GE(*value, range.m_min) << item.m_key;
      EXPECT_LE(*value, range.m_max) << item.m_key;
      if (range.m_bWhole) {
        // 3.0 equals its cast 3 and passes, while 3.5 is compared with 3 and fails.
        EXPECT_EQ(*value, static_cast<int>(*value)) << item.m_key;
      }
    }
  }
}

TEST_F(ShippedDataTest, KeysOtherCodeComparesAreExactlyTheirs) {
  const std::set<std::string> heads = {"PN_CYLHD_LOWPER_STOCK",
                                       "PN_CYLHD_LOWPER_PKTPORT",
                                       "PN_CYLHD_LOWPER_PORT_LRGVAL",
                                       "PN_CYLHD_WEDGE_STOCK_PORT_VAL",
                                       "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL",
                                       "PN_CYLHD_WEDGE_PKTPORT_LRGVAL",
                                       "PN_CYLHD_WEDGE_FULLPORT_LRGVAL",
                                       "PN_CYLHD_WEDGE_PROSTOCK",
                                       "PN_CYLHD_CANTOVL_STOCK_PORT_VAL",
                                       "PN_CYLHD_CANTOVL_PKTPORT_STKVAL",
                                       "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL",
                                       "PN_CYLHD_CANTRECT_FULLPORT",
                                       "PN_CYLHD_CANTRECT_PROSTOCK",
                                       "PN_CYLHD_4VAL_STOCK_PORT_VAL",
                                       "PN_CYLHD_4VAL_PORT_LRGVAL",
                                       "PN_CYLHD_4VAL_RACEPORT",
                                       "PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR",
                                       "PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR",
                                       "PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR",
                                       "PN_CYLHD_CANTRECT_FULLPORT_PR",
                                       "PN_CYLHD_CANTRECT_PROSTOCK_PR",
                                       "PN_CYLHD_4VAL_STOCK_PORT_VAL_PR",
                                       "PN_CYLHD_4VAL_PORT_LRGVAL_PR",
                                       "PN_CYLHD_4VAL_RACEPORT_PR",
                                       "PN_CYLHD_USER_SPECIFIED"};
  // The engine model's key tables.
  const auto keysOf = [](std::span<const std::string_view> keys) {
    return std::set<std::string>(keys.begin(), keys.end());
  };
  const std::set<std::string> manifolds = keysOf(ManifoldKeys());
  const std::set<std::string> exhausts = keysOf(ExhaustKeys());
  const std::set<std::string> fuels = keysOf(FuelKeys());
  // The menus offer exactly the keys the engine model and the heads know.
  const struct {
    int m_nMenu;
    // These references point at the sets declared above in this function, which outlive the loop.
    const std::set<std::string>& m_keys;
  } cases[] = {{kMenuCylinderHeads, heads},
               {kMenuIntakeManifold, manifolds},
               {kMenuExhaustType, exhausts},
               {kMenuFuelType, fuels}};
  for (const auto& c : cases) {
    std::set<std::string> offered;
    for (const ComponentMenuItem& item : Table(c.m_nMenu).m_items) offered.insert(item.m_key);
    // Set equality fails when a menu lacks a known key and also when it offers one the engine
    // model does not know.
    EXPECT_EQ(offered, c.m_keys) << MenuName(c.m_nMenu);
  }
  // A fuel choice stores string 2 as its text, which a document holds in 79 characters.
  for (const ComponentMenuItem& item : Table(kMenuFuelType).m_items) {
    EXPECT_FALSE(item.m_values[2].empty()) << item.m_key << " stores no fuel name";
    EXPECT_LE(item.m_values[2].size(), 79u) << item.m_key;
  }
  // Texts other code writes for these fuels.
  const std::map<std::string, std::string> fuelNames = {
      {"PN_FUEL_GASOLINE", "Gasoline"},
      {"PN_FUEL_METHANOL", "Methanol"},
      {"PN_FUEL_GAS_N20_1LBPMIN", "Gasoline with Nitrous"}};
  for (const auto& [key, name] : fuelNames) {
    // FindKey gives a negative index for an absent key, which the ASSERT relies on.
    const int k = Table(kMenuFuelType).FindKey(key);
    ASSERT_GE(k, 0) << key;
    EXPECT_EQ(Table(kMenuFuelType).GetItem(k).m_values[2], name);
  }
  EXPECT_GE(Table(kMenuIntakeValveDiam).FindKey("PN_INT_VALVE_AUTO"), 0);
  EXPECT_GE(Table(kMenuExhaustValveDiam).FindKey("PN_EXH_VALVE_AUTO"), 0);
  const int custom = Table(kMenuShortBlock).FindKey("PN_SHORTBLOCK_CUSTOM");
  ASSERT_GE(custom, 0);
  // The custom block names no family in string 1, and EveryShortBlockFamilyHasCams skips it by key
  // for that reason.
  EXPECT_EQ(Table(kMenuShortBlock).GetItem(custom).m_values[1], "") << "custom block has a family";
}

TEST_F(ShippedDataTest, ForcedInductionStartsWithNoBlowerAndNamesMapsForMapBlowers) {
  const ComponentMenuTable& table = Table(kMenuForcedInduction);
  // At least two items, so that both the no-blower item and one real blower can be checked.
  ASSERT_GE(table.GetCount(), 2);
  const ComponentMenuItem& first = table.GetItem(0);
  EXPECT_EQ(first.m_key, "PN_FORCED_INDUC_NONE");
  EXPECT_EQ(first.m_values[0], "NO_SC");
  EXPECT_EQ(first.m_values[2], "NO_MAP");
  const std::set<std::string> kinds = {"TURBO", "CF_SC", "RT_SC", "SR_SC"};
  for (int k = 1; k < table.GetCount(); ++k) {
    const ComponentMenuItem& item = table.GetItem(k);
    EXPECT_NE(item.m_key, "PN_FORCED_INDUC_NONE");
    EXPECT_TRUE(kinds.count(item.m_values[0])) << item.m_key << ": " << item.m_values[0];
    // TURBO and CF_SC items must name a map in string 2; RT_SC and SR_SC items must carry "NO_MAP"
    // there.
    const bool usesMap = item.m_values[0] == "TURBO" || item.m_values[0] == "CF_SC";
    if (usesMap) {
      EXPECT_FALSE(item.m_values[2].empty()) << item.m_key;
      EXPECT_NE(item.m_values[2], "NO_MAP") << item.m_key;
    } else {
      EXPECT_EQ(item.m_values[2], "NO_MAP") << item.m_key;
    }
  }
}

TEST_F(ShippedDataTest, LifterMenuOffersTheFiveLifterValuesInOrder) {
  const ComponentMenuTable& table = Table(kMenuLifterType);
  ASSERT_GE(table.GetCount(), 5);
  // Item k must hold the text of k + 1, so item 0 holds "1" and item 4 holds "5", matching the
  // 1..5 whole-number range of the lifter menu in kValueRanges.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(table.GetItem(k).m_values[0], std::to_string(k + 1));
}

TEST_F(ShippedDataTest, ApplicationsCoverEveryUseTypeAndUsageOnce) {
  std::set<std::pair<int, int>> pairs;
  for (const ComponentMenuItem& item : Table(kMenuApplication).m_items) {
    // atoi gives 0 for unreadable text; the ranges test has already required these strings to be
    // whole numbers.
    const int use = std::atoi(item.m_values[0].c_str());
    const int usage = std::atoi(item.m_values[1].c_str());
    // insert returns false for a use/usage pair it has already seen, which marks a repeated
    // application.
    EXPECT_TRUE(pairs.insert({use, usage}).second)
        << item.m_key << " repeats " << use << "/" << usage;
    // String 5 must be below string 6 for each application; the ranges test checks that both are
    // numbers.
    EXPECT_LT(*NumberOf(item.m_values[5]), *NumberOf(item.m_values[6])) << item.m_key;
  }
  // kValueRanges allows uses 0..4 and usages 1..10, which give 5 × 10 = 50 pairs, so 50 distinct
  // pairs means each combination appears exactly once.
  EXPECT_EQ(pairs.size(), 50u);
}

// Catalogue column positions, looked up once.
struct CatalogColumns {
  // Columns are looked up by header name; a missing name fails through EXPECT inside Find, and the
  // index is stored anyway.
  explicit CatalogColumns(const CSpreadSheet& sheet) {
    for (const char* name : kNumeric) m_numeric.push_back(Find(sheet, name));
    for (const char* name : kCatalogComponentColumns) m_components.push_back(Find(sheet, name));
    m_nPart = Find(sheet, "Part Number");
    m_nLobeCenter = Find(sheet, "Lobe Center Angle");
  }
  static int Find(const CSpreadSheet& sheet, const char* name) {
    const int n = sheet.FindColumn(name);
    // Only a positive index counts as found, so a column at index 0 also fails.
    EXPECT_GT(n, 0) << "no column " << name;
    return n;
  }
  // "Int Dur 050" first: the search reads it.
  static constexpr const char* kNumeric[] = {"Int Dur 050",      "Exh Dur 050", "Int Dur",
                                             "Exh Dur",          "Int Lift",    "Exh Lift",
                                             "Intake Centerline"};
  // These indices follow the order of kNumeric.
  std::vector<int> m_numeric;
  std::vector<int> m_components;
  int m_nPart = 0;
  int m_nLobeCenter = 0;
};

// Every catalogue row must be as wide as row 1, and each cam row must have a known family and
// lifter, a unique part number and clean numeric cells.
TEST_F(ShippedDataTest, CatalogueRowsAreFullWidthWithCleanNumbers) {
  const CSpreadSheet& sheet = s_pData->GetCatalog();
  const CatalogIndex& index = s_pData->GetCatalogIndex();
  // These names are looked up only for the EXPECT inside Find; the indices are thrown away.
  for (const char* name : {"Engine Family", "Grind", "RPM Range", "Lifter Type", "Int Lash",
                           "Exh Lash", "Description", "Camshaft Family"})
    CatalogColumns::Find(sheet, name);
  const CatalogColumns columns(sheet);
  const int width = sheet.GetColumnCount(1);
  int cams = 0;
  std::set<std::string> parts;
  for (int row = 1; row <= sheet.GetTotalRows(); ++row) {
    // ASSERT stops at the first row that differs from row 1's width, before any of its cells are
    // read.
    ASSERT_EQ(sheet.GetColumnCount(row), width) << "row " << row;
    // Rows before kFirstCamRow, and rows whose family index is -1, are not cams and are skipped.
    if (row < kFirstCamRow || index.m_family[row] == -1) continue;
    ++cams;
    EXPECT_NE(index.m_family[row], 0) << "row " << row;
    // The lifter code must lie between kLifterSolidRoller and kLifterOverheadCam inclusive.
    EXPECT_GE(index.m_lifter[row], kLifterSolidRoller) << "row " << row;
    EXPECT_LE(index.m_lifter[row], kLifterOverheadCam) << "row " << row;
    EXPECT_TRUE(parts.insert(CellText(sheet, row, columns.m_nPart)).second)
        << "repeated part number in row " << row;
    for (const int column : columns.m_numeric)
      EXPECT_TRUE(IsCleanNumber(CellText(sheet, row, column)))
          << "row " << row << " column " << column << ": " << CellText(sheet, row, column);
    const std::string lobeCenter = CellText(sheet, row, columns.m_nLobeCenter);
    // The lobe center must be exactly three characters, so "110" passes and "108.5" fails; the
    // next test reads only those three characters.
    EXPECT_TRUE(lobeCenter.size() == 3 && IsCleanNumber(lobeCenter))
        << "row " << row << " lobe center " << lobeCenter;
  }
  EXPECT_GT(cams, 0);
  // Rows 2 to 4 are read by no one; they must not look like cams either.
  for (int row = 2; row < kFirstCamRow; ++row) {
    const std::string family = CellText(sheet, row, "Engine Family");
    EXPECT_TRUE(family.empty() || family.front() == '*') << "row " << row;
  }
}

// The valve events the cam record derives from a catalogue cam must fit the
// event ranges of both timing methods, or the record drops them.
TEST_F(ShippedDataTest, CatalogueCamsGiveValveEventsWithinRange) {
  const CSpreadSheet& sheet = s_pData->GetCatalog();
  const CatalogIndex& index = s_pData->GetCatalogIndex();
  struct Range {
    double m_min, m_max;
  };
  // Bounds in the order intake open, intake close, exhaust open, exhaust close, the same order as
  // events[] below.
  const Range seatToSeat[4] = {{-10, 80}, {0, 120}, {0, 125}, {-15, 80}};
  const Range at050[4] = {{-25, 50}, {-10, 95}, {-10, 105}, {-25, 50}};
  auto number = [&](int row, const char* name) {
    // atof gives 0 for unreadable text, and 0 then falls outside most ranges.
    return std::atof(CellText(sheet, row, name).c_str());
  };
  for (int row = kFirstCamRow; row <= index.GetLastRow(); ++row) {
    if (index.m_family[row] == -1) continue;
    // Only the first three characters are used, matching the length rule in the previous test.
    const double lobeCenter =
        std::atof(CellText(sheet, row, "Lobe Center Angle").substr(0, 3).c_str());
    const double centerline = number(row, "Intake Centerline");
    const struct {
      const char *m_intake, *m_exhaust;
      const Range* m_ranges;
    } methods[] = {{"Int Dur", "Exh Dur", seatToSeat}, {"Int Dur 050", "Exh Dur 050", at050}};
    for (const auto& method : methods) {
      const double di = number(row, method.m_intake), de = number(row, method.m_exhaust);
      // Example: duration 270 with centerline 106 gives ivo = 135 - 106 = 29 and ivc = 270 - 29 -
      // 180 = 61, both within the seat-to-seat bounds.
      const double ivo = di * 0.5 - centerline, ivc = di - ivo - 180;
      // The exhaust centerline is 2 × lobe center - intake centerline; lobe center 110 and
      // centerline 106 give 114, and duration 280 then gives evc = 140 - 114 = 26 and evo = 280 -
      // 26 - 180 = 74.
      const double evc = de * 0.5 - (2 * lobeCenter - centerline), evo = de - evc - 180;
      const double events[4] = {ivo, ivc, evo, evc};
      for (int e = 0; e < 4; ++e) {
        EXPECT_GE(events[e], method.m_ranges[e].m_min)
            << "row " << row << " " << method.m_intake << " event " << e;
        EXPECT_LE(events[e], method.m_ranges[e].m_max)
            << "row " << row << " " << method.m_intake << " event " << e;
      }
    }
    for (const char* lift : {"Int Lift", "Exh Lift"}) {
      // 0.05..1.5 is the same range the valve lift menus use in kValueRanges.
      EXPECT_GE(number(row, lift), 0.05) << "row " << row;
      EXPECT_LE(number(row, lift), 1.5) << "row " << row;
    }
  }
}

TEST_F(ShippedDataTest, NoteReferencesResolveAndComponentsFitTheirSlots) {
  const CSpreadSheet& sheet = s_pData->GetCatalog();
  const CSpreadSheet& notes = s_pData->GetNotes();
  const CatalogIndex& index = s_pData->GetCatalogIndex();
  std::set<int> noteNumbers;
  // Notes are read from row 2 onward, and each Index must be unique and have a non-empty Note.
  for (int row = 2; row <= notes.GetTotalRows(); ++row) {
    const std::string number = CellText(notes, row, "Index");
    const int n = std::atoi(number.c_str());
    // The text must round-trip through atoi: "7" passes, while "07" and "7a" fail.
    EXPECT_EQ(number, std::to_string(n)) << "notes row " << row;
    EXPECT_TRUE(noteNumbers.insert(n).second) << "repeated note " << n;
    EXPECT_FALSE(CellText(notes, row, "Note").empty()) << "notes row " << row;
  }
  const CatalogColumns columns(sheet);
  std::vector<int> referring = columns.m_components;
  // The part number cell may cite notes as well as the component cells.
  referring.push_back(columns.m_nPart);
  for (int row = kFirstCamRow; row <= index.GetLastRow(); ++row) {
    if (index.m_family[row] == -1) continue;
    std::set<int> cited;
    for (const int column : referring) {
      for (const int n : NoteNumbersOf(CellText(sheet, row, column))) {
        EXPECT_GE(n, 1) << "row " << row;
        EXPECT_LE(n, 99) << "row " << row;
        EXPECT_TRUE(noteNumbers.count(n)) << "row " << row << " cites missing note " << n;
        cited.insert(n);
      }
    }
    // A cam may cite at most 31 distinct notes, counted across all the columns that refer to
    // notes.
    EXPECT_LT(cited.size(), 32u) << "row " << row;
    int shown = 0;
    for (const int column : columns.m_components) {
      const std::string text = CellText(sheet, row, column);
      // A component counts as shown when the text before its first '/' is non-empty; "/x" counts
      // as empty, and text with no '/' is taken whole.
      if (!text.substr(0, text.find('/')).empty()) ++shown;
    }
    // The number of shown components may not exceed kComponentSlots.
    EXPECT_LE(shown, kComponentSlots) << "row " << row;
  }
}

TEST_F(ShippedDataTest, EveryShortBlockFamilyHasCams) {
  const CatalogIndex& index = s_pData->GetCatalogIndex();
  // The set holds the family number of every cam row, and -1 from the skipped rows as well.
  const std::set<int32_t> catalogued(index.m_family.begin() + kFirstCamRow, index.m_family.end());
  for (const ComponentMenuItem& item : Table(kMenuShortBlock).m_items) {
    if (item.m_key == "PN_SHORTBLOCK_CUSTOM") continue;
    // String 1 holds one family number or two separated by a comma; the second part is empty when
    // there is no comma.
    const std::string& families = item.m_values[1];
    ASSERT_FALSE(families.empty()) << item.m_key;
    const size_t comma = families.find(',');
    for (std::string family :
         {families.substr(0, comma),
          comma == std::string::npos ? std::string() : families.substr(comma + 1)}) {
      if (family.empty()) continue;
      // A single leading zero is dropped, so "07" becomes "7".
      if (family.front() == '0') family.erase(0, 1);
      const int number = std::atoi(family.c_str());
      // atoi gives 0 for unreadable text, so a non-number family fails here before the catalogue
      // lookup.
      EXPECT_GT(number, 0) << item.m_key;
      EXPECT_TRUE(catalogued.count(number)) << item.m_key << " family " << number;
    }
  }
}

}  // namespace
