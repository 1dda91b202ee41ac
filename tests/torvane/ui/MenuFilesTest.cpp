// Menu files are plain text a user may edit, delete or save in another
// encoding. Whatever is done to them, no path that reads them (a new
// document, a menu choice, the nitrous switch of the input view, the
// all-matching-cams dialog) reaches the assertion routine or bends a figure:
// the load names what cannot serve (file, row and cell, or the file and its
// folder), and the power an engine gets is that of the shipped menus, or none.
#include <QCheckBox>

#include "AppColors.h"
#include "Dialogs/AllCamsDlg.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/EditedMenusFolder.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/Utf16Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

// What is done to the file.
enum class Edit { kCell, kCutAfterKey, kRemoveRow, kRemoveFile, kEmptyFile, kNoItemFile, kUtf16 };

struct Case {
  int m_nMenu;
  Edit m_edit;
  std::string m_key;  // the row edited or removed, and the item chosen afterwards
  int m_nColumn = 0;  // kCell: the cell replaced, counted from 1; kCutAfterKey: 3
  std::string m_text;
  std::string m_note;  // kCell, kCutAfterKey: the cell's heading and what it must hold
};

// The power after each path; none is no value.
struct Figures {
  std::optional<float> m_built, m_chosen, m_nitrous, m_allCams;
};

std::optional<float> Horsepower(const CTorvaneDoc& doc) {
  if (!doc.m_maxHorsepower.HasValue()) return std::nullopt;
  return doc.m_maxHorsepower.GetValue();
}

// The items a run picked: the same picks from the shipped menus make the
// engine the edited menus let the user build.
using Picks = std::set<std::string>;

// A pick from the menu, when the menu has the item (and, with pOnly, when it
// is one of those).
void ChooseIfThere(CTorvaneDoc& doc, int nMenu, std::string_view key, const Picks* pOnly,
                   Picks& picked) {
  const int k = GetComponentData().GetTable(nMenu).FindKey(key);
  if (k < 0 || (pOnly && !pOnly->contains(std::string(key)))) return;
  if (doc.ApplyMenuSelection(doc.GetValueOfMenu(nMenu), kFirstMenuCommandId + k))
    picked.insert(std::string(key));
}

// The street 350 of Build350V8, item by item as far as the menus have them,
// then the item of the case chosen, then the nitrous switch of the input view
// on and off, then the nitrous check of the all-cams dialog on and off.
Figures RunPaths(CTorvaneDoc& doc, const Case& c, const Picks* pOnly, Picks& picked) {
  const auto ChooseIfThere = [&](CTorvaneDoc& d, int nMenu, std::string_view key) {
    ::ChooseIfThere(d, nMenu, key, pOnly, picked);
  };
  Figures figures;
  ChooseIfThere(doc, kMenuApplication, "PN_APP_AUTO_03");
  ChooseIfThere(doc, kMenuWeight, "PN_WEIGHT_3000");
  ChooseIfThere(doc, kMenuLifterType, "PN_LIFTER_HYDRAULIC");
  ChooseIfThere(doc, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  ChooseIfThere(doc, kMenuCylinderHeads, "PN_CYLHD_WEDGE_STOCK_PORT_VAL");
  ChooseIfThere(doc, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
  ChooseIfThere(doc, kMenuCompRatio, "PN_CR_9_5");
  ChooseIfThere(doc, kMenuIntakeManifold, "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW");
  ChooseIfThere(doc, kMenuInductAirflow, "PN_INDUCT_4BBL_750");
  ChooseIfThere(doc, kMenuExhaustType, "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT");
  ChooseIfThere(doc, kMenuFuelType, "PN_FUEL_GASOLINE");
  doc.m_bSimulate = false;
  doc.Recalculate();
  doc.m_bSimulate = true;
  if (doc.SearchCams() > 0) {
    FillCatalogueCam(doc.m_camSet.m_lowSpeed, ResultCamKey(doc, 0));
    FillCatalogueCam(doc.m_camSet.m_highSpeed, ResultCamKey(doc, 0));
  }
  doc.Recalculate();
  figures.m_built = Horsepower(doc);

  if (c.m_nMenu == kMenuForcedInduction) doc.m_bForcedInduction = c.m_key != kPnForcedInductionNone;
  ChooseIfThere(doc, c.m_nMenu, c.m_key);
  doc.Recalculate();
  figures.m_chosen = Horsepower(doc);

  for (const bool bNitrous : {true, false}) {
    doc.SwitchNitrous(bNitrous);
    doc.SearchAndSimulate(false);
    doc.Recalculate();
  }
  figures.m_nitrous = Horsepower(doc);

  // The output view offers the dialog for an engine whose block and use it can search.
  uint16_t nCode = 0;
  const bool bOffered = doc.ValidateUsage(nCode) && doc.ValidateShortBlock(nCode);
  for (int nClick = 0; bOffered && nClick < 2; ++nClick) {
    CAllCamsDlg dialog(doc);
    static_cast<QCheckBox*>(dialog.GetItem(CAllCamsDlg::kNitrousCheck))->click();
    dialog.accept();
    doc.SearchCams();
    doc.Recalculate();
  }
  figures.m_allCams = Horsepower(doc);
  return figures;
}

void EditFolder(EditedMenusFolder& folder, const Case& c) {
  folder.Restore();
  switch (c.m_edit) {
    case Edit::kCell:
      EXPECT_GT(folder.Replace(c.m_nMenu, c.m_key, c.m_nColumn, c.m_text), 0);
      break;
    case Edit::kCutAfterKey:
      EXPECT_GT(folder.CutRow(c.m_nMenu, c.m_key, 2), 0);
      break;
    case Edit::kRemoveRow:
      EXPECT_GT(folder.RemoveRow(c.m_nMenu, c.m_key), 0);
      break;
    case Edit::kRemoveFile:
      folder.Remove(c.m_nMenu);
      break;
    case Edit::kEmptyFile:
      folder.Write(c.m_nMenu, "");
      break;
    case Edit::kNoItemFile:
      folder.Write(c.m_nMenu, "Title\r\nLevel\tKey\tText\r\n1\tpopup\tNothing\r\n");
      break;
    case Edit::kUtf16: {
      std::ifstream in(ComponentMenuPath(kProgramFolder, c.m_nMenu), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      folder.Write(c.m_nMenu, "\xFF\xFE" + Utf16LeBytes(text));
      break;
    }
  }
}

// What the one box of the load must say.
std::vector<std::string> ExpectedTexts(const Case& c, const EditedMenusFolder& folder, int nRow) {
  const std::string file = ComponentMenuFiles[static_cast<size_t>(c.m_nMenu)];
  const std::string parts = ComponentMenuPath(folder.Path(), 0).parent_path().string();
  switch (c.m_edit) {
    case Edit::kCell:
    case Edit::kCutAfterKey:
      return {"\n" + file + ", row " + std::to_string(nRow) + ", column " +
              std::to_string(c.m_nColumn) + ": \"" + c.m_text + "\" (" + c.m_note + ")\n"};
    case Edit::kRemoveRow:
      return {"\n" + file + ", row ", "the first item must be PN_FORCED_INDUC_NONE"};
    case Edit::kRemoveFile:
      return {"\n" + file + " (missing)\n", "\n" + parts + "\n", "Reinstalling Torvane"};
    case Edit::kEmptyFile:
    case Edit::kNoItemFile:
      return {"\n" + file + " (no menu item)\n", "\n" + parts + "\n", "Reinstalling Torvane"};
    case Edit::kUtf16:
      return {"\n" + file + " (not plain text (UTF-16?))\n", "\n" + parts + "\n",
              "Reinstalling Torvane"};
  }
  return {};
}

std::string Shown(const std::optional<float>& hp) {
  return hp ? std::to_string(*hp) + " HP" : std::string("none");
}

class MenuFilesTest : public testing::Test {
 protected:
  MenuFilesTest() {
    ResetAppColorsForTest();
    InitAppColors(24);
  }
  ~MenuFilesTest() override { ResetAppColorsForTest(); }

  // The figures the shipped menus give for these picks.
  Figures Shipped(const Case& c, const Picks& picks) {
    std::string key = std::to_string(c.m_nMenu);
    for (const std::string& pick : picks) key += " " + pick;
    if (const auto found = m_shipped.find(key); found != m_shipped.end()) return found->second;
    AppDirectoryOverride appFolder{kProgramFolder.string()};
    CTorvaneDoc doc{kProgramFolder};
    EXPECT_TRUE(doc.OnNewDocument());
    Picks picked;
    const Figures figures = RunPaths(doc, c, &picks, picked);
    EXPECT_EQ(picked, picks);
    return m_shipped[key] = figures;
  }

  std::map<std::string, Figures> m_shipped;
};

TEST_F(MenuFilesTest, NoEditOfAMenuFileEndsTorvaneOrBendsAFigure) {
  // Cells of every menu a reader takes a cell of, with values that are no
  // number, not the whole number asked for, empty, or out of the range of
  // the value they set (or of what they mean where they set none).
  struct Cells {
    int m_nMenu;
    const char* m_pszKey;  // null: the menu's first item
    int m_nColumn;         // value string k is column 4 + k
    std::vector<std::string> m_bad;
    const char* m_pszNote;  // the cell's heading and what it must hold, as the load says
  };
  // clang-format off
  const Cells cells[] = {
      // The nitrous switch takes the ratio of these two fuels.
      {kMenuFuelType, "PN_FUEL_GAS_N20_1LBPMIN", 5, {"500", "0", "abc"},
       "Air Fuel Ratio: not a number of 1 to 36"},
      {kMenuFuelType, "PN_FUEL_GASOLINE", 5, {"500", "0", "abc", ""},
       "Air Fuel Ratio: not a number of 1 to 36"},
      {kMenuFuelType, "PN_FUEL_METHANOL", 4, {"-1"},  // nitrous flow
       "Nitrous Flow (HP): not a number of 0 to 500"},
      {kMenuFuelType, "PN_FUEL_METHANOL", 6, {""},  // the fuel's name
       "Fuel Name: empty"},
      {kMenuFuelType, "PN_FUEL_METHANOL", 2, {"FUEL_METHANOL"},  // a key no choice takes
       "Key: not a key starting with PN"},
      // A new document takes the no-blower item.
      {kMenuForcedInduction, kPnForcedInductionNone, 2, {"XX_NONE"},
       "Key: not a key starting with PN"},
      {kMenuForcedInduction, kPnForcedInductionNone, 3, {""},
       "Text: empty"},
      {kMenuForcedInduction, kPnForcedInductionNone, 4, {"NONE", "TURBO"},
       "Kind: not NO_SC, the kind of no blower"},
      // The best efficiency and its speed, which set no value of their own.
      {kMenuForcedInduction, "PN_FI_ROOTS_420", 9, {"1e30", "", "101", "-1", "55%"},
       "Best Efficiency (%): not a number of 0 to 100"},
      {kMenuForcedInduction, "PN_FI_ROOTS_420", 8, {"0", "1e9", ""},
       "Best Efficiency Speed (rpm): not a number of 1 to 300000"},
      {kMenuForcedInduction, "PN_FI_TURBO_40", 4, {"TURB0", "NO_SC", "turbo", ""},  // kind
       "Kind: not a blower kind (TURBO, CF_SC, RT_SC or SR_SC)"},
      {kMenuForcedInduction, "PN_FI_TURBO_40", 7, {"0.5", ""},  // turbine, taken without a block
       "Turbine Diameter (in): not a number of 1 to 10"},
      {kMenuForcedInduction, "PN_FI_TURBO_40", 13, {"3"},  // its A/R ratio
       "Turbine A/R: not a number of 0.3 to 2"},
      {kMenuForcedInduction, "PN_FI_TURBO_40", 10, {"0"},  // internal gear ratio
       "Internal Ratio: not a number of 0.1 to 10"},
      {kMenuForcedInduction, "PN_FI_TURBO_40", 12, {"-6"},  // boost limit
       "Boost Limit (psi): not a number of 0.5 to 80"},
      {kMenuForcedInduction, "PN_FI_ROOTS_144", 5, {"1", "abc"},  // flow per revolution
       "Flow Per Revolution (cu ft): not a number of 0.00706 to 0.353147"},
      // The search's base duration, window and duration offset.
      {kMenuApplication, "PN_APP_AUTO_03", 8, {"1e30", "-5", "", "211 deg"},
       "Base Duration (deg): not a number of 0 to 360"},
      {kMenuApplication, "PN_APP_AUTO_03", 9, {"500", "-1e30"},
       "Window Low (deg): not a number of -90 to 90"},
      {kMenuApplication, "PN_APP_AUTO_03", 10, {"", "1e30"},
       "Window High (deg): not a number of -90 to 90"},
      {kMenuApplication, "PN_APP_AUTO_04", 4, {"5", "auto"},  // use type
       "Use Type: not a whole number of 0 to 4"},
      {kMenuApplication, "PN_APP_AUTO_04", 5, {"11", "0", ""},  // usage
       "Usage: not a whole number of 1 to 10"},
      {kMenuApplication, "PN_APP_AUTO_04", 2, {"APP_AUTO_04"},
       "Key: not a key starting with PN"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350", 15, {"1e30", "", "-91", "two"},
       "Duration Offset (deg): not a number of -90 to 90"},
      // The engine families the search looks for.
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350", 5, {"abc", "1e30", "nan", "", "12,", "12;13"},
       "Families: not one or two engine family numbers (\"12\" or \"12,13\")"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 5, {"12,13,14", "-12", "12.5"},
       "Families: not one or two engine family numbers (\"12\" or \"12,13\")"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 9, {"abc", "40.0", "", "1.9", "4.0 in"},
       "Bore (in): not a number of 2 to 7"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 10, {"x3.25", "9", "-1e40"},
       "Stroke (in): not a number of 1.5 to 7"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 11, {"99", "0", "8.5", "eight", ""},
       "Cylinders: not a whole number of 1 to 12"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 12, {"abc", "5", "0.5"},  // rod ratio
       "Rod Ratio: not empty, 0 or a number of 1 to 3"},
      {kMenuShortBlock, "PN_SHORTBLOCK_CHEV_327", 3, {""},
       "Text: empty"},
      {kMenuWeight, "PN_WEIGHT_2500", 4, {"3,000 lb", "", "abc", "400", "20000", "1e99"},
       "Weight (lb): not a number of 500 to 10000"},
      {kMenuCompRatio, "PN_CR_10_5", 4, {"", "10.5:1", "2", "nan", "inf"},
       "Compression Ratio: not a number of 3 to 18"},
      {kMenuBoostLimit, nullptr, 4, {"-6", "six"},
       "Boost Limit (psi): not a number of 0.5 to 80"},
      {kMenuBeltRatio, nullptr, 4, {"0", "1:1"},
       "Belt Ratio: not a number of 0.1 to 10"},
      {kMenuInternalRatio, nullptr, 4, {"11"},
       "Internal Ratio: not a number of 0.1 to 10"},
      {kMenuTurbineSize, nullptr, 4, {"0.5", "big"},
       "Turbine Diameter (in): not a number of 1 to 10"},
      {kMenuTurbineAR, nullptr, 4, {"3"},
       "A/R: not a number of 0.3 to 2"},
      {kMenuIntercoolerEff, nullptr, 4, {"-1", "70%"},
       "Efficiency (%): not a number of 0 to 150"},
      {kMenuIntercoolerPD, nullptr, 4, {"51"},
       "Pressure Drop (psi): not a number of 0 to 50"},
      {kMenuNitrousFlow, nullptr, 4, {"501", "lots"},
       "Nitrous (HP): not a number of 0 to 500"},
      {kMenuNumberOfCylinders, "PN_CYLINDERS_4", 4, {"13", "4.0", "four"},
       "Cylinders: not a whole number of 1 to 12"},
      {kMenuNumberOfTurbos, nullptr, 4, {"0", "5"},
       "Turbos: not a whole number of 1 to 4"},
      {kMenuLifterType, "PN_LIFTER_HYDRAULIC", 4, {"6", "roller"},
       "Lifter Value: not a whole number of 1 to 5"},
      {kMenuLifterType, "PN_LIFTER_HYDRAULIC", 3, {""},
       "Text: empty"},
      {kMenuCylinderHeads, "PN_CYLHD_4VAL_STOCK_PORT_VAL", 2, {"PN_CYLHD_MY_OWN"},
       "Key: not a cylinder head the dyno knows"},
      {kMenuIntakeValveDiam, "PN_INT_VALVE_1_000", 4, {"9", "1.94in"},
       "Diameter (in): not a number of 0.75 to 4"},
      {kMenuExhaustValveDiam, "PN_EXH_VALVE_0_900", 4, {"0.1"},
       "Diameter (in): not a number of 0.5 to 3.25"},
      {kMenuInductAirflow, "PN_INDUCT_4BBL_750", 4, {"7500", "750 cfm"},
       "Airflow (cfm): not a number of 40 to 7000"},
      {kMenuInductAirflow, "PN_INDUCT_4BBL_750", 5, {"1"},  // pressure drop
       "Rated Pressure Drop (inHg): not a number of 1.5 to 3"},
      {kMenuIntakeManifold, "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW", 2, {"MANIFOLD_DUAL"},
       "Key: not a key starting with PN"},
      {kMenuExhaustType, "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT", 3, {""},
       "Text: empty"},
  };
  // clang-format on
  std::vector<Case> cases;
  for (const Cells& c : cells) {
    std::string key = c.m_pszKey ? c.m_pszKey : "";
    if (!c.m_pszKey) {
      CTorvaneDoc installed{kProgramFolder};
      key = GetComponentData().GetTable(c.m_nMenu).GetItem(0).m_key;
    }
    for (const std::string& bad : c.m_bad)
      cases.push_back({c.m_nMenu, Edit::kCell, key, c.m_nColumn, bad, c.m_pszNote});
  }
  // A row cut right after its key.
  const char* const pszCut = "Text: the row ends before the menu item's key and text";
  cases.push_back({kMenuShortBlock, Edit::kCutAfterKey, "PN_SHORTBLOCK_CHEV_350", 3, "", pszCut});
  cases.push_back({kMenuFuelType, Edit::kCutAfterKey, "PN_FUEL_METHANOL", 3, "", pszCut});
  // The no-blower item gone, and files gone, empty, without items or in UTF-16.
  cases.push_back({kMenuForcedInduction, Edit::kRemoveRow, kPnForcedInductionNone});
  cases.push_back({kMenuForcedInduction, Edit::kNoItemFile, "PN_FI_TURBO_40"});
  cases.push_back({kMenuForcedInduction, Edit::kRemoveFile, "PN_FI_TURBO_40"});
  cases.push_back({kMenuWeight, Edit::kRemoveFile, "PN_WEIGHT_2500"});
  cases.push_back({kMenuShortBlock, Edit::kRemoveFile, "PN_SHORTBLOCK_CHEV_327"});
  cases.push_back({kMenuFuelType, Edit::kEmptyFile, "PN_FUEL_METHANOL"});
  cases.push_back({kMenuApplication, Edit::kEmptyFile, "PN_APP_AUTO_04"});
  cases.push_back({kMenuFuelType, Edit::kUtf16, "PN_FUEL_METHANOL"});
  cases.push_back({kMenuTurbineSize, Edit::kUtf16, "PN_TURBINE_DIA_2_50"});
  cases.push_back({kMenuAFRatio, Edit::kRemoveFile, ""});  // a menu no field offers

  MessageCapture capture;
  EditedMenusFolder folder{kProgramFolder, true};
  int nChecked = 0, nFigures = 0;
  for (const Case& c : cases) {
    const std::string file = ComponentMenuFiles[static_cast<size_t>(c.m_nMenu)];
    SCOPED_TRACE(file + " " + c.m_key + " column " + std::to_string(c.m_nColumn) + " \"" +
                 c.m_text + "\" edit " + std::to_string(static_cast<int>(c.m_edit)));
    capture.m_boxes.clear();
    int nRow = 0;
    if (c.m_edit == Edit::kCell || c.m_edit == Edit::kCutAfterKey) {
      CTorvaneDoc installed{kProgramFolder};
      const ComponentMenuTable& table = GetComponentData().GetTable(c.m_nMenu);
      nRow = table.GetItem(table.FindKey(c.m_key)).m_nRow;
    }
    EditFolder(folder, c);
    Figures edited;
    Picks picked;
    std::vector<MessageCapture::Box> boxes;
    try {
      AppDirectoryOverride appFolder{folder.Path().string()};
      CTorvaneDoc doc{folder.Path()};
      EXPECT_TRUE(doc.OnNewDocument());
      EXPECT_EQ(capture.m_boxes.size(), 1u) << "the load shows one box";
      if (!capture.m_boxes.empty()) {
        const MessageCapture::Box& load = capture.m_boxes.front();
        EXPECT_EQ(load.m_title, "Menu File Error");
        for (const std::string& text : ExpectedTexts(c, folder, nRow))
          EXPECT_NE(load.m_text.find(text), std::string::npos) << text << " in\n" << load.m_text;
      }
      capture.m_boxes.clear();
      if (c.m_nMenu != kMenuAFRatio) edited = RunPaths(doc, c, nullptr, picked);
      boxes = std::move(capture.m_boxes);
      capture.m_boxes.clear();
    } catch (const AssertionFailed& failure) {
      ADD_FAILURE() << "assertion " << failure.m_source << " " << failure.m_nLine;
      continue;
    }
    for (const auto& box : boxes)
      ADD_FAILURE() << "a path showed " << box.m_title << ": " << box.m_text;
    // The edited menus are freed with their document: the shipped ones load.
    if (c.m_nMenu != kMenuAFRatio) {
      const Figures shipped = Shipped(c, picked);
      for (const auto& [pszPath, mine, theirs] :
           {std::tuple{"built", edited.m_built, shipped.m_built},
            std::tuple{"chosen", edited.m_chosen, shipped.m_chosen},
            std::tuple{"nitrous switch", edited.m_nitrous, shipped.m_nitrous},
            std::tuple{"all-cams dialog", edited.m_allCams, shipped.m_allCams}}) {
        EXPECT_TRUE(!mine || mine == theirs)
            << pszPath << ": " << Shown(mine) << ", shipped " << Shown(theirs);
        if (mine) ++nFigures;
      }
    }
    ++nChecked;
  }
  EXPECT_EQ(nChecked, static_cast<int>(cases.size()));
  // Most edits leave an engine with figures to compare.
  EXPECT_GT(nFigures, static_cast<int>(cases.size()));
}

}  // namespace
