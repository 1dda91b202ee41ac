/*
 * Builds and resets the engine document and maps spec numbers to its members. The constructor
 * gives each spec its display name and allowed range, with English limits and a metric unit and
 * factor for convertible values, and only then hands the menu checks to the shared component data.
 * ResetToDefaults reads the forced-induction table of that data, so it depends on the load the
 * constructor starts. SetUnits switches a fixed subset of specs between English and metric.
 * GetSpec turns a 1-based number into a member through AllSpecs, whose order is the document
 * file's order.
 */
#include "TorvaneDoc.h"

#include "ComponentMenu.h"
#include "Controls/SimUnits.h"
#include "DocumentHost.h"
#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"

#include <cfloat>

namespace {

// Tag passed with every TORVANE_VERIFY in this file, so an assertion failure shows where it came
// from.
constexpr const char* kSource = "TorvaneDoc";

// Metric units per English unit.
constexpr float kMetresPerFoot = 0.3048f;
// For example, a 3000 lb vehicle corresponds to 3000 × 0.4535924 ≈ 1360.8 kg.
constexpr float kKgPerPound = 0.4535924f;
// For example, 350 cubic inches corresponds to 350 × 16.38706 ≈ 5735.5 cc.
constexpr float kCcPerCubicInch = 16.38706f;
// 25.4 mm squared: one square inch is 645.16 square millimetres.
constexpr float kSqmmPerSqin = 645.16f;
constexpr float kLpmPerCfm = 0.0353147f;

// A value shown the same in both systems.
CSimSpecFloat SameUnits(const char* pszName, int nUnits, float fMin, float fMax) {
  // The metric unit is the English unit and the factor is 1, so switching units leaves the value
  // and its label unchanged; a compression ratio of 10.5 stays 10.5.
  return CSimSpecFloat(pszName, nUnits, fMin, fMax, nUnits, 1.0f);
}
CSimSpecFloat Inches(const char* pszName, float fMin, float fMax) {
  // A length kept in inches, shown in millimetres in metric using kMmPerInch; the limits are given
  // in inches.
  return CSimSpecFloat(pszName, UNITS_IN, fMin, fMax, UNITS_MM, kMmPerInch);
}
CSimSpecFloat SquareInches(const char* pszName, float fMin, float fMax) {
  // An area kept in square inches, shown in square millimetres in metric; the limits are given in
  // square inches.
  return CSimSpecFloat(pszName, UNITS_SQIN, fMin, fMax, UNITS_SQMM, kSqmmPerSqin);
}

}  // namespace

// Delegates to the folder constructor, so both constructors share one initialisation path.
CTorvaneDoc::CTorvaneDoc() : CTorvaneDoc(std::filesystem::path(GetAppDirectory())) {}

// Float specs take the English unit, the limits in that unit, the metric unit and the factor;
// integer and pop-up specs take only a name and an inclusive range. Deferred builds m_dataUser
// without loading anything, because the checks below need every spec to exist first.
CTorvaneDoc::CTorvaneDoc(const std::filesystem::path& programFolder)
    : m_dataUser(ComponentDataUser::Deferred{}),
      m_typeOfUse("Type of Use", 1, 10),
      m_usageValue("Usage Value", 1, 10),
      m_altitude("Altitude", UNITS_FT, 0.0f, 10000.0f, UNITS_M, kMetresPerFoot),
      m_vehicleWeight("Vehicle Weight", UNITS_LB, 500.0f, 10000.0f, UNITS_KG, kKgPerPound),
      m_airTemperature(SameUnits("Air Temperature", UNITS_DEG_F, -10.0f, 140.0f)),
      m_useTypeValue("Use type value", 0, 4),
      m_lifterType("Type of Lifter", 1, 5),
      m_lifterValue("Lifter Value", 1, 5),
      m_simCycles("Number of Simulation Cycles at each RPM", 3, 30),
      m_simAccuracyMode("Simulation Accuracy Mode", 1, 3),
      m_simStartRpm("Simulation Starting RPM", 1500, 10000),
      m_simFinishRpm("Simulation Finish RPM", 3000, 11500),
      m_simRpmStep("Simulation RPM step size increment", 200, 2000),
      m_shortBlockType("Short Block Type", 1, 525),
      m_bore(Inches("Bore", 2.0f, 7.0f)),
      m_stroke(Inches("Stroke", 1.5f, 7.0f)),
      m_numCylinders("Number of Cylinders", 1, 12),
      m_cylinderVolume(SameUnits("Cylinder Volume", UNITS_CC, 1.0f, 4415.0f)),
      m_totalBlockVolume("Total Block Volume", UNITS_CI, 1.0f, 5000.0f, UNITS_CC, kCcPerCubicInch),
      m_rodLength(Inches("Rod Length", 1.0f, 18.0f)),
      m_rodRatio(SameUnits("Rod Ratio", UNITS_NONE_3, 1.0f, 3.0f)),
      m_wristPinOffset(Inches("Wrist Pin Offset", -0.5f, 0.5f)),
      m_cylinderHeadType("Cylinder Head Type", 1, 25),
      m_airflowFile("Airflow File"),
      m_numIntakeValves("Number of Intake Valves per Cylinder", 1, 3),
      m_numExhaustValves("Number of Exhaust Valves per Cylinder", 1, 3),
      m_intakeValveDiameter(Inches("Intake Valve Diameter", 0.75f, 4.0f)),
      m_exhaustValveDiameter(Inches("Exhaust Valve Diameter", 0.5f, 3.25f)),
      m_compressionRatio(SameUnits("Compression Ratio", UNITS_NONE, 3.0f, 18.0f)),
      m_combustionSpace(SameUnits("Combustion Space", UNITS_CC, 0.1f, 5000.0f)),
      m_inductionFlow(SameUnits("Induction Flow", UNITS_CFM, 40.0f, 7000.0f)),
      m_pressureDrop(SameUnits("Pressure Drop", UNITS_INHG, 1.5f, 3.0f)),
      m_manifoldType("Manifold Type", 1, 32),
      m_numCarburetors("Number of Carburetors", 1, 12),
      m_cylindersPerCarb("Cylinders per Carburetor", 1, 2),
      m_throttleBoreDiameter(Inches("Throttle Bore Diameter", 0.25f, 5.0f)),
      m_throttleStyle("Throttle Style", 1, 2),
      m_intakeRunnerLength(Inches("Intake Runner Length", 2.0f, 36.0f)),
      m_intakeRunnerBeginArea(SquareInches("Intake Runner Beginning Area", 1.0f, 15.0f)),
      m_intakeRunnerMinPortArea(SquareInches("Intake Runner Minimum Port Area", 0.5f, 10.0f)),
      m_intakeRunnerTaperAngle(SameUnits("Intake Runner Taper Angle", UNITS_DEG, 0.0f, 20.0f)),
      m_forcedInductionType("Forced Induction Type", 1, 97),
      m_blowerFlowPerRev("Blower Flow Per Revolution", UNITS_CFM, 0.00706f, 0.353147f, UNITS_LPM,
                         kLpmPerCfm),
      m_blowerTurbineDiameter(Inches("Blower Turbine Diameter", 1.0f, 10.0f)),
      m_blowerTurbineAR(SameUnits("Blower Turbine A/R Ratio", UNITS_NONE, 0.3f, 2.0f)),
      m_numTurbos("Number of Turbos", 1, 4),
      m_blowerInternalRatio(SameUnits("Blower Internal Gear Ratio", UNITS_NONE, 0.1f, 10.0f)),
      m_blowerBeltRatio(SameUnits("Blower Belt Gear Ratio", UNITS_NONE, 0.1f, 10.0f)),
      m_blowerBoostLimit(SameUnits("Blower Boost Level Limit", UNITS_PSI, 0.5f, 80.0f)),
      m_intercoolerEfficiency(SameUnits("Intercooler Efficiency", UNITS_PERCENT, 0.0f, 150.0f)),
      m_intercoolerPressureDrop(SameUnits("Intercooler Pressure Drop", UNITS_PSI, 0.0f, 50.0f)),
      m_fuelType("Fuel Type", 1, 21),
      m_exhaustSystem("Exhaust System", 1, 10),
      m_exhaustStyle("Exhaust Style", 1, 3),
      m_exhaustMinPortArea(SquareInches("Exhaust Minimum Port Area", 0.25f, 10.0f)),
      m_headerPipesPerCyl("Header Piper per Cylinder", 1, 2),
      m_headerPipeLength(Inches("Header Pipe Length", 3.0f, 60.0f)),
      m_headerPipeInletDiameter(Inches("Header Pipe Inlet Diameter", 0.5f, 3.0f)),
      m_headerPipeExitDiameter(Inches("Header Pipe Exit Diameter", 0.5f, 3.5f)),
      m_headerPipeTaperAngle(SameUnits("Header Pipe Taper Angle", UNITS_DEG, -45.0f, 45.0f)),
      m_collectorLength(Inches("Collector Length", 1.0f, 36.0f)),
      m_collectorInletDiameter(Inches("Collector Inlet Diameter", 0.5f, 8.0f)),
      m_collectorExitDiameter(Inches("Collector Exit Diameter", 0.5f, 8.0f)),
      m_collectorTaperAngle(SameUnits("Collector Taper Angle", UNITS_DEG, -45.0f, 45.0f)),
      m_megaphoneLength(Inches("Megaphone Length", 2.0f, 30.0f)),
      m_megaphoneEndDiameter(Inches("Megaphone End Diameter", 1.0f, 8.0f)),
      m_megaphoneTaperAngle(SameUnits("Megaphone Taper Angle", UNITS_DEG, -45.0f, 45.0f)),
      m_camDataFile("Cam Data File"),
      m_intakeOpening720(SameUnits("720-Based Intake Opening", UNITS_DEG, 0.0f, 720.0f)),
      m_intakeClosing720(SameUnits("720-Based Intake Closing", UNITS_DEG, 0.0f, 720.0f)),
      m_exhaustOpening720(SameUnits("720-Based Exhaust Opening", UNITS_DEG, 0.0f, 720.0f)),
      m_exhaustClosing720(SameUnits("720-Based Exhaust Closing", UNITS_DEG, 0.0f, 720.0f)),
      m_intakeValveLash(Inches("Intake Valve Lash", 0.0f, 0.1f)),
      m_exhaustValveLash(Inches("Exhaust Valve Lash", 0.0f, 0.1f)),
      m_intakeRockerRatio(SameUnits("Intake Rocker Arm Ratio", UNITS_NONE, 0.5f, 2.0f)),
      m_exhaustRockerRatio(SameUnits("Exhaust Rocker Arm Ratio", UNITS_NONE, 0.5f, 2.0f)),
      m_headChamberVolume(SameUnits("Cylinder Head Chamber Volume", UNITS_CC, 0.1f, 500.0f)),
      m_gasketBoreDiameter(Inches("Head Gasket Bore Diameter", 1.0f, 8.0f)),
      m_gasketThickness(Inches("Head Gasket Compressed Thickness", 0.0f, 0.15f)),
      m_pistonDomeVolume(SameUnits("Piston Dome Volume", UNITS_CC, 0.0f, 500.0f)),
      m_pistonReliefsVolume(SameUnits("Piston Valve Reliefs Volume", UNITS_CC, 0.0f, 500.0f)),
      m_pistonToDeckAtTdc(Inches("Piston To Deck Distance At TDC", -0.5f, 2.0f)),
      m_pistonDownBoreDistance(Inches("Piston Down Bore Distance from TDC", 0.1f, 2.0f)),
      m_pistonToDeckMeasuredVolume(
          SameUnits("Piston to Deck Measured Volume", UNITS_CC, 0.1f, 6000.0f)),
      m_headGasketVolume(SameUnits("Head Gasket Volume", UNITS_CC, -100000.0f, FLT_MAX)),
      m_deckVolume(SameUnits("Deck Volume", UNITS_CC, -100000.0f, FLT_MAX)),
      m_maxHorsepower(SameUnits("Maximum Horsepower", UNITS_HP, 0.0f, 10000.0f)),
      m_maxHorsepowerRpm("Maximum Horsepower RPM", 1000, 14500),
      m_maxTorque(SameUnits("Maximum Torque", UNITS_FTLB, 0.0f, 10000.0f)),
      m_maxTorqueRpm("Maximum Torque RPM", 1000, 14500),
      m_averageHorsepower(SameUnits("Average Torque", UNITS_HP, 0.0f, 10000.0f)),
      m_averageTorque(SameUnits("Average Torque", UNITS_FTLB, 0.0f, 10000.0f)),
      m_notes("Notes") {
  // The lambdas capture this and forward to the member checks, which compare menu cells against
  // the ranges of the specs built above.
  const ComponentMenuCheck check{
      [this](int nMenu, const ComponentMenuItem& item) { return CheckMenuItem(nMenu, item); },
      [this](int nMenu, const ComponentMenuTable& table) { return CheckMenuTable(nMenu, table); }};
  // Must stay last in the body: any earlier, and the menu checks would read specs that are not yet
  // constructed.
  m_dataUser.Hold(programFolder, &check);
}

// Members are destroyed in reverse order of declaration, so m_dataUser, declared first, is
// released after every spec.
CTorvaneDoc::~CTorvaneDoc() = default;

// Resets every value before the base class's handling, and returns whatever the base returns.
bool CTorvaneDoc::OnNewDocument() {
  ResetToDefaults();
  return CDocument::OnNewDocument();
}

// ClearValue leaves a spec with no value, while SetValue gives it an explicit default. Specs not
// named here, such as the lifter, simulation, throttle, runner and exhaust pipe values, keep
// whatever they held before the reset.
void CTorvaneDoc::ResetToDefaults() {
  // Usage.
  m_typeOfUse.ClearValue();
  m_altitude.ClearValue();
  m_vehicleWeight.ClearValue();
  m_airTemperature.ClearValue();
  // Unlike the other usage values this one gets a value: 0, the lowest of its 0..4 range.
  m_useTypeValue.SetValue(0);
  m_bEfi = false;
  m_bForcedInduction = false;
  m_bNitrous = false;

  // Short block.
  m_shortBlockType.ClearValue();
  m_bore.ClearValue();
  m_stroke.ClearValue();
  m_numCylinders.ClearValue();
  m_cylinderVolume.ClearValue();
  m_totalBlockVolume.ClearValue();
  m_rodLength.ClearValue();
  m_rodRatio.ClearValue();
  // With the rod ratio as the input, the 1.636 set near the end of this method drives the rod
  // length.
  m_bRodRatioIsInput = true;

  // Cylinder heads and compression.
  m_wristPinOffset.ClearValue();
  m_cylinderHeadType.ClearValue();
  m_numIntakeValves.ClearValue();
  m_numExhaustValves.ClearValue();
  m_airflowFile.ClearValue();
  // The parsed head flow is dropped along with the airflow file name, so no flow data outlives its
  // file.
  m_cylHeadFlow.Reset();
  m_intakeValveDiameter.ClearValue();
  m_exhaustValveDiameter.ClearValue();
  m_compressionRatio.ClearValue();
  m_combustionSpace.ClearValue();
  // Clears the calculator's ten values and marks it unused, so the compression ratio is again free
  // to follow the combustion space.
  ResetCompressionCalculator();

  // Induction.
  m_inductionFlow.ClearValue();
  m_pressureDrop.ClearValue();
  m_manifoldType.ClearValue();
  m_numCarburetors.ClearValue();
  // The count is cleared and then set, so a new document starts with one carburetor rather than
  // none.
  m_numCarburetors.SetValue(1);
  m_cylindersPerCarb.ClearValue();

  // Forced induction: the first item of its menu, which names no blower. A
  // menu without it (reported as it was loaded) leaves no blower chosen.
  const ComponentMenuTable& blowers = GetComponentData().GetTable(kMenuForcedInduction);
  // The count is tested before GetItem(0), so an empty table is never indexed.
  const bool bNoBlowerFirst =
      blowers.GetCount() > 0 && blowers.GetItem(0).m_key == kPnForcedInductionNone;
  const ComponentMenuItem* pFirst = bNoBlowerFirst ? &blowers.GetItem(0) : nullptr;
  // Falls back to PN_NONE when the table lacks its no-blower item or the selection refuses that
  // item, then clears the value so no blower remains chosen.
  if (!pFirst ||
      !m_forcedInductionType.SetSelection(pFirst->m_key.c_str(), pFirst->m_text.c_str(), false)) {
    m_forcedInductionType.SetSelection(kPnNone, "None", false);
    m_forcedInductionType.ClearValue();
  }
  m_nBlowerKind = kBlowerNone;
  m_blowerFlowPerRev.Reset();
  // The compressor map comes from the first item's third value cell, and is empty when the table
  // has no such item.
  m_strCompressorMap = pFirst ? pFirst->m_values[2] : std::string();
  m_fBlowerParam1 = 0.0f;
  m_fBlowerParam2 = 0.0f;
  m_blowerTurbineDiameter.Reset();
  m_blowerTurbineAR.Reset();
  m_numTurbos.ClearValue();
  m_blowerInternalRatio.Reset();
  m_blowerBeltRatio.Reset();
  m_blowerBoostLimit.Reset();
  m_intercoolerEfficiency.Reset();
  m_intercoolerPressureDrop.Reset();

  // Fuel.
  m_fuelType.ClearValue();
  m_fuel.Reset();
  m_fuel.m_airFuelRatio.SetValue(12.5f);
  m_fuelType.SetSelection(kPnFuelGasoline, "Gasoline", false);
  m_fuel.m_nitrousFlow.SetValue(0.0f);

  // Exhaust and cam.
  m_exhaustSystem.ClearValue();
  m_camDataFile.ClearValue();
  // Both the low-speed and the high-speed cams are emptied together with the cam file and the four
  // 720-based events.
  m_camSet.m_lowSpeed.Clear();
  m_camSet.m_highSpeed.Clear();
  m_intakeOpening720.ClearValue();
  m_intakeClosing720.ClearValue();
  m_exhaustOpening720.ClearValue();
  m_exhaustClosing720.ClearValue();
  // Lash and rocker ratios get explicit values (0 and 1.5) instead of being left without one.
  m_intakeValveLash.SetValue(0.0f);
  m_exhaustValveLash.SetValue(0.0f);
  m_intakeRockerRatio.SetValue(1.5f);
  m_exhaustRockerRatio.SetValue(1.5f);
  m_notes.ClearValue();

  // Puts the document back in English units; every spec listed in SetUnits switches with it.
  SetUnits(0);
  m_bAutoValveSize = false;
  m_bSimulate = true;
  // Set after the rod ratio was cleared above, so the new document starts from 1.636 rather than
  // from no value.
  m_rodRatio.SetValue(1.636f);

  // Results.
  m_maxHorsepower.ClearValue();
  m_maxHorsepowerRpm.ClearValue();
  m_maxTorque.ClearValue();
  m_maxTorqueRpm.ClearValue();
  // The peaks are left without a value, while both averages hold an explicit 0.
  m_averageHorsepower.SetValue(0.0f);
  m_averageTorque.SetValue(0.0f);
}

// Method 2 is the default method; clearing the ten inputs keeps an old calculation from being
// reused.
void CTorvaneDoc::ResetCompressionCalculator() {
  m_bCalculatorUsed = false;
  m_nCalculatorMethod = 2;
  for (CSimSpecFloat* pSpec :
       {&m_headChamberVolume, &m_gasketBoreDiameter, &m_gasketThickness, &m_pistonDomeVolume,
        &m_pistonReliefsVolume, &m_pistonToDeckAtTdc, &m_pistonDownBoreDistance,
        &m_pistonToDeckMeasuredVolume, &m_headGasketVolume, &m_deckVolume})
    pSpec->ClearValue();
}

// Any value other than 0 or 1 is an assertion failure. Specs take a bool that is true for English,
// while the head flow and the cams take the number itself.
void CTorvaneDoc::SetUnits(int nUnits) {
  TORVANE_VERIFY(nUnits == 0 || nUnits == 1, kSource);
  m_nUnits = nUnits;
  const bool bEnglish = nUnits == 0;
  // Only these follow the document's units; the throttle, runner, exhaust
  // pipe and blower flow values always stay English.
  for (CSimSpecFloat* pSpec :
       {&m_vehicleWeight, &m_altitude, &m_airTemperature, &m_bore, &m_stroke, &m_cylinderVolume,
        &m_totalBlockVolume, &m_rodLength, &m_rodRatio, &m_wristPinOffset})
    pSpec->SetUnits(bEnglish);
  m_cylHeadFlow.SetMetricUnits(nUnits);
  for (CSimSpecFloat* pSpec :
       {&m_intakeValveDiameter, &m_exhaustValveDiameter, &m_compressionRatio, &m_combustionSpace,
        &m_headChamberVolume, &m_gasketBoreDiameter, &m_gasketThickness, &m_pistonDomeVolume,
        &m_pistonReliefsVolume, &m_pistonToDeckAtTdc, &m_pistonDownBoreDistance,
        &m_pistonToDeckMeasuredVolume, &m_headGasketVolume, &m_deckVolume})
    pSpec->SetUnits(bEnglish);
  // CFuel converts the values it holds, the nitrous flow and the air/fuel ratio.
  m_fuel.SetUnits(bEnglish);
  for (CSimSpecFloat* pSpec :
       {&m_inductionFlow, &m_pressureDrop, &m_blowerTurbineDiameter, &m_blowerBoostLimit})
    pSpec->SetUnits(bEnglish);
  m_camSet.m_lowSpeed.SetUnits(nUnits);
  m_camSet.m_highSpeed.SetUnits(nUnits);
}

// The checks concern the host's active document, which need not be this one; the menu is read
// without reference to this document.
int CTorvaneDoc::GetMenuFirstItemId(const CComponentMenu* pMenu) const {
  TORVANE_VERIFY(pMenu != nullptr, kSource);
  const IDocumentHost* pHost = GetHost();
  TORVANE_VERIFY(pHost != nullptr && pHost->HasMainFrame(), kSource);
  const CDocument* pActive = pHost->GetActiveDocument();
  TORVANE_VERIFY(pActive != nullptr, kSource);
  TORVANE_VERIFY(dynamic_cast<const CTorvaneDoc*>(pActive) != nullptr, kSource);
  const auto& entries = pMenu->GetEntries();
  // An empty menu gives -1, the same answer as a sub-menu.
  if (entries.empty()) return -1;
  switch (entries.front().m_kind) {
    case MenuEntryKind::Item:
      return entries.front().m_nCommandId;
    case MenuEntryKind::Separator:
      return 0;
    case MenuEntryKind::SubMenu:
      break;
  }
  // Reached for a sub-menu and for any kind the switch does not name.
  return -1;
}

// Index i holds spec i + 1, in the document file's order: m_typeOfUse is spec 1 and m_notes is
// spec 93. Inserting a member renumbers every spec after it. std::array aggregate initialisation
// fills any missing trailing entries with null, so the list must name exactly kSpecCount members.
// The array is rebuilt on each call.
std::array<const CSimSpec*, CTorvaneDoc::kSpecCount> CTorvaneDoc::AllSpecs() const {
  return {&m_typeOfUse,
          &m_usageValue,
          &m_altitude,
          &m_vehicleWeight,
          &m_airTemperature,
          &m_useTypeValue,
          &m_lifterType,
          &m_lifterValue,
          &m_simCycles,
          &m_simAccuracyMode,
          &m_simStartRpm,
          &m_simFinishRpm,
          &m_simRpmStep,
          &m_shortBlockType,
          &m_bore,
          &m_stroke,
          &m_numCylinders,
          &m_cylinderVolume,
          &m_totalBlockVolume,
          &m_rodLength,
          &m_rodRatio,
          &m_wristPinOffset,
          &m_cylinderHeadType,
          &m_airflowFile,
          &m_numIntakeValves,
          &m_numExhaustValves,
          &m_intakeValveDiameter,
          &m_exhaustValveDiameter,
          &m_compressionRatio,
          &m_combustionSpace,
          &m_inductionFlow,
          &m_pressureDrop,
          &m_manifoldType,
          &m_numCarburetors,
          &m_cylindersPerCarb,
          &m_throttleBoreDiameter,
          &m_throttleStyle,
          &m_intakeRunnerLength,
          &m_intakeRunnerBeginArea,
          &m_intakeRunnerMinPortArea,
          &m_intakeRunnerTaperAngle,
          &m_forcedInductionType,
          &m_blowerFlowPerRev,
          &m_blowerTurbineDiameter,
          &m_blowerTurbineAR,
          &m_numTurbos,
          &m_blowerInternalRatio,
          &m_blowerBeltRatio,
          &m_blowerBoostLimit,
          &m_intercoolerEfficiency,
          &m_intercoolerPressureDrop,
          &m_fuelType,
          &m_exhaustSystem,
          &m_exhaustStyle,
          &m_exhaustMinPortArea,
          &m_headerPipesPerCyl,
          &m_headerPipeLength,
          &m_headerPipeInletDiameter,
          &m_headerPipeExitDiameter,
          &m_headerPipeTaperAngle,
          &m_collectorLength,
          &m_collectorInletDiameter,
          &m_collectorExitDiameter,
          &m_collectorTaperAngle,
          &m_megaphoneLength,
          &m_megaphoneEndDiameter,
          &m_megaphoneTaperAngle,
          &m_camDataFile,
          &m_intakeOpening720,
          &m_intakeClosing720,
          &m_exhaustOpening720,
          &m_exhaustClosing720,
          &m_intakeValveLash,
          &m_exhaustValveLash,
          &m_intakeRockerRatio,
          &m_exhaustRockerRatio,
          &m_headChamberVolume,
          &m_gasketBoreDiameter,
          &m_gasketThickness,
          &m_pistonDomeVolume,
          &m_pistonReliefsVolume,
          &m_pistonToDeckAtTdc,
          &m_pistonDownBoreDistance,
          &m_pistonToDeckMeasuredVolume,
          &m_headGasketVolume,
          &m_deckVolume,
          &m_maxHorsepower,
          &m_maxHorsepowerRpm,
          &m_maxTorque,
          &m_maxTorqueRpm,
          &m_averageHorsepower,
          &m_averageTorque,
          &m_notes};
}

// Numbers start at 1; for example, 3 becomes index 2, which is m_altitude.
const CSimSpec& CTorvaneDoc::GetSpec(int nSpec) const {
  TORVANE_VERIFY(nSpec >= 1 && nSpec <= kSpecCount, kSource);
  return *AllSpecs()[static_cast<size_t>(nSpec - 1)];
}

// Casting away const is well defined here, because the specs are non-const members of an object
// reached through a non-const this.
CSimSpec& CTorvaneDoc::GetSpec(int nSpec) {
  return const_cast<CSimSpec&>(std::as_const(*this).GetSpec(nSpec));
}
