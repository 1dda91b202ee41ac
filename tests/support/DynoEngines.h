// Test and benchmark helper: engines for the dyno model, set by hand the way
// the document's recalculation and menu choices would set them: the head's
// airflow from its built-in table, automatic valve sizes, rod ratio = rod
// length / stroke, the induction factor of a carburettor below 3 inHg, and
// blower fields from a forced-induction menu item.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ComponentMenu.h"
#include "Sim/CylHeadFlow.h"
#include "Sim/Dyno/EngDyno.h"
#include "Sim/ValveSizes.h"
#include "DynoCurveRules.h"

struct DynoCam {
  float ivo = 29, ivc = 61, evo = 74, evc = 26;  // seat to seat
  float intakeLift = 0.47f, exhaustLift = 0.48f;
  float rampRate = 3.0f;
  bool timing050 = false;
  int intakeAdvance = 0, exhaustAdvance = 0;
};

struct DynoEngine {
  float bore = 4.0f, stroke = 3.48f, rodLength = 5.7f, compressionRatio = 9.5f;
  int cylinders = 8;
  int valvesPerCylinder = 1;  // per side
  std::string head = "PN_CYLHD_WEDGE_STOCK_PORT_VAL";
  DynoCam cam;
  int manifoldType = 4;          // PN_MANIFOLD_DUAL_PLANE_MAX_FLOW
  float inductionFlow = 750.0f;  // cfm at 1.5 inHg
  int exhaustType = 4;           // PN_EXHAUST_S_HDRS_MUFFLER_W_CAT
  int fuelType = 1;              // PN_FUEL_GASOLINE
};

// The 350 cubic inch V8 on a 270/280 seat-to-seat cam.
inline DynoEngine V8350() {
  return {};
}

// A short-stroke four-valve four-cylinder on port injection.
inline DynoEngine ShortStrokeFour() {
  DynoEngine e;
  e.bore = 3.5f;
  e.stroke = 2.8f;
  e.rodLength = 5.2f;
  e.compressionRatio = 10.5f;
  e.cylinders = 4;
  e.valvesPerCylinder = 2;
  e.head = "PN_CYLHD_4VAL_STOCK_PORT_VAL";
  e.cam = {20, 60, 60, 20, 0.40f, 0.38f, 3.0f, false, 0, 0};
  e.manifoldType = 11;  // PN_MANIFOLD_PORT_INJECT
  e.inductionFlow = 450.0f;
  e.exhaustType = 2;  // PN_EXHAUST_HP_MUFFLER
  return e;
}

// The V8 with two cylinders less.
inline DynoEngine V6262() {
  DynoEngine e = V8350();
  e.cylinders = 6;
  return e;
}

// A big block on rectangular full-port heads.
inline DynoEngine V8454() {
  DynoEngine e = V8350();
  e.bore = 4.25f;
  e.stroke = 4.0f;
  e.rodLength = 6.135f;
  e.head = "PN_CYLHD_CANTRECT_FULLPORT";
  e.inductionFlow = 1000.0f;
  return e;
}

// For every shipped forced-induction item (by its key) an engine it suits.
inline std::map<std::string, DynoEngine> BlowerEngines() {
  return {
      {"PN_FI_TURBO_40", ShortStrokeFour()},
      {"PN_FI_TURBO_50", V6262()},
      {"PN_FI_TURBO_60", V8350()},
      {"PN_FI_TURBO_70", V8454()},
      {"PN_FI_TURBO_80", V8454()},
      {"PN_FI_CENTRI_1", V8350()},
      {"PN_FI_CENTRI_2", V8350()},
      {"PN_FI_CENTRI_3", V8454()},
      // At its 1.35 belt ratio the small roots is a restriction on a 350.
      {"PN_FI_ROOTS_144", ShortStrokeFour()},
      {"PN_FI_ROOTS_250", V8350()},
      {"PN_FI_ROOTS_420", V8454()},
      {"PN_FI_ROOTS_560", V8454()},
      {"PN_FI_SCREW_23", V6262()},
      {"PN_FI_SCREW_34", V8350()},
      {"PN_FI_SCREW_45", V8454()},
  };
}

inline void FillFlowSide(const CCylHeadFlow::CFlowSide& side, int valvesPerPort, float& diameter,
                         float& pressure, std::array<float, EngineInput::kFlowPoints>& flow,
                         std::array<float, EngineInput::kFlowPoints>& lift) {
  diameter = side.m_testDiameter.GetValue();
  pressure = side.m_testPressure.GetValue();
  flow = {};
  lift = {};
  for (int i = 0; i < side.m_nPointCount; ++i) {
    flow[i] = side.m_flow[i].GetValue() / valvesPerPort;
    lift[i] = side.m_lift[i].GetValue();
  }
}

// Loads the engine into the model's inputs, with no blower.
inline void LoadDynoEngine(CEngDyno& dyno, const DynoEngine& e) {
  dyno.ClearInputs();
  EngineInput& in = dyno.m_input;
  in.m_manifoldType = static_cast<int16_t>(e.manifoldType);
  in.m_exhaustType = static_cast<int16_t>(e.exhaustType);
  CamTimingInput& low = in.m_lowSpeed;
  low.m_timing050 = e.cam.timing050 ? 1 : 0;
  low.m_rampRate = e.cam.rampRate;
  low.m_evo = e.cam.evo;
  low.m_evc = e.cam.evc;
  low.m_ivo = e.cam.ivo;
  low.m_ivc = e.cam.ivc;
  low.m_intakeLift = e.cam.intakeLift;
  low.m_exhaustLift = e.cam.exhaustLift;
  low.m_intakeAdvance = static_cast<int16_t>(e.cam.intakeAdvance);
  low.m_exhaustAdvance = static_cast<int16_t>(e.cam.exhaustAdvance);
  // The high-speed set of a new document: a cleared lobe set.
  CamTimingInput& high = in.m_highSpeed;
  high.m_rampRate = 3.0f;
  high.m_ivo = -10.0f;
  high.m_ivc = 0.0f;
  high.m_evo = 0.0f;
  high.m_evc = -15.0f;
  high.m_intakeLift = 0.05f;
  high.m_exhaustLift = 0.05f;

  in.m_bore = e.bore;
  in.m_stroke = e.stroke;
  in.m_cylinders = static_cast<int16_t>(e.cylinders);
  in.m_rodRatio = e.rodLength / e.stroke;
  in.m_compressionRatio = e.compressionRatio;
  CalcValveSizesForHead(e.head, e.bore, in.m_intakeValveDiameter, in.m_exhaustValveDiameter);
  in.m_fuelType = static_cast<int16_t>(e.fuelType);
  in.m_intakeValvesPerCylinder = static_cast<int16_t>(e.valvesPerCylinder);
  in.m_exhaustValvesPerCylinder = static_cast<int16_t>(e.valvesPerCylinder);

  CCylHeadFlow head;
  head.SetHeadTypeDefaults(e.head);
  FillFlowSide(head.m_intake, head.GetIntakeValvesPerPort(), in.m_intakeTestDiameter,
               in.m_intakeTestPressure, in.m_intakePointFlow, in.m_intakePointLift);
  FillFlowSide(head.m_exhaust, head.GetExhaustValvesPerPort(), in.m_exhaustTestDiameter,
               in.m_exhaustTestPressure, in.m_exhaustPointFlow, in.m_exhaustPointLift);

  dyno.m_blowerInput.m_stroke = e.stroke;
  dyno.m_inductionFactor = e.inductionFlow * 5.387931e-05f;
}

// The volumetric efficiency (per cent) at 1000 rpm of engine e run on dyno
// with each speed's crank step half of what stepDivisor makes it, for the
// curve rules' low end (DynoCurves::halvedStepLowEnd): not a number where
// that run fails. dyno's results are those of that run after it.
inline std::function<float()> HalvedStepLowEndOf(CEngDyno& dyno, const DynoEngine& e,
                                                 int stepDivisor = 1) {
  return [&dyno, e, stepDivisor]() {
    LoadDynoEngine(dyno, e);
    const int divisor = dyno.m_crankStepDivisor;
    dyno.m_crankStepDivisor = 2 * stepDivisor;
    const bool ran = dyno.Run() == 0;
    dyno.m_crankStepDivisor = divisor;
    if (!ran) return std::nanf("");
    for (int k = 0; k < DynoResults::kPoints; ++k)
      if (dyno.m_results.m_rpm[k] == 1000.0f) return dyno.m_results.m_volEfficiency[k];
    return std::nanf("");
  };
}

// The blower of a forced-induction menu item: string 0 the kind, 1 the flow
// per revolution, 2 the map, 3 the turbine diameter, 4 and 5 blower
// parameters 2 and 1, 6 and 7 the internal and belt ratios, 8 the boost
// limit, 9 the turbine A/R; one turbo, an intercooler of 0 % with 1.0 psi.
inline void LoadDynoBlower(CEngDyno& dyno, const ComponentMenuItem& item) {
  const MenuItemValues& s = item.m_values;
  BlowerInput& b = dyno.m_blowerInput;
  const std::string& kind = s[0];
  b.m_blowerKind = kind == "TURBO"   ? 1
                   : kind == "CF_SC" ? 2
                   : kind == "RT_SC" ? 3
                   : kind == "SR_SC" ? 4
                                     : 0;
  if (b.m_blowerKind >= 3) b.m_flowPerRevolution = std::stof(s[1]);
  b.m_mapName = s[2];
  if (b.m_blowerKind == 1) {
    b.m_turbineDiameter = std::stof(s[3]);
    b.m_turbineArRatio = std::stof(s[9]);
    b.m_turboCount = 1.0f;
  }
  b.m_blowerParameter2 = std::stof(s[4]);
  b.m_blowerParameter1 = std::stof(s[5]);
  b.m_internalGearRatio = std::stof(s[6]);
  b.m_beltGearRatio = std::stof(s[7]);
  b.m_boostLimit = std::stof(s[8]);
  b.m_intercoolerEfficiency = 0.0f;
  b.m_intercoolerPressureDrop = 1.0f;
}

// A Roots blower as its menu item sets it, with an intercooler of 0 % and
// 1.0 psi.
inline void FitRoots(CEngDyno& dyno, float flowPerRevolution, float bestSpeed, float bestEfficiency,
                     float beltRatio, float boostLimit) {
  BlowerInput& b = dyno.m_blowerInput;
  b.m_blowerKind = 3;
  b.m_mapName = "NO_MAP";
  b.m_flowPerRevolution = flowPerRevolution;
  b.m_blowerParameter2 = bestSpeed;
  b.m_blowerParameter1 = bestEfficiency;
  b.m_internalGearRatio = 1.0f;
  b.m_beltGearRatio = beltRatio;
  b.m_boostLimit = boostLimit;
  b.m_intercoolerPressureDrop = 1.0f;
}

inline std::unique_ptr<CEngDyno> MakeDyno(const DynoEngine& e) {
  auto dyno = std::make_unique<CEngDyno>();
  LoadDynoEngine(*dyno, e);
  return dyno;
}

// The cams of a sweep, mild to wild, seat to seat unless said.
inline std::vector<DynoCam> SweepCams() {
  return {
      {18, 52, 63, 17, 0.42f, 0.44f, 3.0f, false, 0, 0},   // 250/260
      {29, 61, 74, 26, 0.47f, 0.48f, 3.0f, false, 0, 0},   // 270/280
      {39, 71, 84, 36, 0.54f, 0.56f, 3.0f, false, 2, 0},   // 290/300, advanced 2
      {28, 60, 68, 24, 0.65f, 0.66f, 4.5f, false, 0, -2},  // 268/272 at 0.050 inch
  };
}

// Every curve value of a run is a number.
inline bool CurvesAreFinite(const DynoResults& r) {
  for (const DynoResults::Curve* curve :
       {&r.m_rpm, &r.m_horsepower, &r.m_torque, &r.m_manifoldPressure, &r.m_volEfficiency,
        &r.m_imep, &r.m_bmep, &r.m_fmep, &r.m_pmep, &r.m_indicatedHp, &r.m_frictionHp,
        &r.m_pumpingHp, &r.m_mechEfficiency, &r.m_inductionFlow, &r.m_pistonForce, &r.m_pistonSpeed,
        &r.m_boost}) {
    for (float v : *curve) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// Runs every combination of the axes on one engine object and calls report
// with each engine, its run's code and whether its curves were finite; where
// wanted is given, only the combinations (counted from 0 in the axes' order)
// it wants are run and reported.
struct SweepAxes {
  std::vector<std::string> heads;
  std::vector<DynoCam> cams;
  std::vector<int> manifolds;
  std::vector<int> exhausts;
  std::vector<DynoEngine> blocks;  // bore, stroke, cylinders, rods
};
inline void Sweep(CEngDyno& dyno, const SweepAxes& axes,
                  const std::function<void(const DynoEngine&, int, bool)>& report,
                  const std::function<bool(long)>& wanted = {}) {
  long index = 0;
  for (const DynoEngine& block : axes.blocks) {
    for (const std::string& head : axes.heads) {
      for (const DynoCam& cam : axes.cams) {
        for (int manifold : axes.manifolds) {
          for (int exhaust : axes.exhausts) {
            if (wanted && !wanted(index++)) continue;
            DynoEngine e = block;
            e.head = head;
            e.valvesPerCylinder = head.find("4VAL") != std::string::npos ? 2 : 1;
            e.cam = cam;
            e.manifoldType = manifold;
            e.exhaustType = exhaust;
            LoadDynoEngine(dyno, e);
            const int code = dyno.Run();
            report(e, code, CurvesAreFinite(dyno.m_results));
          }
        }
      }
    }
  }
}

// The shots of the fuel menu's nitrous, smallest first (hp: 10 a lb/min).
inline const std::vector<float> kMenuNitrousShots = {10, 20, 40, 80, 120, 160};

// What bigger shots of the same nitrous add beside smaller ones, from the
// power at each speed (1000 rpm on, 500 apart) without nitrous and with each
// shot (shots smallest first), judged pair by pair by the sweep's own rule
// (JudgeNitrousShots). Empty when that holds, else what did not.
inline std::string WhatBiggerShotsFailToAdd(const std::vector<float>& natural,
                                            const std::vector<float>& shots,
                                            const std::vector<std::vector<float>>& powers) {
  char text[200];
  const int points = static_cast<int>(natural.size());
  for (size_t s = 0; s < shots.size(); ++s) {
    const size_t small = s == 0 ? 0 : s - 1;
    const DynoShotVerdict v = JudgeNitrousShots(points, natural.data(), powers[small].data(),
                                                shots[small], powers[s].data(), shots[s]);
    const auto rpm = [](int k) { return 1000 + 500 * k; };
    if (v.PeakOutside(1)) {
      std::snprintf(text, sizeof text, "%.0f hp shot adds %.1f hp at %d rpm", shots[s],
                    powers[s][v.peakPoint] - natural[v.peakPoint], rpm(v.peakPoint));
      return text;
    }
    if (s == 0) continue;
    const int k = v.lessPoint >= 0 ? v.lessPoint : v.noMorePoint;
    if (k >= 0) {
      std::snprintf(text, sizeof text, "%.0f / %.0f hp shots add %.2f / %.2f hp at %d rpm",
                    shots[small], shots[s], powers[small][k] - natural[k],
                    powers[s][k] - natural[k], rpm(k));
      return text;
    }
  }
  return "";
}
