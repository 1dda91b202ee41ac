// Every curve of the engines the tests and benchmarks run, natural, with
// nitrous and with each shipped blower, against the values recorded in
// DynoCurves.txt, to the last bit. Work on the model's speed must leave them
// as they are; a change of what the model computes re-records them with
// TORVANE_RECORD_DYNO_CURVES=1 and says in its commit why they moved.
#include "Sim/Dyno/EngDyno.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ComponentData.h"
#include "Misc/AppDirectory.h"
#include "support/DynoEngines.h"
#include "support/MessageCapture.h"

namespace {

// Runs every engine case through the dyno: the four natural engines, the 350 with each sweep cam,
// four nitrous shots and each shipped blower from the forced-induction menu. Each case's 17 curves
// go into a map keyed "case curve", which is compared float for float against a text record. When
// TORVANE_RECORD_DYNO_CURVES is set, the fresh map is written over the record before it is read
// back, so that run compares against itself. Case names must contain no spaces, because ReadRecord
// splits each line on whitespace.
const std::filesystem::path kRecordPath =
    std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/torvane/core/Sim/DynoCurves.txt";

// Must keep the same order and count as the pointers CurvesOf returns, since AddRun pairs them by
// index.
constexpr const char* kCurveNames[] = {
    "rpm",  "hp",   "torque", "manifold", "ve",          "imep",  "bmep",   "fmep",  "pmep",
    "ihp",  "fhp",  "php",    "mecheff",  "inductflow", "pforce", "pspeed", "boost"};

std::vector<const DynoResults::Curve*> CurvesOf(const DynoResults& r) {
  return {&r.m_rpm,           &r.m_horsepower,    &r.m_torque,        &r.m_manifoldPressure,
          &r.m_volEfficiency, &r.m_imep,          &r.m_bmep,          &r.m_fmep,
          &r.m_pmep,          &r.m_indicatedHp,   &r.m_frictionHp,    &r.m_pumpingHp,
          &r.m_mechEfficiency, &r.m_inductionFlow, &r.m_pistonForce, &r.m_pistonSpeed,
          &r.m_boost};
}

// One line per case and curve: "<case> <curve> <28 floats in hex>".
using Record = std::map<std::string, std::vector<float>>;

// A failed run returns through ASSERT_EQ before anything is stored, so its curves go missing and
// the size check in the test also reports it.
void AddRun(Record& record, const std::string& name, CEngDyno& dyno) {
  ASSERT_EQ(dyno.Run(), 0) << name;
  const auto curves = CurvesOf(dyno.m_results);
  for (size_t c = 0; c < curves.size(); ++c)
    record[name + " " + kCurveNames[c]] = {curves[c]->begin(), curves[c]->end()};
}

Record RunEveryEngine() {
  Record record;
  const std::map<std::string, DynoEngine> natural = {{"v8-350", V8350()},
                                                     {"four", ShortStrokeFour()},
                                                     {"v6-262", V6262()},
                                                     {"v8-454", V8454()}};
  // The dyno MakeDyno returns is a temporary and lives only to the end of this statement.
  for (const auto& [name, engine] : natural) AddRun(record, name, *MakeDyno(engine));

  const std::vector<DynoCam> cams = SweepCams();
  for (size_t k = 0; k < cams.size(); ++k) {
    DynoEngine e = V8350();
    e.cam = cams[k];
    AddRun(record, "v8-350-cam" + std::to_string(k), *MakeDyno(e));
  }

  // The first two pairs share an engine, so the shot's whole horsepower goes into the name, for
  // example "v8-350-nitrous100".
  for (const auto& [name, hp] : {std::pair{"v8-350", 100.0f}, {"v8-350", 200.0f},
                                 {"v8-454", 200.0f}, {"four", 50.0f}}) {
    auto dyno = MakeDyno(natural.at(name));
    dyno->m_input.m_nitrousFlow = hp;
    AddRun(record, std::string(name) + "-nitrous" + std::to_string(static_cast<int>(hp)), *dyno);
  }

  // Points the app directory at the build output while the blowers load and run, and is cleared
  // again at the end so later tests start from an empty setting.
  SetAppDirectory(TORVANE_BIN_DIR);
  const auto data = ComponentData::Load(TORVANE_BIN_DIR);
  const ComponentMenuTable& menu = data->GetTable(kMenuForcedInduction);
  for (const auto& [key, engine] : BlowerEngines()) {
    const int k = menu.FindKey(key);
    EXPECT_GE(k, 0) << key;
    // A key missing from the menu is reported and skipped, so its case is absent from the map.
    if (k < 0) continue;
    auto dyno = MakeDyno(engine);
    LoadDynoBlower(*dyno, menu.GetItem(k));
    AddRun(record, key, *dyno);
  }
  SetAppDirectory("");
  return record;
}

Record ReadRecord() {
  Record record;
  std::ifstream in(kRecordPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, curve, value;
    fields >> name >> curve;
    // strtod parses the hex floats WriteRecord writes, and narrowing back to float is exact
    // because each value was a float to begin with.
    std::vector<float>& values = record[name + " " + curve];
    while (fields >> value) values.push_back(static_cast<float>(std::strtod(value.c_str(), nullptr)));
  }
  return record;
}

void WriteRecord(const Record& record) {
  std::ofstream out(kRecordPath, std::ios::trunc);
  for (const auto& [name, values] : record) {
    out << name;
    for (float v : values) {
      char text[40];
      // %a writes the value exactly in hex, so 1.5f becomes " 0x1.8p+0".
      std::snprintf(text, sizeof text, " %a", static_cast<double>(v));
      out << text;
    }
    out << '\n';
  }
}

TEST(DynoCurvesRecord, EveryCurveIsTheRecordedOneToTheLastBit) {
  MessageCapture capture;
  const Record now = RunEveryEngine();
  if (std::getenv("TORVANE_RECORD_DYNO_CURVES")) WriteRecord(now);
  const Record recorded = ReadRecord();
  // A missing file reads as an empty map, so the test stops here instead of reporting every case
  // as unrecorded.
  ASSERT_FALSE(recorded.empty()) << kRecordPath;
  // Also catches recorded cases that are no longer run, which the loop below never visits.
  EXPECT_EQ(now.size(), recorded.size());
  for (const auto& [name, values] : now) {
    const auto it = recorded.find(name);
    if (it == recorded.end()) {
      ADD_FAILURE() << name << " is not recorded";
      continue;
    }
    // Stops on a length mismatch so the element loop never indexes past the shorter vector.
    ASSERT_EQ(it->second.size(), values.size()) << name;
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(values[i], it->second[i]) << name << " at point " << i;
  }
}

}  // namespace
