// One lobe set of a camshaft and the cam set of an engine.
//
// A CCam holds the cam and lifter types, lifts and advances, the valve events
// of two timing sets (one seat-to-seat, one at 0.050 inch of lift) and the
// figures derived from timing set 1. Events follow the usual convention:
// intake opening before TDC, intake closing after BDC, exhaust opening before
// BDC, exhaust closing after TDC. Angles are degrees; lifts and lashes inches
// (English) or millimetres (metric). Files always hold English values.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Controls/SimSpec.h"

// Part numbers and texts of the two timing methods.
inline constexpr const char* kTimingSeatToSeatPN = "PN_CAM_TIMING_SEAT_TO_SEAT";
inline constexpr const char* kTimingSeatToSeatText = "Seat-To-Seat";
inline constexpr const char* kTiming050InchPN = "PN_CAM_TIMING_050INCH";
inline constexpr const char* kTiming050InchText = "0.050-inch";

class CCam {
 public:
  static constexpr int kProfilePoints = 360;
  static constexpr int kTextCount = 8;

  CCam();

  // Every value dropped; advances 0, ramp rate 3.0, automatic ramp rate on,
  // automatic lifts off, texts and profiles emptied. Units and event ranges
  // stay as they are.
  void Clear();

  void SetTimingSeatToSeat();
  void SetTiming050Inch();
  void SetTiming2050Inch();
  void SetSeatToSeatRanges();
  void Set050InchRanges();
  void SetSeatToSeatRanges2();
  void Set050InchRanges2();

  // Both timing methods, the events of both sets and both lifts are there.
  bool IsComplete() const;
  // The events of timing set 1 and the intake advance (codes 34-37, 31).
  bool CheckEvents(uint16_t& nCode) const;
  // Cam type, ramp rate, timing method, lifts, then the events.
  bool Validate(uint16_t& nCode) const;

  // 0 English, 1 metric: converts the lifts (the lashes stay in inches).
  void SetUnits(int nUnits);
  int GetUnits() const { return m_nUnits; }

  // Timing set 1 from the durations, the lobe centre and the intake
  // centreline; an event outside its range is dropped.
  void CalcEventsFromDurations();
  // Durations, centrelines, lobe centre, overlap and the events after
  // advance, from timing set 1 (all dropped while an event is missing).
  void CalcFromEvents();
  // The lifter ramp rate from the two timing sets; warns (210) and turns the
  // automatic ramp rate off when it cannot be computed or had to be limited.
  void CalcLifterRampRate();

  // The lobe block of the cam set (file errors as CFileError).
  void Write(FILE* fp);
  void Read(FILE* fp);

  int m_nUnits = 0;
  CSimSpecPopUp m_camType;
  CSimSpecPopUp m_lifterType;
  CSimSpecFloat m_lobeCenter;
  CSimSpecFloat m_overlap;
  CSimSpecFloat m_intakeAdvance;
  CSimSpecFloat m_exhaustAdvance;
  CSimSpecFloat m_intakeLift;
  CSimSpecFloat m_exhaustLift;
  bool m_bAutoLift = false;
  CSimSpecFloat m_intakeDuration;
  CSimSpecFloat m_exhaustDuration;
  CSimSpecPopUp m_timingMethod;
  CSimSpecFloat m_nominalIvo;
  CSimSpecFloat m_nominalIvc;
  CSimSpecFloat m_nominalEvo;
  CSimSpecFloat m_nominalEvc;
  CSimSpecFloat m_nominalIntakeCenterline;
  CSimSpecFloat m_nominalExhaustCenterline;
  CSimSpecFloat m_actualIvo;
  CSimSpecFloat m_actualIvc;
  CSimSpecFloat m_actualEvo;
  CSimSpecFloat m_actualEvc;
  CSimSpecFloat m_actualIntakeCenterline;
  CSimSpecFloat m_actualExhaustCenterline;
  CSimSpecPopUp m_timingMethod2;
  CSimSpecFloat m_nominalIvo2;
  CSimSpecFloat m_nominalIvc2;
  CSimSpecFloat m_nominalEvo2;
  CSimSpecFloat m_nominalEvc2;
  CSimSpecFloat m_rampRate;
  bool m_bAutoRampRate = true;
  // Kept and carried through the file; nothing in the program computes them.
  std::array<std::string, kTextCount> m_texts;
  bool m_bProfile1Valid = false;
  std::array<float, kProfilePoints> m_profile1{};
  bool m_bProfile2Valid = false;
  std::array<float, kProfilePoints> m_profile2{};
  CSimSpecFloat m_intakeLash;
  CSimSpecFloat m_intakeRockerRatio;
  CSimSpecFloat m_exhaustLash;
  CSimSpecFloat m_exhaustRockerRatio;
  CSimSpecFloat m_trueIntakeCenterline;
  CSimSpecFloat m_trueExhaustCenterline;

 private:
  // A method that is set and names a real timing method.
  bool HasTimingMethod(const CSimSpecPopUp& method) const;
  void AssertEventsInDegrees() const;
  // Every angle of the record (all in degrees in both unit systems).
  std::array<CSimSpecFloat*, 24> AngleSpecs();
};
