#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "Sim/SimInterface.h"
#include "Sim/Blower/Supercharger.h"
#include "support/DynoEngines.h"
#include "support/MessageCapture.h"

namespace {

struct Peaks {
  float power = 0, powerRpm = 0, torque = 0, torqueRpm = 0;
};

Peaks PeaksOf(const DynoResults& r) {
  Peaks p;
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    if (r.m_horsepower[k] > p.power) {
      p.power = r.m_horsepower[k];
      p.powerRpm = r.m_rpm[k];
    }
    if (r.m_torque[k] > p.torque) {
      p.torque = r.m_torque[k];
      p.torqueRpm = r.m_rpm[k];
    }
  }
  return p;
}

int At(float rpm) {
  return static_cast<int>((rpm - 1000) / 500);
}

// Runs the engine and expects a successful run with finite curves.
std::unique_ptr<CEngDyno> Ran(const DynoEngine& engine, const std::string& what = "") {
  auto dyno = MakeDyno(engine);
  EXPECT_EQ(dyno->Run(), 0) << what;
  return dyno;
}

TEST(DynoPass, V8MakesPlausiblePower) {
  MessageCapture capture;
  auto dyno = Ran(V8350());
  const DynoResults& r = dyno->m_results;
  const Peaks p = PeaksOf(r);
  EXPECT_GE(p.power, 300);
  EXPECT_LE(p.power, 420);
  EXPECT_GE(p.powerRpm, 4500);
  EXPECT_LE(p.powerRpm, 5500);
  EXPECT_LT(p.torqueRpm, p.powerRpm);
  // Worked through by hand: about 390-395 hp at 5000 and 455 lb-ft at 4000
  // (the corrections carry the torque of the speeds below into it).
  EXPECT_NEAR(r.m_horsepower[At(5000)], 394, 6);
  EXPECT_NEAR(r.m_torque[At(4000)], 456, 6);
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    EXPECT_FLOAT_EQ(r.m_rpm[k], 1000.0f + 500 * k);
    EXPECT_NEAR(r.m_boost[k], 0.0f, 1e-5) << "a natural engine has no boost";
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

TEST(DynoPass, RampRateMovesPower) {
  MessageCapture capture;
  struct Case {
    float rampRate;
    float power;
  };
  for (const Case& c : {Case{1.0f, 368}, Case{6.0f, 436}}) {
    DynoEngine e = V8350();
    e.cam.rampRate = c.rampRate;
    EXPECT_NEAR(PeaksOf(Ran(e)->m_results).power, c.power, 8) << "ramp rate " << c.rampRate;
  }
}

// Changes an engine builder can judge: each moves peak power the expected way.
// A short, high cam (160/166 at 0.050 in on 100 degrees, 0.600 in lift, a
// hydraulic flat tappet's ramp) has pointed lobes; it runs, a little below
// the same cam with a lift its flanks reach.
TEST(DynoPass, ACamWithPointedLobesRuns) {
  MessageCapture capture;
  DynoEngine e = V8350();
  e.cam = {-20, 0, 3, -17, 0.6f, 0.6f, 2.5f, true, 0, 0};
  auto dyno = Ran(e);
  EXPECT_TRUE(CurvesAreFinite(dyno->m_results));
  e.cam.intakeLift = e.cam.exhaustLift = 0.45f;
  const float reachable = PeaksOf(Ran(e)->m_results).power;
  EXPECT_GT(PeaksOf(dyno->m_results).power, 0.8f * reachable);
  EXPECT_TRUE(capture.m_boxes.empty());
}

// A nitrous shot is rated from a speed that grows with the shot a cubic inch:
// from there up it adds its power, below it the torque it adds there, so
// that peak torque lies no lower than the rated speed (or the engine's own
// torque peak, where that lies lower) and no higher than the peak power.
TEST(DynoPass, NitrousAddsItsTorqueAtItsRatedSpeedBelowThatSpeed) {
  MessageCapture capture;
  for (const DynoEngine& engine : {V8350(), V8454()}) {
    const Peaks natural = PeaksOf(Ran(engine)->m_results);
    const DynoResults naturalCurves = Ran(engine)->m_results;
    auto dyno = MakeDyno(engine);
    dyno->m_input.m_nitrousFlow = 200.0f;
    ASSERT_EQ(dyno->Run(), 0);
    const DynoResults& r = dyno->m_results;
    const Peaks shot = PeaksOf(r);
    const double ratedRpm = dyno->NitrousRatedRpm();
    EXPECT_GE(shot.torqueRpm, std::min<double>(natural.torqueRpm, ratedRpm - 500.0));
    EXPECT_LE(shot.torqueRpm, natural.powerRpm);
    EXPECT_GT(shot.power, natural.power + 150.0f);
    const double shotTorque = 200.0 * 5252.0 / ratedRpm;
    for (int k = 0; k < DynoResults::kPoints && r.m_rpm[k] < ratedRpm; ++k) {
      const double added = r.m_torque[k] - naturalCurves.m_torque[k];
      EXPECT_NEAR(added, shotTorque, 0.25 * shotTorque) << r.m_rpm[k];
      EXPECT_NEAR(r.m_horsepower[k] - naturalCurves.m_horsepower[k], added * r.m_rpm[k] / 5252.0,
                  0.5)
          << r.m_rpm[k];
    }
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

// Each shot of the fuel menu on two engines: the shot's rated speed grew in
// proportion to the shot, so below it every shot added the same (a 350 at
// 1000 rpm: 475 / 479 / 481 lb-ft with 80 / 120 / 160 hp); and the power
// corrections, which follow the engine's own torque from speed to speed,
// took the shot in too (a 160 hp shot added 178 hp at the peak, some small
// shots less than smaller ones). A bigger shot adds more at every speed, and
// at the peak-power speed a shot adds about its own power.
TEST(DynoPass, ABiggerShotAddsMoreAtEverySpeed) {
  MessageCapture capture;
  for (const auto& [name, engine] : {std::pair{"350", V8350()}, std::pair{"454", V8454()}}) {
    const auto power = [](const CEngDyno& dyno) {
      const DynoResults& r = dyno.m_results;
      return std::vector<float>(r.m_horsepower.begin(), r.m_horsepower.end());
    };
    const std::vector<float> natural = power(*Ran(engine));
    std::vector<std::vector<float>> powers;
    for (const float shot : kMenuNitrousShots) {
      auto dyno = MakeDyno(engine);
      dyno->m_input.m_nitrousFlow = shot;
      ASSERT_EQ(dyno->Run(), 0) << name << " " << shot;
      powers.push_back(power(*dyno));
    }
    EXPECT_EQ(WhatBiggerShotsFailToAdd(natural, kMenuNitrousShots, powers), "") << name;
  }
  EXPECT_TRUE(capture.m_boxes.empty());
}

// A change held by a formula of the model moves the power the other way
// until that formula is mended: the row says which, and fails once the
// change moves the power as expected.
TEST(DynoPass, ChangesMovePeakPowerTheExpectedWay) {
  MessageCapture capture;
  const float base = PeaksOf(Ran(V8350())->m_results).power;
  struct Case {
    const char* what;
    void (*change)(DynoEngine&);
    bool raises;
    const char* heldBy = nullptr;
  };
  const Case cases[] = {
      {"compression 8.5", [](DynoEngine& e) { e.compressionRatio = 8.5f; }, false},
      {"compression 11", [](DynoEngine& e) { e.compressionRatio = 11.0f; }, true},
      {"pocket-ported heads", [](DynoEngine& e) { e.head = "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL"; },
       true},
      {"full-ported heads, large valves",
       [](DynoEngine& e) { e.head = "PN_CYLHD_WEDGE_FULLPORT_LRGVAL"; }, true},
      // The short headers' back pressures lie a psi apart (open, and with
      // mufflers and converters), so their pulses decide: the exhaust
      // table's pulse of the mufflered ones grows as rpm^1.04 and is tuned
      // to 4500 rpm, the open ones' as rpm^1.0 tuned to 5000, and near this
      // engine's 5000 rpm peak the first gives 0.7 % more (the open headers
      // give more from 5500 rpm up).
      {"open headers", [](DynoEngine& e) { e.exhaustType = 6; }, true,
       "the exhaust table's pulse amplitudes and tuned speeds"},
      {"stock mufflers", [](DynoEngine& e) { e.exhaustType = 1; }, false},
      {"stock dual plane", [](DynoEngine& e) { e.manifoldType = 5; }, false},
      {"stock single plane", [](DynoEngine& e) { e.manifoldType = 3; }, false},
  };
  for (const Case& c : cases) {
    DynoEngine e = V8350();
    c.change(e);
    const float power = PeaksOf(Ran(e, c.what)->m_results).power;
    const bool expected = c.raises ? power > base : power < base;
    if (c.heldBy != nullptr) {
      EXPECT_FALSE(expected) << c.what << " moves the power as expected (" << power << " against "
                             << base << " hp): no longer held by " << c.heldBy;
      continue;
    }
    EXPECT_TRUE(expected) << c.what << ": " << power << " against " << base << " hp";
  }
}

// 290/300 on the same 110 lobe centre and 106 intake centreline.
TEST(DynoPass, LongerCamMovesPeaksUpAndCostsLowSpeedTorque) {
  MessageCapture capture;
  auto shortCam = Ran(V8350());
  DynoEngine e = V8350();
  e.cam.ivo = 39;
  e.cam.ivc = 71;
  e.cam.evo = 84;
  e.cam.evc = 36;
  auto longCam = Ran(e);
  const Peaks a = PeaksOf(shortCam->m_results);
  const Peaks b = PeaksOf(longCam->m_results);
  EXPECT_GT(b.powerRpm, a.powerRpm);
  EXPECT_GT(b.torqueRpm, a.torqueRpm);
  for (float rpm = 1000; rpm < 4500; rpm += 500) {
    EXPECT_LT(longCam->m_results.m_torque[At(rpm)], shortCam->m_results.m_torque[At(rpm)]) << rpm;
  }
}

// The high-speed lobe set of a cam set takes over from its activation speed
// on, and never with an activation speed of 0.
TEST(DynoPass, HighSpeedLobeSetTakesOverAtItsActivationSpeed) {
  MessageCapture capture;
  auto plain = Ran(V8350());
  auto dual = MakeDyno(V8350());
  CamTimingInput& high = dual->m_input.m_highSpeed;
  high = dual->m_input.m_lowSpeed;
  high.m_intakeLift = 0.56f;
  high.m_exhaustLift = 0.57f;
  high.m_ivc = 71;
  high.m_evo = 84;
  auto unused = MakeDyno(V8350());
  unused->m_input.m_highSpeed = high;
  dual->m_input.m_activationRpm = 6000;
  ASSERT_EQ(dual->Run(), 0);
  ASSERT_EQ(unused->Run(), 0);
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    const float rpm = 1000.0f + 500 * k;
    EXPECT_EQ(unused->m_results.m_horsepower[k], plain->m_results.m_horsepower[k]) << rpm;
    if (rpm < 6000) {
      EXPECT_EQ(dual->m_results.m_horsepower[k], plain->m_results.m_horsepower[k]) << rpm;
    } else if (rpm <= 8000) {
      EXPECT_GT(dual->m_results.m_horsepower[k], plain->m_results.m_horsepower[k]) << rpm;
    }
  }
}

// A pass that cannot go on fails with 42 and keeps the speeds it finished.
TEST(DynoPass, FailedPassKeepsTheSpeedsBeforeIt) {
  MessageCapture capture;
  auto bench = MakeDyno(V8350());
  bench->m_input.m_exhaustTestPressure = -1.0f;
  EXPECT_EQ(bench->Run(), 42) << "a negative test pressure";
  EXPECT_FLOAT_EQ(bench->m_results.m_rpm[0], 0.0f);

  // A lobe that has no shape on the flank radius of ramp rate 1 but has one
  // on that of 3: the high-speed set fails where its ramp rate takes over.
  auto lobe = MakeDyno(V8350());
  CamTimingInput& high = lobe->m_input.m_highSpeed;
  high.m_rampRate = 1.0f;
  high.m_ivo = 100.0f;
  high.m_ivc = 99.0f;
  high.m_intakeLift = 1.44f;
  lobe->m_input.m_activationRpm = 6000;
  EXPECT_EQ(lobe->Run(), 42);
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    const float rpm = 1000.0f + 500 * k;
    EXPECT_FLOAT_EQ(lobe->m_results.m_rpm[k], rpm < 6000 ? rpm : 0.0f) << rpm;
  }
  EXPECT_GT(lobe->m_results.m_horsepower[At(5500)], 300.0f);

  // Computed at every speed even when unused, so it fails a single-profile
  // cam too.
  high.m_rampRate = 3.0f;
  lobe->m_input.m_lowSpeed.m_rampRate = 1.0f;
  lobe->m_input.m_activationRpm = 0;
  EXPECT_EQ(lobe->Run(), 42);
  EXPECT_TRUE(capture.m_boxes.empty());
}

// The stored curves of a supercharged engine are those of the blower pass.
TEST(DynoPass, BlowerRunsASecondPass) {
  MessageCapture capture;
  DynoEngine engine = V8350();
  engine.cylinders = 6;  // a 262
  auto natural = Ran(engine);
  // The first pass of a positive-displacement blower runs one cycle a speed
  // (below 8000 rpm with a longer step: it only sizes a first guess).
  auto once = MakeDyno(engine);
  once->m_bSettleCycles = false;
  ASSERT_EQ(once->Run(), 0);
  auto blown = MakeDyno(engine);
  blown->m_blowerInput.m_blowerKind = 4;
  blown->m_blowerInput.m_flowPerRevolution = 0.0812f;
  blown->m_blowerInput.m_beltGearRatio = 2.4f;
  blown->m_blowerInput.m_blowerParameter1 = 68;
  blown->m_blowerInput.m_blowerParameter2 = 12000;
  blown->m_blowerInput.m_internalGearRatio = 1.0f;
  blown->m_blowerInput.m_boostLimit = 10.0f;
  ASSERT_EQ(blown->Run(), 0);
  EXPECT_GT(blown->m_results.m_boost[At(5000)], 1.0f);
  EXPECT_GT(PeaksOf(blown->m_results).power, PeaksOf(natural->m_results).power);
  // The first pass's breathing went to the blower, each speed's to its
  // entry (within the longer step's share of it).
  const auto near = [](float ve) { return 0.01f * ve; };
  const float atFirst = once->m_results.m_volEfficiency[0] * 0.01f;
  EXPECT_NEAR(blown->m_blower.m_volEffTable[0], atFirst, near(atFirst));
  EXPECT_NEAR(blown->m_blower.m_volEffTable[1], atFirst, near(atFirst));
  const float at5000 = once->m_results.m_volEfficiency[At(5000)] * 0.01f;
  EXPECT_NEAR(blown->m_blower.m_volEffTable[2 + At(5000)], at5000, near(at5000));
}

// A blower whose map cannot be read fails the run, with one warning for the
// map and none more at later passes and runs while the map stays as it is;
// the caller has nothing to add.
TEST(DynoPass, BlowerThatCannotStartWarnsOnceAndFailsTheRun) {
  MessageCapture capture;
  auto dyno = MakeDyno(V8350());
  dyno->m_blowerInput.m_blowerKind = 1;
  dyno->m_blowerInput.m_mapName = "NOSUCH.MAP";
  dyno->m_blowerInput.m_turboCount = 1;
  dyno->m_blowerInput.m_turbineDiameter = 2.5f;
  for (int nRun = 0; nRun < 3; ++nRun) EXPECT_EQ(dyno->Run(), kSimFailureShown);
  ASSERT_EQ(capture.m_boxes.size(), 1u);
  EXPECT_EQ(capture.m_boxes[0].m_title, "Warning!");
}

// Nothing of one run may leak into the next: an engine gives the same
// curves whatever ran before it.
TEST(DynoPass, RunDoesNotDependOnTheRunBefore) {
  MessageCapture capture;
  auto fresh = Ran(V8350());
  auto reused = MakeDyno(ShortStrokeFour());
  ASSERT_EQ(reused->Run(), 0);
  LoadDynoEngine(*reused, V8350());
  ASSERT_EQ(reused->Run(), 0);
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    EXPECT_NEAR(reused->m_results.m_horsepower[k], fresh->m_results.m_horsepower[k], 0.05)
        << 1000 + 500 * k;
    EXPECT_NEAR(reused->m_results.m_volEfficiency[k], fresh->m_results.m_volEfficiency[k], 0.01)
        << 1000 + 500 * k;
  }
}

// The pass keeps each speed's crank-angle steps while what they are worked
// out from stays the same: an engine run after another one, changed in any
// of the inputs they depend on (or in none), gives every curve of a fresh run
// to the last bit.
TEST(DynoPass, AnEngineRunAfterAnotherGivesTheCurvesOfAFreshRun) {
  MessageCapture capture;
  struct Case {
    const char* what;
    void (*change)(DynoEngine&);
  };
  const Case cases[] = {
      {"nothing", [](DynoEngine&) {}},
      {"compression 11", [](DynoEngine& e) { e.compressionRatio = 11.0f; }},
      {"bore", [](DynoEngine& e) { e.bore = 4.03f; }},
      {"stroke", [](DynoEngine& e) { e.stroke = 3.75f; }},
      {"rod length", [](DynoEngine& e) { e.rodLength = 6.0f; }},
      {"intake opening", [](DynoEngine& e) { e.cam.ivo = 31; }},
      {"exhaust closing", [](DynoEngine& e) { e.cam.evc = 28; }},
      {"intake lift", [](DynoEngine& e) { e.cam.intakeLift = 0.5f; }},
      {"exhaust lift", [](DynoEngine& e) { e.cam.exhaustLift = 0.5f; }},
      {"ramp rate", [](DynoEngine& e) { e.cam.rampRate = 4.0f; }},
      {"intake advance", [](DynoEngine& e) { e.cam.intakeAdvance = 4; }},
      {"heads", [](DynoEngine& e) { e.head = "PN_CYLHD_WEDGE_FULLPORT_LRGVAL"; }},
      {"open headers", [](DynoEngine& e) { e.exhaustType = 6; }},
      {"stepped headers", [](DynoEngine& e) { e.exhaustType = 10; }},
      {"single plane", [](DynoEngine& e) { e.manifoldType = 3; }},
      {"port injection", [](DynoEngine& e) { e.manifoldType = 11; }},
      {"methanol", [](DynoEngine& e) { e.fuelType = 10; }},
      {"six cylinders", [](DynoEngine& e) { e.cylinders = 6; }},
      {"the four", [](DynoEngine& e) { e = ShortStrokeFour(); }},
  };
  for (const Case& c : cases) {
    DynoEngine edited = V8350();
    c.change(edited);
    auto fresh = Ran(edited, c.what);
    auto reused = Ran(V8350(), c.what);
    LoadDynoEngine(*reused, edited);
    ASSERT_EQ(reused->Run(), 0) << c.what;
    const DynoResults& a = reused->m_results;
    const DynoResults& b = fresh->m_results;
    for (int k = 0; k < DynoResults::kPoints; ++k) {
      for (auto curve :
           {&DynoResults::m_horsepower, &DynoResults::m_torque, &DynoResults::m_volEfficiency,
            &DynoResults::m_imep, &DynoResults::m_pmep, &DynoResults::m_manifoldPressure}) {
        EXPECT_EQ(std::bit_cast<uint32_t>((a.*curve)[k]), std::bit_cast<uint32_t>((b.*curve)[k]))
            << c.what << " at " << 1000 + 500 * k << " rpm";
      }
    }
  }
}

TEST(DynoPass, ShortStrokeFourRevsHigher) {
  MessageCapture capture;
  const Peaks p = PeaksOf(Ran(ShortStrokeFour())->m_results);
  // A 1.8 litre four on stock-port heads: 55-78 hp per litre, as production
  // four-valve 1.8s make 100-140 hp.
  EXPECT_GT(p.power, 100);
  EXPECT_LT(p.power, 140);
  EXPECT_GT(p.powerRpm, PeaksOf(Ran(V8350())->m_results).powerRpm);
  EXPECT_LT(p.torqueRpm, p.powerRpm);
}

// Every manifold with every exhaust, and heads, cams and blocks over a few
// manifolds: each engine runs to the end with finite curves. (The full cross
// product is tools/dyno_sweep.)
TEST(DynoPass, SweepRunsEveryCombination) {
  MessageCapture capture;
  auto dyno = std::make_unique<CEngDyno>();
  std::vector<int> allManifolds, allExhausts;
  for (int m = 1; m <= 34; ++m) allManifolds.push_back(m);
  for (int x = 1; x <= 10; ++x) allExhausts.push_back(x);
  int runs = 0;
  auto expectRan = [&runs](const DynoEngine& e, int code, bool finite) {
    ++runs;
    EXPECT_EQ(code, 0) << e.head << " manifold " << e.manifoldType << " exhaust " << e.exhaustType
                       << " bore " << e.bore << " cam " << e.cam.ivo << "/" << e.cam.ivc;
    EXPECT_TRUE(finite) << e.head << " manifold " << e.manifoldType << " exhaust " << e.exhaustType;
  };
  Sweep(*dyno, {{V8350().head}, {V8350().cam}, allManifolds, allExhausts, {V8350()}}, expectRan);
  Sweep(*dyno,
        {{"PN_CYLHD_LOWPER_STOCK", "PN_CYLHD_WEDGE_STOCK_PORT_VAL",
          "PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "PN_CYLHD_CANTRECT_PROSTOCK", "PN_CYLHD_4VAL_RACEPORT"},
         SweepCams(),
         {1, 12, 28, 33},
         {4, 9},
         {V8350(), ShortStrokeFour()}},
        expectRan);
  EXPECT_EQ(runs, 340 + 5 * 4 * 4 * 2 * 2);
  EXPECT_TRUE(capture.m_boxes.empty());
}

// A turbo's turbine as the menu fits it to an engine of known volume: the
// size of the turbine-size menu nearest the one the map's point of best
// efficiency scales to for that volume, at an A/R of 0.7.
void FitTurbine(BlowerInput& b, const ComponentData& data, const DynoEngine& e) {
  CSupercharger map;
  ASSERT_TRUE(map.LoadMap(b.m_mapName));
  float bestFlow = 0.0f, bestLineSpeed = 0.0f;
  ASSERT_TRUE(map.BestEfficiencyPoint(bestFlow, bestLineSpeed));
  const float volume = 0.7853982f * e.bore * e.bore * e.stroke * e.cylinders;
  const float t = ScaleFlowToMapAxis(volume, bestFlow, bestLineSpeed);
  float nearest = 100000.0f;
  for (const ComponentMenuItem& size : data.GetTable(kMenuTurbineSize).m_items) {
    const float diameter = std::stof(size.m_values[0]);
    if (std::fabs(t - diameter) < nearest) {
      nearest = std::fabs(t - diameter);
      b.m_turbineDiameter = diameter;
    }
  }
  b.m_turbineArRatio = 0.7f;
}

// Every shipped blower on an engine it suits makes more peak power than the
// same engine without it, with finite curves and boost within its limit; a
// turbo with its turbine fitted to the engine, as the menu fits it. At its
// item's size the race turbo's turbine spins to 0.8 of its reference speed
// on the 454 and makes a quarter of its limit.
TEST(DynoPass, EveryShippedBlowerAddsPower) {
  MessageCapture capture;
  SetAppDirectory(TORVANE_BIN_DIR);
  const auto data = ComponentData::Load(TORVANE_BIN_DIR);
  const ComponentMenuTable& menu = data->GetTable(kMenuForcedInduction);
  const std::map<std::string, DynoEngine> engines = BlowerEngines();
  const std::filesystem::path maps = CompressorMapFolder(TORVANE_BIN_DIR);
  int blowers = 0;
  for (int k = 0; k < menu.GetCount(); ++k) {
    const ComponentMenuItem& item = menu.GetItem(k);
    if (item.m_key == "PN_FORCED_INDUC_NONE") continue;
    ++blowers;
    const auto engine = engines.find(item.m_key);
    ASSERT_NE(engine, engines.end()) << item.m_key << " has no engine here";
    const std::string& map = item.m_values[2];
    if (map != "NO_MAP" && !std::filesystem::exists(maps / map)) {
      ADD_FAILURE() << item.m_key << ": no map " << map;
      continue;
    }
    const float natural = PeaksOf(Ran(engine->second, item.m_key)->m_results).power;
    auto dyno = MakeDyno(engine->second);
    LoadDynoBlower(*dyno, item);
    if (dyno->m_blowerInput.m_blowerKind == 1)
      FitTurbine(dyno->m_blowerInput, *data, engine->second);
    ASSERT_EQ(dyno->Run(), 0) << item.m_key;
    const DynoResults& r = dyno->m_results;
    EXPECT_TRUE(CurvesAreFinite(r)) << item.m_key;
    EXPECT_GT(PeaksOf(r).power, natural) << item.m_key;
    const float limit = dyno->m_blowerInput.m_boostLimit;
    float most = 0.0f;
    for (float boost : r.m_boost) most = std::max(most, boost);
    EXPECT_LE(most, limit + 1e-3f) << item.m_key;
    EXPECT_GT(most, 0.25f * limit) << item.m_key << " hardly boosts";
  }
  EXPECT_EQ(blowers, 15);
  SetAppDirectory("");
}

}  // namespace
