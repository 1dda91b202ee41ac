// The catalogue cam as the engine's cam, and the texts of the details panel,
// on a small catalogue of one sound and one damaged cam.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CamCatalog.h"
#include "NoteNumbers.h"
#include "TorvaneDoc.h"
#include "Views/CamDetails.h"
#include "platform/SpreadSheet.h"
#include "support/MessageCapture.h"

namespace {

// Header names of the first sixteen catalogue columns, in the same order as the first sixteen
// cells of both fixture rows, which are matched to them by position.
const std::vector<std::string> kColumns = {
    "Engine Family",     "Camshaft Family",   "Part Number", "Grind",
    "Lifter Type",       "RPM Range",         "Description", "Int Dur",
    "Exh Dur",           "Int Dur 050",       "Exh Dur 050", "Int Lift",
    "Lobe Center Angle", "Intake Centerline", "Int Lash",    "Exh Lash"};

// Joins the cells with tabs and always ends with a newline, so an empty vector still yields one
// blank line.
std::string Line(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line + "\n";
}

// Row 5: a sound cam. Row 6: a damaged one. "Exh Lift" is the last column,
// which row 6 does not reach.
std::unique_ptr<CSpreadSheet> FixtureCatalog() {
  // The sheet's columns are these sixteen names, then the component columns, then "Exh Lift" last,
  // so a row holding only the sixteen cells and the components stops one column short of it.
  std::vector<std::string> header = kColumns;
  for (const char* pszColumn : kCatalogComponentColumns) header.push_back(pszColumn);
  header.push_back("Exh Lift");
  std::vector<std::string> sound = {"Small Block Chevy",
                                    "Street",
                                    "12-212-4 [3, 12]",
                                    "XE268H",
                                    "Hydraulic",
                                    "1600-5800",
                                    "A mild street cam",
                                    "268",
                                    "280",
                                    "224",
                                    "230",
                                    "0.477\"",
                                    "110.5",
                                    "106",
                                    ".000",
                                    ".000"};
  // Starts with every component cell empty. Empty cells and cells starting with "/" take no slot,
  // and "CL12/alt" is shown as "CL12", so only columns 0, 2 and 4 fill slots here.
  std::vector<std::string> components(kCatalogComponentCount);
  components[0] = "K12-212 [12, 5]";
  components[2] = "CL12/alt";
  components[3] = "/none";
  components[4] = "HL-816 [30]";
  sound.insert(sound.end(), components.begin(), components.end());
  sound.push_back("0.480\"");

  // Builds "99-1 [1,2,...,33,0,100" with no closing bracket, so the note group runs to the end of
  // the cell and holds more numbers than the details panel keeps.
  std::string notes = "99-1 [";
  for (int n = 1; n <= 33; ++n) notes += std::to_string(n) + ",";
  notes += "0,100";  // never closed
  std::vector<std::string> damaged = {"Big Block", "Race", notes, "R1",  "Solid", "",    "", "abc",
                                      "",          "2-24", "230", "2.5", "999.5", "106", "", ""};
  // Every sixth cell stays empty, so the filled cells run P0–P4, P6–P10, P12–P16, P18–P22 and on;
  // the twentieth filled one is P22, which the damaged-row test expects in the last slot.
  for (int k = 0; k < kCatalogComponentCount; ++k)
    damaged.push_back(k % 6 == 5 ? std::string() : "P" + std::to_string(k));  // 21 filled
  // The header ends its own line, and the three extra newlines add blank rows 2 to 4, so the sound
  // cam lands on row 5 and the damaged one on row 6, the rows the search results name.
  std::string text = Line(header) + "\n\n\n" + Line(sound) + Line(damaged);
  return CSpreadSheet::FromText(text);
}

// The notes are listed out of numeric order, with note 1 fourth and note 30 on the last row, so a
// lookup that stopped early or went by position would fail.
std::unique_ptr<CSpreadSheet> FixtureNotes() {
  return CSpreadSheet::FromText(
      "Index\tNote\n3\tNote three\n5\tNote five\n12\tNote twelve\n"
      "1\tNote one\n30\tNote thirty\n");
}

class CamDetailsTest : public ::testing::Test {
 protected:
  // Result 0 points at row 5 with score 0.95, which should read "Great Fit"; result 1 points at
  // row 6 with 0.8, which should read "Good Fit". With a count of 2, both indices are in range.
  CamDetailsTest()
      : m_doc(TORVANE_BIN_DIR), m_pCatalog(FixtureCatalog()), m_pNotes(FixtureNotes()) {
    m_doc.m_search.m_results = {{5, 0.95f, 200.0f}, {6, 0.8f, 210.0f}};
    m_doc.m_search.m_nResultCount = 2;
  }

  // Declared first, so it is constructed before the document and outlives it, covering every box
  // the fixture's members raise.
  MessageCapture m_capture;
  CTorvaneDoc m_doc;
  std::unique_ptr<CSpreadSheet> m_pCatalog;
  std::unique_ptr<CSpreadSheet> m_pNotes;
};

}  // namespace

// Each threshold belongs to the upper class, while the float just below it falls to the next class
// down; this shows the comparison runs in single precision and includes the threshold.
TEST(CamDetails, FitClassesUseTheSearchsSinglePrecisionThresholds) {
  EXPECT_STREQ(FitText(0.9f), "Great Fit");
  EXPECT_STREQ(FitText(std::nextafter(0.9f, 0.0f)), "Good Fit");
  EXPECT_STREQ(FitText(0.78f), "Good Fit");
  EXPECT_STREQ(FitText(std::nextafter(0.78f, 0.0f)), "Acceptable");
}

TEST(CamDetails, CleanNumberTextTrimsOneMarkAndRefusesTheRest) {
  struct Case {
    const char* m_pszText;
    bool m_bOk;
    const char* m_pszCleaned;
  };
  // Only a single trailing inch mark is stripped. A minus is accepted only as a leading sign, and
  // empty text, a bare mark, a bare sign, letters, a leading space and a multi-byte degree sign
  // are all refused.
  const Case cases[] = {
      {"112", true, "112"},   {"0.477\"", true, "0.477"}, {"-4", true, "-4"},
      {"-4.5", true, "-4.5"}, {"2-24", false, ""},        {"", false, ""},
      {"\"", false, ""},      {"-", false, ""},           {"1a2", false, ""},
      {" 12", false, ""},     {"106°", false, ""},  // two bytes in UTF-8: one mark only
  };
  for (const Case& c : cases) {
    std::string text = c.m_pszText;
    EXPECT_EQ(CleanNumberText(text), c.m_bOk) << c.m_pszText;
    if (c.m_bOk) EXPECT_EQ(text, c.m_pszCleaned) << c.m_pszText;
  }
}

TEST_F(CamDetailsTest, ASoundRowBecomesTheCamSet) {
  // Runs in English units (0) and metric units (1). Only the lifts scale, by 25.4, while the
  // durations and angles stay the same.
  for (const int nUnits : {0, 1}) {
    m_doc.SetUnits(nUnits);
    CCamSet& cams = m_doc.m_camSet;
    // Turned on first so the test can show that applying a catalogue cam switches it back off.
    cams.SetDualProfile(true);
    ApplyCatalogCam(cams, *m_pCatalog, 5);
    const CCam& low = cams.m_lowSpeed;
    EXPECT_FALSE(cams.IsDualProfile());
    for (const CCam* pCam : {&cams.m_lowSpeed, &cams.m_highSpeed}) {
      EXPECT_EQ(pCam->m_camType.GetPN(), "PN_12-212-4 [3, 12]");
      EXPECT_EQ(pCam->m_camType.GetText(), "12-212-4 [3, 12]");
      EXPECT_FLOAT_EQ(pCam->m_lobeCenter.GetValue(), 110.0f);  // "110.5" cut to "110"
      EXPECT_FLOAT_EQ(pCam->m_nominalIntakeCenterline.GetValue(), 106.0f);
      EXPECT_FLOAT_EQ(pCam->m_intakeAdvance.GetValue(), 0.0f);
      EXPECT_FLOAT_EQ(pCam->m_exhaustAdvance.GetValue(), 0.0f);
      EXPECT_EQ(pCam->m_timingMethod.GetPN(), kTimingSeatToSeatPN);
      EXPECT_EQ(pCam->m_timingMethod2.GetPN(), kTiming050InchPN);
    }
    // Timing set 1 from the seat-to-seat durations, set 2 from those at 0.050 inch.
    EXPECT_FLOAT_EQ(low.m_intakeDuration.GetValue(), 268.0f);
    EXPECT_FLOAT_EQ(low.m_exhaustDuration.GetValue(), 280.0f);
    // The catalogue gives only durations, so the test checks the sums rather than individual
    // events: for 268, the opening and closing events must add up to 88.
    EXPECT_FLOAT_EQ(low.m_nominalIvo.GetValue() + low.m_nominalIvc.GetValue() + 180.0f, 268.0f);
    EXPECT_FLOAT_EQ(low.m_nominalEvo.GetValue() + low.m_nominalEvc.GetValue() + 180.0f, 280.0f);
    EXPECT_FLOAT_EQ(low.m_nominalIvo2.GetValue() + low.m_nominalIvc2.GetValue() + 180.0f, 224.0f);
    EXPECT_FLOAT_EQ(low.m_nominalEvo2.GetValue() + low.m_nominalEvc2.GetValue() + 180.0f, 230.0f);
    EXPECT_TRUE(low.IsComplete());
    const float fFactor = nUnits == 1 ? 25.4f : 1.0f;
    EXPECT_NEAR(low.m_intakeLift.GetValue(), 0.477f * fFactor, 1e-4f) << nUnits;
    EXPECT_NEAR(low.m_exhaustLift.GetValue(), 0.480f * fFactor, 1e-4f) << nUnits;
  }
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

// Applying the sound row first leaves good values in place, so the damaged row must clear each
// value it cannot read rather than keep the sound row's value.
TEST_F(CamDetailsTest, ADamagedRowLeavesTheValuesItCannotReadWithoutOne) {
  ApplyCatalogCam(m_doc.m_camSet, *m_pCatalog, 5);
  ApplyCatalogCam(m_doc.m_camSet, *m_pCatalog, 6);
  const CCam& low = m_doc.m_camSet.m_lowSpeed;
  EXPECT_FALSE(low.m_intakeDuration.IsValid());   // "abc"
  EXPECT_FALSE(low.m_exhaustDuration.IsValid());  // empty
  EXPECT_FALSE(low.m_lobeCenter.IsValid());       // 999 is no lobe centre
  EXPECT_FALSE(low.m_intakeLift.IsValid());       // 2.5 inches
  EXPECT_FALSE(low.m_exhaustLift.IsValid());      // no such cell: not the last cam's .480
  EXPECT_FALSE(low.m_nominalIvo2.IsValid());      // "2-24"
  EXPECT_FALSE(low.m_nominalEvo.IsValid());       // the exhaust events need the lobe centre
  EXPECT_FLOAT_EQ(low.m_nominalIntakeCenterline.GetValue(), 106.0f);
  // Only the two non-numeric cells raise a box; the out-of-range 999.5 and 2.5 are refused
  // silently. The box for "2-24" comes before the one for "abc" even though the "abc" column is
  // earlier.
  ASSERT_EQ(m_capture.m_boxes.size(), 2u);
  EXPECT_EQ(m_capture.m_boxes[0].m_text, "Value is not a number. String: 2-24");
  EXPECT_EQ(m_capture.m_boxes[1].m_text, "Value is not a number. String: abc");
  EXPECT_EQ(m_capture.m_boxes[0].m_title, "Error");
}

TEST_F(CamDetailsTest, SlotsFillInColumnOrderAndNotesFollowTheirNumbers) {
  const CamDetailsTexts texts = ComputeCamDetails(m_doc, 0, *m_pCatalog, *m_pNotes);
  const auto& places = texts.m_places;
  EXPECT_EQ(places.at(1146), "Great Fit");
  EXPECT_EQ(places.at(1098), "12-212-4 [3, 12]");  // shown as it stands
  EXPECT_EQ(places.at(1086), "Small Block Chevy");
  EXPECT_EQ(texts.m_family, "Street");
  EXPECT_EQ(texts.m_description, "A mild street cam");
  // Empty cells and a cell starting with "/" take no slot; "/" ends a text.
  const std::pair<const char*, const char*> slots[] = {{"Complete K-Kit", "K12-212 [12, 5]"},
                                                       {"Cam & Lifter CL-Kit", "CL12"},
                                                       {"Lifter Kit", "HL-816 [30]"}};
  for (size_t k = 0; k < 3; ++k) {
    // Slots fill in the order of the filled columns: column 0 goes to slot 0, column 2 to slot 1
    // and column 4 to slot 2, while the skipped "/none" column uses no slot.
    EXPECT_EQ(places.at(kComponentSlotPlaces[k].m_nCaption), slots[k].first);
    EXPECT_EQ(places.at(kComponentSlotPlaces[k].m_nValue), slots[k].second);
  }
  // The fourth slot is left unused, so it gets no caption entry at all.
  EXPECT_FALSE(places.count(kComponentSlotPlaces[3].m_nCaption));
  // Read as 3 and 12 from the part number, 12 again and 5 from the K-Kit, and 30 from the lifter
  // kit. The repeated 12 is kept once.
  EXPECT_EQ(texts.m_noteNumbers, (std::vector<int>{3, 12, 5, 30}));
  // Note 30 lies on the notes sheet's last row.
  EXPECT_EQ(texts.m_notes, "Note three\r\nNote five\r\nNote twelve\r\nNote thirty\r\n");
}

TEST_F(CamDetailsTest, ADamagedRowIsShownWithoutEnding) {
  const CamDetailsTexts texts = ComputeCamDetails(m_doc, 1, *m_pCatalog, *m_pNotes);
  const auto& places = texts.m_places;
  EXPECT_EQ(places.at(1146), "Good Fit");
  EXPECT_EQ(places.at(1100), "");  // an empty cell
  EXPECT_EQ(places.at(1108), "");  // a cell the row does not reach
  // 31 notes at most from the unclosed group (0 and 100 skipped); only note 1
  // and 3, 5, 12, 30 have texts.
  ASSERT_EQ(texts.m_noteNumbers.size(), static_cast<size_t>(kMaxNoteNumbers - 1));
  EXPECT_EQ(texts.m_noteNumbers.back(), 31);
  EXPECT_EQ(texts.m_notes, "Note one\r\nNote three\r\nNote five\r\nNote twelve\r\nNote thirty\r\n");
  // 21 filled components: the twentieth slot holds the twentieth, no more.
  int nFilled = 0;
  for (const ComponentSlotPlaces& slot : kComponentSlotPlaces)
    nFilled += places.count(slot.m_nValue);
  EXPECT_EQ(nFilled, kComponentSlots);
  EXPECT_EQ(places.at(kComponentSlotPlaces[19].m_nValue), "P22");
  // Working out the panel texts for the damaged row raises no box, unlike applying that row to the
  // cam set.
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(CamDetailsTest, WithoutResultOrSelectionOnlyTheEngineIsShown) {
  ApplyCatalogCam(m_doc.m_camSet, *m_pCatalog, 5);
  // Clearing this value leaves one 0.050-inch event without a value, so the panel must show "***"
  // for it even though the rest of the cam is whole.
  m_doc.m_camSet.m_lowSpeed.m_nominalIvo2.ClearValue();
  m_doc.m_search.m_fStallLow = 0.0f;
  struct Case {
    const char* m_pszWhat;
    int m_nCount;
    int m_nRow;
    bool m_bEditsEmptied;
  };
  // Without any results the edit texts are set empty. With no valid row they are left unset. In
  // every case the engine fields are still filled from the document.
  const Case cases[] = {{"no result", 0, 0, true},
                        {"no row selected", 2, -1, false},
                        {"a row the results no longer hold", 1, 1, false}};
  for (const Case& c : cases) {
    m_doc.m_search.m_nResultCount = c.m_nCount;
    const CamDetailsTexts texts = ComputeCamDetails(m_doc, c.m_nRow, *m_pCatalog, *m_pNotes);
    const auto& places = texts.m_places;
    for (int nId : {1146, 1086, 1098, 1099, 1108, 1109, 1100, 1101, 1122, 1149})
      EXPECT_FALSE(places.count(nId)) << c.m_pszWhat << " " << nId;
    EXPECT_EQ(texts.m_family.has_value(), c.m_bEditsEmptied) << c.m_pszWhat;
    EXPECT_TRUE(texts.m_notes.empty()) << c.m_pszWhat;
    EXPECT_EQ(places.at(1118), m_doc.m_camSet.m_lowSpeed.m_lobeCenter.GetValueString());
    EXPECT_EQ(places.at(1104), "***") << c.m_pszWhat;  // no 0.050-inch opening
    EXPECT_EQ(places.at(1105), "230.0") << c.m_pszWhat;
    EXPECT_EQ(places.at(1120), "***");
    EXPECT_EQ(places.at(1121), "***");
    EXPECT_EQ(places.at(1095), m_doc.m_bNitrous ? "Yes" : "No");
  }
}
