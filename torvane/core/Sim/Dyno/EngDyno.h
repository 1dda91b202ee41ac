// The dynamometer engine model: one process-wide object that owns the input
// block, the blower input record, the induction chain (induction, blower,
// intercooler) and the result curves, and runs the simulated pull.
//
// The program reaches it only through GetInstance (user-interface thread; one
// load-and-run at a time). Tests may build their own.
//
// Before every run the simulation interface calls LoadInputs, which copies
// the document into EngineInput and BlowerInput (see EngDynoLoad.cpp); the
// model itself reads only those records. A document whose manifold, exhaust
// or fuel key is unknown leaves its message number in GetInputError, and the
// run returns that number before any pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Sim/EngineInput.h"
#include "Sim/Induction.h"
#include "Sim/Intercooler.h"
#include "Sim/PowerCorrections.h"
#include "Sim/Blower/Supercharger.h"
#include "Sim/ValveTrain.h"

class CTorvaneDoc;

// Result curves of a run: point k belongs to 1000 + 500 k rpm.
struct DynoResults {
  static constexpr int kPoints = 28;
  using Curve = std::array<float, kPoints>;

  Curve m_rpm{};
  Curve m_horsepower{};
  Curve m_torque{};
  Curve m_manifoldPressure{};
  Curve m_volEfficiency{};  // per cent
  Curve m_imep{};
  Curve m_bmep{};
  Curve m_fmep{};
  Curve m_pmep{};
  Curve m_indicatedHp{};
  Curve m_frictionHp{};
  Curve m_pumpingHp{};
  Curve m_mechEfficiency{};
  Curve m_inductionFlow{};
  Curve m_pistonForce{};
  Curve m_pistonSpeed{};
  Curve m_boost{};
};

// Message numbers a load records for keys outside the tables (the numbers
// validation gives for a missing choice).
constexpr uint16_t kMsgManifoldRequired = 13;
constexpr uint16_t kMsgFuelTypeRequired = 14;
constexpr uint16_t kMsgExhaustRequired = 26;

// The exhaust's constants at a speed; may lower the intake ram amplitude.
// All zero for an unknown exhaust code.
struct ExhaustSetting {
  // The system's rating (psia) as its table gives it: how restrictive it is
  // beside the others. A turbine's sizing reads it.
  float basePressure = 0.0f;
  // The steady pressure (psi above ambient) the system holds at the valve at
  // the flow it is rated at: kStockExhaustBackPressure for the stock system,
  // the others in the proportion of their ratings above ambient.
  float backPressure = 0.0f;
  float suctionFactor = 0.0f;
  float tunedRpm = 0.0f;
  float pulseExponent = 0.0f;
};
ExhaustSetting ExhaustSettingAt(int16_t exhaustType, float rpm, float& ramAmplitude);
// A production exhaust (cast manifolds, converter, stock mufflers) holds a
// few psi at the engine's rated power; its table rating of 37 psia stood
// 22.3 psi above ambient there, as a cylinder saw it.
constexpr float kStockExhaustBackPressure = 3.5f;  // psi above ambient

// Both lobe sets fitted at a ramp rate, with the flank radius it sets;
// false when a lobe has no solution (the low-speed set is fitted first).
bool FitLobeSets(const EngineInput& input, float rampRate, LobeSetGeometry& lowSpeed,
                 LobeSetGeometry& highSpeed, float& flankRadius);

class CEngDyno {
 public:
  // The one engine, built on first use.
  static CEngDyno& GetInstance();

  CEngDyno();
  CEngDyno(const CEngDyno&) = delete;
  CEngDyno& operator=(const CEngDyno&) = delete;

  // Copies the document (in English units) into the input records; the
  // first unknown manifold, exhaust or fuel key leaves 13, 26 or 14 in
  // GetInputError. A null document and counts out of range are assertion
  // failures.
  void LoadInputs(const CTorvaneDoc* pDoc);
  // Zeroes EngineInput, BlowerInput, the input error and every result curve
  // but boost.
  void ClearInputs();
  // fuelHeatingValue from the fuel code, mixtureRatio from m_rampRate.
  void SetFuelConstants();
  // The four exhaust constants from the exhaust code at m_rpm; may lower
  // m_ramAmplitude.
  void SetExhaustConstants();

  // 0, or the message number of the last load's unknown key.
  uint16_t GetInputError() const { return m_nInputError; }

  // The dyno pull of the loaded engine (EngDynoPass.cpp): pass 0, and pass 1
  // through the blower when there is one; the curves are those of the last
  // pass. 0 on success, 42 when a pass failed (the points finished before
  // the failure stay), or the load's unknown-key number before any pass.
  // With nitrous its power is added at and above the shot's rated speed
  // (NitrousRatedRpm); below it the power it adds falls in proportion to
  // the speed.
  uint16_t Run();
  // The speed (rpm) from which the loaded shot adds its whole power:
  // kNitrousBaseRpm, and kNitrousRpmPerHpPerCubicInch later for each
  // horsepower of shot a cubic inch of displacement. It depends on the shot
  // and the engine's displacement alone.
  double NitrousRatedRpm() const;
  static constexpr double kNitrousBaseRpm = 2250.0;
  static constexpr double kNitrousRpmPerHpPerCubicInch = 1500.0;
  // The nitrous power (hp) the loaded shot adds at rpm.
  double NitrousPowerAt(double rpm) const;

  // Valve train (EngDynoValves.cpp). SetupGeometry builds the discharge
  // tables (1 for a negative test pressure); ComputeValveEvents fits the
  // events and lobes of both lobe sets at m_rampRate (1 when a lobe has no
  // solution). The flow operations read the active lobe set and give the
  // effective area (sq in) of a valve that is open at theta.
  int SetupGeometry();
  int ComputeValveEvents();
  float IntakeValveFlowAt(float theta, float diameter, float ivo, float ivc, float portPressure,
                          float cylinderPressure) const;
  float ExhaustValveFlowAt(float theta, float diameter, float evo, float evc) const;
  void CylinderVolumeAt(float theta, float& volume, float& dVolume) const;
  // m_ramAmplitude for point i of the pass.
  void ManifoldTuningFactor(int manifoldType, int pointIndex);

  EngineInput m_input;
  BlowerInput m_blowerInput;
  DynoResults m_results;

  CInduction m_induction;
  CSupercharger m_blower;
  CIntercooler m_intercooler;

  // Taken by LoadInputs: the document's induction factor (the pass scales it).
  float m_inductionFactor = 0.0f;

  // Per engine speed, from SetFuelConstants and SetExhaustConstants.
  float m_fuelHeatingValue = 0.0f;
  float m_mixtureRatio = 0.0f;
  float m_exhaustBasePressure = 0.0f;  // psia, the system's rating
  float m_exhaustBackPressure = 0.0f;  // psi above ambient at its rated flow
  float m_exhaustSuctionFactor = 0.0f;
  float m_exhaustTunedRpm = 0.0f;
  float m_exhaustPulseExponent = 0.0f;

  // Intake ram amplitude of the current point (set by the manifold tuning).
  float m_ramAmplitude = 0.0f;

  // State of the pass.
  float m_bore = 0.0f;
  float m_boreSquared = 0.0f;
  float m_stroke = 0.0f;
  float m_pinOffset = 0.0f;
  float m_rodLength = 0.0f;
  float m_compressionRatio = 0.0f;
  float m_sweptVolume = 0.0f;  // one cylinder, cu in
  float m_clearanceVolume = 0.0f;
  float m_displacement = 0.0f;  // whole engine, cu in
  int m_manifoldType = 0;
  float m_rpm = 0.0f;
  float m_rampRate = 0.0f;  // of the lobe set in use at m_rpm
  float m_activeTiming050 = 0.0f;
  float m_portPressure = 0.0f;
  float m_chargeTemperature = 0.0f;
  float m_imep = 0.0f;
  float m_fmep = 0.0f;
  float m_volEfficiency = 0.0f;  // per cent, of the last finished point
  float m_intakeAdvance = 0.0f;  // of the lobe set in use
  float m_exhaustAdvance = 0.0f;
  CamTimingInput m_activeCam;  // its card events as loaded

  // Valve train: whole valve circumference per cylinder as a diameter, the
  // discharge tables, the lobes of both sets and of the set in use.
  float m_intakeValveDiameter = 0.0f;
  float m_exhaustValveDiameter = 0.0f;
  DischargeTable m_intakeCd;
  DischargeTable m_exhaustCd;
  float m_flankRadius = 0.0f;
  LobeSetGeometry m_lowSpeedLobes;
  LobeSetGeometry m_highSpeedLobes;
  LobeSetGeometry m_activeLobes;

  // Power corrections carried from point to point within a pass.
  CPowerCorrections m_corrections;

  // The compressor's surge, choke and over-speed states the last run left.
  std::array<int, 3> m_limitSummary{};

  // Each result speed's cycle is run to its steady state (and a positive-
  // displacement blower's boost to its balance with it), the warm-up speed
  // before them once; off, each speed runs one cycle from the state the
  // speeds before it left.
  bool m_bSettleCycles = true;
  // Each speed's crank step is divided by this (1 as the model runs): a
  // curve that moves with a finer step shows the integration, not the engine.
  int m_crankStepDivisor = 1;
  // A cycle is settled when it ends within this share of its start pressure
  // (and kSettledPressurePsi) and draws a flow whose manifold loss is within
  // kSettledManifoldPsi of the one it ran with, and whose exhaust back
  // pressure is within the share of its rise and kSettledPressurePsi (as
  // the cylinder's own pressure) of the one it ran with; at most this many
  // cycles. The settled cycle lies anywhere within the share, and
  // which repetition first comes within it changes as an input is nudged: at
  // a point whose torque is a small part of its indicated work, a share of
  // 0.1 % stepped the torque by 0.3 % from one nudge to the next. A search
  // that closes in faster comes within the share nearer its edge: the start
  // and flow sought by their slopes settle within half the 0.02 % that
  // closing in a cycle at a time needed.
  static constexpr int kSettleRepetitions = 20;
  static constexpr float kSettledPressureShare = 0.0001f;
  static constexpr double kSettledPressurePsi = 0.0025;
  static constexpr double kSettledManifoldPsi = 0.001;
  // The pressure ratio at which the valves' flow function peaks: the flow
  // through the carburettor or throttle is choked when the manifold falls
  // to this share of the charge's pressure, whatever it falls to beyond.
  static constexpr double kCriticalPressureRatio = 0.5282817;
  // A crank step that overshoots (see RunCycle) is taken in parts that lower
  // the gas's pressure, temperature and mass by at most this share of their
  // values at the rates of the step's start, at least kCycleSubsteps and at
  // most kCycleMaxParts of them.
  static constexpr double kCyclePartShare = 0.5;
  static constexpr int kCycleSubsteps = 16;
  static constexpr int kCycleMaxParts = 256;
  // A blower's boost meets the settled cycle's draw within this, a
  // positive-displacement blower's in at most this many settled cycles.
  // Within 0.02 psi the balance's stopping point moved the torque by 0.1-0.2 %
  // from one nudge of an input to the next where the boost lay below its
  // limit.
  static constexpr double kBalancedPsi = 0.005;
  static constexpr int kBalanceRounds = 60;
  // A positive-displacement blower's boost moves before its cycle has
  // settled where the pressure the blower makes for the draw the cycle's
  // slopes foresee lies more than kBalancedPsi from the boost tried, and
  // differs from the pressure for this cycle's own draw by less than this
  // share of that gap. A move is at most kLongestBoostStep times the
  // surplus it closes.
  static constexpr double kEarlyBoostShare = 0.1;
  static constexpr double kLongestBoostStep = 4.0;
  // A speed whose cycle does not settle in kSettleRepetitions cycles (at
  // one boost) is read as the mean of this many cycles, each from the last
  // one's end.
  static constexpr int kUnsteadyMeanCycles = 6;
  // The start pressure's search starts again when its bracket was found at
  // a flow this far (volumetric efficiency, %) from the one now tried.
  static constexpr double kStartContextVolEfficiency = 0.5;
  // The exhaust holds its steady back pressure from the flow of a cycle
  // that draws this share of the displacement, or 100 % at this mean piston
  // speed (ft/min) where that is less; a turbine's rise from the latter.
  static constexpr double kRatedExhaustVolEfficiency = 0.65;
  static constexpr double kRatedExhaustPistonSpeed = 900.0;
  // A cylinder that opens its exhaust at this pressure (psia) or more raises
  // the exhaust's whole blow-down pulse (see RunCycle).
  static constexpr double kBlowDownFullPressure = 80.0;

 private:
  void StorePoint(int k, const DynoPoint& point);
  // The pass or passes as loaded.
  uint16_t RunPull();
  // One pass (0 without, 1 with the blower); 0 or 42.
  uint16_t RunPass(int pass);
  // The steady cycle of one speed of a pass, and what the pass carries from
  // one speed's into the next one's (SteadyCycleSearch.h).
  class SteadyCycleSearch;
  struct PassHistory;

  // One crank step of a cycle as far as the crank angle alone decides it
  // (EngDynoStepCache.cpp); the pass fills them for each speed before it steps
  // the gas through them.
  struct CycleStep {
    float volume = 0.0f;  // cu in, and its change per degree, at the step's angle
    float dVolume = 0.0f;
    bool intakeOpen = false;
    float intakeLift = 0.0f;  // in, and its bench coefficient, when open
    float intakeCd = 0.0f;
    float exhaustArea = 0.0f;     // sq in
    double exhaustWave = 0.0;      // psi above the base; only where the valve flows
    bool blowDown = false;         // the wave there is the blow-down pulse
    float ram = 0.0f;              // psi
    double burn = 0.0;             // share of the charge's heat per degree
    double wallFactor = 0.0;       // wall heat per degree below 800 R
  };

  // The crank angles of one speed's steps: from the start by dTheta while
  // they lie before the stop; the last step ends at the stop.
  struct CrankAngles {
    float start = 0.0f;
    float dTheta = 0.0f;
    double stop = 0.0;
  };
  // Everything the cylinder's share of the steps (volumes, wall factor) is
  // worked out from.
  struct CylinderStepInputs {
    CrankAngles angles;
    CylinderGeometry cylinder;
    float bore = 0.0f;
    double wallArea0 = 0.0;
    double wallScale = 0.0;
  };
  // Everything the valves' and waves' share is worked out from.
  struct ValveStepInputs {
    CrankAngles angles;
    LobeSetGeometry lobes;
    float flankRadius = 0.0f;
    DischargeTable intakeCd;
    DischargeTable exhaustCd;
    float exhaustValveDiameter = 0.0f;
    float exhaustTunedRpm = 0.0f;
    float exhaustSuctionFactor = 0.0f;
    double exhaustAmplitude = 0.0;
    double phaseScale = 0.0;
    double invRpm = 0.0;
    float ramAmplitude = 0.0f;
    double waveRate = 0.0;
    double rampEnd = 0.0;   // where the ram wave starts, and
    double holdFrom = 0.0;  // from where its value holds
  };
  // The bytes of every input of one share, in order: equal keys give equal
  // steps, as the fills read nothing else (NaNs and signed zeros compare by
  // their bits).
  struct SpeedSteps;
  // What a speed's cycle runs with.
  struct CycleSetup {
    const SpeedSteps* steps = nullptr;
    float dTheta = 0.0f;
    double evo = 0.0;
    double invRpm = 0.0;
    double exhaustBase = 0.0;  // psi
    double portArea = 0.0;     // sq in
    double manifold = 0.0;     // psi
    double chargeTemperature = 0.0;
    double hCharge = 0.0;
    bool burnHeatIsFinite = true;
  };
  // The flow memories carried from step to step, cycle to cycle and speed
  // to speed.
  struct CycleCarry {
    float psiIn = 0.0f, psiEx = 0.0f, aIn = 0.0f, rhoIn = 0.0f;
    float lastPsi = 0.0f;  // the flow function computed last, intake or exhaust
  };
  struct CycleEnd {
    float pressure = 0.0f;  // cylinder pressure at the end, psi
    double work = 0.0;      // in lb
    float inducted = 0.0f;  // net mass through the intake valve, lb
  };
  // One cycle from the exhaust opening (EngDynoCycle.cpp); false when the
  // flow or the gas leaves the model (the run fails).
  bool RunCycle(const CycleSetup& setup, float startPressure, CycleCarry& carry, CycleEnd& end);
  // The temperature of the charge at the valve for the intercooler's.
  double ChargeTemperatureAt(double inducedTemperature) const;

  using StepKey = std::vector<unsigned char>;
  static StepKey KeyOf(const CylinderStepInputs& in);
  static StepKey KeyOf(const ValveStepInputs& in);
  // Static, so that they can read nothing but their inputs. The cylinder's
  // fill sizes the steps and gives the volume at the stop and the last
  // step's span up to it.
  static float FillCylinderSteps(const CylinderStepInputs& in, std::vector<CycleStep>& steps,
                                 float& lastSpan);
  static void FillValveSteps(const ValveStepInputs& in, std::vector<CycleStep>& steps);

  // By speed of the pass: the steps, and the keys of the inputs they were
  // last worked out from. A speed whose inputs have not changed since (in
  // this run's other pass or pull, or in an earlier run) keeps its steps.
  static constexpr int kPassPoints = 29;  // 500 rpm warm-up, then the 28 results
  struct SpeedSteps {
    std::vector<CycleStep> steps;
    float endVolume = 0.0f;  // at the stop
    float lastSpan = 0.0f;   // degrees from the last step's angle to the stop
    StepKey cylinderKey;
    StepKey valveKey;
  };
  std::array<SpeedSteps, kPassPoints> m_cycleSteps;
  // A positive-displacement blower's first pass, which only sizes the
  // first guess of the second pass's balance, runs each speed below
  // kSizingStepRpm with a step up to kSizingStepMultiple times as long, no
  // longer than the step at that speed; its steps are kept here.
  static constexpr double kSizingStepRpm = 8000.0;
  static constexpr int kSizingStepMultiple = 4;
  std::array<SpeedSteps, kPassPoints> m_sizingSteps;

  // The unblown pass's cycle by speed: its end pressure (psi), volumetric
  // efficiency (%) and the charge pressure it ran with (psi). All zero for a
  // speed it did not finish.
  struct UnblownCycle {
    float end = 0.0f;
    float volEfficiency = 0.0f;
    float charge = 0.0f;
  };
  std::array<UnblownCycle, kPassPoints> m_unblownCycles{};

  // One speed's inputs with their keys.
  struct SpeedInputs {
    CylinderStepInputs cylinder;
    ValveStepInputs valves;
    StepKey cylinderKey;
    StepKey valveKey;
  };
  // The inputs of speed i's steps as the pass sets that speed up (it must
  // have set up the pass); false when its lobes cannot be fitted, where the
  // pass fails. Reads nothing that changes from speed to speed.
  // Its crank step is stepMultiple times the model's.
  bool StepInputsAt(int i, SpeedInputs& inputs, int stepMultiple = 1) const;
  static bool IsUpToDate(const SpeedInputs& inputs, const SpeedSteps& steps);
  // Works out the shares whose keys differ from those of the inputs.
  static void BringUpToDate(const SpeedInputs& inputs, SpeedSteps& steps);

  uint16_t m_nInputError = 0;
};
