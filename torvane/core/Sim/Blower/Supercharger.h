// The blower model of a supercharged or turbocharged engine, its input
// record and its compressor maps.
//
// Four kinds of blower: 1 turbocharger and 2 centrifugal supercharger, both
// on a compressor map; 3 and 4 two positive-displacement superchargers. At
// each engine speed ComputeBoost finds the boost at which the blower's
// delivery balances the engine's air demand, applies the boost limit and the
// discharge temperature, and records surge, choke and over-speed findings.
//
// Units: pressures absolute psi (14.7 ambient), temperatures degrees Rankine,
// air flows lb/min, speeds rpm.
//
// Compressor maps lie in <program folder>/Manuals & Videos/Menus/Maps/. A map
// file holds, separated by any white space:
//   a first line of at most four characters (not used);
//   100 x 200 whole numbers, the efficiency in per cent: row r (pressure
//   ratio 1 + r / 26.315788) by row, column c (flow c / 2) first;
//   20 speed lines, each its speed and then 20 points of pressure ratio and
//   flow, from the surge end to the choke end; unused lines have the speed
//   -1.0 and still carry 40 numbers.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Sim/Induction.h"

// What the blower model takes from the engine document before every run
// (filled by CEngDyno::LoadInputs, zeroed by CEngDyno::ClearInputs).
struct BlowerInput {
  float m_stroke = 0.0f;  // in
  // 0 none, 1 turbocharger, 2 centrifugal, 3 and 4 positive displacement.
  int16_t m_blowerKind = 0;
  std::string m_mapName;           // "NO_MAP" or empty: none
  float m_turbineDiameter = 0.0f;  // in
  float m_turbineArRatio = 0.0f;
  float m_turboCount = 0.0f;
  float m_blowerParameter1 = 0.0f;   // best efficiency, per cent
  float m_blowerParameter2 = 0.0f;   // blower speed of best efficiency, rpm
  float m_flowPerRevolution = 0.0f;  // cu ft
  float m_internalGearRatio = 0.0f;
  float m_beltGearRatio = 0.0f;
  float m_boostLimit = 0.0f;               // psi above ambient
  float m_intercoolerEfficiency = 0.0f;    // per cent, 0 without one
  float m_intercoolerPressureDrop = 0.0f;  // psi
};

// Map status of MapLookup, and the index of CheckLimits' findings.
enum MapStatus : int { kMapOnMap = 0, kMapSurge = 1, kMapChoke = 2, kMapOverSpeed = 3 };

// Message numbers of the map reader.
constexpr uint16_t kMsgMapOpen = 173;

// programFolder/"Manuals & Videos"/"Menus"/"Maps".
std::filesystem::path CompressorMapFolder(const std::filesystem::path& programFolder);

// 2 x sqrt(volume x ... / line speed ...), held within 1..10: the turbine
// diameter (in) that suits an engine of volume cu in on a map line of that
// speed. The flow is not used.
float ScaleFlowToMapAxis(float volume, float flow, float lineSpeed);

class CSupercharger : public CInduction {
 public:
  static constexpr int kGridRows = 100;     // pressure ratio
  static constexpr int kGridColumns = 200;  // flow
  static constexpr int kLineCount = 20;
  static constexpr int kLinePoints = 20;
  static constexpr int kVolEffEntries = 30;
  static constexpr int kSeriesPoints = 28;

  struct SpeedLine {
    float m_lineSpeed = -1.0f;  // -1.0: not in use, and no line after it is
    std::array<float, kLinePoints> m_flow{};
    std::array<float, kLinePoints> m_pressureRatio{};
  };

  // Reads its settings from input, which must outlive it; the default reads
  // an empty record (a temporary model that only reads maps).
  CSupercharger();
  explicit CSupercharger(const BlowerInput& input);

  int Reset() override { return Init(); }
  // Start of a pass: ambient state, the map of a turbocharger or
  // centrifugal (kinds 1 and 2), the settings of the input record. 1 on
  // success; 0 when such a blower's map cannot be read or it names none
  // (nothing is shown: the caller reports it, once, by IsNewMapFailure).
  // A map that failed is not read again until its file changes.
  int Init();
  // After an Init that gave 0: whether its map failed for the first time
  // (another map, or its file changed), so that a damaged or missing map is
  // reported once and not at every run of its engine.
  bool IsNewMapFailure() const { return m_bNewMapFailure; }

  // The boost at one engine speed; inputTemperature and inputPressure are
  // set by the caller, the previous speed's state is the starting point.
  void ComputeBoost(float rpm, float displacement, float exhaustTemperature,
                    float ambientTemperature, float exhaustBasePressure, float mixtureRatio);

  // Reads a map file by its plain name. On failure shows 173 (cannot open,
  // also for a name with a folder part), 45 (cannot read, or the map's
  // shape is unusable) or 46 (close), unless bShow is false, and gives
  // false; the values read before the failure stay. The map last read well
  // is kept: the same file, with the same size and time of its last change,
  // is not read again.
  bool LoadMap(const std::string& name, bool bShow = true);
  // Status on the line of speed N at flow q (MapStatus); sets outputPressure
  // (not for over-speed) and, on the map, efficiency.
  int MapLookup(float speed, float flow);
  // The centrifugal's reading: MapLookup, and past the top line that line
  // spun faster (over-speed).
  int CompressorLookup(float speed, float flow);
  // Grid cell of a flow and pressure ratio, each at least 0 (no upper bound).
  static void MapGridIndex(float flow, float pressureRatio, int& column, int& row);
  // The engine's air demand (lb/min) at rpm, displacement (cu in), pressure
  // ratio and compressor efficiency.
  float Efficiency(float rpm, float displacement, float pressureRatio, float efficiency) const;
  // The air demand (lb/min) of an engine of this displacement that draws at
  // rpm this volumetric efficiency (fraction) of ambient air, with the
  // air demand's floor on the efficiency: a blower always meets some draw.
  static float DrawnAirDemand(float rpm, float displacement, float volEfficiency);
  // The volumetric efficiency table's entry of a speed: entries 2 to 29
  // hold the pass's speeds from 1000 rpm in 500 rpm steps, entries 0 and 1
  // the first one's for the warm-up below it.
  static int VolEffEntry(float rpm);
  static constexpr float kLeastVolEfficiency = 0.2f;
  // A turbo's compressor efficiency and the air demand it sets are taken
  // each at the other in at most this many rounds, until the efficiency
  // holds within a millionth.
  static constexpr int kEfficiencyRounds = 16;
  // Kinds 3 and 4: the pressure the blower's delivered flow makes against
  // an air demand (lb/min), at least 1.0.
  float DisplacementPressure(float airDemand) const;
  // Kinds 3 and 4: the pressure the blower makes against an engine that
  // draws at rpm this volumetric efficiency (fraction) of ambient air, its
  // balance with that draw: DisplacementPressure of the air demand with its
  // floor where that reaches the boost limit; below the limit, the one of
  // the engine's own draw, up to the limit.
  float DrawnDisplacementPressure(float rpm, float displacement, float volEfficiency) const;
  // Kinds 3 and 4: that pressure with no surplus (14.7, kind 4 19.11).
  float DisplacementBase() const;
  // Kinds 3 and 4: the blower's output at this pressure and air demand, as
  // the boost computation finishes it (temperature, drive loss), with the
  // boost limit from the previous speed's pressure when bLimit.
  void SetDisplacementOutput(float rpm, float displacement, float pressure, float airDemand,
                             bool bLimit);
  // Records a surge, choke or over-speed finding inside its piston-speed
  // window (ft/min); true when one was recorded.
  bool CheckLimits(int status, float rpm, float pistonSpeed);

  int ComputeTurbo(float rpm, float displacement, float exhaustTemperature,
                   float ambientTemperature, float mixtureRatio, float boostLimit);
  int ComputeType2(float rpm, float displacement);
  int ComputeType3(float rpm, float displacement);
  int ComputeType4(float rpm, float displacement);
  // Turbine shaft speed from the exhaust flow through one turbine.
  void TurboBalance(float exhaustTemperature, float ambientTemperature, float flow);

  // The line in use with the highest speed; -1 when none is.
  int TopLine() const;
  // The point of the lines at the grid's best efficiency: its flow and its
  // line's speed. False for a map without efficiencies (cells of 0 or less
  // never count) or with a point outside the grid.
  bool BestEfficiencyPoint(float& flow, float& lineSpeed) const;

  // All that a boost computation reads and changes, without the map (80 kB,
  // the same all through a pass): a speed's boost can be tried and taken
  // back at the cost of these.
  struct BoostState {
    float inputTemperature, inputPressure, outputTemperature, outputPressure, pressureRatio;
    float airDemand, driveLossPressure, backPressureRise;
    std::array<float, kVolEffEntries> volEffTable;
    float speed;
    std::array<int, 4> limitState;
    std::array<float, 4> limitRpm, limitSpeed;
    float efficiency, deliveryFactor, deliveredFlow, turbineEfficiency, flowPerTurbo, turboFactor,
        arEffective, previousOutputPressure;
    int surgeCount;
  };
  BoostState SaveBoostState() const;
  void RestoreBoostState(const BoostState& state);

  float m_airDemand = 0.0f;
  float m_driveLossPressure = 0.0f;  // psi of mean effective pressure
  float m_backPressureRise = 0.0f;   // psi
  // Volumetric efficiency (fraction) by 500-rpm step, entry 0 for 500 rpm.
  std::array<float, kVolEffEntries> m_volEffTable{};
  float m_speed = 0.0f;  // compressor or turbine shaft, rpm
  std::array<float, kSeriesPoints> m_airDemandSeries{};
  std::array<float, kSeriesPoints> m_pressureRatioSeries{};
  // Last surge (1), choke (2) and over-speed (3) finding; entry 0 unused.
  std::array<int, 4> m_limitState{};
  std::array<float, 4> m_limitRpm{};
  std::array<float, 4> m_limitSpeed{};
  // Efficiency in per cent by pressure-ratio row and flow column.
  std::array<std::array<int32_t, kGridColumns>, kGridRows> m_mapGrid{};
  std::array<SpeedLine, kLineCount> m_speedLines{};
  float m_efficiency = 0.0f;  // fraction
  float m_deliveryFactor = 0.0f;
  float m_deliveredFlow = 0.0f;
  float m_turbineEfficiencyBase = 0.0f;
  float m_referenceSpeed = 0.0f;
  float m_turbineArRatio = 0.0f;
  float m_turbineRadius = 0.0f;
  float m_turboCount = 0.0f;
  float m_turbineEfficiency = 0.0f;
  float m_flowPerTurbo = 0.0f;
  float m_turboFactor = 0.0f;
  float m_arEffective = 0.0f;
  float m_internalGearRatio = 0.0f;
  float m_beltGearRatio = 0.0f;
  float m_peakEfficiency = 0.0f;
  float m_peakEfficiencySpeed = 0.0f;
  float m_flowPerRevolution = 0.0f;
  float m_previousOutputPressure = 0.0f;
  int m_surgeCount = 0;

 private:
  // Kinds 3 and 4 once the efficiency and delivery are known.
  void BalanceDisplacement(float rpm, float displacement);
  // Kinds 3 and 4: the delivery factor and delivered flow at the shaft
  // speed and a pressure ratio (kind 3 leaks more as the ratio rises).
  void SetDisplacementDelivery(float pressureRatio);
  // The delivered flow's pressure against an air demand: 14.7 psi (kind 4:
  // 19.11) plus the surplus's share of the demand times 14.7.
  float RawDisplacementPressure(float airDemand) const;
  // Kinds 3 and 4: the drive's power at pressureRatio and airDemand.
  void SetDisplacementDriveLoss(float rpm, float displacement);
  // The grid's efficiency at a flow and pressure ratio, at least 0.5; left
  // as it is outside the grid.
  void SetGridEfficiency(float flow, float pressureRatio);
  // The same read between the grid's points, and past the grid at its edge.
  void SetGridEfficiencyBetween(float flow, float pressureRatio);
  // Of a charge at pressureRatio, with the compressor's efficiency. These
  // two finish every kind's boost, in line (SuperchargerParts.h).
  inline float DischargeTemperature() const;
  // The pressure above the boost limit pulled toward it from the previous
  // speed's; the previous pressure becomes this one.
  inline void ApplyBoostLimit();

  // The file the grid and speed lines were last read from, as it was then;
  // empty when they hold no map read well.
  struct MapFileStamp {
    std::filesystem::path m_path;
    std::uintmax_t m_nSize = 0;
    std::filesystem::file_time_type m_time{};
    bool operator==(const MapFileStamp&) const = default;
  };
  static MapFileStamp StampOf(const std::filesystem::path& path);

  // A map that could not be read, by its name and its file as it was then.
  struct MapFailure {
    std::string m_name;
    MapFileStamp m_file;
    bool operator==(const MapFailure&) const = default;
  };

  const BlowerInput* m_pInput;
  MapFileStamp m_loadedMap;
  std::vector<MapFailure> m_failedMaps;
  bool m_bNewMapFailure = false;
};

inline int CSupercharger::TopLine() const {
  int nTop = -1;
  for (int k = 0; k < kLineCount && m_speedLines[k].m_lineSpeed != -1.0f; ++k) nTop = k;
  return nTop;
}
