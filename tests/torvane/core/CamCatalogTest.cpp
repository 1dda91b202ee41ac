/*
 * Checks how the cam catalogue is read: the part-number prefix rule, the lifter-text table, and
 * ParseCamCatalog, which turns a CSpreadSheet built from tab-separated text into a CatalogIndex
 * holding a family, application bits and a lifter code for each row. Rows are numbered from 1,
 * with the headings in row 1, and m_family is indexed by row number. Rows the search cannot use
 * keep family -1. When a vector is passed, they are reported as MenuCellProblem entries naming a
 * row, a column and the cell's text, and the tests expect no message box.
 */
#include "CamCatalog.h"

#include "platform/SpreadSheet.h"
#include "support/MessageCapture.h"

#include <gtest/gtest.h>

namespace {

// As the cases show, leading blanks are skipped and up to three leading digits are read, falling
// back to two when three would pass 199: "23456" reads 234, too big, so 23, while "12345" gives
// 123 and "1999" gives 199. A dash, blank or letter ends the digits, and a text that starts with
// no digit gives 0.
TEST(CamCatalog, FamilyComesFromThePartNumberPrefix) {
  const struct {
    const char* partNumber;
    int family;
  } cases[] = {
      {"35-123-4", 35}, {"08-402-5", 8}, {"12345", 123}, {"23456", 23}, {"199-100", 199},
      {"2001", 20},     {"0", 0},        {"  35-1", 35}, {"007-1", 7},  {"0-5", 0},
      {"ABC-1", 0},     {"7", 7},        {"1999", 199},  {"200", 20},   {"12X-9", 12},
      {"", 0},          {"-12", 0},      {"35 -1", 35},  {"08", 8},     {"09123", 91},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FamilyFromPartNumber(c.partNumber), c.family) << c.partNumber;
}

// The match is exact once the outer blanks are trimmed: letter case and inner spacing must agree.
// "Not Applicable" shares code 5 with the overhead cam, and any other text, the empty one
// included, gives 0.
TEST(CamCatalog, LifterTextsMapToTheirCodes) {
  const struct {
    const char* text;
    int code;
  } cases[] = {
      {"Solid-Roller Lifter", 1},
      {"Hydraulic-Roller Lifter", 2},
      {"Solid Lifter", 3},
      {"  Solid Lifter  ", 3},
      {"Hydraulic Lifter", 4},
      {"None (Overhead Cam)", 5},
      {"Other Lifter", 6},
      {"Not Applicable", 5},
      {"solid lifter", 0},
      {"Solid  Lifter", 0},
      {"", 0},
      {"Solid", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LifterCodeOf(c.text), c.code) << c.text;
}

// A catalogue with the columns in an order of its own and one extra column.
const char* const kHeadings =
    "Part Number\tGrind\tEngine Family\tLifter Type\tAutomotive Application\t"
    "Trucks & Off Road Application\tMarine Application\tOval Track Application\t"
    "Drag And Serious Street Application\tEFI Computer Control Application\t"
    "Carbureted Application\tForced Induction Application\t"
    "Nitrous Oxide Injection Application\tInt Dur 050\n";

// These are rows 2 to 4. The first looks like a full cam row, yet every row below kFirstCamRow
// must stay at family -1, so cam rows are chosen by position, not by content. The blank line and
// the "units" line still count as rows.
const char* const kNotCamRows =
    "35-000-0\tX\tSB Chevy\tSolid Lifter\tx\tx\tx\tx\tx\tx\tx\tx\tx\t200\n"
    "\n"
    "units\n";

// The headings are row 1 and kNotCamRows fills rows 2 to 4, so the first line of camRows becomes
// row 5.
std::unique_ptr<CSpreadSheet> Catalog(const std::string& camRows) {
  return CSpreadSheet::FromText(std::string(kHeadings) + kNotCamRows + camRows);
}

TEST(CamCatalog, IndexesEveryCamRowFromFiveToTheLast) {
  auto sheet = Catalog(
      "35-100-1\tA\tSB Chevy\tHydraulic-Roller Lifter\tYes\t\t\t\t\t\tYes\t\t\t210\n"  // 5
      "08-200-1\tB\tFord 302\t Solid Lifter \tNo\t \t\t\t\t\t\t\t\t220\n"              // 6
      "40-300-1\tC\t*retired\tSolid Lifter\tx\tx\tx\tx\tx\tx\tx\tx\tx\t230\n"          // 7
      "40-300-2\tD\t\tSolid Lifter\tx\tx\tx\tx\tx\tx\tx\tx\tx\t230\n"                  // 8
      "\tE\t \tNot Applicable\t\t\t\t\t\tx\t\t\t\t230\n"                               // 9
      "\"50-1\"\tF\tBMW\tOther Lifter\t\t\t\t\t\t\t\tx\tx\t240\n"                      // 10
      "2001\tG\tLast row\tNone (Overhead Cam)\t\t\tx\tx\tx\t\t\t\t\t250");             // 11
  // The last row has no trailing newline yet still counts, and m_family holds GetLastRow() + 1
  // entries so that a row number indexes it directly.
  const CatalogIndex index = ParseCamCatalog(*sheet);
  ASSERT_EQ(index.GetLastRow(), 11);
  ASSERT_EQ(index.m_family.size(), 12u);

  // Row 6 shows that any cell with text, even "No" or a single blank, sets its application bit,
  // and that blanks around the lifter text are dropped. Row 10 shows that quotes around a part
  // number still let its family be read.
  const struct {
    int row, family, bits, lifter;
  } expected[] = {
      {5, 35, kAppAutomotive | kAppCarbureted, kLifterHydraulicRoller},
      {6, 8, kAppAutomotive | kAppTrucksOffRoad, kLifterSolid},  // "No" and a blank set bits
      {7, -1, 0, 0},                                             // family starts with "*"
      {8, -1, 0, 0},                                             // no family
      {9, -1, 0, 0},                                             // blank family, no part number
      {10, 50, kAppForcedInduction | kAppNitrous, kLifterOther},
      {11, 20, kAppMarine | kAppOvalTrack | kAppDragSeriousStreet, kLifterOverheadCam},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(index.m_family[e.row], e.family) << e.row;
    EXPECT_EQ(index.m_appBits[e.row], e.bits) << e.row;
    EXPECT_EQ(index.m_lifter[e.row], e.lifter) << e.row;
  }
  for (int row = 0; row < kFirstCamRow; ++row) EXPECT_EQ(index.m_family[row], -1) << row;
}

// The last row is the last line of text, and a trailing newline adds none: the empty text has row
// 0 and the headings alone have row 1. The check on families runs only for the case that reaches
// row 5.
TEST(CamCatalog, ShortCataloguesHaveFewOrNoCamRows) {
  const std::string oneRow = "35-1\tA\tSB\tSolid Lifter\tx\t\t\t\t\t\tx\t\t\t200\n";
  const struct {
    std::string text;
    int lastRow;
  } cases[] = {
      {"", 0},
      {kHeadings, 1},
      {std::string(kHeadings) + kNotCamRows, 4},
      {std::string(kHeadings) + kNotCamRows + oneRow, 5},
  };
  for (const auto& c : cases) {
    const CatalogIndex index = ParseCamCatalog(*CSpreadSheet::FromText(c.text));
    EXPECT_EQ(index.GetLastRow(), c.lastRow);
    for (int row = kFirstCamRow; row <= index.GetLastRow(); ++row)
      EXPECT_EQ(index.m_family[row], 35);
  }
}

// A cam row of the table's catalogue: automotive and carbureted.
std::string CamRow(const std::string& partNumber, const std::string& lifter,
                   const std::string& duration) {
  return partNumber + "\tG\tSB\t" + lifter + "\tx\t\t\t\t\t\tx\t\t\t" + duration + "\n";
}

// Each case sits between two good rows and must be refused on its own; column 0 marks the rows the
// search accepts. A refused row loses everything it had. A row with a good part number and lifter
// still ends with family -1, bits 0 and kLifterNotRead when only its duration in column 14 is bad.
TEST(CamCatalog, RowsTheSearchCannotTakeAreLeftOutAndNamedByCell) {
  const struct {
    const char* what;
    std::string row;
    int column;  // of the cell named; 0: the row serves
    std::string text;
  } cases[] = {
      {"a lifter text in other letter case", CamRow("35-2", "solid lifter", "200"), 4,
       "solid lifter"},
      {"a lifter text not in the table", CamRow("35-2", "Roller", "200"), 4, "Roller"},
      {"no lifter text", CamRow("35-2", "", "200"), 4, ""},
      {"an empty part number", CamRow("", "Solid Lifter", "200"), 1, ""},
      {"a blank part number", CamRow("  ", "Solid Lifter", "200"), 1, "  "},
      {"a part number without a family number", CamRow("ABC-1", "Solid Lifter", "200"), 1, "ABC-1"},
      {"a part number starting with its dash", CamRow("-12", "Solid Lifter", "200"), 1, "-12"},
      // Family 0 is the empty second family of every block with one.
      {"family 0", CamRow("0-5", "Solid Lifter", "360"), 1, "0-5"},
      {"family 0 of a longer part number", CamRow("0-123", "Solid Lifter", "200"), 1, "0-123"},
      {"family 00", CamRow("00-5", "Solid Lifter", "200"), 1, "00-5"},
      {"a part number 0", CamRow("0", "Solid Lifter", "200"), 1, "0"},
      {"a part number 0 and a letter", CamRow("0x", "Solid Lifter", "200"), 1, "0x"},
      {"a duration that is no number", CamRow("35-2", "Solid Lifter", "abc"), 14, "abc"},
      {"a duration with its unit", CamRow("35-2", "Solid Lifter", "200 deg"), 14, "200 deg"},
      {"no duration", CamRow("35-2", "Solid Lifter", ""), 14, ""},
      {"a huge duration", CamRow("35-2", "Solid Lifter", "1e30"), 14, "1e30"},
      {"a negative duration", CamRow("35-2", "Solid Lifter", "-5"), 14, "-5"},
      {"a row cut short after its lifter type", "35-2\tG\tSB\tSolid Lifter\n", 14, ""},
      // The cells the search reads, as they may be written.
      {"blanks around the cells", CamRow(" 35-2", " Solid Lifter ", " 200 "), 0, ""},
      {"a family without a dash", CamRow("35123", "Solid Lifter", "200.5"), 0, ""},
      {"family 8 written with its 0", CamRow("08-5", "Solid Lifter", "360"), 0, ""},
      {"cells after the last heading", "35-2\tG\tSB\tSolid Lifter\t\t\t\t\t\t\t\t\t\t200\textra\n",
       0, ""},
  };
  MessageCapture capture;
  for (const auto& c : cases) {
    // Rows 5 and 7 serve; row 6 is the case.
    std::vector<MenuCellProblem> refused;
    const CatalogIndex index =
        ParseCamCatalog(*Catalog(CamRow("35-1", "Solid Lifter", "200") + c.row +
                                 CamRow("35-3", "Solid Lifter", "210")),
                        &refused);
    for (const int row : {5, 7}) EXPECT_EQ(index.m_lifter[row], kLifterSolid) << c.what;
    if (c.column == 0) {
      EXPECT_TRUE(refused.empty()) << c.what;
      EXPECT_NE(index.m_family[6], -1) << c.what;
      continue;
    }
    EXPECT_EQ(index.m_family[6], -1) << c.what;
    EXPECT_EQ(index.m_appBits[6], 0) << c.what;
    EXPECT_EQ(index.m_lifter[6], kLifterNotRead) << c.what;
    ASSERT_EQ(refused.size(), 1u) << c.what;
    EXPECT_EQ(refused[0].m_nRow, 6) << c.what;
    EXPECT_EQ(refused[0].m_nColumn, c.column) << c.what;
    EXPECT_EQ(refused[0].m_text, c.text) << c.what;
    EXPECT_FALSE(refused[0].m_note.empty()) << c.what;
  }
  EXPECT_TRUE(capture.m_boxes.empty()) << "the loader shows them";
}

// Each heading that CatalogHeadings() lists is renamed in turn. This leaves row 5 unindexed and
// the refused list empty. The ASSERT after the find makes sure kHeadings contains every listed
// heading, so no rename is skipped.
TEST(CamCatalog, ACatalogueWithoutAColumnTheSearchReadsGivesNoCam) {
  MessageCapture capture;
  const std::string rows = std::string(kNotCamRows) + CamRow("35-1", "Solid Lifter", "200");
  for (const std::string& heading : CatalogHeadings()) {
    std::string headings = kHeadings;
    const size_t at = headings.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    headings.replace(at, heading.size(), heading + " (renamed)");
    std::vector<MenuCellProblem> refused;
    const CatalogIndex index = ParseCamCatalog(*CSpreadSheet::FromText(headings + rows), &refused);
    ASSERT_EQ(index.GetLastRow(), 5) << heading;
    EXPECT_EQ(index.m_family[5], -1) << heading;
    EXPECT_EQ(index.m_lifter[5], kLifterNotRead) << heading;
    EXPECT_TRUE(refused.empty()) << heading << ": the loader names the heading";
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

}  // namespace
