/*
 * Runs the cam search against catalogues written into a temporary program folder. SearchFolder
 * writes one file per component menu, with chosen short blocks and applications, plus the
 * catalogue and a notes file. The fixture opens a CTorvaneDoc on that folder and calls either
 * SearchCatalog with explicit inputs or SearchCams with the document's own values. Each test then
 * reads m_search: the candidates in their sorted order, the results above the good-fit cutoff, the
 * count of rows scanned and the converter stall range. The block-volume and weight terms of the
 * target are checked on their own first.
 */
#include "CamSearch.h"

#include "ComponentData.h"
#include "StallRange.h"
#include "TorvaneDoc.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Application bits of a catalogue row.
constexpr int kAuto = kAppAutomotive, kTrucks = kAppTrucksOffRoad, kEfi = kAppEfi,
              kCarb = kAppCarbureted, kBoost = kAppForcedInduction, kN2o = kAppNitrous;

// A catalogue row as SearchFolder writes it. The defaults make a hydraulic, automotive, carbureted
// cam whose family text is neither empty nor starts with "*", so the index keeps it.
struct CatalogRow {
  std::string partNumber;
  int nBits = kAuto | kCarb;
  double fDuration = 0;
  std::string lifter = "Hydraulic Lifter";
  std::string family = "Small Block";
  bool bDuration = true;  // false: the row stops before its duration cell
};

// A program folder with one item in every menu but these: the short blocks
// (families "35,08" with no offset, "08" with an offset of 2), the
// applications (use types 0 and 1 with usage 4: base 200, window -12 to +4)
// and the given catalogue.
class SearchFolder {
 public:
  explicit SearchFolder(const std::vector<CatalogRow>& rows) {
    for (int nMenu = 0; nMenu < kComponentMenuCount; ++nMenu) {
      std::string items =
          "1\tPN_ITEM_" + std::to_string(nMenu) + "\tItem\t" + std::to_string(nMenu) + "\n";
      if (nMenu == kMenuForcedInduction) items = "1\tPN_FORCED_INDUC_NONE\tNone\tNO_SC\t\tNO_MAP\n";
      // The blanks in " 35, 08 " check that each family is trimmed, and "08" must match part
      // numbers of family 8. The second block is there only for its offset of 2.
      if (nMenu == kMenuShortBlock)
        items = ShortBlock("PN_SB_A", " 35, 08 ", "0.0") + ShortBlock("PN_SB_B", "08", "2.0");
      if (nMenu == kMenuApplication)
        items = "1\tpopup\tUses\n" + Application("PN_APP_0", 0) + Application("PN_APP_1", 1);
      Write(ComponentMenuPath(m_folder.Path(), nMenu), "Menu\nLevel\tKey\tText\n" + items);
    }
    // The columns are Engine Family, Part Number, Lifter Type, the application columns in
    // kCatalogApplicationColumns order, then the duration, and bit k of nBits fills the k-th
    // application column. The four line breaks end the heading row and add three empty rows, so
    // the first CatalogRow becomes row 5.
    std::string catalog = "Engine Family\tPart Number\tLifter Type";
    for (const char* pszColumn : kCatalogApplicationColumns)
      catalog += std::string("\t") + pszColumn;
    catalog += "\tInt Dur 050\n\n\n\n";
    for (const CatalogRow& row : rows) {
      catalog += row.family + "\t" + row.partNumber + "\t" + row.lifter;
      for (size_t k = 0; k < kCatalogApplicationColumns.size(); ++k)
        catalog += (row.nBits & (1 << k)) ? "\tYes" : "\t";
      if (row.bDuration) {
        char text[64];
        // %.17g writes each double so that it reads back exactly. The window-edge test needs this,
        // since its durations differ by only 0.01.
        std::snprintf(text, sizeof text, "\t%.17g", row.fDuration);
        catalog += text;
      }
      catalog += "\n";
    }
    Write(CatalogPath(m_folder.Path()), catalog);
    Write(NotesPath(m_folder.Path()), "Index\tNote\n1\tA note\n");
  }

  const std::filesystem::path& Path() const { return m_folder.Path(); }

 private:
  // Value 1 holds the families, values 5 to 7 the bore 4.0, stroke 3.48 and 8 cylinders that
  // MakeSearchable also sets, and value 11 the offset added to the target.
  static std::string ShortBlock(const char* pszKey, const char* pszFamilies,
                                const char* pszOffset) {
    // Value strings 0..11 are columns 4..15.
    return std::string("1\t") + pszKey + "\tBlock\t\t" + pszFamilies +
           "\t350\t\t5.7\t4.0\t3.48\t8\t1.638\t\t\t" + pszOffset + "\n";
  }
  // Value 0 is the use type, value 1 the usage the search is called with, and values 4 to 6 the
  // base duration and the lower and upper offsets of the window.
  static std::string Application(const char* pszKey, int nUseType) {
    return std::string("2\t") + pszKey + "\tUse\t" + std::to_string(nUseType) +
           "\t4\t\t\t200.0\t-12.0\t4.0\n";
  }
  void Write(const std::filesystem::path& path, const std::string& text) const {
    std::filesystem::create_directories(path.parent_path());
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs(text.c_str(), fp);
    std::fclose(fp);
  }

  TempFolder m_folder;
};

// The target of a search at 600 ci or more below 1000 lb with the first
// short block: both terms are then exact.
const float kY = static_cast<float>(200.0 + 7.61f + 7.8f);

// The duration that gives this score (below the target).
double DurationOfScore(double score) {
  // Solves score = 1 / (1 + 5·(kY − d) / kY) for d. For 0.8, 1/0.8 − 1 = 0.25, so d = kY − kY·0.05
  // ≈ 204.64 with kY ≈ 215.41.
  return kY - kY * (1.0 / score - 1.0) / 5.0;
}

class CamSearchTest : public testing::Test {
 protected:
  void Open(const std::vector<CatalogRow>& rows) {
    m_pDoc.reset();  // the last document frees the data of the last folder
    m_pFolder = std::make_unique<SearchFolder>(rows);
    m_pDoc = std::make_unique<CTorvaneDoc>(m_pFolder->Path());
    m_pDoc->OnNewDocument();
    // At 600 ci the block-volume term takes its flat value of 7.61, which is the value kY assumes.
    m_pDoc->m_totalBlockVolume.SetValue(600.0f);
  }
  // The rows of the candidates, in their order.
  std::vector<int> CandidateRows() const {
    std::vector<int> rows;
    for (const SearchEntry& entry : m_pDoc->m_search.m_candidates) rows.push_back(entry.m_nRow);
    return rows;
  }
  // Usage 4 matches both applications. The defaults of 900 lb, block 0 and hydraulic lifter value
  // 4 put the target at kY, and the value returned is the number of results, not of candidates.
  int Search(int nUseType = 0, bool bEfi = false, bool bBoost = false, bool bN2o = false,
             int nLifter = 4, float fWeight = 900.0f, int nBlock = 0) {
    return m_pDoc->SearchCatalog(4, fWeight, nBlock, nUseType, bEfi, bBoost, bN2o, nLifter);
  }
  // A document whose own values search with the first short block.
  void MakeSearchable(float fWeight) {
    // Each value mirrors the folder: application PN_APP_0 with usage 4 and use type 0, lifter
    // value 4, and block PN_SB_A with the bore, stroke and cylinder count of its menu item.
    CTorvaneDoc& d = *m_pDoc;
    d.m_typeOfUse.SetSelection("PN_APP_0", "Use", false);
    d.m_usageValue.SetValue(4);
    d.m_useTypeValue.SetValue(0);
    d.m_vehicleWeight.SetValue(fWeight);
    d.m_lifterType.SetSelection("PN_LIFTER", "Lifter", false);
    d.m_lifterValue.SetValue(4);
    d.m_shortBlockType.SetSelection("PN_SB_A", "Block", false);
    d.m_bore.SetValue(4.0f);
    d.m_stroke.SetValue(3.48f);
    d.m_numCylinders.SetValue(8);
    d.m_wristPinOffset.SetValue(0.0f);
  }

  MessageCapture m_capture;
  std::unique_ptr<SearchFolder> m_pFolder;
  std::unique_ptr<CTorvaneDoc> m_pDoc;
};

// Both terms turn flat beyond their ranges: 7.61 from 600 ci, and ±7.8 below 1000 lb or above 5000
// lb. Both are zero at 350 ci and 3000 lb. The values just inside, 8.266 at 599 ci and 7.843 at
// 1000 lb, show that each term steps where it turns flat.
TEST(CamSearchTarget, BlockVolumeAndWeightTerms) {
  struct Case {
    float fInput, fExpected, fTolerance;
  };
  const Case volumes[] = {
      {350, 0.0f, 0.001f}, {599, 8.266f, 0.001f},  {600, 7.61f, 0},
      {5000, 7.61f, 0},    {100, -5.932f, 0.001f},
  };
  for (const Case& c : volumes)
    EXPECT_NEAR(BlockVolumeTerm(c.fInput), c.fExpected, c.fTolerance) << c.fInput;
  const Case weights[] = {
      {999, 7.8f, 0},          {1000, 7.843f, 0.001f}, {3000, 0.0f, 0.003f},
      {5000, -7.845f, 0.001f}, {5001, -7.8f, 0},
  };
  for (const Case& c : weights)
    EXPECT_NEAR(WeightTerm(c.fInput), c.fExpected, c.fTolerance) << c.fInput;
}

TEST_F(CamSearchTest, ASmallBlockInAMidWeightCarAimsAtTheBaseDuration) {
  // 350 ci at 3000 lb: both terms vanish, so the target is the base
  // duration plus the block's offset (2 for the second block).
  Open({{"8-1", kAuto | kCarb, 202.0}, {"8-2", kAuto | kCarb, 200.0}});
  m_pDoc->m_totalBlockVolume.SetValue(350.0f);
  // Block 1 adds its offset of 2, so row 5 at 202 meets the target exactly and scores 1, ahead of
  // row 6 at 200.
  ASSERT_EQ(Search(0, false, false, false, 4, 3000.0f, 1), 2);
  const SearchEntry& best = m_pDoc->m_search.m_results[0];
  EXPECT_EQ(best.m_nRow, 5);
  EXPECT_NEAR(best.m_fScore, 1.0f, 1e-4f);
  EXPECT_NEAR(best.m_fTarget, 200.0f, 0.001f);  // without the weight and offset terms
}

// The candidate window runs from kY − 52 to kY + 44 with both ends included. Rows 5 and 7 lie on
// its ends, rows 6 and 8 lie 0.01 outside, and every row still counts as scanned.
TEST_F(CamSearchTest, TheDurationWindowIncludesItsEnds) {
  Open({{"35-1", kAuto | kCarb, kY + 4.0 + 40.0},
        {"35-2", kAuto | kCarb, kY + 4.0 + 40.01},
        {"35-3", kAuto | kCarb, kY - 12.0 - 40.0},
        {"35-4", kAuto | kCarb, kY - 12.0 - 40.01}});
  Search();
  const std::vector<int> rows = CandidateRows();
  EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), (std::set<int>{5, 7}));
  EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 4);
}

// In the first case, row 6 passes because the block's "08" is family 8. Row 7 has family 12, row
// 8's family starts with "*", row 9 lacks the automotive bit, row 10 lacks carbureted, row 11 is
// solid and row 12 lies above the window.
TEST_F(CamSearchTest, FiltersByFamilyApplicationFuelAdderAndLifter) {
  CatalogRow skipped{"35-8", kAuto | kCarb, kY};
  skipped.family = "*Not a cam";
  CatalogRow solid{"35-11", kAuto | kCarb, kY};
  solid.lifter = "Solid Lifter";
  Open({{"35-5", kAuto | kCarb, kY},         // 5
        {"08-6", kAuto | kCarb, kY},         // 6: family 8
        {"12-7", kAuto | kCarb, kY},         // 7: another family
        skipped,                             // 8
        {"35-9", kTrucks | kCarb, kY},       // 9
        {"35-10", kAuto | kEfi, kY},         // 10
        solid,                               // 11
        {"35-12", kAuto | kCarb, kY + 100},  // 12: too long
        {"35-13", kAuto | kCarb | kN2o, kY},
        {"35-14", kAuto | kCarb | kBoost, kY},
        {"35-15", kAuto | kCarb, kY}});  // the last row is a cam too
  struct Case {
    const char* pszWhat;
    int nUseType;
    bool bEfi, bBoost, bN2o;
    int nLifter;
    std::set<int> rows;
  };
  // Rows with a power-adder bit stay in when no adder is asked for. An adder keeps only rows
  // carrying its bit, and with both adders either bit will do. Rows scanned is 11 in every case,
  // so each row from 5 to the last is counted whichever filter drops it.
  const Case cases[] = {
      {"carburettor, no adder", 0, false, false, false, 4, {5, 6, 13, 14, 15}},
      {"nitrous", 0, false, false, true, 4, {13}},
      {"boost", 0, false, true, false, 4, {14}},
      {"boost and nitrous: either will do", 0, false, true, true, 4, {13, 14}},
      {"fuel injection", 0, true, false, false, 4, {10}},
      {"solid lifters", 0, false, false, false, 3, {11}},
      {"trucks", 1, false, false, false, 4, {9}},
  };
  for (const Case& c : cases) {
    Search(c.nUseType, c.bEfi, c.bBoost, c.bN2o, c.nLifter);
    const std::vector<int> rows = CandidateRows();
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), c.rows) << c.pszWhat;
    EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 11) << c.pszWhat;
  }
}

// A later score swaps with an earlier one only when it is strictly higher, so equal scores can
// change order. For 0.8, 0.8, 0.9, row 7 swaps with row 5 to give 7, 6, 5, and the tied rows 6 and
// 5 then stay as they are.
TEST_F(CamSearchTest, SortsByScoreAsTheExchangeSortDoes) {
  struct Case {
    const char* pszWhat;
    std::vector<double> scores;  // of rows 5, 6, 7 ...
    std::vector<int> order;
  };
  const Case cases[] = {
      {"equal scores swap when a higher one comes later", {0.8, 0.8, 0.9}, {7, 6, 5}},
      {"equal scores after the highest keep their order", {0.9, 0.8, 0.8}, {5, 6, 7}},
      {"distinct scores", {0.85, 0.95, 0.8, 1.0}, {8, 6, 5, 7}},
  };
  for (const Case& c : cases) {
    std::vector<CatalogRow> rows;
    for (size_t i = 0; i < c.scores.size(); ++i)
      rows.push_back({"35-" + std::to_string(i), kAuto | kCarb, DurationOfScore(c.scores[i])});
    Open(rows);
    Search();
    EXPECT_EQ(CandidateRows(), c.order) << c.pszWhat;
  }
}

// The scores 0.7799 and 0.7801 sit on either side of the good-fit cutoff, so three candidates
// yield two results in score order. The target kept is 200 + 7.61: the base and the volume term,
// without the weight term.
TEST_F(CamSearchTest, ResultsAreTheCandidatesOfAGoodFit) {
  Open({{"35-1", kAuto | kCarb, DurationOfScore(0.7799)},
        {"35-2", kAuto | kCarb, DurationOfScore(0.7801)},
        {"35-3", kAuto | kCarb, DurationOfScore(0.95)}});
  EXPECT_EQ(Search(), 2);
  const SearchResults& search = m_pDoc->m_search;
  EXPECT_EQ(search.GetCandidateCount(), 3);
  ASSERT_EQ(search.m_results.size(), 2u);
  EXPECT_EQ(search.m_results[0].m_nRow, 7);
  EXPECT_EQ(search.m_results[1].m_nRow, 6);
  EXPECT_EQ(search.m_nResultCount, 2);
  EXPECT_FLOAT_EQ(search.m_results[0].m_fTarget, static_cast<float>(200.0 + 7.61f));
}

// Rows 5 to 504 fill the 500 candidates. Rows scanned still reaches 600, and the count returned is
// capped at 500.
TEST_F(CamSearchTest, KeepsTheFirst500CandidatesAndCountsEveryRow) {
  std::vector<CatalogRow> rows(600, CatalogRow{"35-1", kAuto | kCarb, kY});
  rows.back().bDuration = false;  // never read once the candidates are full
  Open(rows);
  EXPECT_EQ(Search(), 500);
  const std::vector<int> found = CandidateRows();
  ASSERT_EQ(found.size(), 500u);
  EXPECT_EQ(std::set<int>(found.begin(), found.end()).size(), 500u);
  EXPECT_EQ(*std::max_element(found.begin(), found.end()), 504);
  EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 600);
}

// Usage 0 and 11, weights just outside 500 and 10000 lb, and block −1 or 2 (the folder has two
// blocks) all throw. So does usage 3, which no application has.
TEST_F(CamSearchTest, ImpossibleInputsAreAssertionFailuresButARowCutShortIsNot) {
  CatalogRow broken{"35-2", kAuto | kCarb, kY};
  broken.bDuration = false;
  Open({{"35-1", kAuto | kCarb, kY}, broken});
  CTorvaneDoc& d = *m_pDoc;
  EXPECT_THROW(d.SearchCatalog(0, 3000, 0, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(11, 3000, 0, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(4, 499.9f, 0, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(4, 10000.5f, 0, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(4, 3000, -1, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(4, 3000, 2, 0, false, false, false, 3), AssertionFailed);
  EXPECT_THROW(d.SearchCatalog(3, 3000, 0, 0, false, false, false, 3), AssertionFailed)
      << "no application of usage 3";
  // Row 6 passes the index tests but is cut short before its duration: it
  // reads as empty, out of every window, and row 5 is still found.
  d.SearchCatalog(4, 3000, 0, 0, false, false, false, 4);
  EXPECT_EQ(CandidateRows(), std::vector<int>{5});
}

// A freshly opened document lacks the values MakeSearchable sets, so SearchCams returns 0 without
// scanning, and so does one whose bore has been cleared. A short-block key missing from the menu
// does not give 0: FindShortBlockIndex returns −1 and SearchCams throws.
TEST_F(CamSearchTest, TheDocumentSearchesOnlyAValidEngine) {
  Open({{"35-1", kAuto | kCarb, kY}});
  EXPECT_EQ(m_pDoc->SearchCams(), 0);
  EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 0);  // nothing searched
  MakeSearchable(900.0f);
  m_pDoc->m_bore.ClearValue();
  EXPECT_EQ(m_pDoc->SearchCams(), 0);
  EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 0);
  m_pDoc->m_bore.SetValue(4.0f);
  EXPECT_EQ(m_pDoc->SearchCams(), 1);
  // A short block that is not in the menu.
  m_pDoc->m_shortBlockType.SetSelection("PN_SB_GONE", "Gone", false);
  EXPECT_EQ(m_pDoc->FindShortBlockIndex(), -1);
  EXPECT_THROW(m_pDoc->SearchCams(), AssertionFailed);
}

// Lifter value 3 matches neither row. With an output view, the host is told of each run's outcome
// and other lifter values are tried, so a later run that finds a cam appends false to m_noMatch.
TEST_F(CamSearchTest, WithoutAMatchTheOutputViewHearsOfItAndEveryLifterIsTried) {
  CatalogRow overhead{"35-2", kAuto | kCarb, kY};
  overhead.lifter = "None (Overhead Cam)";
  Open({{"35-1", kAuto | kCarb, kY}, overhead});
  MakeSearchable(900.0f);
  ScriptedDocumentHost host;
  m_pDoc->SetHost(&host);

  // No output view yet: one run, nothing to tell.
  m_pDoc->m_lifterValue.SetValue(3);
  EXPECT_EQ(m_pDoc->SearchCams(), 0);
  EXPECT_TRUE(m_pDoc->m_search.m_candidates.empty());
  EXPECT_TRUE(host.m_noMatch.empty());

  host.m_bOutputView = true;
  EXPECT_EQ(m_pDoc->SearchCams(), 0);
  EXPECT_EQ(host.m_noMatch, std::vector<bool>{true});
  // The arrays hold the last lifter's run; the count stays the first run's.
  ASSERT_EQ(m_pDoc->m_search.m_results.size(), 1u);
  EXPECT_EQ(m_pDoc->m_search.m_results[0].m_nRow, 6);
  EXPECT_EQ(m_pDoc->m_search.m_nResultCount, 0);
  EXPECT_EQ(m_pDoc->m_search.m_nRowsScanned, 2);

  m_pDoc->m_lifterValue.SetValue(4);
  EXPECT_EQ(m_pDoc->SearchCams(), 1);
  EXPECT_EQ(host.m_noMatch, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_pDoc->m_search.m_results[0].m_nRow, 5);
  // Detaching the host keeps the fixture's document from pointing at this local host once the test
  // body ends.
  m_pDoc->SetHost(nullptr);
}

// Twelve durations from 190 to 223 at 350 ci and 3000 lb give more than one result. After
// SetUnits(1), the same search must give the very same rows, targets and stall range, compared
// exactly, while the document's fields stay metric.
TEST_F(CamSearchTest, AMetricDocumentFindsTheSameCamsAndRange) {
  std::vector<CatalogRow> rows;
  for (int i = 0; i < 12; ++i)
    rows.push_back({"35-" + std::to_string(i), kAuto | kCarb, 190.0 + 3.0 * i});
  Open(rows);
  MakeSearchable(3000.0f);
  m_pDoc->m_totalBlockVolume.SetValue(350.0f);
  m_pDoc->m_maxHorsepower.SetValue(450.0f);
  m_pDoc->m_maxHorsepowerRpm.SetValue(6500);
  const int nCount = m_pDoc->SearchCams();
  ASSERT_GT(nCount, 1);
  const std::vector<int> rowsFound = CandidateRows();
  const float fTarget = m_pDoc->m_search.m_results[1].m_fTarget;
  m_pDoc->m_search.m_nSelectedRow = 1;
  m_pDoc->CalcConverterStallRange();
  const float fLow = m_pDoc->m_search.m_fStallLow, fHigh = m_pDoc->m_search.m_fStallHigh;
  const StallRange expected = CalcStallRange(fTarget, 450, 6500, 3000, 0);
  EXPECT_EQ(fLow, expected.m_fLow);
  EXPECT_EQ(fHigh, expected.m_fHigh);
  EXPECT_GT(fLow, 0);

  m_pDoc->SetUnits(1);
  EXPECT_EQ(m_pDoc->SearchCams(), nCount);
  EXPECT_EQ(CandidateRows(), rowsFound);
  EXPECT_EQ(m_pDoc->m_search.m_results[1].m_fTarget, fTarget);
  m_pDoc->m_search.m_nSelectedRow = 1;
  m_pDoc->CalcConverterStallRange();
  EXPECT_EQ(m_pDoc->m_search.m_fStallLow, fLow);
  EXPECT_EQ(m_pDoc->m_search.m_fStallHigh, fHigh);
  // The document still shows metric values.
  EXPECT_FALSE(m_pDoc->m_totalBlockVolume.IsEnglish());
  EXPECT_FALSE(m_pDoc->m_vehicleWeight.IsEnglish());
}

// Presetting both ends to 1 shows that the call writes zeros rather than leaving old values. It
// does so for every row before any search, and afterwards for row 1, which lies past the only
// result, and for row −1.
TEST_F(CamSearchTest, NoStallRangeWithoutASelectedCam) {
  Open({{"35-1", kAuto | kCarb, kY}});
  MakeSearchable(900.0f);
  m_pDoc->m_maxHorsepower.SetValue(450.0f);
  m_pDoc->m_maxHorsepowerRpm.SetValue(6500);
  SearchResults& search = m_pDoc->m_search;
  for (const int nSelected : {0, 1, -1}) {
    search.m_nSelectedRow = nSelected;
    search.m_fStallLow = search.m_fStallHigh = 1.0f;
    m_pDoc->CalcConverterStallRange();
    EXPECT_EQ(search.m_fStallLow, 0.0f) << "before a search, row " << nSelected;
    EXPECT_EQ(search.m_fStallHigh, 0.0f);
  }
  ASSERT_EQ(m_pDoc->SearchCams(), 1);
  search.m_nSelectedRow = 0;
  m_pDoc->CalcConverterStallRange();
  EXPECT_GT(search.m_fStallLow, 0.0f);
  for (const int nSelected : {1, -1}) {
    search.m_nSelectedRow = nSelected;
    m_pDoc->CalcConverterStallRange();
    EXPECT_EQ(search.m_fStallLow, 0.0f) << "row " << nSelected;
    EXPECT_EQ(search.m_fStallHigh, 0.0f) << "row " << nSelected;
  }
}

}  // namespace
