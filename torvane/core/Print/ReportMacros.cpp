/*
 * Expands the report template's macros from the document. A table built once pairs each macro name
 * with a rule function, a member index and an HTML flag, and a name map finds the entry for a
 * token. For each token, ExpandMacro builds a ReportContext from the document, the report
 * settings, the generator's no-nitrous curves and the cam row selected in the host. It then runs
 * the rule and HTML-escapes the text unless the entry yields HTML already. GenerateReport prepares
 * the settings and no-nitrous curves, then filters the template twice through ProcessFile: input
 * to a temporary file, then that file to the output. PrintReport and ViewReport hand the output to
 * the host only after a successful generation.
 */
#include "Print/ReportMacros.h"

#include "CamCatalog.h"
#include "ComponentData.h"
#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"
#include "NoteNumbers.h"
#include "Print/ReportSpecs.h"
#include "TorvaneDoc.h"

#include <unordered_map>

namespace {

constexpr const char* kSource = "ReportMacros";
// Shown for a missing value, for every known macro while the search has no results, and by rules
// that have no data to show.
constexpr const char* kNoValue = "***";
constexpr uint16_t kMsgCannotShowReport = 130;

// The curves of the report: the 28 simulated engine speeds.
constexpr int kReportPoints = 28;

// The eight catalogue texts of the selected cam.
enum CatalogText : int {
  kPartNumber,
  kGrind,
  kIntLash,
  kExhLash,
  kRpmRange,
  kLifterType,
  kDescription,
  kCamFamily,
  kCatalogTextCount
};
// Listed in CatalogText order, so the context's texts[t] holds the cell of column
// kCatalogTextColumns[t].
constexpr std::array<const char*, kCatalogTextCount> kCatalogTextColumns = {
    "Part Number", "Grind",       "Int Lash",    "Exh Lash",
    "RPM Range",   "Lifter Type", "Description", "Camshaft Family"};

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Keeps only the last two decimal digits, zero-padded: 5 gives "05" and 123 gives "23".
std::string TwoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// What every rule reads: the generator's document, settings and no-nitrous
// curves, and the selected cam of the output view.
struct ReportContext {
  const CReportMacros& gen;
  const CTorvaneDoc& doc;
  const CReportSpecs& specs;
  int nCatalogRow = -1;  // -1: no cam selected
  // The search score of the selected result, which only _RCACCURACY reads.
  float fScore = 0.0f;
  // ExpandMacro fills these only when a cam is selected; otherwise every text is empty.
  std::array<std::string, kCatalogTextCount> texts;

  bool HasCam() const { return nCatalogRow >= 0; }
  const std::string& Text(CatalogText t) const { return texts[t]; }
  // The selected cam's cell of a catalogue column; false when it cannot be read.
  bool Cell(const char* pszColumn, std::string& text) const {
    return HasCam() && GetComponentData().GetCatalog().ReadCell(nCatalogRow, pszColumn, text);
  }
  float NoNitrousHp(int i) const { return gen.m_fNoNitrousHp[i]; }
  float NoNitrousTorque(int i) const { return gen.m_fNoNitrousTorque[i]; }
  bool Nitrous() const { return gen.m_bNitrous; }
  // When m_clock is set, it replaces the wall clock for _DATE and _TIME.
  std::time_t Now() const { return gen.m_clock ? gen.m_clock() : std::time(nullptr); }
};

namespace {

using Rule = std::string (*)(const ReportContext&, int nIndex);

// One macro. The id is the entry's position in the table, and index is passed to the rule as its
// second argument.
struct MacroEntry {
  int id;
  std::string name;
  int index;  // -1 for a single macro, else the member number - 1
  Rule rule;
  bool bHtml;  // the expansion is HTML already (an included file)
};

std::string V(const CSimSpec& spec) {
  return spec.GetValueString();
}
std::string U(const CSimSpec& spec) {
  return spec.GetValueStringWithUnits();
}
// A number formatted from values that must all be there.
std::string Number(const char* pszFormat, std::initializer_list<const CSimSpecFloat*> inputs,
                   double value) {
  // Any input without a value gives "***" instead of the number computed from it.
  for (const CSimSpecFloat* p : inputs)
    if (!p->HasValue()) return kNoValue;
  return FormatNumber(pszFormat, value);
}

// The high-speed lobe set when bHigh is true, else the low-speed one.
const CCam& Lobe(const ReportContext& c, bool bHigh) {
  return bHigh ? c.doc.m_camSet.m_highSpeed : c.doc.m_camSet.m_lowSpeed;
}

// The valve events: index = (variant - 1) * 8 + lobe * 4 + event.
std::string ValveEvent(const ReportContext& c, int nIndex) {
  // Example: index 13 gives variant 13 / 8 + 1 = 2, lobe (13 / 4) % 2 = 1 (high speed) and event
  // 13 % 4 = 1 (IVC), which is the high-speed set's actual IVC.
  const int nVariant = nIndex / 8 + 1;
  const CCam& cam = Lobe(c, (nIndex / 4) % 2 == 1);
  const int nEvent = nIndex % 4;  // IVO, IVC, EVO, EVC
  const std::array<const CSimSpecFloat*, 4> nominal = {&cam.m_nominalIvo, &cam.m_nominalIvc,
                                                       &cam.m_nominalEvo, &cam.m_nominalEvc};
  const std::array<const CSimSpecFloat*, 4> actual = {&cam.m_actualIvo, &cam.m_actualIvc,
                                                      &cam.m_actualEvo, &cam.m_actualEvc};
  const std::array<const CSimSpecFloat*, 4> second = {&cam.m_nominalIvo2, &cam.m_nominalIvc2,
                                                      &cam.m_nominalEvo2, &cam.m_nominalEvc2};
  auto on720 = [&](const CSimSpecFloat* p) -> std::string {
    const float e = p->GetValue();
    // The event angle is placed on the 720-degree cycle by event before NormalizeCrankAngle; an
    // IVO of 20 becomes 360 - 20 = 340.
    const float angles[4] = {360.0f - e, e + 540.0f, 180.0f - e, e + 360.0f};
    return Number("%3.1f Deg", {p}, NormalizeCrankAngle(angles[nEvent]));
  };
  switch (nVariant) {
    case 1:
      return U(*nominal[nEvent]);
    case 2:
      return U(*actual[nEvent]);
    case 3:
      return on720(nominal[nEvent]);
    case 4:
      return on720(actual[nEvent]);
    case 5:
      return U(*second[nEvent]);
    // Variant 6 is the second event value shifted by the lobe's advance: intake events use the
    // intake advance and exhaust events the exhaust one. Openings add the advance and closings
    // subtract it, so an IVC of 40 with an advance of 4 gives "36.0 Deg".
    default: {
      const CSimSpecFloat* e = second[nEvent];
      const CSimSpecFloat* a = nEvent < 2 ? &cam.m_intakeAdvance : &cam.m_exhaustAdvance;
      const float fSign = (nEvent % 2 == 0) ? 1.0f : -1.0f;
      return Number("%3.1f Deg", {e, a}, e->GetValue() + fSign * a->GetValue());
    }
  }
}

// The 0.050-inch duration of a lobe: opening + closing + 180.
std::string Duration050(const CSimSpecFloat& open, const CSimSpecFloat& close) {
  // Example: open 20 and close 50 give 250.0.
  return Number("%.1f", {&open, &close}, open.GetValue() + close.GetValue() + 180.0f);
}

// The induction factor as the document computes it, from English values,
// without storing it.
std::string InductionFactor(const ReportContext& c) {
  // These are copies, so the unit conversion below leaves the document's values unchanged.
  CSimSpecFloat flow = c.doc.m_inductionFlow;
  CSimSpecFloat drop = c.doc.m_pressureDrop;
  if (!flow.IsValid() || !drop.IsValid()) return kNoValue;
  flow.ToEnglishUnits();
  drop.ToEnglishUnits();
  // The multiplier depends on whether the pressure drop, in English units, is below 3.
  const float fFactor = flow.GetValue() * (drop.GetValue() < 3.0f ? 5.387931e-05f : 3.810418e-05f);
  return FormatNumber("%1.5f", fFactor);
}

// An intercooler value: "None" without an intercooler.
std::string Intercooler(const ReportContext& c, const CSimSpecFloat& value) {
  const CSimSpecFloat& efficiency = c.doc.m_intercoolerEfficiency;
  if (!efficiency.HasValue()) return kNoValue;
  // Zero efficiency means no intercooler, so both intercooler macros then read "None".
  if (efficiency.GetValue() == 0.0f) return "None";
  return U(value);
}

std::string Calculator(const ReportContext& c, int nMethod, const CSimSpecFloat& value) {
  if (!c.doc.m_bCalculatorUsed) return kNoValue;
  // nMethod 0 shows the value for either calculator method, while 1 or 2 shows it only when the
  // document used that method. So _CRBDIST shows only after a method 1 calculation.
  if (nMethod != 0 && c.doc.m_nCalculatorMethod != nMethod) return kNoValue;
  return U(value);
}

// A component cell of the selected cam cut before its first "/" ("" when it
// cannot be read).
std::string ComponentPart(const ReportContext& c, int nColumn) {
  std::string text;
  if (!c.Cell(kCatalogComponentColumns[nColumn], text)) return {};
  const size_t slash = text.find('/');
  // Example: a cell "AB-12/2" becomes "AB-12"; a cell without "/" is kept whole.
  if (slash != std::string::npos) text.resize(slash);
  return text;
}

std::string AccessoryNotes(const ReportContext& c) {
  if (!c.HasCam()) return {};
  std::vector<int> notes;
  // All component columns feed one list, so a note named by several cells appears once, and the
  // list's limit applies across all of them.
  for (const char* pszColumn : kCatalogComponentColumns) {
    std::string text;
    if (c.Cell(pszColumn, text)) ParseNoteNumbers(text, notes);
  }
  return LookUpNotes(GetComponentData().GetNotes(), notes);
}

std::string Date(const ReportContext& c) {
  const std::time_t now = c.Now();
  std::tm tm{};
  localtime_r(&now, &tm);
  // The day of the month is padded to two digits.
  return std::string(kDayNames[tm.tm_wday]) + ", " + kMonthNames[tm.tm_mon] + " " +
         TwoDigits(tm.tm_mday) + ", " + std::to_string(tm.tm_year + 1900);
}

std::string Time(const ReportContext& c) {
  const std::time_t now = c.Now();
  std::tm tm{};
  localtime_r(&now, &tm);
  // Midnight and noon show as 12: hour 0 gives "12 AM" and hour 13 gives "01 PM".
  const int nHour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  return TwoDigits(nHour) + ":" + TwoDigits(tm.tm_min) + (tm.tm_hour < 12 ? " AM" : " PM");
}

std::string StallSpeed(const ReportContext& c, float fSpeed) {
  const SearchResults& search = c.doc.m_search;
  // Both stall speeds must be positive; otherwise neither stall macro shows a number.
  if (search.m_fStallLow <= 0.0f || search.m_fStallHigh <= 0.0f) return kNoValue;
  return FormatNumber("%.1f", fSpeed);
}

std::string Profile(bool bProfile) {
  return bProfile ? "Profile" : "10-Point";
}

std::vector<MacroEntry> BuildTable() {
  std::vector<MacroEntry> table;
  auto single = [&](const char* pszName, Rule rule, bool bHtml = false) {
    // The id is the table's size before the push, so ids run 0, 1, 2 and on in table order.
    table.push_back({static_cast<int>(table.size()), pszName, -1, rule, bHtml});
  };
  // Members are named prefix1 to prefixN; member i + 1 gets index i, which its rule reads as i.
  auto family = [&](const std::string& prefix, int nCount, Rule rule) {
    for (int i = 0; i < nCount; ++i)
      table.push_back(
          {static_cast<int>(table.size()), prefix + std::to_string(i + 1), i, rule, false});
  };
// Each rule takes the context and the member index. The void casts let rules that use neither
// compile without unused-parameter warnings.
#define RULE(expr)                                   \
  [](const ReportContext& c, int i) -> std::string { \
    (void)c;                                         \
    (void)i;                                         \
    return expr;                                     \
  }

  // General macros and the settings texts.
  single("_VERSION", RULE("6.0.042406, Release 1"));
  single("_DATE", RULE(Date(c)));
  single("_TIME", RULE(Time(c)));
  single("_TESTFILE", RULE(c.specs.m_strTitle));
  single("_COMPANYNAME", RULE(c.specs.m_strCompany));
  single("_ADDRESSLINE1", RULE(c.specs.m_strAddress1));
  single("_ADDRESSLINE2", RULE(c.specs.m_strAddress2));
  single("_PHONEFAX", RULE(c.specs.m_strPhoneFax));
  single("_EMAILWEB", RULE(c.specs.m_strEmailWeb));
  single("_TESTEDBY", RULE(c.specs.m_strTester));
  single("_DESIGNBY", RULE(c.specs.m_strDesigner));
  single("_LOGOFILE", RULE(c.specs.GetLogoFileName()));
  single("_LEFTCHARTFILE", RULE(CReportSpecs::GetLeftChartFileName()));
  single("_RIGHTCHARTFILE", RULE(CReportSpecs::GetRightTopChartFileName()));
  single("_RIGHTPORTPRESSURES", RULE(CReportSpecs::GetRightMidChartFileName()));
  single("_RIGHTPORTVELOCITIES", RULE(CReportSpecs::GetRightBotChartFileName()));
  // These three entries return HTML that ExpandMacro leaves unescaped. Their markup and any macro
  // tokens in them stay live for the second filter pass.
  single("_INCLUDEATBOTTOM", RULE(c.specs.ReadPageBottomText()), true);
  single("_TABLEOFCONTENTS", RULE(c.specs.ReadTableOfContentsText()), true);
  single("_GLOSSARY", RULE(c.specs.ReadGlossaryText()), true);

  // The recommended cam: catalogue texts of the selected row and the
  // document's low-speed lobe set.
  single("_RCUSAGE", RULE(V(c.doc.m_typeOfUse)));
  single("_RCPARTNUM", RULE(c.Text(kPartNumber)));
  single("_RCGRIND", RULE(c.Text(kGrind)));
  single("_RCLIFTER", RULE(c.Text(kLifterType)));
  single("_RCRPMRANGE", RULE(c.Text(kRpmRange)));
  // With no selected cam the text is empty; otherwise the score is checked against the great-fit
  // threshold first, then the good-fit one.
  single("_RCACCURACY", RULE(!c.HasCam()                  ? std::string()
                             : c.fScore >= kGreatFitScore ? std::string("Great Fit")
                             : c.fScore >= kGoodFitScore  ? std::string("Good Fit")
                                                          : std::string("Acceptable")));
  single("_RCCAMFAMILY", RULE(c.Text(kCamFamily)));
  single("_RCCAMDESC", RULE(c.Text(kDescription)));
  single("_RCINTDUR5",
         RULE(Duration050(Lobe(c, false).m_nominalIvo2, Lobe(c, false).m_nominalIvc2)));
  single("_RCINTDURS", RULE(V(Lobe(c, false).m_intakeDuration)));
  single("_RCINTLIFT", RULE(V(Lobe(c, false).m_intakeLift)));
  single("_RCINTLASH", RULE(c.Text(kIntLash)));
  single("_RCINTOPEN5", RULE(V(Lobe(c, false).m_nominalIvo2)));
  single("_RCINTCLOSE5", RULE(V(Lobe(c, false).m_nominalIvc2)));
  single("_RCINTOPENS", RULE(V(Lobe(c, false).m_nominalIvo)));
  single("_RCINTCLOSES", RULE(V(Lobe(c, false).m_nominalIvc)));
  single("_RCLOBEANGLE", RULE(V(Lobe(c, false).m_lobeCenter)));
  single("_RCEXHDUR5",
         RULE(Duration050(Lobe(c, false).m_nominalEvo2, Lobe(c, false).m_nominalEvc2)));
  single("_RCEXHDURS", RULE(V(Lobe(c, false).m_exhaustDuration)));
  single("_RCEXHLIFT", RULE(V(Lobe(c, false).m_exhaustLift)));
  single("_RCEXHLASH", RULE(c.Text(kExhLash)));
  single("_RCEXHOPEN5", RULE(V(Lobe(c, false).m_nominalEvo2)));
  single("_RCEXHCLOSE5", RULE(V(Lobe(c, false).m_nominalEvc2)));
  single("_RCEXHOPENS", RULE(V(Lobe(c, false).m_nominalEvo)));
  single("_RCEXHCLOSES", RULE(V(Lobe(c, false).m_nominalEvc)));
  single("_RCINTCLINE", RULE(V(Lobe(c, false).m_nominalIntakeCenterline)));

  // Application, peaks and short block.
  single("_OATYPE", RULE(std::string(c.doc.m_useTypeValue.GetValue() == 0   ? "Automotive"
                                     : c.doc.m_useTypeValue.GetValue() == 1 ? "Truck"
                                     : c.doc.m_useTypeValue.GetValue() == 2 ? "Marine"
                                     : c.doc.m_useTypeValue.GetValue() == 3 ? "Oval"
                                                                            : "Drag")));
  single("_OAWEIGHT", RULE(V(c.doc.m_vehicleWeight)));
  single("_OATEMP", RULE(V(c.doc.m_airTemperature)));
  single("_OAALT", RULE(V(c.doc.m_altitude)));
  single("_OACARB", RULE(std::string(c.doc.m_bEfi ? "Electronic Fuel Injection" : "Carburator")));
  single("_OANA", RULE(std::string(c.doc.m_bForcedInduction ? "Yes" : "No")));
  single("_OANI", RULE(std::string(c.doc.m_bNitrous ? "Yes" : "No")));
  single("_PPHP", RULE(V(c.doc.m_maxHorsepower)));
  single("_PPHPRPM", RULE(V(c.doc.m_maxHorsepowerRpm)));
  single("_PAHP", RULE(V(c.doc.m_averageHorsepower)));
  single("_PPTQ", RULE(V(c.doc.m_maxTorque)));
  single("_PPTQRPM", RULE(V(c.doc.m_maxTorqueRpm)));
  single("_PATQ", RULE(V(c.doc.m_averageTorque)));
  single("_SBTYPE", RULE(V(c.doc.m_shortBlockType)));
  single("_SBBORE", RULE(U(c.doc.m_bore)));
  single("_SBSTROKE", RULE(U(c.doc.m_stroke)));
  single("_SBNUMCYL", RULE(V(c.doc.m_numCylinders)));
  single("_SBCYLVOL", RULE(U(c.doc.m_cylinderVolume)));
  single("_SBTOTVOL", RULE(U(c.doc.m_totalBlockVolume)));
  single("_SBRODLEN", RULE(U(c.doc.m_rodLength)));
  single("_SBRODRAT", RULE(V(c.doc.m_rodRatio)));
  single("_SBPINOFF", RULE(U(c.doc.m_wristPinOffset)));

  // Cylinder heads and their airflow record.
  single("_CHTYPE", RULE(V(c.doc.m_cylinderHeadType)));
  single("_CHFTYPE", RULE(V(c.doc.m_cylinderHeadType)));
  single("_CHNUMIV", RULE(V(c.doc.m_numIntakeValves)));
  single("_CHNUMEV", RULE(V(c.doc.m_numExhaustValves)));
  single("_CHIVDIA", RULE(U(c.doc.m_intakeValveDiameter)));
  single("_CHEVDIA", RULE(U(c.doc.m_exhaustValveDiameter)));
  single("_CHFFILENAME", RULE(V(c.doc.m_airflowFile)));
  single("_CHFIPFNAME", RULE(std::string(kNoValue)));
  single("_CHFEPFNAME", RULE(std::string(kNoValue)));
  single("_CHFIVTDIA", RULE(U(c.doc.m_cylHeadFlow.m_intake.m_testDiameter)));
  single("_CHFIVTP", RULE(U(c.doc.m_cylHeadFlow.m_intake.m_testPressure)));
  single("_CHFIVTNUM", RULE(V(c.doc.m_cylHeadFlow.m_intake.m_valvesPerPort)));
  single("_CHFEVTDIA", RULE(U(c.doc.m_cylHeadFlow.m_exhaust.m_testDiameter)));
  single("_CHFEVTP", RULE(U(c.doc.m_cylHeadFlow.m_exhaust.m_testPressure)));
  single("_CHFEVTNUM", RULE(V(c.doc.m_cylHeadFlow.m_exhaust.m_valvesPerPort)));
  family("_CHFIVFLOW", 10, RULE(V(c.doc.m_cylHeadFlow.m_intake.m_flow[i])));
  family("_CHFIVLIFT", 10, RULE(V(c.doc.m_cylHeadFlow.m_intake.m_lift[i])));
  family("_CHFEVFLOW", 10, RULE(V(c.doc.m_cylHeadFlow.m_exhaust.m_flow[i])));
  family("_CHFEVLIFT", 10, RULE(V(c.doc.m_cylHeadFlow.m_exhaust.m_lift[i])));
  single("_CHFNOTES1", RULE(c.doc.m_cylHeadFlow.GetIntakeNote()));
  single("_CHFNOTES2", RULE(c.doc.m_cylHeadFlow.GetExhaustNote()));

  // Compression ratio and its calculator (method 1 measured, 2 known volumes).
  single("_CRVALUE", RULE(V(c.doc.m_compressionRatio)));
  // Without the calculator this reads "***"; method 2 reads "Known Volumes" and any other method
  // "Measured Volumes".
  single("_CRTYPE", RULE(std::string(!c.doc.m_bCalculatorUsed         ? kNoValue
                                     : c.doc.m_nCalculatorMethod == 2 ? "Known Volumes"
                                                                      : "Measured Volumes")));
  single("_CRCHVOL", RULE(Calculator(c, 0, c.doc.m_headChamberVolume)));
  single("_CRHGVOL", RULE(Calculator(c, 0, c.doc.m_headGasketVolume)));
  single("_CRKDMVOL", RULE(Calculator(c, 2, c.doc.m_pistonDomeVolume)));
  single("_CRKRLVOL", RULE(Calculator(c, 2, c.doc.m_pistonReliefsVolume)));
  single("_CRKDECK", RULE(Calculator(c, 2, c.doc.m_pistonToDeckAtTdc)));
  single("_CRDECKVOL", RULE(Calculator(c, 0, c.doc.m_deckVolume)));
  single("_CRBDIST", RULE(Calculator(c, 1, c.doc.m_pistonDownBoreDistance)));
  single("_CRBMVOL", RULE(Calculator(c, 1, c.doc.m_pistonToDeckMeasuredVolume)));

  // Induction, forced induction, fuel and exhaust.
  single("_IMANTYPE", RULE(V(c.doc.m_manifoldType)));
  single("_IFLOW", RULE(U(c.doc.m_inductionFlow)));
  single("_IPRES", RULE(U(c.doc.m_pressureDrop)));
  single("_IIRTBDIA", RULE(U(c.doc.m_throttleBoreDiameter)));
  single("_IIRTSTYLE", RULE(V(c.doc.m_throttleStyle)));
  single("_IFCOEF", RULE(InductionFactor(c)));
  single("_IPCARBN", RULE(V(c.doc.m_numCarburetors)));
  single("_IPCARBF", RULE(std::string(kNoValue)));
  single("_IFORCED", RULE(V(c.doc.m_forcedInductionType)));
// A blower value shows "NA" when the condition on the blower kind holds, else the document value
// with its units.
#define BLOWER(cond, spec) RULE((cond) ? std::string("NA") : U(c.doc.spec))
  single("_INUMTURBO",
         BLOWER(c.doc.m_nBlowerKind == 0 || (c.doc.m_nBlowerKind >= 2 && c.doc.m_nBlowerKind <= 4),
                m_numTurbos));
  single("_ITURBSIZE",
         BLOWER(c.doc.m_nBlowerKind == 0 || (c.doc.m_nBlowerKind >= 2 && c.doc.m_nBlowerKind <= 4),
                m_blowerTurbineDiameter));
  single("_IARRATIO",
         BLOWER(c.doc.m_nBlowerKind == 0 || (c.doc.m_nBlowerKind >= 2 && c.doc.m_nBlowerKind <= 4),
                m_blowerTurbineAR));
  single("_IIRATIO", BLOWER(c.doc.m_nBlowerKind == 0 || c.doc.m_nBlowerKind == 1 ||
                                c.doc.m_nBlowerKind == 3 || c.doc.m_nBlowerKind == 4,
                            m_blowerInternalRatio));
  single("_IBELTR",
         BLOWER(c.doc.m_nBlowerKind == 0 || c.doc.m_nBlowerKind == 1, m_blowerBeltRatio));
  single("_IBOOST", BLOWER(c.doc.m_nBlowerKind == 0, m_blowerBoostLimit));
#undef BLOWER
  single("_IINTRCOOL", RULE(Intercooler(c, c.doc.m_intercoolerEfficiency)));
  single("_IICPD", RULE(Intercooler(c, c.doc.m_intercoolerPressureDrop)));
  single("_FTYPE", RULE(V(c.doc.m_fuelType)));
  single("_FNITROUSHP", RULE(U(c.doc.m_fuel.m_nitrousFlow)));
  single("_FWARATIO", RULE(U(c.doc.m_fuel.m_airFuelRatio)));
  single("_ETYPE", RULE(V(c.doc.m_exhaustSystem)));

  // Camshaft: LS names read the low-speed lobe set, HS names the high-speed one.
  single("_CMNAME", RULE(V(Lobe(c, false).m_camType)));
  single("_CMLTYPE", RULE(V(Lobe(c, false).m_lifterType)));
  single("_CMVT", RULE(std::string(c.doc.m_camSet.IsDualProfile() ? "On" : "Off")));
  single("_CMHSRPM", RULE(U(c.doc.m_camSet.m_activationRpm)));
// Defines two entries with one expression: the first reads the low-speed lobe set, the second the
// high-speed one.
#define LOBES(ls, hs, expr)                                   \
  single(ls, [](const ReportContext& c, int) -> std::string { \
    const CCam& cam = Lobe(c, false);                         \
    return expr;                                              \
  });                                                         \
  single(hs, [](const ReportContext& c, int) -> std::string { \
    const CCam& cam = Lobe(c, true);                          \
    return expr;                                              \
  })
  LOBES("_CMILIFTLS", "_CMILIFTHS", U(cam.m_intakeLift));
  LOBES("_CMIDURLS", "_CMIDURHS", U(cam.m_intakeDuration));
  LOBES("_CMICTLLS", "_CMICTLHS", U(cam.m_nominalIntakeCenterline));
  LOBES("_CMITCTLLS", "_CMTICTLHS", U(cam.m_actualIntakeCenterline));
  LOBES("_CMIARLS", "_CMIARHS", U(cam.m_intakeAdvance));
  LOBES("_CMIWALS", "_CMIWAHS", Profile(cam.m_bProfile1Valid));
  LOBES("_CMILALS", "_CMILAHS", U(cam.m_rampRate));
  LOBES("_CMELALS", "_CMELAHS", U(cam.m_rampRate));
  LOBES("_CMELIFTLS", "_CMELIFTHS", U(cam.m_exhaustLift));
  LOBES("_CMEDURLS", "_CMEDURHS", U(cam.m_exhaustDuration));
  LOBES("_CMECTLS", "_CMECTLHS", U(cam.m_nominalExhaustCenterline));
  LOBES("_CMETCLLS", "_CMTECTLHS", U(cam.m_actualExhaustCenterline));
  LOBES("_CMEARLS", "_CMEARHS", U(cam.m_exhaustAdvance));
  LOBES("_CMEWALS", "_CMEWAHS", Profile(cam.m_bProfile2Valid));
  LOBES("_CMCLLS", "_CMLCTAHS", U(cam.m_lobeCenter));
  LOBES("_CMOVLLS", "_CMOVLHS", U(cam.m_overlap));
  LOBES("_CMMETHLS", "_CMMETHHS", V(cam.m_timingMethod));
#undef LOBES

  // Valve events: variant by variant, IVO/IVC/EVO/EVC of the low-speed and
  // then of the high-speed lobe set.
  int nEventIndex = 0;
  // Names run _IVOL1, _IVCL1, _EVOL1, _EVCL1, _IVOH1 and on to _EVCH6. The running index follows
  // the same order, which is the order ValveEvent decodes.
  for (int nVariant = 1; nVariant <= 6; ++nVariant)
    for (const char* pszLobe : {"L", "H"})
      for (const char* pszEvent : {"_IVO", "_IVC", "_EVO", "_EVC"})
        table.push_back({static_cast<int>(table.size()),
                         std::string(pszEvent) + pszLobe + std::to_string(nVariant), nEventIndex++,
                         &ValveEvent, false});

  single("_NOTES", RULE(V(c.doc.m_notes)));

  // The curves at the 28 engine speeds.
#define CURVE(prefix, fmt, expr) family(prefix, kReportPoints, RULE(FormatNumber(fmt, (expr))))
  // Each family has kReportPoints members, with _RPM1 to _RPM28 reading points 0 to 27, and
  // formats one value of its point.
  CURVE("_RPM", "%.0f", c.doc.GetRpmAt(i));
  CURVE("_HP", "%.0f", c.doc.GetHorsepowerAt(i));
  // With nitrous, GAS curves read RunWithoutNitrous's run and NINC curves the gain of the full run
  // over it. Without nitrous, GAS equals the full curve and NINC is 0.
  CURVE("_HPGAS", "%.0f", c.Nitrous() ? c.NoNitrousHp(i) : c.doc.GetHorsepowerAt(i));
  CURVE("_HPNINC", "%.0f", c.Nitrous() ? c.doc.GetHorsepowerAt(i) - c.NoNitrousHp(i) : 0.0f);
  CURVE("_TORQ", "%.0f", c.doc.GetTorqueAt(i));
  CURVE("_TQGAS", "%.0f", c.Nitrous() ? c.NoNitrousTorque(i) : c.doc.GetTorqueAt(i));
  CURVE("_TQNINC", "%.0f", c.Nitrous() ? c.doc.GetTorqueAt(i) - c.NoNitrousTorque(i) : 0.0f);
  CURVE("_IMPRES", "%.2f", c.doc.GetManifoldPressureAt(i));
  CURVE("_VEFF", "%.1f", c.doc.GetVolEfficiencyAt(i));
  CURVE("_BMEP", "%.1f", c.doc.GetBmepAt(i));
  CURVE("_IHP", "%.0f", c.doc.GetIndicatedHpAt(i));
  CURVE("_FHP", "%.0f", c.doc.GetFrictionHpAt(i));
  CURVE("_PHP", "%.0f", c.doc.GetPumpingHpAt(i));
  CURVE("_MEFF", "%.1f", c.doc.GetMechEfficiencyAt(i));
  CURVE("_INDFLOW", "%.1f", c.doc.GetInductionFlowAt(i));
  CURVE("_RINDFLOW", "%.0f", c.doc.GetRecommendedInductionFlowAt(i));
  CURVE("_PFORCE", "%.0f", c.doc.GetPistonForceAt(i));
  CURVE("_PSPEED", "%.0f", c.doc.GetPistonSpeedAt(i));
  CURVE("_IMEP", "%.1f", c.doc.GetImepAt(i));
  CURVE("_FMEP", "%.1f", c.doc.GetFmepAt(i));
  CURVE("_PMEP", "%.1f", c.doc.GetPmepAt(i));
#undef CURVE

  single("_LOWSTALLRPM", RULE(StallSpeed(c, c.doc.m_search.m_fStallLow)));
  single("_HIGHSTALLRPM", RULE(StallSpeed(c, c.doc.m_search.m_fStallHigh)));

  // The selected cam's components: member n reads the n-th component column.
  family("_ACCESSORY", kComponentSlots,
         RULE(ComponentPart(c, i).empty() ? std::string(kNoValue)
                                          : std::string(kCatalogComponentColumns[i])));
  // A _PARTNO member shows its cell's part before any "/", while the matching _ACCESSORY member
  // shows the column's name instead. An empty or unreadable cell gives "***" for both.
  family("_PARTNO", kComponentSlots,
         RULE(ComponentPart(c, i).empty() ? std::string(kNoValue) : ComponentPart(c, i)));
  single("_ACCESSORYNOTES", RULE(AccessoryNotes(c)));
#undef RULE
  return table;
}

// entries is declared first, so it is built before byName takes pointers into it. The vector is
// never changed afterwards, so those pointers stay valid. emplace keeps the first entry of a
// repeated name.
struct MacroTable {
  std::vector<MacroEntry> entries = BuildTable();
  std::unordered_map<std::string, const MacroEntry*> byName = [this] {
    std::unordered_map<std::string, const MacroEntry*> map;
    for (const MacroEntry& e : entries) map.emplace(e.name, &e);
    return map;
  }();
};

const MacroTable& GetMacroTable() {
  // Built once, on the first call, under the language's rule for function-local statics.
  static const MacroTable table;
  return table;
}

// The expansion as HTML text: markup shows as text, line ends become <br>,
// and "_" cannot start a token of the next pass.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // An escaped underscore cannot start a token in the second ProcessFile pass, so plain text
      // such as a note is never expanded as a macro.
      case '_':
        out += "&#95;";
        break;
      case '\r':
        // A "\r\n" pair gives one <br>, as does a lone "\r" or "\n".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n':
        out += "<br>";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

}  // namespace

CReportMacros::CReportMacros(CTorvaneDoc* pDoc, CReportSpecs* pSpecs)
    : m_pDoc(pDoc), m_pSpecs(pSpecs) {
  // Both pointers are kept, not owned, and GenerateReport checks them again.
  TORVANE_VERIFY(pDoc != nullptr && pSpecs != nullptr, kSource);
}

// Every name in table order, with the members of a family in member order.
std::vector<std::string> CReportMacros::GetMacroNames() {
  std::vector<std::string> names;
  for (const MacroEntry& e : GetMacroTable().entries) names.push_back(e.name);
  return names;
}

bool CReportMacros::ExpandMacro(const std::string& token, std::string& expansion) {
  TORVANE_VERIFY(!token.empty(), kSource);
  const auto& byName = GetMacroTable().byName;
  const auto it = byName.find(token);
  // An unknown token returns false, so ProcessFile copies it unchanged.
  if (it == byName.end()) return false;
  const MacroEntry& entry = *it->second;
  expansion = kNoValue;
  const CTorvaneDoc& doc = *m_pDoc;
  // Without search results, every known macro, _DATE and _VERSION included, expands to "***".
  if (doc.m_search.m_nResultCount <= 0) return true;

  ReportContext context{*this, doc, *m_pSpecs, -1, 0.0f, {}};
  // The host's selected row indexes the search results. A row outside the result count or the
  // results vector leaves no cam selected.
  const int nRow = doc.GetHost() ? doc.GetHost()->GetSelectedCamRow(doc) : -1;
  const auto& results = doc.m_search.m_results;
  if (nRow >= 0 && nRow < doc.m_search.m_nResultCount && nRow < static_cast<int>(results.size())) {
    context.nCatalogRow = results[nRow].m_nRow;
    context.fScore = results[nRow].m_fScore;
    const CSpreadSheet& catalog = GetComponentData().GetCatalog();
    // A row cut short reads its missing cells as empty, as the output view shows them.
    for (int t = 0; t < kCatalogTextCount; ++t)
      context.texts[t] = CatalogCell(catalog, context.nCatalogRow,
                                     catalog.FindColumn(kCatalogTextColumns[t]));
  }
  // The rule gets the member index, or -1 for a single macro.
  const std::string text = entry.rule(context, entry.index);
  // Rule text is escaped unless the entry already returns HTML.
  expansion = entry.bHtml ? text : EscapeHtml(text);
  return true;
}

void CReportMacros::RunWithoutNitrous() {
  CTorvaneDoc& doc = *m_pDoc;
  // The fuel type, nitrous flow and modified flag are saved so the document can be restored after
  // the no-nitrous run.
  const CSimSpecPopUp keptFuel = doc.m_fuelType;
  const CSimSpecFloat keptNitrous = doc.m_fuel.m_nitrousFlow;
  const bool bModified = doc.IsModified();

  doc.ChooseFuelWithoutNitrous();
  doc.RunSimulation(false, false);
  // All kMaxPoints points are stored; the curve macros read the first kReportPoints of them.
  for (int i = 0; i < CSimResults::kMaxPoints; ++i) {
    m_fNoNitrousHp[i] = doc.GetHorsepowerAt(i);
    m_fNoNitrousTorque[i] = doc.GetTorqueAt(i);
  }

  doc.m_fuelType = keptFuel;
  doc.m_fuel.m_nitrousFlow = keptNitrous;
  // The second run returns the document's results to the real settings. Restoring the flag keeps
  // the report from marking the document as changed.
  doc.RunSimulation(false, false);
  doc.SetModifiedFlag(bModified);
}

bool CReportMacros::GenerateReport() {
  TORVANE_VERIFY(m_pDoc != nullptr && m_pSpecs != nullptr, kSource);
  // Cleared first, so a failure anywhere below leaves ShowReport refusing to hand on the output.
  m_bGenerated = false;
  // Settings not yet set are loaded from those saved under the document title; when none load,
  // defaults for that title are used.
  if (!m_pSpecs->IsSet() && !m_pSpecs->LoadSaved(m_pDoc->GetTitle()))
    m_pSpecs->SetDefaults(m_pDoc->GetTitle());

  const CSimSpecFloat& nitrous = m_pDoc->m_fuel.m_nitrousFlow;
  // The no-nitrous curves are computed only when a positive nitrous flow is set; otherwise the
  // curve rules never read them.
  m_bNitrous = nitrous.HasValue() && nitrous.GetValue() > 0.0f;
  if (m_bNitrous) RunWithoutNitrous();

  SeedFoliosetFolder();
  const std::string inputPath = m_pSpecs->GetInputFilePath();
  const std::string tempPath = CReportSpecs::GetTempFilePath();
  const std::string outputPath = m_pSpecs->GetOutputFilePath();
  // The first pass expands the template. The second expands macro tokens brought in by the
  // included HTML texts, since escaped texts have no "_" left. The second pass runs only when the
  // first succeeds.
  const bool bOk = ProcessFile(inputPath, tempPath) && ProcessFile(tempPath, outputPath);

  // The left chart picture is saved whether or not the filter passes succeeded.
  if (IDocumentHost* pHost = m_pDoc->GetHost())
    pHost->SaveChartPicture(*m_pDoc, CReportSpecs::GetLeftChartFilePath());
  m_bGenerated = bOk;
  return bOk;
}

void CReportMacros::ShowReport(bool bPreview) {
  if (!m_bGenerated) return;  // the failure has been shown; never hand on an old report
  const std::string path = m_pSpecs->GetOutputFilePath();
  IDocumentHost* pHost = m_pDoc->GetHost();
  // The output file must open for reading, and the host must exist and print or preview it. If any
  // of these fails, message 130 is shown.
  if (!OpenFileForReading(path) || !pHost || !pHost->PrintReportFile(*m_pDoc, path, bPreview))
    ShowErrorMessage(kMsgCannotShowReport);
}

void CReportMacros::PrintReport() {
  ShowReport(false);
}

void CReportMacros::ViewReport() {
  ShowReport(true);
}
