// The simulation as the document sees it: run one engine description, then
// pull the results out curve by curve.
//
// CSimInterface is the abstract interface; its one implementation,
// CPistoraInterface, drives the process-wide dyno engine (CEngDyno). The
// interface keeps nothing of its own: every curve operation reads the
// engine's results of the last run as they stand, so a caller copies all it
// needs before the next run. Everything runs on the user-interface thread.
//
// Misuse (a null pointer, a buffer of fewer than 28 values, an operation the
// engine does not offer) ends the program through the assertion routine.
#pragma once

#include <cstdint>

class CTorvaneDoc;

// A failed run that the engine has told the user of itself, or did at an
// earlier run with the same fault (a compressor map that cannot be read):
// the caller shows no message for it.
constexpr uint16_t kSimFailureShown = 0xFFFF;

class CSimInterface {
 public:
  // 0 on success, otherwise the message number of the failure, or
  // kSimFailureShown.
  virtual uint16_t RunSimulation(const CTorvaneDoc* spec);
  // The fixed grid of engine speeds every run uses.
  virtual void GetRPMRange(const CTorvaneDoc* spec, float* minRpm, float* maxRpm, int* pointCount);

  // Each curve operation appends, in order of engine speed, the value of
  // every result point whose speed lies in [rpmLo, rpmHi] (both included)
  // and returns how many it wrote. size must be at least 28.
  virtual int GetRpmCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetHorsepowerCurve(float* buffer, int size, float rpmLo, float rpmHi);
  // 0.85 times the horsepower: power at the wheels.
  virtual int GetReducedHorsepowerCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetTorqueCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetReducedTorqueCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetManifoldPressureCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetBoostCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetVolEfficiencyCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetBmepCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetIndicatedHpCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetFrictionHpCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetPumpingHpCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetMechEfficiencyCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetInductionFlowCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetPistonForceCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetPistonSpeedCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetImepCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetFmepCurve(float* buffer, int size, float rpmLo, float rpmHi);
  virtual int GetPmepCurve(float* buffer, int size, float rpmLo, float rpmHi);

  // The compressor's surge, choke and over-speed states of the last run,
  // each 0 (not met), 1 or 2.
  virtual void GetSummary(int* state1, int* state2, int* state3);

  // Crank-angle traces: no engine records them, so HasCrankAngleData is
  // false and nobody asks for the rest.
  virtual bool HasCrankAngleData();
  virtual int GetCrankAngleInfo(float* buffer, int size);
  virtual int GetCrankAngleTrace1(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace2(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace3(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace4(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace5(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace6(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace7(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace8(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace9(float* buffer, int size, int rpmIndex);
  virtual int GetCrankAngleTrace10(float* buffer, int size, int rpmIndex);

 protected:
  CSimInterface() = default;
  // Instances are never deleted through the interface.
  ~CSimInterface() = default;
};

// The interface of the dyno engine. Exactly one exists, made on first use
// by GetSimInterface; constructing another is an assertion failure.
class CPistoraInterface final : public CSimInterface {
 public:
  CPistoraInterface();
  CPistoraInterface(const CPistoraInterface&) = delete;
  CPistoraInterface& operator=(const CPistoraInterface&) = delete;

  // Loads the document into the engine's inputs and runs it; the run's code
  // as it stands (a key the model does not know gives its validation
  // number, a failed pass 42).
  uint16_t RunSimulation(const CTorvaneDoc* spec) override;
  // 1000, 14500 and 28, whatever the document holds.
  void GetRPMRange(const CTorvaneDoc* spec, float* minRpm, float* maxRpm, int* pointCount) override;

  int GetRpmCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetHorsepowerCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetReducedHorsepowerCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetTorqueCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetReducedTorqueCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetManifoldPressureCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetBoostCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetVolEfficiencyCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetBmepCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetIndicatedHpCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetFrictionHpCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetPumpingHpCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetMechEfficiencyCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetInductionFlowCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetPistonForceCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetPistonSpeedCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetImepCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetFmepCurve(float* buffer, int size, float rpmLo, float rpmHi) override;
  int GetPmepCurve(float* buffer, int size, float rpmLo, float rpmHi) override;

  void GetSummary(int* state1, int* state2, int* state3) override;
  bool HasCrankAngleData() override { return false; }
};

// The interface singleton, made on first use (so no static object depends
// on another's order of construction).
CSimInterface* GetSimInterface();
