/*
 * Tests CSpreadSheet on text and on files: how rows are counted, and how a cell is found by
 * 1-based row and column or by its heading in row 1. It also covers how quotes, carriage returns,
 * a byte order mark and another separator are handled.
 */
#include "platform/SpreadSheet.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

struct RowCountCase {
  const char* name;
  const char* text;
  int rows;
};

class SpreadSheetRows : public testing::TestWithParam<RowCountCase> {};

// A final line end adds no row, so "a, tab, b, newline, c" gives 2 with or without one. Yet a lone
// line end is one empty row, blank lines in the middle are rows, and empty text has none.
TEST_P(SpreadSheetRows, CountsRowOneAndNotAFinalLineEnd) {
  auto sheet = CSpreadSheet::FromText(GetParam().text);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->GetTotalRows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Texts, SpreadSheetRows,
                         testing::Values(RowCountCase{"Empty", "", 0},
                                         RowCountCase{"NoFinalLineEnd", "a\tb\nc", 2},
                                         RowCountCase{"FinalLineEnd", "a\tb\nc\n", 2},
                                         RowCountCase{"FinalCrLf", "a\r\nc\r\n", 2},
                                         RowCountCase{"BlankLinesAreRows", "a\n\n\nb\n", 4},
                                         RowCountCase{"OnlyALineEnd", "\n", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CellCase {
  const char* name;
  const char* text;
  int row;
  int column;
  bool ok;
  const char* cell;
};

class SpreadSheetCells : public testing::TestWithParam<CellCase> {};

TEST_P(SpreadSheetCells, ReadsByRowAndColumn) {
  const CellCase& c = GetParam();
  auto sheet = CSpreadSheet::FromText(c.text);
  // The output starts non-empty so each case shows that ReadCell overwrites it: with the cell on
  // success and with an empty string on failure.
  std::string text = "left over";
  EXPECT_EQ(sheet->ReadCell(c.row, c.column, text), c.ok);
  EXPECT_EQ(text, c.cell);
}

// Quotes are removed only from a cell at least two characters long that starts and ends with one,
// and doubled quotes inside stay doubled. A carriage return is dropped only at the end of a line
// or of the text, and before the quotes are stripped. A trailing separator adds an empty cell, and
// index 0 fails.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpreadSheetCells,
    testing::Values(CellCase{"Plain", "h1\th2\nx\ty\n", 2, 2, true, "y"},
                    CellCase{"QuotesStripped", "h\n\"Small \"\"Block\"\"\"\n", 2, 1, true,
                             "Small \"\"Block\"\""},
                    CellCase{"LoneQuoteKept", "h\n\"\n", 2, 1, true, "\""},
                    CellCase{"QuoteOnOneSideKept", "h\n\"abc\n", 2, 1, true, "\"abc"},
                    CellCase{"EmptyQuotedCell", "h\n\"\"\tz\n", 2, 1, true, ""},
                    CellCase{"CrDroppedBeforeLineEnd", "h\r\nlast\r\n", 2, 1, true, "last"},
                    CellCase{"CrDroppedAtEndOfFile", "h\r\nlast\r", 2, 1, true, "last"},
                    CellCase{"CrInsideCellKept", "h\na\rb\n", 2, 1, true, "a\rb"},
                    CellCase{"QuotesBeforeCr", "h\n\"q\"\r\n", 2, 1, true, "q"},
                    CellCase{"TrailingEmptyCellExists", "h\na\t\n", 2, 2, true, ""},
                    CellCase{"PastEndOfRowFails", "h1\th2\th3\nx\n", 2, 2, false, ""},
                    CellCase{"ColumnZeroFails", "h\nx\n", 2, 0, false, ""},
                    CellCase{"RowZeroFails", "h\nx\n", 0, 1, false, ""},
                    CellCase{"RowPastEndFails", "h\nx\n", 3, 1, false, ""},
                    CellCase{"BlankLineHasOneEmptyCell", "h\n\nx\n", 2, 1, true, ""},
                    CellCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBFh\n", 1, 1, true, "h"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpreadSheet, ReadsByHeadingExactlyAndCaseSensitively) {
  auto sheet = CSpreadSheet::FromText(
      "Part Number\t\"Int Dur 050\"\tGrind\tGrind\r\n"
      "35-100-1\t224\tXR\tdup\n"
      "35-100-2\n");
  std::string text;
  ASSERT_TRUE(sheet->ReadCell(2, "Int Dur 050", text));  // heading given in quotes
  EXPECT_EQ(text, "224");
  ASSERT_TRUE(sheet->ReadCell(2, "Grind", text));  // repeated name: the first column
  EXPECT_EQ(text, "XR");
  // FindColumn gives the first matching column, 3 rather than 4, and 0 when no heading matches.
  EXPECT_EQ(sheet->FindColumn("Grind"), 3);

  // Matching is exact: another letter case, a trailing space, the prefix of a heading and the
  // empty name all fail.
  for (const char* wrong : {"int dur 050", "Int Dur 050 ", "Part", ""}) {
    text = "x";
    EXPECT_FALSE(sheet->ReadCell(2, wrong, text)) << wrong;
    EXPECT_EQ(text, "");
    EXPECT_EQ(sheet->FindColumn(wrong), 0) << wrong;
  }
  // A named column the row is too short for.
  EXPECT_FALSE(sheet->ReadCell(3, "Grind", text));
  EXPECT_TRUE(sheet->ReadCell(3, "Part Number", text));
  EXPECT_EQ(text, "35-100-2");
  // Row 1 reads as its headings.
  EXPECT_EQ(sheet->Cell(1, "Grind"), std::optional<std::string_view>("Grind"));
}

TEST(SpreadSheet, HonoursAnotherSeparator) {
  // With ',' as separator a tab is ordinary text, so the row has two cells.
  auto sheet = CSpreadSheet::FromText("a,b\tc\n", ',');
  EXPECT_EQ(sheet->GetColumnCount(1), 2);
  EXPECT_EQ(sheet->Cell(1, 2), std::optional<std::string_view>("b\tc"));
}

TEST(SpreadSheet, OpensAFileAndRefusesAMissingOne) {
  const TempFolder temp;
  const std::filesystem::path dir = temp.Path();
  const std::filesystem::path path = dir / "sheet_open_test.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // CRLF line ends and no final line end give three rows, and the quoted note comes back without
    // quotes or carriage return.
    out << "Index\tNote\r\n1\t\"Needs a tall cover.\"\r\n2\tSecond";
  }
  auto sheet = CSpreadSheet::Open(path);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->GetTotalRows(), 3);
  std::string text;
  EXPECT_TRUE(sheet->ReadCell(2, "Note", text));
  EXPECT_EQ(text, "Needs a tall cover.");
  EXPECT_TRUE(sheet->ReadCell(3, "Note", text));
  EXPECT_EQ(text, "Second");

  EXPECT_FALSE(CSpreadSheet::Open(dir / "no_such_sheet.txt"));
  EXPECT_FALSE(CSpreadSheet::Open(dir));  // a folder is not a sheet
}

}  // namespace
