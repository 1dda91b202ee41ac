/*
 * Keeps a camshaft's lobe figures as range-checked specs and derives some from others.
 * CalcFromEvents turns the four nominal valve events into durations, centerlines, lobe center,
 * overlap and advanced events, and CalcEventsFromDurations goes the other way. CalcLifterRampRate
 * compares two event sets timed by different methods to estimate a ramp rate. Write and Read move
 * the fields in one fixed order with the lifts in English units, and each event set's ranges
 * follow its timing method, so a method must be settled before its events are read.
 */
#include "Sim/Cam.h"

#include <initializer_list>

#include "Controls/SimUnits.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"

namespace {

constexpr const char* kSource = "Sim\\Cam";
// Read rejects a file unless its first line, trimmed, equals this string exactly.
constexpr const char* kVersion = "6.0";
constexpr uint16_t kMsgWrongCamVersion = 50;
// Shown by CalcLifterRampRate when no rate can be computed or the computed rate is clamped.
constexpr uint16_t kWarnRampRate = 210;

// Degree figures use the same unit and a factor of 1 on both sides, so no conversion ever changes
// their values; the default bounds span two full turns either way.
CSimSpecFloat Angle(const char* pszName, float fMin = -720.0f, float fMax = 720.0f) {
  return CSimSpecFloat(pszName, UNITS_DEG, fMin, fMax, UNITS_DEG, 1.0f);
}

// Bounds are in inches; the second unit names millimetres, with kMmPerInch as the factor.
CSimSpecFloat Length(const char* pszName, float fMin, float fMax) {
  return CSimSpecFloat(pszName, UNITS_IN, fMin, fMax, UNITS_MM, kMmPerInch);
}

CSimSpecFloat Plain(const char* pszName, float fMin, float fMax) {
  return CSimSpecFloat(pszName, UNITS_NONE_2, fMin, fMax, UNITS_NONE_2, 1.0f);
}

struct EventRanges {
  float ivoMin, ivoMax, ivcMin, ivcMax, evoMin, evoMax, evcMin, evcMax;
};
// Each method has its own bounds for the four events, e.g. intake opening -10..80 seat-to-seat
// against -25..50 for 050Inch.
constexpr EventRanges kSeatToSeat = {-10, 80, 0, 120, 0, 125, -15, 80};
constexpr EventRanges k050Inch = {-25, 50, -10, 95, -10, 105, -25, 50};

// Event ranges change only through this helper, which the constructor and Read call.
void SetEventRanges(const EventRanges& r, CSimSpecFloat& ivo, CSimSpecFloat& ivc,
                    CSimSpecFloat& evo, CSimSpecFloat& evc) {
  ivo.SetRange(r.ivoMin, r.ivoMax);
  ivc.SetRange(r.ivcMin, r.ivcMax);
  evo.SetRange(r.evoMin, r.evoMax);
  evc.SetRange(r.evcMin, r.evcMax);
}

// Stores a computed figure when its value spec can hold it, else drops it.
void StoreOrClear(CSimSpecFloat& spec, float v) {
  // A derived figure out of range, e.g. an opening of 900, is cleared rather than stored, so
  // HasValue and IsValid report it missing instead of holding a bad number.
  if (spec.IsInRange(v)) {
    spec.SetValue(v);
  } else {
    spec.ClearValue();
  }
}

// Runs before any field is read, so a mismatched version throws before anything else in the file
// is read.
void ReadVersion(FILE* fp) {
  std::string version = ReadRawLine(fp);
  Trim(version);
  if (version != kVersion) throw CFileError(kMsgWrongCamVersion);
}

bool IsSeatToSeat(const CSimSpecPopUp& method) {
  return method.GetPN() == kTimingSeatToSeatPN;
}
bool Is050Inch(const CSimSpecPopUp& method) {
  return method.GetPN() == kTiming050InchPN;
}

// A method read from a file names one of the two methods, or none ("PN_NONE":
// a lobe set that was never timed); any other key is damage that no later
// step could make sense of.
void CheckTimingMethodRead(const CSimSpecPopUp& method) {
  // kNoPartNumber passes, so a set never timed still loads.
  if (!IsSeatToSeat(method) && !Is050Inch(method) && method.GetPN() != kNoPartNumber) {
    throw CFileError(kMsgFileInvalidValue);
  }
}

// Puts a lobe set back into the units it had when the guard was made, also
// when a write is abandoned half-way.
class UnitsGuard {
 public:
  // Captures the units at construction; the destructor restores them even when a write throws
  // part-way.
  explicit UnitsGuard(CCam& cam) : m_cam(cam), m_nUnits(cam.GetUnits()) {}
  ~UnitsGuard() { m_cam.SetUnits(m_nUnits); }
  UnitsGuard(const UnitsGuard&) = delete;
  UnitsGuard& operator=(const UnitsGuard&) = delete;

 private:
  CCam& m_cam;
  int m_nUnits;
};

}  // namespace

// Both advance specs carry the same name, and both event sets start with seat-to-seat ranges;
// Clear then empties the values and sets the defaults.
CCam::CCam()
    : m_camType("Camshaft Type", 1, 28),
      m_lifterType("Camshaft Lifter Type", 1, 5),
      m_lobeCenter(Angle("Lobe Center Angle")),
      m_overlap(Angle("Valve Overlap")),
      m_intakeAdvance(Angle("Camshaft Advance/Retard", -15.0f, 15.0f)),
      m_exhaustAdvance(Angle("Camshaft Advance/Retard", -15.0f, 15.0f)),
      m_intakeLift(Length("Intake Valve Lift", 0.05f, 1.5f)),
      m_exhaustLift(Length("Exhaust Valve Lift", 0.05f, 1.5f)),
      m_intakeDuration(Angle("Intake Valve Duration")),
      m_exhaustDuration(Angle("Exhaust Valve Duration")),
      m_timingMethod("Camshaft Timing Method", 1, 2),
      m_nominalIvo(Angle("Nominal Intake Valve Opening")),
      m_nominalIvc(Angle("Nominal Intake Valve Closing")),
      m_nominalEvo(Angle("Nominal Exhaust Valve Opening")),
      m_nominalEvc(Angle("Nominal Exhaust Valve Closing")),
      m_nominalIntakeCenterline(Angle("Nominal Intake Centerline Angle")),
      m_nominalExhaustCenterline(Angle("Nominal Exhaust Centerline Angle")),
      m_actualIvo(Angle("Actual Intake Valve Opening")),
      m_actualIvc(Angle("Actual Intake Valve Closing")),
      m_actualEvo(Angle("Actual Exhaust Valve Opening")),
      m_actualEvc(Angle("Actual Exhaust Valve Closing")),
      m_actualIntakeCenterline(Angle("Actual Intake Centerline Angle")),
      m_actualExhaustCenterline(Angle("Actual Exhaust Centerline Angle")),
      m_timingMethod2("Camshaft Timing Method", 1, 2),
      m_nominalIvo2(Angle("Nominal Intake Valve Opening")),
      m_nominalIvc2(Angle("Nominal Intake Valve Closing")),
      m_nominalEvo2(Angle("Nominal Exhaust Valve Opening")),
      m_nominalEvc2(Angle("Nominal Exhaust Valve Closing")),
      m_rampRate(Plain("Lifter Ramp Rate", 1.0f, 6.0f)),
      m_intakeLash(Length("Intake Valve Lash", 0.0f, 0.1f)),
      m_intakeRockerRatio(Plain("Intake Rocker Arm Ratio", 0.5f, 2.0f)),
      m_exhaustLash(Length("Exhaust Valve Lash", 0.0f, 0.1f)),
      m_exhaustRockerRatio(Plain("Exhaust Rocker Arm Ratio", 0.5f, 2.0f)),
      m_trueIntakeCenterline(Angle("True Intake Centerline Angle")),
      m_trueExhaustCenterline(Angle("True Exhaust Centerline Angle")) {
  SetSeatToSeatRanges();
  SetSeatToSeatRanges2();
  Clear();
}

// Ranges are left as they are; only values and flags are reset.
void CCam::Clear() {
  for (CSimSpecFloat* spec : AngleSpecs()) spec->ClearValue();
  for (CSimSpec* spec : std::initializer_list<CSimSpec*>{
           &m_camType, &m_lifterType, &m_timingMethod, &m_timingMethod2, &m_intakeLift,
           &m_exhaustLift, &m_intakeLash, &m_intakeRockerRatio, &m_exhaustLash,
           &m_exhaustRockerRatio}) {
    spec->ClearValue();
  }
  // Advances default to zero and the ramp rate to 3 with automatic rate on, so a cleared lobe set
  // still passes those checks in Validate.
  m_intakeAdvance.SetValue(0.0f);
  m_exhaustAdvance.SetValue(0.0f);
  m_rampRate.SetValue(3.0f);
  m_bAutoLift = false;
  m_bAutoRampRate = true;
  for (auto& text : m_texts) text.clear();
  m_bProfile1Valid = false;
  m_bProfile2Valid = false;
  m_profile1.fill(0.0f);
  m_profile2.fill(0.0f);
}

// All 24 figures held in degrees; lifts, lash, rocker ratios and ramp rate are not among them, so
// Clear handles those separately.
std::array<CSimSpecFloat*, 24> CCam::AngleSpecs() {
  return {&m_lobeCenter,
          &m_overlap,
          &m_intakeAdvance,
          &m_exhaustAdvance,
          &m_intakeDuration,
          &m_exhaustDuration,
          &m_nominalIvo,
          &m_nominalIvc,
          &m_nominalEvo,
          &m_nominalEvc,
          &m_nominalIntakeCenterline,
          &m_nominalExhaustCenterline,
          &m_actualIvo,
          &m_actualIvc,
          &m_actualEvo,
          &m_actualEvc,
          &m_actualIntakeCenterline,
          &m_actualExhaustCenterline,
          &m_nominalIvo2,
          &m_nominalIvc2,
          &m_nominalEvo2,
          &m_nominalEvc2,
          &m_trueIntakeCenterline,
          &m_trueExhaustCenterline};
}

void CCam::SetTimingSeatToSeat() {
  m_timingMethod.SetSelection(kTimingSeatToSeatPN, kTimingSeatToSeatText, false);
}

void CCam::SetTiming050Inch() {
  m_timingMethod.SetSelection(kTiming050InchPN, kTiming050InchText, false);
}

void CCam::SetTiming2050Inch() {
  m_timingMethod2.SetSelection(kTiming050InchPN, kTiming050InchText, false);
}

void CCam::SetSeatToSeatRanges() {
  SetEventRanges(kSeatToSeat, m_nominalIvo, m_nominalIvc, m_nominalEvo, m_nominalEvc);
}

void CCam::Set050InchRanges() {
  SetEventRanges(k050Inch, m_nominalIvo, m_nominalIvc, m_nominalEvo, m_nominalEvc);
}

void CCam::SetSeatToSeatRanges2() {
  SetEventRanges(kSeatToSeat, m_nominalIvo2, m_nominalIvc2, m_nominalEvo2, m_nominalEvc2);
}

void CCam::Set050InchRanges2() {
  SetEventRanges(k050Inch, m_nominalIvo2, m_nominalIvc2, m_nominalEvo2, m_nominalEvc2);
}

// A popup must be flagged valid and name one of the two methods; kNoPartNumber counts as no
// method.
bool CCam::HasTimingMethod(const CSimSpecPopUp& method) const {
  // A choice read back without a selection is flagged but names no method.
  return method.IsValid() && (IsSeatToSeat(method) || Is050Inch(method));
}

// Needs both sets timed and all eight nominal events plus both lifts; CalcLifterRampRate verifies
// this first.
bool CCam::IsComplete() const {
  return HasTimingMethod(m_timingMethod) && HasTimingMethod(m_timingMethod2) &&
         m_nominalIvo.IsValid() && m_nominalIvc.IsValid() && m_nominalEvo.IsValid() &&
         m_nominalEvc.IsValid() && m_nominalIvo2.IsValid() && m_nominalIvc2.IsValid() &&
         m_nominalEvo2.IsValid() && m_nominalEvc2.IsValid() && m_intakeLift.IsValid() &&
         m_exhaustLift.IsValid();
}

bool CCam::CheckEvents(uint16_t& nCode) const {
  // Checked in order, so the first missing figure decides the code: an intake opening missing
  // reports 34 even if intake advance is also missing. Exhaust advance is not checked.
  const std::pair<const CSimSpec*, uint16_t> checks[] = {
      {&m_nominalIvo, 34}, {&m_nominalIvc, 35},    {&m_nominalEvo, 36},
      {&m_nominalEvc, 37}, {&m_intakeAdvance, 31},
  };
  for (const auto& [spec, code] : checks) {
    if (!spec->IsValid()) {
      nCode = code;
      return false;
    }
  }
  return true;
}

bool CCam::Validate(uint16_t& nCode) const {
  // Only the first failure is reported, and the event codes are reached only when all five of
  // these specs are valid.
  const std::pair<const CSimSpec*, uint16_t> checks[] = {
      {&m_camType, 27},    {&m_rampRate, 105},   {&m_timingMethod, 30},
      {&m_intakeLift, 32}, {&m_exhaustLift, 33},
  };
  for (const auto& [spec, code] : checks) {
    if (!spec->IsValid()) {
      nCode = code;
      return false;
    }
  }
  return CheckEvents(nCode);
}

void CCam::AssertEventsInDegrees() const {
  // The event arithmetic adds and subtracts 180 directly, so all inputs must be in degrees.
  for (const CSimSpecFloat* spec : {&m_nominalIvo, &m_nominalIvc, &m_nominalEvo, &m_nominalEvc,
                                    &m_intakeAdvance, &m_exhaustAdvance}) {
    TORVANE_VERIFY(spec->GetUnits() == UNITS_DEG, kSource);
  }
}

void CCam::SetUnits(int nUnits) {
  // Units 0 are English and 1 metric; only the two lifts switch, and every angle must stay in
  // degrees.
  TORVANE_VERIFY(nUnits == 0 || nUnits == 1, kSource);
  const bool bEnglish = nUnits == 0;
  m_intakeLift.SetUnits(bEnglish);
  m_exhaustLift.SetUnits(bEnglish);
  m_nUnits = nUnits;
  for (const CSimSpecFloat* spec : AngleSpecs()) {
    TORVANE_VERIFY(spec->GetUnits() == UNITS_DEG, kSource);
  }
}

// Example: intake duration 280 at centerline 110 gives opening 140-110=30 and closing
// 280-30-180=70; lobe center 112 gives exhaust centerline 114, and duration 290 gives closing
// 145-114=31, opening 290-31-180=79.
void CCam::CalcEventsFromDurations() {
  const float lobeCenter = m_lobeCenter.GetValue();
  const float intakeCenterline = m_nominalIntakeCenterline.GetValue();
  const float intakeDuration = m_intakeDuration.GetValue();
  const float exhaustDuration = m_exhaustDuration.GetValue();

  const float ivo = intakeDuration * 0.5f - intakeCenterline;
  const float ivc = intakeDuration - ivo - 180.0f;
  const float exhaustCenterline = 2.0f * lobeCenter - intakeCenterline;
  const float evc = exhaustDuration * 0.5f - exhaustCenterline;
  const float evo = exhaustDuration - evc - 180.0f;

  StoreOrClear(m_nominalIvo, ivo);
  StoreOrClear(m_nominalIvc, ivc);
  StoreOrClear(m_nominalEvo, evo);
  StoreOrClear(m_nominalEvc, evc);
  StoreOrClear(m_nominalExhaustCenterline, exhaustCenterline);
  // Overlap is closing plus opening (31+30=61 above); if either event was cleared as out of range,
  // the old overlap is left untouched.
  if (m_nominalIvo.HasValue() && m_nominalEvc.HasValue()) StoreOrClear(m_overlap, evc + ivo);
}

void CCam::CalcFromEvents() {
  AssertEventsInDegrees();
  uint16_t nCode = 0;
  // Any missing event or intake advance clears every derived figure, so none outlives the events
  // it came from.
  if (!CheckEvents(nCode)) {
    for (CSimSpecFloat* spec :
         {&m_lobeCenter, &m_overlap, &m_intakeDuration, &m_exhaustDuration,
          &m_nominalIntakeCenterline, &m_nominalExhaustCenterline, &m_actualIvo, &m_actualIvc,
          &m_actualEvo, &m_actualEvc, &m_actualIntakeCenterline, &m_actualExhaustCenterline}) {
      spec->ClearValue();
    }
    return;
  }
  const float ivo = m_nominalIvo.GetValue();
  const float ivc = m_nominalIvc.GetValue();
  const float evo = m_nominalEvo.GetValue();
  const float evc = m_nominalEvc.GetValue();
  const float ai = m_intakeAdvance.GetValue();
  const float ae = m_exhaustAdvance.GetValue();

  // Example: opening 30 and closing 70 give duration 280 and centerline 140-30=110; an intake
  // advance of 4 moves the actual events to 34 and 66 and the centerline to 106.
  const float intakeDuration = ivc + ivo + 180.0f;
  const float exhaustDuration = evc + evo + 180.0f;
  const float intakeCenterline = intakeDuration * 0.5f - ivo;
  const float exhaustCenterline = exhaustDuration * 0.5f - evc;

  // Every figure's range (-720..720) holds whatever the event ranges allow.
  m_intakeDuration.SetValue(intakeDuration);
  m_exhaustDuration.SetValue(exhaustDuration);
  m_nominalIntakeCenterline.SetValue(intakeCenterline);
  m_nominalExhaustCenterline.SetValue(exhaustCenterline);
  m_lobeCenter.SetValue((exhaustCenterline + intakeCenterline) * 0.5f);
  m_overlap.SetValue(evc + ivo);
  m_actualIvo.SetValue(ivo + ai);
  m_actualIvc.SetValue(ivc - ai);
  m_actualEvo.SetValue(evo + ae);
  m_actualEvc.SetValue(evc - ae);
  m_actualIntakeCenterline.SetValue(intakeCenterline - ai);
  m_actualExhaustCenterline.SetValue(exhaustCenterline + ae);
}

void CCam::CalcLifterRampRate() {
  TORVANE_VERIFY(IsComplete(), kSource);
  // S points at the seat-to-seat set and F at the 050Inch set, whichever slot each was entered in.
  const CSimSpecFloat *ivoS, *ivcS, *evoS, *evcS, *ivoF, *ivcF, *evoF, *evcF;
  if (IsSeatToSeat(m_timingMethod)) {
    TORVANE_VERIFY(Is050Inch(m_timingMethod2), kSource);
    ivoS = &m_nominalIvo, ivcS = &m_nominalIvc, evoS = &m_nominalEvo, evcS = &m_nominalEvc;
    ivoF = &m_nominalIvo2, ivcF = &m_nominalIvc2, evoF = &m_nominalEvo2, evcF = &m_nominalEvc2;
  } else {
    TORVANE_VERIFY(Is050Inch(m_timingMethod) && IsSeatToSeat(m_timingMethod2), kSource);
    ivoS = &m_nominalIvo2, ivcS = &m_nominalIvc2, evoS = &m_nominalEvo2, evcS = &m_nominalEvc2;
    ivoF = &m_nominalIvo, ivcF = &m_nominalIvc, evoF = &m_nominalEvo, evcF = &m_nominalEvc;
  }

  // Lifts are read in inches whatever units are shown, then the earlier units are put back.
  const int nUnits = m_nUnits;
  SetUnits(0);
  TORVANE_VERIFY(m_intakeLift.GetUnits() == UNITS_IN && m_exhaustLift.GetUnits() == UNITS_IN,
                 kSource);
  const float intakeLift = m_intakeLift.GetValue();
  const float exhaustLift = m_exhaustLift.GetValue();
  SetUnits(nUnits);

  // d is the mean of the four event differences between the two methods. Each k is duration over
  // 10·lift², e.g. lift 0.5 gives (5)²·0.1=2.5 and duration 280 gives 112.
  const float d = ((evcS->GetValue() - evcF->GetValue()) + (evoS->GetValue() - evoF->GetValue()) +
                   (ivcS->GetValue() - ivcF->GetValue()) + (ivoS->GetValue() - ivoF->GetValue())) *
                  0.25f;
  const float ke = (evcS->GetValue() + evoS->GetValue() + 180.0f) /
                   ((exhaustLift * 10.0f) * (exhaustLift * 10.0f) * 0.1f);
  const float ki = (ivcS->GetValue() + ivoS->GetValue() + 180.0f) /
                   ((intakeLift * 10.0f) * (intakeLift * 10.0f) * 0.1f);
  const float y = (ke + ki) * 0.005f;

  // A zero d or y would divide by zero: the rate keeps its old value and automatic rate is
  // switched off.
  if (d == 0.0f || y == 0.0f) {
    ShowWarningMessage(kWarnRampRate);
    m_bAutoRampRate = false;
    return;
  }
  // Example: ke=ki=112 gives y=1.12; with d=20, rate is 35/22.4+1.5≈3.06. A result outside 1..6 is
  // clamped to the nearer end and automatic rate is switched off.
  float rate = 35.0f / (y * d) + 1.5f;
  if (rate < 1.0f || rate > 6.0f) {
    ShowWarningMessage(kWarnRampRate);
    rate = rate < 1.0f ? 1.0f : 6.0f;
    m_bAutoRampRate = false;
  }
  m_rampRate.SetValue(rate);
}

void CCam::Write(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  // The guard restores the caller's units even if a write throws.
  UnitsGuard guard(*this);
  SetUnits(0);
  WriteRawLine(kVersion, fp);
  WriteIntLine(m_nUnits, fp);
  // Field order here is the file format; Read takes the same fields in the same order, so both
  // must change together.
  m_camType.Write(fp);
  m_lifterType.Write(fp);
  m_timingMethod.Write(fp);
  m_intakeAdvance.Write(fp);
  m_exhaustAdvance.Write(fp);
  m_intakeLift.Write(fp);
  m_exhaustLift.Write(fp);
  WriteFlag(m_bAutoLift, fp);
  m_nominalIvo.Write(fp);
  m_nominalIvc.Write(fp);
  m_nominalEvo.Write(fp);
  m_nominalEvc.Write(fp);
  m_timingMethod2.Write(fp);
  m_nominalIvo2.Write(fp);
  m_nominalIvc2.Write(fp);
  m_nominalEvo2.Write(fp);
  m_nominalEvc2.Write(fp);
  m_rampRate.Write(fp);
  WriteFlag(m_bAutoRampRate, fp);
  // Texts and both profiles take one line per array element, so the array sizes fix how many lines
  // follow.
  for (const auto& text : m_texts) WriteTextLine(text, fp, kEmptyLineMarker);
  for (float v : m_profile1) WriteFloatLine(v, fp);
  WriteFlag(m_bProfile1Valid, fp);
  for (float v : m_profile2) WriteFloatLine(v, fp);
  WriteFlag(m_bProfile2Valid, fp);
  m_intakeLash.Write(fp);
  m_intakeRockerRatio.Write(fp);
  m_exhaustLash.Write(fp);
  m_exhaustRockerRatio.Write(fp);
  m_trueIntakeCenterline.Write(fp);
  m_trueExhaustCenterline.Write(fp);
}

void CCam::Read(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  // Lifts are read as English values; the file's own units are applied only at the end.
  SetUnits(0);
  ReadVersion(fp);
  const int nUnits = ReadIntLine(fp);
  // Only 0 or 1 is allowed, the same values SetUnits accepts.
  if (nUnits != 0 && nUnits != 1) throw CFileError(kMsgFileInvalidValue);

  m_camType.Read(fp);
  m_lifterType.Read(fp);
  m_timingMethod.Read(fp);
  // The method is checked before it picks the ranges; any method other than seat-to-seat,
  // including none, gets the 050Inch ranges.
  CheckTimingMethodRead(m_timingMethod);
  // The events' ranges depend on the method, so set them before reading.
  if (IsSeatToSeat(m_timingMethod)) {
    SetSeatToSeatRanges();
  } else {
    Set050InchRanges();
  }
  m_intakeAdvance.Read(fp);
  m_exhaustAdvance.Read(fp);
  m_intakeLift.Read(fp);
  m_exhaustLift.Read(fp);
  m_bAutoLift = ReadFlag(fp);
  m_nominalIvo.Read(fp);
  m_nominalIvc.Read(fp);
  m_nominalEvo.Read(fp);
  m_nominalEvc.Read(fp);
  m_timingMethod2.Read(fp);
  CheckTimingMethodRead(m_timingMethod2);
  // Both sets timed the same way cannot describe one lobe by two methods.
  if (HasTimingMethod(m_timingMethod) && HasTimingMethod(m_timingMethod2) &&
      m_timingMethod.GetPN() == m_timingMethod2.GetPN()) {
    throw CFileError(kMsgFileInvalidValue);
  }
  // The second set's ranges follow its own method in the same way, before its events are read.
  if (IsSeatToSeat(m_timingMethod2)) {
    SetSeatToSeatRanges2();
  } else {
    Set050InchRanges2();
  }
  m_nominalIvo2.Read(fp);
  m_nominalIvc2.Read(fp);
  m_nominalEvo2.Read(fp);
  m_nominalEvc2.Read(fp);
  m_rampRate.Read(fp);
  m_bAutoRampRate = ReadFlag(fp);
  // Each text is read with the same empty-line marker Write uses for it.
  for (auto& text : m_texts) text = ReadTextLine(fp, kEmptyLineMarker);
  for (float& v : m_profile1) v = ReadFloatLine(fp);
  m_bProfile1Valid = ReadFlag(fp);
  for (float& v : m_profile2) v = ReadFloatLine(fp);
  m_bProfile2Valid = ReadFlag(fp);
  m_intakeLash.Read(fp);
  m_intakeRockerRatio.Read(fp);
  m_exhaustLash.Read(fp);
  m_exhaustRockerRatio.Read(fp);
  m_trueIntakeCenterline.Read(fp);
  m_trueExhaustCenterline.Read(fp);
  // Applying the saved units last converts the lifts only after every field has been read in
  // English units.
  SetUnits(nUnits);
}
