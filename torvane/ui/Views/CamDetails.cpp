/*
 * Turns a catalogue row into the document's cam set and gathers the texts of the cam details
 * panel. ApplyCatalogCam reads each cell through StoreCellNumber, which runs the text through
 * CleanNumberText and the target value's range, and CalcEvents then derives the valve events from
 * the stored durations. FindResultOfCam maps the cam set's "PN_" key back to its row in the search
 * results. ComputeCamDetails fills a map from control ids to texts, taken from the document, the
 * stall range and, for a selected result, the catalogue and notes sheets.
 */
#include "CamDetails.h"

#include <cstdio>
#include <cstdlib>

#include "CamCatalog.h"
#include "Misc/ErrCode.h"
#include "NoteNumbers.h"
#include "SearchResults.h"
#include "TorvaneDoc.h"
#include "platform/SpreadSheet.h"

namespace {

constexpr float kInchToMm = 25.4f;

// Strips spaces and tabs from both ends only; a text made only of them gives an empty string.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The number of a catalogue cell into spec; see ApplyCatalogCam.
void StoreCellNumber(CSimSpecFloat& spec, const CSpreadSheet& catalog, int nRow,
                     const char* pszColumn, size_t nKeep = std::string::npos,
                     float fFactor = 1.0f) {
  // The value is cleared first, so a missing cell, an empty or unreadable text, or an out-of-range
  // number leaves it with no value instead of the previous one.
  spec.ClearValue();
  const std::optional<std::string_view> cell = catalog.Cell(nRow, pszColumn);
  if (!cell) return;
  // nKeep cuts the cell to its first characters: with 3, a lobe centre of "110.5" is read as
  // "110".
  std::string text(cell->substr(0, nKeep));
  if (text.empty()) return;
  const std::string shown = text;
  if (!CleanNumberText(text)) {
    ShowErrorText("Value is not a number. String: " + shown);
    return;
  }
  // The factor applies before the range check, so a lift of 0.500 inch on a metric cam is checked
  // and stored as 12.7.
  const float fValue = static_cast<float>(std::atof(text.c_str())) * fFactor;
  if (spec.IsInRange(fValue)) spec.SetValue(fValue);
}

void CopyValue(CSimSpecFloat& to, const CSimSpecFloat& from) {
  to.ClearValue();
  if (from.IsValid() && to.IsInRange(from.GetValue())) to.SetValue(from.GetValue());
}

// Timing set 1 from the durations; the events whose inputs have no value
// get none (the cam computes from the stored numbers either way, which would
// be the last cam's).
void CalcEvents(CCam& cam) {
  cam.CalcEventsFromDurations();
  // Intake events need the centreline and the intake duration; the exhaust events and the exhaust
  // centreline also need the lobe centre and the exhaust duration.
  const bool bCenterline = cam.m_nominalIntakeCenterline.IsValid();
  if (!bCenterline || !cam.m_intakeDuration.IsValid()) {
    cam.m_nominalIvo.ClearValue();
    cam.m_nominalIvc.ClearValue();
  }
  if (!bCenterline || !cam.m_lobeCenter.IsValid() || !cam.m_exhaustDuration.IsValid()) {
    cam.m_nominalEvo.ClearValue();
    cam.m_nominalEvc.ClearValue();
    cam.m_nominalExhaustCenterline.ClearValue();
  }
  // Overlap uses the intake opening and the exhaust closing, so it goes when either of them has no
  // value.
  if (!cam.m_nominalIvo.IsValid() || !cam.m_nominalEvc.IsValid()) cam.m_overlap.ClearValue();
}

std::string CellText(const CSpreadSheet& sheet, int nRow, const char* pszColumn) {
  return std::string(sheet.Cell(nRow, pszColumn).value_or(std::string_view()));
}

std::string Format(const char* pszFormat, double fValue) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pszFormat, fValue);
  return buffer;
}

}  // namespace

const ComponentSlotPlaces kComponentSlotPlaces[20] = {
    {1149, 1122}, {1151, 1123}, {1153, 1124}, {1155, 1125}, {1157, 1126},
    {1159, 1127}, {1161, 1128}, {1163, 1129}, {1165, 1130}, {1167, 1131},
    {1169, 1132}, {1171, 1133}, {1175, 1134}, {1173, 1135}, {1177, 1136},
    {1179, 1137}, {1181, 1138}, {1183, 1139}, {1185, 1140}, {1187, 1141},
};

const char* FitText(float fScore) {
  if (fScore >= kGreatFitScore) return "Great Fit";
  if (fScore >= kGoodFitScore) return "Good Fit";
  return "Acceptable";
}

bool CleanNumberText(std::string& text) {
  if (text.empty()) return false;
  // Only one trailing character is dropped: 0.510" becomes 0.510, but a text ending in two
  // non-digits still fails below.
  if (text.back() < '0' || text.back() > '9') text.pop_back();
  bool bDigit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      bDigit = true;
    } else if (c != '.' && !(c == '-' && i == 0)) {
      return false;
    }
  }
  return bDigit;
}

void ApplyCatalogCam(CCamSet& camSet, const CSpreadSheet& catalog, int nRow) {
  // Both lobe sets are rebuilt with fixed methods and zero advances before any cell is read, so
  // none of the previous cam's settings affect how the row is read.
  camSet.SetDualProfile(false);
  for (CCam* pCam : {&camSet.m_lowSpeed, &camSet.m_highSpeed}) {
    pCam->SetTimingSeatToSeat();
    pCam->SetSeatToSeatRanges();
    pCam->SetTiming2050Inch();
    pCam->Set050InchRanges2();
    pCam->m_intakeAdvance.SetValue(0.0f);
    pCam->m_exhaustAdvance.SetValue(0.0f);
  }
  const std::string partNumber = Trimmed(CellText(catalog, nRow, "Part Number"));
  for (CCam* pCam : {&camSet.m_lowSpeed, &camSet.m_highSpeed}) {
    pCam->m_camType.ClearValue();
    // The part number is trimmed before it forms the key, the same way FindResultOfCam trims the
    // catalogue cells it compares against.
    pCam->m_camType.SetSelection(("PN_" + partNumber).c_str(), partNumber.c_str(), false);
  }
  for (CCam* pCam : {&camSet.m_lowSpeed, &camSet.m_highSpeed}) {
    StoreCellNumber(pCam->m_lobeCenter, catalog, nRow, "Lobe Center Angle", 3);
    StoreCellNumber(pCam->m_nominalIntakeCenterline, catalog, nRow, "Intake Centerline");
  }
  CCam& low = camSet.m_lowSpeed;
  // The low-speed set switches to the 0.050-inch method, so the durations read next, and the
  // events CalcEvents derives from them, are the 0.050-inch ones.
  low.SetTiming050Inch();
  low.Set050InchRanges();
  StoreCellNumber(low.m_intakeDuration, catalog, nRow, "Int Dur 050");
  StoreCellNumber(low.m_exhaustDuration, catalog, nRow, "Exh Dur 050");
  CalcEvents(low);
  // Those events are kept in the timing-set-2 values before the method goes back to seat-to-seat
  // and the same durations are overwritten with the seat-to-seat figures.
  CopyValue(low.m_nominalIvo2, low.m_nominalIvo);
  CopyValue(low.m_nominalIvc2, low.m_nominalIvc);
  CopyValue(low.m_nominalEvo2, low.m_nominalEvo);
  CopyValue(low.m_nominalEvc2, low.m_nominalEvc);
  low.SetTimingSeatToSeat();
  low.SetSeatToSeatRanges();
  StoreCellNumber(low.m_intakeDuration, catalog, nRow, "Int Dur");
  StoreCellNumber(low.m_exhaustDuration, catalog, nRow, "Exh Dur");
  CalcEvents(low);
  // The catalogue's lifts are inches; a metric cam holds millimetres.
  const float fFactor = low.m_intakeLift.IsEnglish() ? 1.0f : kInchToMm;
  StoreCellNumber(low.m_intakeLift, catalog, nRow, "Int Lift", std::string::npos, fFactor);
  StoreCellNumber(low.m_exhaustLift, catalog, nRow, "Exh Lift", std::string::npos, fFactor);
}

int FindResultOfCam(const CCamSet& camSet, const SearchResults& search,
                    const CSpreadSheet& catalog) {
  const std::string key = camSet.m_lowSpeed.m_camType.GetPN();
  // rfind from position 0 only tests the prefix; a cam type not keyed from the catalogue is never
  // a result.
  if (key.rfind("PN_", 0) != 0) return -1;
  // The loop is bounded by both the stated count and the vector's size, so a count larger than the
  // stored results cannot index past them.
  const int nResults =
      std::min<int>(search.m_nResultCount, static_cast<int>(search.m_results.size()));
  for (int i = 0; i < nResults; ++i) {
    const std::optional<std::string_view> cell =
        catalog.Cell(search.m_results[static_cast<size_t>(i)].m_nRow, "Part Number");
    if (cell && "PN_" + Trimmed(*cell) == key) return i;
  }
  return -1;
}

CamDetailsTexts ComputeCamDetails(const CTorvaneDoc& doc, int nSelectedRow,
                                  const CSpreadSheet& catalog, const CSpreadSheet& notes) {
  CamDetailsTexts texts;
  auto& places = texts.m_places;
  places[1092] = doc.m_typeOfUse.GetValueString();
  places[1093] = doc.m_vehicleWeight.GetValueStringWithUnits();
  places[1087] = doc.m_bore.GetValueStringWithUnits();
  places[1088] = doc.m_stroke.GetValueStringWithUnits();
  places[1089] = doc.m_numCylinders.GetValueStringWithUnits();
  places[1090] = doc.m_totalBlockVolume.GetValueStringWithUnits();
  static const char* const kUseTypes[] = {"Automotive", "Truck", "Marine", "Oval"};
  const int nUseType = doc.m_useTypeValue.GetValue();
  // Use type values 0 to 3 name the four listed uses; any other value, negative included, shows as
  // Drag.
  places[1091] = nUseType >= 0 && nUseType < 4 ? kUseTypes[nUseType] : "Drag";
  places[1094] = doc.m_bForcedInduction ? "Yes" : "No";
  places[1095] = doc.m_bNitrous ? "Yes" : "No";
  places[1096] = doc.m_bEfi ? "EFI Comp Mgmt" : "Carb/Inj";

  const CCam& cam = doc.m_camSet.m_lowSpeed;
  const std::pair<int, const CSimSpecFloat*> camValues[] = {{1110, &cam.m_nominalIvo},
                                                            {1111, &cam.m_nominalIvc},
                                                            {1112, &cam.m_nominalEvo},
                                                            {1113, &cam.m_nominalEvc},
                                                            {1114, &cam.m_nominalIvo2},
                                                            {1115, &cam.m_nominalIvc2},
                                                            {1116, &cam.m_nominalEvo2},
                                                            {1117, &cam.m_nominalEvc2},
                                                            {1102, &cam.m_intakeDuration},
                                                            {1103, &cam.m_exhaustDuration},
                                                            {1119, &cam.m_nominalIntakeCenterline},
                                                            {1118, &cam.m_lobeCenter},
                                                            {1106, &cam.m_intakeLift},
                                                            {1107, &cam.m_exhaustLift}};
  for (const auto& [nId, pSpec] : camValues) places[nId] = pSpec->GetValueString();
  // Durations at 0.050 inch need both events of the pair.
  const auto duration050 = [](const CSimSpecFloat& a, const CSimSpecFloat& b) {
    // For example, 0.050-inch events of 20 and 50 give 20 + 50 + 180 = 250.0; if either is
    // missing, three asterisks are shown.
    return a.IsValid() && b.IsValid() ? Format("%.1f", a.GetValue() + b.GetValue() + 180.0)
                                      : std::string("***");
  };
  places[1104] = duration050(cam.m_nominalIvc2, cam.m_nominalIvo2);
  places[1105] = duration050(cam.m_nominalEvc2, cam.m_nominalEvo2);

  // A low stall of exactly zero is taken as no stall range, and both places show asterisks.
  if (doc.m_search.m_fStallLow == 0.0f) {
    places[1120] = places[1121] = "***";
  } else {
    places[1120] = Format("%.0f", doc.m_search.m_fStallLow);
    places[1121] = Format("%.0f", doc.m_search.m_fStallHigh);
  }

  const SearchResults& search = doc.m_search;
  if (search.m_nResultCount <= 0) {
    // With no results, the family and description are set to empty texts, which clears them; a
    // selection outside the results below leaves them unset, so the view keeps its texts.
    texts.m_family = texts.m_description = std::string();
    return texts;
  }
  const int nResults =
      std::min<int>(search.m_nResultCount, static_cast<int>(search.m_results.size()));
  if (nSelectedRow < 0 || nSelectedRow >= nResults) return texts;

  const SearchEntry& entry = search.m_results[static_cast<size_t>(nSelectedRow)];
  const int r = entry.m_nRow;
  places[1146] = FitText(entry.m_fScore);
  places[1086] = CellText(catalog, r, "Engine Family");
  places[1098] = CellText(catalog, r, "Part Number");
  // Note numbers are collected from the part number first and then from every component cell,
  // including components that get no slot.
  ParseNoteNumbers(places[1098], texts.m_noteNumbers);
  places[1099] = CellText(catalog, r, "Grind");
  places[1108] = CellText(catalog, r, "Int Lash");
  places[1109] = CellText(catalog, r, "Exh Lash");
  places[1100] = CellText(catalog, r, "RPM Range");
  places[1101] = CellText(catalog, r, "Lifter Type");
  texts.m_description = CellText(catalog, r, "Description");
  texts.m_family = CellText(catalog, r, "Camshaft Family");

  size_t k = 0;
  for (const char* pszColumn : kCatalogComponentColumns) {
    const std::optional<std::string_view> cell = catalog.Cell(r, pszColumn);
    if (!cell) continue;
    ParseNoteNumbers(*cell, texts.m_noteNumbers);
    // Only the part before the first slash is shown; a cell without a slash is shown whole.
    const std::string_view shown = cell->substr(0, cell->find('/'));
    // The panel has kComponentSlots places; later components are left out.
    if (shown.empty() || k >= static_cast<size_t>(kComponentSlots)) continue;
    places[kComponentSlotPlaces[k].m_nCaption] = pszColumn;
    places[kComponentSlotPlaces[k].m_nValue] = std::string(shown);
    ++k;
  }
  texts.m_notes = LookUpNotes(notes, texts.m_noteNumbers);
  return texts;
}
