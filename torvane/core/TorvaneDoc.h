// The engine document: one engine description per document window.
//
// It holds the engine as 93 numbered values ("specs", Controls/SimSpec.h)
// and a few plain fields, the airflow, fuel and cam records, the copy of the
// last simulation run, the report settings and the results of the last cam
// search. Specs are public members named after their display names; GetSpec
// gives them by number (1..93) in the order the document file keeps them.
//
// Every document holds the shared component data (ComponentData.h): the
// first document loads the menus, catalogue and notes, the last one frees
// them. Windows are reached only through the document host
// (DocumentHost.h); without a host the document behaves as one whose views
// do not exist yet.
//
// Units: every convertible spec holds its value in the document's units
// (GetUnits). Computations (the cam search, the stall range) read English
// values whatever the document shows.
#pragma once

#include "ComponentData.h"
#include "Controls/SimSpec.h"
#include "Document.h"
#include "Print/ReportSpecs.h"
#include "SearchResults.h"
#include "Sim/CamSet.h"
#include "Sim/CylHeadFlow.h"
#include "Sim/Fuel.h"
#include "Sim/SimResults.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CComponentMenu;

// Part numbers the document's rules compare.
inline constexpr const char* kPnNone = "PN_NONE";
inline constexpr const char* kPnForcedInductionNone = "PN_FORCED_INDUC_NONE";
inline constexpr const char* kPnFuelGasoline = "PN_FUEL_GASOLINE";

// Blower kinds of the forced-induction menu (0 when there is no blower).
enum BlowerKind : int {
  kBlowerNone = 0,
  kBlowerTurbo = 1,  // the others (2-4) are driven by a belt
  kBlowerCentrifugal = 2,
  kBlowerRoots = 3,
  kBlowerScrew = 4,
};

class CTorvaneDoc : public CDocument {
  // Declared first, so it is freed after all other members; it loads in the
  // constructor's body, once the values that check the menus are built.
  ComponentDataUser m_dataUser;

 public:
  static constexpr int kSpecCount = 93;

  // Loads the shared component data from the program folder (GetAppDirectory)
  // when no other document holds it.
  CTorvaneDoc();
  // The same from another program folder (tests, tools).
  explicit CTorvaneDoc(const std::filesystem::path& programFolder);
  ~CTorvaneDoc() override;

  // ResetToDefaults, then the base's new-document behaviour.
  bool OnNewDocument() override;
  // The new-document state: the defaults of every value, English units.
  void ResetToDefaults();
  // Calculator not in use, method 2, its ten values cleared.
  void ResetCompressionCalculator();

  // 0 English, 1 metric: stores the units and converts every value that
  // follows the document's units (the others stay English).
  void SetUnits(int nUnits);
  int GetUnits() const { return m_nUnits; }

  bool IsAutoValveSize() const { return m_bAutoValveSize; }
  void SetAutoValveSize(bool bAuto) { m_bAutoValveSize = bAuto; }

  // The command id of the menu's first entry (-1 for a sub-menu or an empty
  // menu, 0 for a separator). Needs a non-null menu and a host whose main
  // frame has an active engine document; anything else is an assertion
  // failure.
  int GetMenuFirstItemId(const CComponentMenu* pMenu) const;

  // Spec number nSpec (1..kSpecCount); any other number is an assertion failure.
  CSimSpec& GetSpec(int nSpec);
  const CSimSpec& GetSpec(int nSpec) const;

  // Checks of the component groups. Each walks its values in a fixed order
  // and stops at the first that is not valid: false, with that value's
  // message number in nCode (untouched on true). They change nothing.
  bool ValidateUsage(uint16_t& nCode) const;
  bool ValidateShortBlock(uint16_t& nCode) const;
  bool ValidateCylinderHeads(uint16_t& nCode) const;
  bool ValidateCompression(uint16_t& nCode) const;
  bool ValidateInduction(uint16_t& nCode) const;
  bool ValidateFuel(uint16_t& nCode) const;
  bool ValidateExhaust(uint16_t& nCode) const;
  bool ValidateCamEvents(uint16_t& nCode) const;
  // Every group in the order above; the first failure.
  bool ValidateAll(uint16_t& nCode) const;

  // The short-block menu item whose key is the "Short Block Type" part
  // number (first exact match), or -1.
  int FindShortBlockIndex() const;
  // One search of the catalogue for the cams that suit these inputs (weight
  // in pounds, the engine's "Total Block Volume" read in cubic inches).
  // Replaces the search results and returns the result count. A usage
  // outside 1..10, a weight outside 500..10000, a short-block index or use
  // type that names no menu item, and a candidate row whose "Int Dur 050"
  // cannot be read are assertion failures.
  int SearchCatalog(int nUsage, float fWeightLb, int nShortBlock, int nUseType, bool bEfi,
                    bool bForcedInduction, bool bNitrous, int nLifter);
  // The search with the document's own values; 0 without a search when the
  // short block or the usage does not validate. With an output view, an
  // empty result sets its no-match flag and runs the search again for each
  // lifter value (the count stays the first run's); a result clears it.
  int SearchCams();

  // The converter stall range for the selected result cam, into the search
  // results (0 to 0 when it does not apply).
  void CalcConverterStallRange();

  // Derived values (TorvaneDocRecalc.cpp). Recalculate brings the rod
  // figures, volumes, combustion space, automatic valve sizes and lifts, cam
  // figures, ramp rates and the induction factor up to date, then simulates
  // while m_bSimulate is on. It computes in English units and ends in the
  // document's units.
  void Recalculate();
  // Cylinder and total volume from bore, stroke and cylinder count. Leaves
  // bore, stroke and both volumes in English units (the caller switches back).
  void UpdateDisplacement();
  // Asks before a change of pSpec undoes the compression calculator's work
  // (bore, stroke: 203; compression ratio: 202); OK resets the calculator.
  // False when the user refuses. A null spec is an assertion failure.
  bool ConfirmSpecChange(const CSimSpec* pSpec);

  // Simulation and results (TorvaneDocSim.cpp). True when the engine was
  // simulated and its results stored; failures are posted to the input view
  // as WM_SHOW_ERROR_MESSAGE when asked for.
  bool RunSimulation(bool bReportValidationError, bool bReportSimulationError);
  // The run's curves emptied and the four peak values cleared.
  void ResetResults();
  // Peaks 0 at 1000 rpm and averages 0, all without a value; chart redrawn.
  void ResetPeaks();
  // Peaks and averages from the result curves.
  void ComputePeaks();
  // The induction factor from "Induction Flow" and "Pressure Drop" (kept
  // while either has no value).
  void UpdateInductionFactor();
  // Result curve values of point i (0..67; assertion otherwise).
  float GetRpmAt(int i) const;
  float GetHorsepowerAt(int i) const;
  float GetTorqueAt(int i) const;
  float GetManifoldPressureAt(int i) const;
  float GetVolEfficiencyAt(int i) const;
  float GetImepAt(int i) const;
  float GetBmepAt(int i) const;
  float GetFmepAt(int i) const;
  float GetIndicatedHpAt(int i) const;
  float GetFrictionHpAt(int i) const;
  float GetPumpingHpAt(int i) const;
  float GetMechEfficiencyAt(int i) const;
  float GetInductionFlowAt(int i) const;
  float GetRecommendedInductionFlowAt(int i) const;  // induction flow x 1.3
  float GetPistonForceAt(int i) const;
  float GetPistonSpeedAt(int i) const;
  float GetPmepAt(int i) const;

  // Search after a change of a search input: search, the progress dialog
  // when asked (and an input view exists) followed by a recalculation, the
  // cam set and peaks cleared when nothing matched, the output view
  // refreshed. Nothing without a valid short block and usage.
  void SearchAndSimulate(bool bShowProgress);

  // A component-menu choice (TorvaneDocMenu.cpp): pSpec is the value whose
  // field's menu was used, nCommandId the chosen entry's command id. A chosen
  // item with a value the choice cannot take (a menu file is the user's to
  // edit) is refused with a message that names its cell: false, and the
  // document is left as it was.
  bool ApplyMenuSelection(const CSimSpec* pSpec, int nCommandId);
  // The fuel without its nitrous: methanol for a methanol-with-nitrous fuel
  // of a known flow, gasoline for any other; the nitrous flow 0.
  void ChooseFuelWithoutNitrous();
  // The nitrous switch of the input view: on, the fuel becomes gasoline with
  // nitrous and the flow waits for the user; off, the fuel without its nitrous.
  // The air/fuel ratio is the fuel's item's, read as the choice reads it; a
  // fuel the menu lacks, or whose ratio cell the choice refuses (after its
  // message), leaves no ratio.
  void SwitchNitrous(bool bNitrous);

  // The value whose field offers menu nMenu (a ComponentMenuNumber), or null
  // for a menu that no field offers.
  const CSimSpec* GetValueOfMenu(int nMenu) const;

  // The checks the menus pass while they load (ComponentMenuCheck): every
  // cell that a choice, the search, the nitrous switch or a new document may
  // read of the item (numbers against the range of the value they set, or
  // the range their meaning allows), and a key and text a selection takes;
  // the first cell that fails, or none.
  std::optional<MenuCellProblem> CheckMenuItem(int nMenu, const ComponentMenuItem& item) const;
  // The forced-induction menu must begin with its no-blower item, which a
  // new document takes; the cell of its first item when it does not.
  std::optional<MenuCellProblem> CheckMenuTable(int nMenu, const ComponentMenuTable& table) const;

  // The document file (TorvaneDocFile.cpp). Both show their error once and
  // give false. WriteFile replaces the file only when all was written.
  bool WriteFile(const char* pszPath);
  bool ReadFile(const char* pszPath);
  // Save refuses (with the check's message) an engine whose usage or short
  // block is incomplete. Open reads, searches, keeps the saved cam when the
  // search still offers it and recalculates.
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;

  // Document commands (TorvaneDocCommands.cpp).
  void OnFileSaveAs();
  void OnFoliosetPrint();
  void OnFoliosetPreview();
  void OnFoliosetSetup();
  void OnUnitsEnglish();
  void OnUnitsMetric();
  bool IsUnitsEnglishChecked() const { return m_nUnits == 0; }
  bool IsUnitsMetricChecked() const { return m_nUnits == 1; }
  void OnCompressionCalculator();
  void OnPortFlow();

  // The engine, in the order of the document file.
  CSimSpecPopUp m_typeOfUse;
  CSimSpecInt m_usageValue;
  CSimSpecFloat m_altitude;
  CSimSpecFloat m_vehicleWeight;
  CSimSpecFloat m_airTemperature;
  CSimSpecInt m_useTypeValue;
  bool m_bEfi = false;  // fuel injection instead of carburettors
  bool m_bForcedInduction = false;
  bool m_bNitrous = false;
  CSimSpecPopUp m_lifterType;
  CSimSpecInt m_lifterValue;
  CSimSpecInt m_simCycles;
  CSimSpecPopUp m_simAccuracyMode;
  CSimSpecInt m_simStartRpm;
  CSimSpecInt m_simFinishRpm;
  CSimSpecInt m_simRpmStep;
  CSimSpecPopUp m_shortBlockType;
  CSimSpecFloat m_bore;
  CSimSpecFloat m_stroke;
  CSimSpecInt m_numCylinders;
  CSimSpecFloat m_cylinderVolume;
  CSimSpecFloat m_totalBlockVolume;
  CSimSpecFloat m_rodLength;
  CSimSpecFloat m_rodRatio;
  // The rod ratio is entered and the rod length follows (else the reverse).
  bool m_bRodRatioIsInput = true;
  CSimSpecFloat m_wristPinOffset;
  CSimSpecPopUp m_cylinderHeadType;
  CSimSpecFile m_airflowFile;
  CCylHeadFlow m_cylHeadFlow;
  CSimSpecInt m_numIntakeValves;
  CSimSpecInt m_numExhaustValves;
  CSimSpecFloat m_intakeValveDiameter;
  CSimSpecFloat m_exhaustValveDiameter;
  CSimSpecFloat m_compressionRatio;
  CSimSpecFloat m_combustionSpace;
  CSimSpecFloat m_inductionFlow;
  CSimSpecFloat m_pressureDrop;
  CSimSpecPopUp m_manifoldType;
  CSimSpecInt m_numCarburetors;
  CSimSpecPopUp m_cylindersPerCarb;
  CSimSpecFloat m_throttleBoreDiameter;
  CSimSpecPopUp m_throttleStyle;
  CSimSpecFloat m_intakeRunnerLength;
  CSimSpecFloat m_intakeRunnerBeginArea;
  CSimSpecFloat m_intakeRunnerMinPortArea;
  CSimSpecFloat m_intakeRunnerTaperAngle;
  float m_fInductionFactor = 0.0f;  // from the induction flow and its pressure drop
  CSimSpecPopUp m_forcedInductionType;
  int m_nBlowerKind = kBlowerNone;  // BlowerKind
  std::string m_strCompressorMap;   // map file of the chosen blower
  CSimSpecFloat m_blowerFlowPerRev;
  float m_fBlowerParam1 = 0.0f;  // from the chosen forced-induction item
  float m_fBlowerParam2 = 0.0f;
  CSimSpecFloat m_blowerTurbineDiameter;
  CSimSpecFloat m_blowerTurbineAR;
  CSimSpecInt m_numTurbos;
  CSimSpecFloat m_blowerInternalRatio;
  CSimSpecFloat m_blowerBeltRatio;
  CSimSpecFloat m_blowerBoostLimit;
  CSimSpecFloat m_intercoolerEfficiency;
  CSimSpecFloat m_intercoolerPressureDrop;
  CSimSpecPopUp m_fuelType;
  CFuel m_fuel;  // holds "Nitrous Flow Rate" and "Air Fuel Ratio"
  CSimSpecPopUp m_exhaustSystem;
  CSimSpecPopUp m_exhaustStyle;
  CSimSpecFloat m_exhaustMinPortArea;
  CSimSpecInt m_headerPipesPerCyl;
  CSimSpecFloat m_headerPipeLength;
  CSimSpecFloat m_headerPipeInletDiameter;
  CSimSpecFloat m_headerPipeExitDiameter;
  CSimSpecFloat m_headerPipeTaperAngle;
  CSimSpecFloat m_collectorLength;
  CSimSpecFloat m_collectorInletDiameter;
  CSimSpecFloat m_collectorExitDiameter;
  CSimSpecFloat m_collectorTaperAngle;
  CSimSpecFloat m_megaphoneLength;
  CSimSpecFloat m_megaphoneEndDiameter;
  CSimSpecFloat m_megaphoneTaperAngle;
  CSimSpecFile m_camDataFile;
  CCamSet m_camSet;
  CSimSpecFloat m_intakeOpening720;
  CSimSpecFloat m_intakeClosing720;
  CSimSpecFloat m_exhaustOpening720;
  CSimSpecFloat m_exhaustClosing720;
  CSimSpecFloat m_intakeValveLash;
  CSimSpecFloat m_exhaustValveLash;
  CSimSpecFloat m_intakeRockerRatio;
  CSimSpecFloat m_exhaustRockerRatio;
  // The compression ratio comes from the calculator and is not recomputed
  // from the combustion space.
  bool m_bCalculatorUsed = false;
  int m_nCalculatorMethod = 2;
  CSimSpecFloat m_headChamberVolume;
  CSimSpecFloat m_gasketBoreDiameter;
  CSimSpecFloat m_gasketThickness;
  CSimSpecFloat m_pistonDomeVolume;
  CSimSpecFloat m_pistonReliefsVolume;
  CSimSpecFloat m_pistonToDeckAtTdc;
  CSimSpecFloat m_pistonDownBoreDistance;
  CSimSpecFloat m_pistonToDeckMeasuredVolume;
  CSimSpecFloat m_headGasketVolume;
  CSimSpecFloat m_deckVolume;
  CSimSpecFloat m_maxHorsepower;
  CSimSpecInt m_maxHorsepowerRpm;
  CSimSpecFloat m_maxTorque;
  CSimSpecInt m_maxTorqueRpm;
  CSimSpecFloat m_averageHorsepower;  // shares the name "Average Torque"
  CSimSpecFloat m_averageTorque;
  // A file was opened and its engine passed the opening checks.
  bool m_bOpenedComplete = false;
  // A component-menu choice was applied since the input view last looked.
  bool m_bMenuChoiceApplied = false;
  // The cam set is the one an opened file held and it is result
  // m_search.m_nSelectedRow: the output view's next refresh selects that row
  // without applying its catalogue cam again, and clears this.
  bool m_bCamKept = false;
  CSimSpecNotes m_notes;

  // The simulation runs on recalculation only while this is on.
  bool m_bSimulate = true;
  CSimResults m_results;
  CReportSpecs m_reportSpecs;
  SearchResults m_search;

 private:
  std::array<const CSimSpec*, kSpecCount> AllSpecs() const;
  bool HasInputView() const;
  bool HasOutputView() const;
  void PostToInputView(unsigned nMessage, uintptr_t wParam);
  // The file's lines and blocks in order.
  enum class FileSpecGroup {
    Usage,
    ShortBlock,
    Head,
    HeadToManifold,
    Carburetion,
    Blower,
    ValveTrain,
    Calculator
  };
  std::vector<CSimSpec*> FileSpecs(FileSpecGroup group);
  void WriteLines(FILE* fp, int nShownUnits);
  int ReadLines(FILE* fp);  // gives the units line
  // Puts the cam set read from a file back when the search still offers its
  // cam and its events are complete.
  bool KeepCamFromFile(const CCamSet& saved);
  // Keys a document file may hold only when the program can use them.
  void CheckKnownKeys() const;
  void ApplyForcedInduction(const ComponentMenuItem& item);
  bool SizeTurboFromMap(float& fDiameter) const;

  int m_nUnits = 0;
  bool m_bAutoValveSize = false;
};
