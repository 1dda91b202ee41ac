/*
 * Keeps the port airflow record of both head sides and moves it between the editor, a built-in
 * head table and airflow files. Helpers in the anonymous namespace each work on one CFlowSide, so
 * every intake/exhaust pair of public methods shares one body and passes only its side and failure
 * code. Methods that put values in inches (Reset, SetHeadTypeDefaults, lift extrapolation, Write)
 * first switch both sides to English with SetMetricUnits(0), then restore the caller's unit
 * system. The readers switch to English and adopt the file's unit line at the end. ReadFile parses
 * into a copy and keeps it only after the whole file and its close succeed.
 */
#include "Sim/CylHeadFlow.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Controls/SimUnits.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Misc/FileChooser.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"

namespace {

constexpr const char* kSource = "Sim\\CylHeadFlow";
constexpr const char* kVersion = "6.0";
constexpr uint16_t kMsgWrongAirflowVersion = 49;
// Lift range in inches of every lift spec; ExtrapolateLifts also clamps to it.
constexpr float kLiftMin = 0.01f, kLiftMax = 1.5f;
// Every built-in head has eight points per side, so loading one sets both point counts to 8.
constexpr int kHeadPoints = 8;

// Versions of the older airflow format that can still be read.
constexpr std::string_view kOlderVersions[] = {"4.2",  "4.11", "4.10", "4.06", "4.05",
                                               "3.10", "3.08", "3.07", "3.06", "3.05"};

template <size_t... I>
std::array<CSimSpecFloat, sizeof...(I)> Repeat(const CSimSpecFloat& spec,
                                               std::index_sequence<I...>) {
  return {((void)I, spec)...};
}

// The ten identical specs that each side's flow and lift arrays start from.
std::array<CSimSpecFloat, CCylHeadFlow::kMaxPoints> TenPoints(const CSimSpecFloat& spec) {
  return Repeat(spec, std::make_index_sequence<CCylHeadFlow::kMaxPoints>());
}

// A typical head of the cylinder-head menu, measured at 28 inches of water.
struct BuiltInHead {
  // Matched exactly, case included, by IsBuiltInHead and SetHeadTypeDefaults.
  std::string_view key;
  const char* description;
  float intakeDiameter, exhaustDiameter;
  int valvesPerPort;
  // One of the kLifts tables, shared by several heads and used for both intake and exhaust.
  const float* lifts;
  // Airflow at the lift of the same index, stored as whole numbers and turned into float when
  // loaded.
  int intakeFlow[kHeadPoints];
  int exhaustFlow[kHeadPoints];
};

// Lifts in inches; each table rises strictly and stays within 0.01..1.5, so a loaded head passes
// the lift-order check.
constexpr float kLiftsA[kHeadPoints] = {0.2f, 0.3f, 0.4f, 0.5f, 0.55f, 0.6f, 0.65f, 0.7f};
constexpr float kLiftsB[kHeadPoints] = {0.05f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
constexpr float kLiftsC[kHeadPoints] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
constexpr float kLiftsD[kHeadPoints] = {0.06f, 0.12f, 0.18f, 0.24f, 0.31f, 0.37f, 0.43f, 0.46f};
constexpr float kLiftsE[kHeadPoints] = {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f};

// clang-format off
constexpr BuiltInHead kHeads[] = {
  {"PN_CYLHD_LOWPER_STOCK", "2-Valve, Wedge, Low Perf/Stock Ports & Valves", 2.02f, 1.6f, 1, kLiftsA,
   {126, 167, 201, 207, 211, 211, 214, 214}, {92, 110, 118, 123, 124, 124, 125, 125}},
  {"PN_CYLHD_LOWPER_PKTPORT", "2-Valve, Wedge, Low Perf/Pocket Porting", 2.02f, 1.6f, 1, kLiftsA,
   {133, 176, 213, 219, 223, 223, 227, 227}, {97, 116, 125, 130, 131, 131, 132, 132}},
  {"PN_CYLHD_LOWPER_PORT_LRGVAL", "2-Valve, Wedge, Low Perf/Ported, Large Valves", 2.02f, 1.6f, 1, kLiftsA,
   {130, 177, 217, 239, 242, 242, 242, 242}, {101, 133, 153, 164, 164, 164, 171, 171}},
  {"PN_CYLHD_WEDGE_STOCK_PORT_VAL", "2-Valve, Wedge, HP/Stock Ports And Valves", 2.02f, 1.6f, 1, kLiftsA,
   {134, 176, 213, 219, 223, 223, 227, 227}, {97, 116, 125, 130, 131, 131, 132, 132}},
  {"PN_CYLHD_WEDGE_PKTPORT_STOCKVAL", "2-Valve, Wedge, HP/Pocket Porting, Stock Valve Size", 2.02f, 1.6f, 1, kLiftsA,
   {138, 187, 230, 253, 256, 256, 256, 256}, {107, 141, 162, 174, 174, 174, 181, 181}},
  {"PN_CYLHD_WEDGE_PKTPORT_LRGVAL", "2-Valve, Wedge, HP/Pocket Porting, Large Valves", 2.02f, 1.6f, 1, kLiftsA,
   {140, 191, 234, 257, 261, 261, 261, 261}, {109, 143, 165, 177, 177, 177, 184, 184}},
  {"PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "2-Valve, Wedge, HP/Fully Ported, Large Valves", 2.04f, 1.625f, 1, kLiftsA,
   {139, 194, 240, 270, 278, 284, 284, 285}, {110, 152, 184, 187, 191, 194, 197, 197}},
  {"PN_CYLHD_WEDGE_PROSTOCK", "2-Valve, Wedge, All-Out Porting And Mods", 2.08f, 1.65f, 1, kLiftsB,
   {34, 68, 140, 204, 257, 287, 306, 323}, {30, 60, 114, 155, 194, 216, 227, 240}},
  {"PN_CYLHD_CANTOVL_STOCK_PORT_VAL", "2-Valve, Hemi, Stock Ports, Stock Valves", 2.19f, 1.88f, 1, kLiftsA,
   {141, 193, 235, 259, 263, 263, 263, 263}, {119, 157, 180, 193, 193, 193, 201, 201}},
  {"PN_CYLHD_CANTOVL_PKTPORT_STKVAL", "2-Valve, Hemi, Pocket Ported, Stock Valves", 2.19f, 1.88f, 1, kLiftsA,
   {163, 222, 272, 299, 303, 303, 303, 303}, {137, 181, 208, 223, 223, 223, 232, 232}},
  {"PN_CYLHD_CANTOVL_PKTPORT_LRGVAL", "2-Valve, Hemi, Pocket Ported, Large Valves", 2.19f, 1.88f, 1, kLiftsA,
   {167, 227, 279, 307, 311, 311, 311, 311}, {141, 185, 213, 228, 228, 228, 238, 238}},
  {"PN_CYLHD_CANTRECT_FULLPORT", "2-Valve, Hemi, High-Flow, Fully Ported", 2.25f, 1.9f, 1, kLiftsB,
   {40, 80, 165, 241, 304, 338, 361, 381}, {37, 75, 143, 195, 244, 272, 285, 302}},
  {"PN_CYLHD_CANTRECT_PROSTOCK", "2-Valve, Hemi, High-Flow, All-Out Porting/Mods", 2.42f, 1.9f, 1, kLiftsC,
   {191, 284, 355, 424, 460, 499, 525, 534}, {170, 227, 280, 343, 382, 413, 419, 425}},
  {"PN_CYLHD_4VAL_STOCK_PORT_VAL", "4-Valve, Hemi, Stock Ports And Valves", 1.6f, 1.4f, 2, kLiftsD,
   {44, 86, 130, 156, 179, 198, 206, 212}, {40, 87, 131, 152, 165, 172, 178, 185}},
  {"PN_CYLHD_4VAL_PORT_LRGVAL", "4-Valve, Hemi, Ported With Large Valves", 1.6f, 1.4f, 2, kLiftsD,
   {52, 102, 154, 184, 212, 235, 245, 251}, {47, 100, 150, 174, 188, 197, 204, 211}},
  {"PN_CYLHD_4VAL_RACEPORT", "4-Valve, Hemi, Race Porting And Mods", 1.6f, 1.4f, 2, kLiftsD,
   {67, 132, 199, 239, 274, 304, 318, 325}, {61, 130, 194, 226, 244, 255, 263, 275}},
  {"PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR", "2-Valve, Pentroof, Stock Ports, Stock Valves", 1.518f, 1.303f, 1, kLiftsA,
   {98, 134, 163, 180, 182, 182, 182, 182}, {83, 109, 125, 134, 134, 134, 139, 139}},
  {"PN_CYLHD_CANTOVL_PKTPORT_STKVAL_PR", "2-Valve, Pentroof, Pocket Ported, Stock Valves", 1.518f, 1.303f, 1, kLiftsA,
   {113, 154, 189, 207, 210, 210, 210, 210}, {95, 125, 144, 155, 155, 155, 161, 161}},
  {"PN_CYLHD_CANTOVL_PKTPORT_LRGVAL_PR", "2-Valve, Pentroof, Pocket Ported, Large Valves", 1.518f, 1.303f, 1, kLiftsA,
   {116, 157, 193, 213, 216, 216, 216, 216}, {98, 128, 148, 158, 158, 158, 165, 165}},
  {"PN_CYLHD_CANTRECT_FULLPORT_PR", "2-Valve, Pentroof, High-Flow, Fully Ported", 1.56f, 1.317f, 1, kLiftsB,
   {28, 56, 114, 167, 211, 234, 250, 264}, {26, 52, 99, 135, 169, 189, 198, 209}},
  {"PN_CYLHD_CANTRECT_PROSTOCK_PR", "2-Valve, Pentroof, High-Flow, All-Out Porting/Mods", 1.677f, 1.317f, 1, kLiftsC,
   {132, 197, 246, 294, 319, 346, 364, 370}, {118, 157, 194, 238, 265, 286, 290, 295}},
  {"PN_CYLHD_4VAL_STOCK_PORT_VAL_PR", "4-Valve, Pentroof, Stock Ports And Valves", 1.303f, 1.106f, 2, kLiftsE,
   {37, 75, 117, 151, 174, 194, 233, 253}, {31, 64, 99, 128, 148, 165, 197, 215}},
  {"PN_CYLHD_4VAL_PORT_LRGVAL_PR", "4-Valve, Pentroof, Ported With Large Valves", 1.303f, 1.106f, 2, kLiftsE,
   {42, 87, 136, 174, 213, 241, 288, 311}, {36, 74, 115, 148, 180, 205, 244, 264}},
  {"PN_CYLHD_4VAL_RACEPORT_PR", "4-Valve, Pentroof, Race Porting And Mods", 1.378f, 1.142f, 2, kLiftsE,
   {48, 98, 154, 197, 241, 273, 326, 352}, {39, 81, 127, 163, 200, 226, 270, 291}},
};
// clang-format on

void SetPointCount(CCylHeadFlow::CFlowSide& side, int n) {
  // The count must stay within 4..10, because it indexes the ten-point arrays.
  TORVANE_VERIFY(n >= CCylHeadFlow::kMinPoints && n <= CCylHeadFlow::kMaxPoints, kSource);
  side.m_nPointCount = n;
  // Points from n on lose their values, so raising the count later shows empty points, not stale
  // ones; n = 6 clears indices 6..9.
  for (int i = n; i < CCylHeadFlow::kMaxPoints; ++i) {
    side.m_flow[i].ClearValue();
    side.m_lift[i].ClearValue();
  }
}

// Switches every unit-bearing spec of the side, the unused points included, so all ten points
// share one unit system. Valves per port and the note have no units.
void SetSideUnits(CCylHeadFlow::CFlowSide& side, bool bEnglish) {
  side.m_testDiameter.SetUnits(bEnglish);
  side.m_testPressure.SetUnits(bEnglish);
  for (auto& flow : side.m_flow) flow.SetUnits(bEnglish);
  for (auto& lift : side.m_lift) lift.SetUnits(bEnglish);
}

// Point i lifts higher than the point before it (point 0 always does).
bool LiftRises(const CCylHeadFlow::CFlowSide& side, int i) {
  if (i == 0) return true;
  const CSimSpecFloat& lift = side.m_lift[i];
  const CSimSpecFloat& prev = side.m_lift[i - 1];
  // Compares the values in the current units. A missing value on either point fails, and so do
  // equal lifts, because the difference must be above zero.
  return lift.IsValid() && prev.IsValid() && lift.GetValue() - prev.GetValue() > 0.0f;
}

// Point k has a lift that rises over the point before it once both are in
// inches, where the extrapolation steps: two metric lifts an ulp apart can
// meet when they are divided back (the record itself is left as it is).
bool RisesInInches(const CCylHeadFlow::CFlowSide& side, int k) {
  CSimSpecFloat lift = side.m_lift[k];
  lift.ToEnglishUnits();
  // A point without a lift fails even when k is 0.
  if (!lift.IsValid()) return false;
  if (k == 0) return true;
  CSimSpecFloat prev = side.m_lift[k - 1];
  prev.ToEnglishUnits();
  return prev.IsValid() && lift.GetValue() - prev.GetValue() > 0.0f;
}

bool CheckLiftOrder(const CCylHeadFlow::CFlowSide& side, int i, uint16_t nFailCode,
                    uint16_t& nCode) {
  // Point 0 is accepted before the range check, whatever the count.
  if (i == 0) return true;
  TORVANE_VERIFY(i > 0 && i < side.m_nPointCount, kSource);
  if (LiftRises(side, i)) return true;
  // nCode is written only on failure.
  nCode = nFailCode;
  return false;
}

int ReadPointCount(FILE* fp) {
  // Counts outside 4..10 are rejected before SetPointCount would assert on them.
  const int n = ReadIntLine(fp);
  if (n < CCylHeadFlow::kMinPoints || n > CCylHeadFlow::kMaxPoints) {
    throw CFileError(kMsgFileInvalidValue);
  }
  return n;
}

int ReadUnits(FILE* fp) {
  const int n = ReadIntLine(fp);
  // Only 0 or 1, the two values SetMetricUnits accepts.
  if (n != 0 && n != 1) throw CFileError(kMsgFileInvalidValue);
  return n;
}

std::string ReadTrimmedLine(FILE* fp) {
  std::string line = ReadRawLine(fp);
  Trim(line);
  return line;
}

void ReadPoints(CCylHeadFlow::CFlowSide& side, int n, FILE* fp) {
  // All n lifts first, then all n flows, the order WritePoints writes them.
  for (int i = 0; i < n; ++i) side.m_lift[i].Read(fp);
  for (int i = 0; i < n; ++i) side.m_flow[i].Read(fp);
}

void WritePoints(CCylHeadFlow::CFlowSide& side, FILE* fp) {
  for (int i = 0; i < side.m_nPointCount; ++i) side.m_lift[i].Write(fp);
  for (int i = 0; i < side.m_nPointCount; ++i) side.m_flow[i].Write(fp);
}

constexpr const char* kFlowFilesFolder = "FlowFiles (.PFW)";

// Where the shipped airflow files are.
std::string FlowFilesFolder() {
  // The open chooser starts here; the save chooser asks GetWritableDataFolder for the same folder
  // name instead.
  return GetAppDirectory() + "/" + kFlowFilesFolder;
}

}  // namespace

CCylHeadFlow::CFlowSide::CFlowSide(const char* pszDiameter, float fDiameterMin, float fDiameterMax,
                                   const char* pszPressure, const char* pszValves,
                                   const char* pszFlow, const char* pszLift)
    : m_testDiameter(pszDiameter, UNITS_IN, fDiameterMin, fDiameterMax, UNITS_MM, kMmPerInch),
      m_testPressure(pszPressure, UNITS_INH2O, 1.0f, 75.0f, UNITS_CMH2O, kCmPerInch),
      m_valvesPerPort(pszValves, 1, 3),
      m_flow(TenPoints(CSimSpecFloat(pszFlow, UNITS_CFM, 1.0f, 1000.0f, UNITS_CFM, 1.0f))),
      m_lift(
          TenPoints(CSimSpecFloat(pszLift, UNITS_IN, kLiftMin, kLiftMax, UNITS_MM, kMmPerInch))) {
  // The diameter starts at the bottom of its range and the pressure at 28 inches of water.
  m_testDiameter.SetValue(fDiameterMin);
  m_testPressure.SetValue(28.0f);
  m_valvesPerPort.SetValue(1);
  // Only the first kMinPoints (the default count of 4) get a value, flow 1 and lift 0.01; points
  // 4..9 stay empty.
  for (int i = 0; i < kMinPoints; ++i) {
    m_flow[i].SetValue(1.0f);
    m_lift[i].SetValue(kLiftMin);
  }
}

// The intake test diameter range is 0.75..4.0 and the exhaust range is 0.5..3.25; Reset sets each
// side to its minimum.
CCylHeadFlow::CCylHeadFlow()
    : m_intake("Intake Valve Test Diameter", 0.75f, 4.0f, "Intake Test Pressure Drop",
               "Number of Intake Valves Per Port", "Intake Valve Airflow", "Intake Valve Lift"),
      m_exhaust("Exhaust Valve Test Diameter", 0.5f, 3.25f, "Exhaust Test Pressure Drop",
                "Number of Exhaust Valves Per Port", "Exhaust Valve Airflow",
                "Exhaust Valve Lift") {}

void CCylHeadFlow::SetIntakePointCount(int n) {
  SetPointCount(m_intake, n);
}
void CCylHeadFlow::SetExhaustPointCount(int n) {
  SetPointCount(m_exhaust, n);
}

void CCylHeadFlow::SetDescription(std::string_view text) {
  m_description = text;
  Trim(m_description);
}

void CCylHeadFlow::SetIntakeNote(std::string_view text) {
  m_intake.m_note = text;
  Trim(m_intake.m_note);
}

void CCylHeadFlow::SetExhaustNote(std::string_view text) {
  m_exhaust.m_note = text;
  Trim(m_exhaust.m_note);
}

const char* CCylHeadFlow::GetDescriptionText() const {
  // An empty description comes back as null, not as an empty string.
  return m_description.empty() ? nullptr : m_description.c_str();
}

int CCylHeadFlow::GetIntakeValvesPerPort() const {
  // Requires a value; this getter has no fallback.
  TORVANE_VERIFY(m_intake.m_valvesPerPort.IsValid(), kSource);
  return m_intake.m_valvesPerPort.GetValue();
}

int CCylHeadFlow::GetExhaustValvesPerPort() const {
  TORVANE_VERIFY(m_exhaust.m_valvesPerPort.IsValid(), kSource);
  return m_exhaust.m_valvesPerPort.GetValue();
}

void CCylHeadFlow::SetMetricUnits(int nUnits) {
  // 0 passes bEnglish true to both sides; m_nUnits follows only after both are switched.
  TORVANE_VERIFY(nUnits == 0 || nUnits == 1, kSource);
  SetSideUnits(m_intake, nUnits == 0);
  SetSideUnits(m_exhaust, nUnits == 0);
  m_nUnits = nUnits;
}

void CCylHeadFlow::Reset() {
  // The defaults are written in inches between the two unit switches. The lifts are a running sum,
  // so 5 points give 0.05, 0.10, 0.15, 0.20 and 0.25.
  const int nUnits = m_nUnits;
  SetMetricUnits(0);
  m_description.clear();
  m_intake.m_note.clear();
  m_exhaust.m_note.clear();
  m_intake.m_testDiameter.SetValue(0.75f);
  m_exhaust.m_testDiameter.SetValue(0.5f);
  for (CFlowSide* side : {&m_intake, &m_exhaust}) {
    side->m_testPressure.SetValue(28.0f);
    side->m_valvesPerPort.SetValue(1);
    float lift = 0.0f;
    for (int i = 0; i < side->m_nPointCount; ++i) {
      lift += 0.05f;
      side->m_lift[i].SetValue(lift);
      side->m_flow[i].SetValue(100.0f);
    }
  }
  SetMetricUnits(nUnits);
}

void CCylHeadFlow::CopyPrevFlowToLast(CFlowSide& side) {
  // Needs at least two points, which kMinPoints guarantees; with a count of 6, index 4 is copied
  // to index 5.
  const CSimSpecFloat& prev = side.m_flow[side.m_nPointCount - 2];
  CSimSpecFloat& last = side.m_flow[side.m_nPointCount - 1];
  if (prev.IsValid()) {
    last.SetValue(prev.GetValue());
  } else {
    last.ClearValue();
  }
}

void CCylHeadFlow::CopyPrevFlowToLast() {
  CopyPrevFlowToLast(m_intake);
  CopyPrevFlowToLast(m_exhaust);
}

void CCylHeadFlow::CopyPrevIntakeFlowToLast() {
  CopyPrevFlowToLast(m_intake);
}

void CCylHeadFlow::CopyPrevExhaustFlowToLast() {
  CopyPrevFlowToLast(m_exhaust);
}

bool CCylHeadFlow::CheckIntakeLiftOrder(int i, uint16_t& nCode) const {
  // 51 (intake) and 52 (exhaust) are the same codes Validate and the extrapolation report for
  // lifts out of order.
  return CheckLiftOrder(m_intake, i, 51, nCode);
}

bool CCylHeadFlow::CheckExhaustLiftOrder(int i, uint16_t& nCode) const {
  return CheckLiftOrder(m_exhaust, i, 52, nCode);
}

void CCylHeadFlow::ExtrapolateLifts(CFlowSide& side, int k) {
  // With lifts 0.30 and 0.40 at k - 1 and k, the step is 0.10; at k = 0 the step is the first lift
  // itself. ExtrapolateSide runs this in inches.
  float step = side.m_lift[k].GetValue();
  if (k > 0) step -= side.m_lift[k - 1].GetValue();
  TORVANE_VERIFY(step > 0.0f, kSource);
  float v = side.m_lift[k].GetValue();
  for (int j = k + 1; j < side.m_nPointCount; ++j) {
    // The held value is carried on: past the top every later lift is 1.5.
    v = std::clamp(v + step, kLiftMin, kLiftMax);
    side.m_lift[j].SetValue(v);
  }
}

bool CCylHeadFlow::ExtrapolateSide(CFlowSide& side, int k, uint16_t nFailCode, uint16_t& nCode) {
  TORVANE_VERIFY(k >= 0 && k < kMaxPoints, kSource);
  // The check runs before any unit switch, so a refusal leaves both the values and the units
  // untouched.
  if (!RisesInInches(side, k)) {
    nCode = nFailCode;
    return false;
  }
  const int nUnits = m_nUnits;
  // The step and the 0.01..1.5 clamp are in inches, so a metric record is extrapolated in inches
  // and converted back.
  SetMetricUnits(0);
  ExtrapolateLifts(side, k);
  SetMetricUnits(nUnits);
  return true;
}

bool CCylHeadFlow::ExtrapolateIntakeLifts(int k, uint16_t& nCode) {
  return ExtrapolateSide(m_intake, k, 51, nCode);
}

bool CCylHeadFlow::ExtrapolateExhaustLifts(int k, uint16_t& nCode) {
  return ExtrapolateSide(m_exhaust, k, 52, nCode);
}

bool CCylHeadFlow::Validate(uint16_t& nCode) const {
  // Stores the code and returns false, so each check fits on one line.
  auto fail = [&nCode](uint16_t code) {
    nCode = code;
    return false;
  };
  // The order of the checks decides which code is reported: description, intake test values,
  // exhaust test values, missing lifts and flows per side, and only then the lift order.
  if (m_description.empty()) return fail(61);
  if (!m_intake.m_testDiameter.IsValid()) return fail(53);
  if (!m_intake.m_testPressure.IsValid()) return fail(54);
  if (!m_intake.m_valvesPerPort.IsValid()) return fail(6);
  if (!m_exhaust.m_testDiameter.IsValid()) return fail(55);
  if (!m_exhaust.m_testPressure.IsValid()) return fail(56);
  if (!m_exhaust.m_valvesPerPort.IsValid()) return fail(7);
  for (int i = 0; i < m_intake.m_nPointCount; ++i) {
    if (!m_intake.m_lift[i].IsValid()) return fail(57);
    if (!m_intake.m_flow[i].IsValid()) return fail(58);
  }
  for (int i = 0; i < m_exhaust.m_nPointCount; ++i) {
    if (!m_exhaust.m_lift[i].IsValid()) return fail(59);
    if (!m_exhaust.m_flow[i].IsValid()) return fail(60);
  }
  // Starts at 1 because point 0 has no point before it.
  for (int i = 1; i < m_intake.m_nPointCount; ++i) {
    if (!LiftRises(m_intake, i)) return fail(51);
  }
  for (int i = 1; i < m_exhaust.m_nPointCount; ++i) {
    if (!LiftRises(m_exhaust, i)) return fail(52);
  }
  return true;
}

// A linear search over the table with an exact key match.
bool CCylHeadFlow::IsBuiltInHead(std::string_view key) {
  return std::any_of(std::begin(kHeads), std::end(kHeads),
                     [&](const BuiltInHead& h) { return h.key == key; });
}

void CCylHeadFlow::SetHeadTypeDefaults(std::string_view key) {
  const auto* head = std::find_if(std::begin(kHeads), std::end(kHeads),
                                  [&](const BuiltInHead& h) { return h.key == key; });
  // An unknown key is a failed precondition, not a silent no-op, so callers check IsBuiltInHead
  // first.
  TORVANE_VERIFY(head != std::end(kHeads), kSource);
  const int nUnits = m_nUnits;
  SetMetricUnits(0);
  SetDescription(head->description);
  // Only the intake note is emptied; the exhaust note keeps whatever it held.
  m_intake.m_note.clear();
  // Setting 8 points clears points 8 and 9 on both sides.
  SetPointCount(m_intake, kHeadPoints);
  SetPointCount(m_exhaust, kHeadPoints);
  m_intake.m_testDiameter.SetValue(head->intakeDiameter);
  m_exhaust.m_testDiameter.SetValue(head->exhaustDiameter);
  for (CFlowSide* side : {&m_intake, &m_exhaust}) {
    side->m_testPressure.SetValue(28.0f);
    side->m_valvesPerPort.SetValue(head->valvesPerPort);
  }
  // Both sides take the same lift list and differ only in flow.
  for (int i = 0; i < kHeadPoints; ++i) {
    m_intake.m_lift[i].SetValue(head->lifts[i]);
    m_exhaust.m_lift[i].SetValue(head->lifts[i]);
    m_intake.m_flow[i].SetValue(static_cast<float>(head->intakeFlow[i]));
    m_exhaust.m_flow[i].SetValue(static_cast<float>(head->exhaustFlow[i]));
  }
  SetMetricUnits(nUnits);
}

void CCylHeadFlow::Write(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  const int nUnits = m_nUnits;
  // The file always holds English values. The try restores the caller's units if a write throws,
  // so a failed save does not leave the record in English.
  SetMetricUnits(0);
  try {
    WriteRawLine(kVersion, fp);
    WriteRawLine(SingleLine(m_description), fp);
    // SetMetricUnits(0) has just run, so this line always writes 0, matching the English values
    // that follow.
    WriteIntLine(m_nUnits, fp);
    WriteIntLine(m_intake.m_nPointCount, fp);
    WriteIntLine(m_exhaust.m_nPointCount, fp);
    // Each side is written in turn as diameter, pressure, lifts, then flows; valves per port and
    // the notes follow after both sides.
    for (CFlowSide* side : {&m_intake, &m_exhaust}) {
      side->m_testDiameter.Write(fp);
      side->m_testPressure.Write(fp);
      WritePoints(*side, fp);
    }
    m_intake.m_valvesPerPort.Write(fp);
    m_exhaust.m_valvesPerPort.Write(fp);
    // Uses the same marker that ReadPfw hands to ReadTextLine, so the empty notes pair up on write
    // and read.
    WriteTextLine(m_intake.m_note, fp, kEmptyLineMarker);
    WriteTextLine(m_exhaust.m_note, fp, kEmptyLineMarker);
  } catch (...) {
    SetMetricUnits(nUnits);
    throw;
  }
  SetMetricUnits(nUnits);
}

void CCylHeadFlow::ReadPfw(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  // The specs are read in English and the file's units are applied only at the end. If reading
  // throws partway, the record is left partly read and in English, and ReadFile discards that
  // copy.
  SetMetricUnits(0);
  // Only "6.0", after trimming, is accepted here; the older versions go through ReadOlderFormat.
  if (ReadTrimmedLine(fp) != kVersion) throw CFileError(kMsgWrongAirflowVersion);
  m_description = ReadTrimmedLine(fp);
  const int nUnits = ReadUnits(fp);
  // Each count is set before its points are read, so ReadPoints fills exactly the points in use
  // and the rest are cleared.
  SetPointCount(m_intake, ReadPointCount(fp));
  SetPointCount(m_exhaust, ReadPointCount(fp));
  for (CFlowSide* side : {&m_intake, &m_exhaust}) {
    side->m_testDiameter.Read(fp);
    side->m_testPressure.Read(fp);
    ReadPoints(*side, side->m_nPointCount, fp);
  }
  m_intake.m_valvesPerPort.Read(fp);
  m_exhaust.m_valvesPerPort.Read(fp);
  m_intake.m_note = ReadTextLine(fp, kEmptyLineMarker);
  m_exhaust.m_note = ReadTextLine(fp, kEmptyLineMarker);
  SetMetricUnits(nUnits);
}

void CCylHeadFlow::ReadKfw(FILE* fp) {
  // Both extensions share one parser; the version line alone decides the layout.
  ReadOlderFormat(fp);
}
void CCylHeadFlow::ReadFlw(FILE* fp) {
  ReadOlderFormat(fp);
}

void CCylHeadFlow::ReadOlderFormat(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  SetMetricUnits(0);
  const std::string version = ReadTrimmedLine(fp);
  if (std::find(std::begin(kOlderVersions), std::end(kOlderVersions), version) ==
      std::end(kOlderVersions)) {
    throw CFileError(kMsgWrongAirflowVersion);
  }
  m_description = ReadTrimmedLine(fp);
  const int nUnits = ReadUnits(fp);
  // The older format has one count for both sides.
  const int nPoints = ReadPointCount(fp);
  SetPointCount(m_intake, nPoints);
  for (CFlowSide* side : {&m_intake, &m_exhaust}) {
    side->m_testDiameter.Read(fp);
    side->m_testPressure.Read(fp);
    ReadPoints(*side, nPoints, fp);
  }
  // The exhaust points were read with nPoints directly; this sets the exhaust count and clears the
  // exhaust points beyond it.
  SetPointCount(m_exhaust, nPoints);
  // Only the 4.x files carry the valves per port and a note.
  if (version.starts_with("4.")) {
    m_intake.m_valvesPerPort.Read(fp);
    m_exhaust.m_valvesPerPort.Read(fp);
    m_intake.m_note = ReadTextLine(fp, kEmptyLineMarker);
    // The older format has a single note line, and both sides get it.
    m_exhaust.m_note = m_intake.m_note;
  }
  SetMetricUnits(nUnits);
}

bool CCylHeadFlow::WriteFile(const std::string& path) {
  try {
    CSafeFileWriter file;
    // Open and Commit failures become CFileError, so one handler shows them together with the
    // errors thrown by Write.
    if (!file.Open(path)) throw CFileError(kMsgFileOpen);
    Write(file.Get());
    if (!file.Commit()) throw CFileError(kMsgFileClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

bool CCylHeadFlow::ReadFile(const std::string& path) {
  try {
    FilePtr fp = OpenFileForReading(path);
    if (!fp) throw CFileError(kMsgFileOpen);
    // The last four characters, lowercased, so "HEAD.PFW" matches ".pfw"; a path shorter than four
    // characters gives an empty ending and ends in the error branch.
    std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Older formats keep some fields, so start from the record as it is and
    // take the result only when the whole file was read.
    CCylHeadFlow read;
    // The copy starts as the current record, so fields that an older format does not hold keep
    // their values.
    read = *this;
    if (ending == ".pfw") {
      read.ReadPfw(fp.get());
    } else if (ending == ".kfw") {
      read.ReadKfw(fp.get());
    } else if (ending == ".flw") {
      read.ReadFlw(fp.get());
    } else {
      // Nothing would be read, and the caller would name a file its data
      // never came from.
      throw CFileError(kMsgFileRead);
    }
    // release hands the handle to fclose so that a close failure is reported before the copy is
    // kept.
    if (std::fclose(fp.release()) != 0) throw CFileError(kMsgFileClose);
    *this = read;
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

bool CCylHeadFlow::PromptSaveFile(IFileChooser& chooser, std::string& name, std::string& fileName,
                                  std::string& pathName) const {
  uint16_t nCode = 0;
  // A record that fails validation is never offered for saving, and the chooser is not shown.
  if (!Validate(nCode)) {
    ShowErrorMessage(nCode);
    return false;
  }
  // The name up to its first "."; a name without one proposes the description.
  const size_t dot = name.find('.');
  // "Ported.pfw" becomes "Ported", and "Ported" without a dot becomes empty.
  name = dot == std::string::npos ? std::string() : name.substr(0, dot);
  if (name.empty()) {
    name = m_description;
    // The description is passed through MakeValidFileName before being proposed.
    MakeValidFileName(name);
  }
  FileChooserRequest request;
  request.bSave = true;
  request.defaultExtension = "pfw";
  request.filters = {{"Airflow Files (*.pfw)", "*.pfw"}, {"All Files (*.*)", "*.*"}};
  request.bOverwritePrompt = true;
  request.bHideReadOnly = true;
  request.bPathMustExist = true;
  request.initialFolder = GetWritableDataFolder(kFlowFilesFolder);
  request.proposedName = name;
  if (chooser.Choose(request, fileName, pathName)) return true;
  // On cancel both outputs are emptied, so a caller never keeps a stale path.
  fileName.clear();
  pathName.clear();
  return false;
}

bool CCylHeadFlow::PromptOpenFile(IFileChooser& chooser, std::string& fileName,
                                  std::string& pathName) const {
  FileChooserRequest request;
  request.defaultExtension = "pfw";
  // Only .pfw and .flw are listed; a .kfw file is reached through "All Files".
  request.filters = {{"Airflow Files (*.pfw;*.flw)", "*.pfw;*.flw"}, {"All Files (*.*)", "*.*"}};
  request.bFileMustExist = true;
  request.bHideReadOnly = true;
  request.initialFolder = FlowFilesFolder();
  if (chooser.Choose(request, fileName, pathName)) return true;
  fileName.clear();
  pathName.clear();
  return false;
}
