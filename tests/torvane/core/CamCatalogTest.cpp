#include "CamCatalog.h"

#include "platform/SpreadSheet.h"
#include "support/MessageCapture.h"

#include <gtest/gtest.h>

namespace {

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

const char* const kNotCamRows =
    "35-000-0\tX\tSB Chevy\tSolid Lifter\tx\tx\tx\tx\tx\tx\tx\tx\tx\t200\n"
    "\n"
    "units\n";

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
  const CatalogIndex index = ParseCamCatalog(*sheet);
  ASSERT_EQ(index.GetLastRow(), 11);
  ASSERT_EQ(index.m_family.size(), 12u);

  const struct {
    int row, family, bits, lifter;
  } expected[] = {
      {5, 35, kAppAutomotive | kAppCarbureted, kLifterHydraulicRoller},
      {6, 8, kAppAutomotive | kAppTrucksOffRoad, kLifterSolid},  // "No" and a blank set bits
      {7, -1, 0, 0},                                             // family starts with "*"
      {8, -1, 0, 0},                                             // no family
      {9, -1, kAppEfi, kLifterOverheadCam},                      // blank family, no part number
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

TEST(CamCatalog, UnknownLifterTextsLeaveTheirRowsOutAndTheFirstIsShown) {
  MessageCapture capture;
  auto sheet = Catalog(
      "35-1\tA\tSB\tSolid Lifter\tx\t\t\t\t\t\tx\t\t\t200\n"
      "35-2\tB\tSB\tsolid lifter\tx\t\t\t\t\t\tx\t\t\t200\n"
      "35-3\tC\tSB\tRoller\tx\t\t\t\t\t\tx\t\t\t200\n"
      "35-4\tD\tSB\tSolid Lifter\tx\t\t\t\t\t\tx\t\t\t200\n");
  const CatalogIndex index = ParseCamCatalog(*sheet);
  for (int row : {5, 8}) EXPECT_EQ(index.m_lifter[row], kLifterSolid) << row;
  for (int row : {6, 7}) {
    EXPECT_EQ(index.m_family[row], -1) << row;
    EXPECT_EQ(index.m_appBits[row], 0) << row;
    EXPECT_EQ(index.m_lifter[row], kLifterNotRead) << row;
  }
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_EQ(capture.m_boxes[0].m_title, "Error");
  EXPECT_EQ(capture.m_boxes[0].m_text, "Lifter Type Not Found. Index: 6");
  EXPECT_EQ(capture.m_boxes[0].m_icon, MsgIcon::Information);
}

TEST(CamCatalog, CellsARowLacksReadAsEmpty) {
  MessageCapture capture;
  // Rows cut short after their lifter type and after an application column;
  // the heading-less columns of a row that runs on are not read.
  const CatalogIndex index = ParseCamCatalog(*Catalog(
      "35-1\tA\tSB\tSolid Lifter\n"
      "35-2\tB\tSB\tHydraulic Lifter\tx\tx\n"
      "35-3\tC\tSB\tSolid Lifter\t\t\t\t\t\t\t\t\t\t200\textra\tcells\n"));
  EXPECT_EQ(index.m_family[5], 35);
  EXPECT_EQ(index.m_appBits[5], 0);
  EXPECT_EQ(index.m_lifter[5], kLifterSolid);
  EXPECT_EQ(index.m_appBits[6], kAppAutomotive | kAppTrucksOffRoad);
  EXPECT_EQ(index.m_lifter[6], kLifterHydraulic);
  EXPECT_EQ(index.m_lifter[7], kLifterSolid);
  EXPECT_TRUE(capture.m_boxes.empty());
}

TEST(CamCatalog, MissingColumnsReadAsEmpty) {
  MessageCapture capture;
  // No "Marine Application" heading: that bit is never set.
  const std::string headings =
      "Part Number\tEngine Family\tLifter Type\tAutomotive Application\t"
      "Trucks & Off Road Application\tOval Track Application\t"
      "Drag And Serious Street Application\tEFI Computer Control Application\t"
      "Carbureted Application\tForced Induction Application\t"
      "Nitrous Oxide Injection Application\n\n\n\n";
  const CatalogIndex index = ParseCamCatalog(
      *CSpreadSheet::FromText(headings + "35-1\tSB\tSolid Lifter\tx\tx\tx\tx\tx\tx\tx\tx\n"));
  EXPECT_EQ(index.m_appBits[5], 511 & ~kAppMarine);
  EXPECT_TRUE(capture.m_boxes.empty());

  // No "Lifter Type" heading: no row can be searched, and one box says so.
  const CatalogIndex noLifter = ParseCamCatalog(
      *CSpreadSheet::FromText("Part Number\tEngine Family\n\n\n\n35-1\tSB\n35-2\tSB\n"));
  EXPECT_EQ(noLifter.m_family[5], -1);
  EXPECT_EQ(noLifter.m_family[6], -1);
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_EQ(capture.m_boxes[0].m_text, "Lifter Type Not Found. Index: 5");
}

}  // namespace
