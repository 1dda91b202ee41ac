// The settled figures move smoothly with their inputs: a change in the sixth
// significant digit of one input moves no peak by more than 0.1 %. A search
// that stops on a tolerance would show through as steps of whole horsepower.
#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/DynoEngines.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"

namespace {

struct Peaks {
  float power = 0.0f, torque = 0.0f;
};

Peaks PeaksOf(const DynoResults& r) {
  Peaks p;
  for (int k = 0; k < DynoResults::kPoints; ++k) {
    p.power = std::max(p.power, r.m_horsepower[k]);
    p.torque = std::max(p.torque, r.m_torque[k]);
  }
  return p;
}

// A metric 2.0 four: 85 mm bore, 88 mm stroke, four valves a cylinder (on a
// medium turbo at 18 psi below).
DynoEngine MetricFour() {
  DynoEngine e = ShortStrokeFour();
  e.bore = 3.346457f;
  e.stroke = 3.464567f;
  e.rodLength = 5.6f;
  return e;
}

TEST(DynoSmoothness, InputsNudgedInTheirSixthDigitMoveNoPeakBeyondATenthOfAPerCent) {
  MessageCapture capture;
  SetAppDirectory(TORVANE_BIN_DIR);
  const auto data = ComponentData::Load(TORVANE_BIN_DIR);
  const ComponentMenuTable& menu = data->GetTable(kMenuForcedInduction);
  struct Case {
    const char* name;
    const char* blower;  // menu key, or none
    float DynoEngine::*input;
    std::vector<float> values;
    DynoEngine base = MetricFour();
  };
  const std::vector<Case> cases = {
      {"350 on a large turbo, bore", "PN_FI_TURBO_60", &DynoEngine::bore,
       {3.99999f, 4.0f, 4.00001f, 4.00002f}, V8350()},
      {"350, bore", nullptr, &DynoEngine::bore, {3.99999f, 4.0f, 4.00001f, 4.00002f}, V8350()},
      {"454 on a Roots 420, bore", "PN_FI_ROOTS_420", &DynoEngine::bore,
       {4.24999f, 4.25f, 4.25001f, 4.25002f}, V8454()},
      {"350 on a centrifugal blower, bore", "PN_FI_CENTRI_1", &DynoEngine::bore,
       {3.99999f, 4.0f, 4.00001f, 4.00002f}, V8350()},
      {"454 on a race turbo, bore", "PN_FI_TURBO_80", &DynoEngine::bore,
       {4.24999f, 4.25f, 4.25001f, 4.25002f}, V8454()},
      {"turbo four, bore", "PN_FI_TURBO_50", &DynoEngine::bore,
       {3.346450f, 3.346455f, 3.346457f, 3.346460f}},
      {"turbo four, stroke", "PN_FI_TURBO_50", &DynoEngine::stroke,
       {3.464560f, 3.464565f, 3.464567f, 3.464570f}},
      {"four, bore", nullptr, &DynoEngine::bore, {3.346450f, 3.346455f, 3.346457f, 3.346460f}},
      {"four, compression", nullptr, &DynoEngine::compressionRatio,
       {10.49995f, 10.49998f, 10.5f, 10.50002f, 10.50005f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Peaks> peaks;
    for (float v : c.values) {
      DynoEngine e = c.base;
      e.*c.input = v;
      auto dyno = MakeDyno(e);
      if (c.blower != nullptr) {
        const int k = menu.FindKey(c.blower);
        ASSERT_GE(k, 0) << c.blower;
        LoadDynoBlower(*dyno, menu.GetItem(k));
        if (c.base.cylinders == 4) dyno->m_blowerInput.m_boostLimit = 18.0f;
      }
      ASSERT_EQ(dyno->Run(), 0) << v;
      peaks.push_back(PeaksOf(dyno->m_results));
    }
    for (size_t k = 1; k < peaks.size(); ++k) {
      EXPECT_NEAR(peaks[k].power, peaks[0].power, 0.001f * peaks[0].power) << c.values[k];
      EXPECT_NEAR(peaks[k].torque, peaks[0].torque, 0.001f * peaks[0].torque) << c.values[k];
    }
  }
  SetAppDirectory("");
}

// The metric four as the windows build it: 85 x 88 mm on four-valve heads
// with automatic valves, a searched cam, a turbo at 18 psi, the bore then
// typed in inches. Where the turbo meets its boost limit at the high-speed
// power peak, the turbine's back pressure and the map's efficiency are read
// at the shaft speed the limit's walk ends on.
TEST(DynoSmoothness, TurboFoursBuiltInTheWindowsMoveNoPeakBeyondATenthOfAPerCent) {
  MessageCapture capture;
  const std::filesystem::path program = TORVANE_BIN_DIR;
  const AppDirectoryOverride folder(program.string());  // the compressor maps
  struct Case {
    const char* turbo;
    const char* induction;
  };
  for (const Case& c :
       {Case{"PN_FI_TURBO_50", "PN_INDUCT_EFI_750"}, Case{"PN_FI_TURBO_60", "PN_INDUCT_EFI_600"},
        Case{"PN_FI_TURBO_70", "PN_INDUCT_EFI_1000"},
        Case{"PN_FI_TURBO_80", "PN_INDUCT_EFI_600"},
        Case{"PN_FI_TURBO_80", "PN_INDUCT_EFI_1000"}}) {
    SCOPED_TRACE(std::string(c.turbo) + " " + c.induction);
    CTorvaneDoc doc{program};
    ASSERT_TRUE(doc.OnNewDocument());
    BuildMetricTurboFour(doc, c.turbo, c.induction);
    if (HasFatalFailure()) return;
    doc.SetUnits(0);
    std::vector<Peaks> peaks;
    const std::vector<const char*> bores = {"3.346450", "3.346455", "3.346457",
                                            "3.346460", "3.346470", "3.346480"};
    for (const char* bore : bores) {
      TypeValue(doc, doc.m_bore, bore);
      peaks.push_back({doc.m_maxHorsepower.GetValue(), doc.m_maxTorque.GetValue()});
    }
    ASSERT_GT(peaks[0].power, 0.0f);
    for (size_t k = 1; k < peaks.size(); ++k) {
      EXPECT_NEAR(peaks[k].power, peaks[0].power, 0.001f * peaks[0].power) << bores[k];
      EXPECT_NEAR(peaks[k].torque, peaks[0].torque, 0.001f * peaks[0].torque) << bores[k];
    }
  }
}

}  // namespace
