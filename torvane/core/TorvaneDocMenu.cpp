// Applying a component-menu choice: the chosen item's key and value strings
// become the document's values.
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "Sim/Supercharger.h"

#include <cmath>
#include <functional>

namespace {

constexpr const char* kSource = "TorvaneDocMenu";

constexpr const char* kPnShortBlockCustom = "PN_SHORTBLOCK_CUSTOM";
constexpr const char* kPnUserSpecifiedHead = "PN_CYLHD_USER_SPECIFIED";
constexpr const char* kPnIntakeValveAuto = "PN_INT_VALVE_AUTO";
constexpr const char* kPnExhaustValveAuto = "PN_EXH_VALVE_AUTO";
constexpr float kDefaultRodRatio = 1.636f;
constexpr float kSizedTurbineAR = 0.7f;

// Information messages the choices post.
constexpr uintptr_t kInfo3ValveHead = 103;
constexpr uintptr_t kInfo4ValveHead = 104;
constexpr uintptr_t kInfoIndividualRunners = 105;
constexpr uintptr_t kInfoMixedInduction = 124;

// Manifolds whose every cylinder has a runner of its own.
constexpr const char* kIndividualRunnerManifolds[] = {
    "PN_MANIFOLD_INDIV_RUNNER", "PN_MANIFOLD_L_SHORT_INJECTOR_STACK",
    "PN_MANIFOLD_L_LONG_INJECTOR_STACK", "PN_MANIFOLD_S_SHORT_INJECTOR_STACK",
    "PN_MANIFOLD_S_LONG_INJECTOR_STACK"};

// Menu strings are read from their leading characters; no number gives 0.
float RealOf(const std::string& text) {
  return static_cast<float>(LegacyAtof(text.c_str()));
}
int IntOf(const std::string& text) {
  return LegacyAtoi(text.c_str());
}

// Menu values are in English units.
void SetEnglish(CSimSpecFloat& spec, const std::string& text) {
  spec.SetValueInUnits(RealOf(text), true);
}

void SetChoice(CSimSpecPopUp& spec, const std::string& key, const std::string& text) {
  spec.SetSelection(key.c_str(), text.c_str(), false);
}

int BlowerKindOf(const std::string& text) {
  static const std::pair<const char*, int> kKinds[] = {{"NO_SC", kBlowerNone},
                                                       {"TURBO", kBlowerTurbo},
                                                       {"CF_SC", kBlowerCentrifugal},
                                                       {"RT_SC", kBlowerRoots},
                                                       {"SR_SC", kBlowerScrew}};
  for (const auto& [name, nKind] : kKinds) {
    if (text == name) return nKind;
  }
  AssertFailure(kSource, __LINE__);
}

// The one-character part number (code 1) that "Cylinders per Carburetor"
// holds for one barrel per cylinder.
bool IsOneBarrelPerCylinder(const CSimSpecPopUp& spec) {
  return spec.GetPN() == "\x01";
}

}  // namespace

bool CTorvaneDoc::SizeTurboFromMap(float& fDiameter) const {
  CSupercharger blower;
  if (!blower.LoadMap(m_strCompressorMap)) return false;
  // The map point of the best efficiency; cells of 0 or less never count.
  int32_t nBest = 0;
  float fBestFlow = 0.0f, fBestLineSpeed = 0.0f;
  for (const CSupercharger::SpeedLine& line : blower.m_speedLines) {
    if (line.m_lineSpeed == -1.0f) continue;
    for (int p = 0; p < CSupercharger::kLinePoints; ++p) {
      int nColumn = 0, nRow = 0;
      CSupercharger::MapGridIndex(line.m_flow[p], line.m_pressureRatio[p], nColumn, nRow);
      if (nColumn >= CSupercharger::kGridColumns || nRow >= CSupercharger::kGridRows) return false;
      const int32_t nCell = blower.m_mapGrid[nRow][nColumn];
      if (nCell > nBest) {
        nBest = nCell;
        fBestFlow = line.m_flow[p];
        fBestLineSpeed = line.m_lineSpeed;
      }
    }
  }
  if (nBest <= 0) return false;  // a map without efficiencies sizes nothing

  CSimSpecFloat volume = m_totalBlockVolume;
  volume.ToEnglishUnits();
  const float t = ScaleFlowToMapAxis(volume.GetValue(), fBestFlow, fBestLineSpeed);
  // The nearest turbine size of the menu; the first of equal distances.
  const ComponentMenuTable& sizes = GetComponentData().GetTable(kMenuTurbineSize);
  fDiameter = t;
  double fNearest = 100000.0;
  for (const ComponentMenuItem& item : sizes.m_items) {
    const float fSize = RealOf(item.m_values[0]);
    const double fDistance = std::fabs(static_cast<double>(t) - fSize);
    if (fDistance < fNearest) {
      fNearest = fDistance;
      fDiameter = fSize;
    }
  }
  return true;
}

void CTorvaneDoc::ApplyForcedInduction(const ComponentMenuItem& item) {
  const MenuItemValues& s = item.m_values;
  SetChoice(m_forcedInductionType, item.m_key, item.m_text);
  m_nBlowerKind = BlowerKindOf(s[0]);
  m_blowerBeltRatio.Reset();
  if (item.m_key == kPnForcedInductionNone) return;
  TORVANE_VERIFY(m_nBlowerKind != kBlowerNone, kSource);
  if (m_nBlowerKind == kBlowerRoots || m_nBlowerKind == kBlowerScrew)
    SetEnglish(m_blowerFlowPerRev, s[1]);
  m_strCompressorMap = s[2];
  if (m_nBlowerKind == kBlowerTurbo && !m_blowerTurbineDiameter.HasValue()) {
    if (m_totalBlockVolume.HasValue()) {
      // A map that cannot be read leaves the turbine as it was.
      float fDiameter = 0.0f;
      if (SizeTurboFromMap(fDiameter)) {
        m_blowerTurbineDiameter.SetValueInUnits(fDiameter, true);
        m_blowerTurbineAR.SetValueInUnits(kSizedTurbineAR, true);
      }
    } else {
      SetEnglish(m_blowerTurbineDiameter, s[3]);
      SetEnglish(m_blowerTurbineAR, s[9]);
    }
  }
  m_fBlowerParam2 = RealOf(s[4]);
  m_fBlowerParam1 = RealOf(s[5]);
  SetEnglish(m_blowerInternalRatio, s[6]);
  SetEnglish(m_blowerBeltRatio, s[7]);
  if (m_nBlowerKind == kBlowerTurbo && !m_numTurbos.HasValue()) m_numTurbos.SetValue(1);
  if (!m_blowerBoostLimit.HasValue()) SetEnglish(m_blowerBoostLimit, s[8]);
  if (!m_intercoolerEfficiency.HasValue()) {
    m_intercoolerEfficiency.SetValueInUnits(0.0f, true);
    m_intercoolerPressureDrop.SetValueInUnits(1.0f, true);
  }
}

void CTorvaneDoc::ApplyMenuSelection(const CSimSpec* pSpec, int nCommandId) {
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  const ComponentData& data = GetComponentData();
  // The item of the value's menu, by the command id.
  auto itemOf = [&](int nMenu) -> const ComponentMenuItem& {
    const ComponentMenuTable& table = data.GetTable(nMenu);
    const int k = nCommandId - kFirstMenuCommandId;
    TORVANE_VERIFY(k >= 0 && k < table.GetCount(), kSource);
    return table.GetItem(k);
  };
  // A value set from string 0 of its menu's item.
  const std::pair<CSimSpecFloat*, int> kRealFromString0[] = {
      {&m_vehicleWeight, kMenuWeight},
      {&m_compressionRatio, kMenuCompRatio},
      {&m_blowerTurbineDiameter, kMenuTurbineSize},
      {&m_blowerTurbineAR, kMenuTurbineAR},
      {&m_blowerInternalRatio, kMenuInternalRatio},
      {&m_blowerBeltRatio, kMenuBeltRatio},
      {&m_blowerBoostLimit, kMenuBoostLimit},
      {&m_intercoolerEfficiency, kMenuIntercoolerEff},
      {&m_intercoolerPressureDrop, kMenuIntercoolerPD},
      {&m_fuel.m_nitrousFlow, kMenuNitrousFlow},
  };
  const std::pair<CSimSpecInt*, int> kIntFromString0[] = {
      {&m_numCylinders, kMenuNumberOfCylinders},
      {&m_numTurbos, kMenuNumberOfTurbos},
  };

  bool bHandled = false;
  // The search a choice asks for runs once every value is in the document's
  // units (its recalculation would mix inches and millimetres otherwise).
  enum class Search { kNone, kQuiet, kShowProgress };
  Search search = Search::kNone;
  for (const auto& [pReal, nMenu] : kRealFromString0) {
    if (pSpec == pReal) {
      SetEnglish(*pReal, itemOf(nMenu).m_values[0]);
      bHandled = true;
    }
  }
  for (const auto& [pInt, nMenu] : kIntFromString0) {
    if (pSpec == pInt) {
      pInt->SetValue(IntOf(itemOf(nMenu).m_values[0]));
      bHandled = true;
    }
  }

  if (bHandled) {
  } else if (pSpec == &m_typeOfUse) {
    const ComponentMenuItem& item = itemOf(kMenuApplication);
    SetChoice(m_typeOfUse, item.m_key, item.m_text);
    m_usageValue.SetValue(IntOf(item.m_values[1]));
    m_useTypeValue.SetValue(IntOf(item.m_values[0]));
    search = Search::kShowProgress;
  } else if (pSpec == &m_lifterType) {
    const ComponentMenuItem& item = itemOf(kMenuLifterType);
    // Only the first lifter choice shows the search's progress.
    const bool bFirstChoice = !m_lifterType.HasValue();
    SetChoice(m_lifterType, item.m_key, item.m_text);
    m_lifterValue.SetValue(IntOf(item.m_values[0]));
    search = bFirstChoice ? Search::kShowProgress : Search::kQuiet;
  } else if (pSpec == &m_shortBlockType) {
    const ComponentMenuItem& item = itemOf(kMenuShortBlock);
    SetChoice(m_shortBlockType, item.m_key, item.m_text);
    if (item.m_key != kPnShortBlockCustom) {
      const MenuItemValues& s = item.m_values;
      SetEnglish(m_bore, s[5]);
      SetEnglish(m_stroke, s[6]);
      m_numCylinders.SetValue(IntOf(s[7]));
      const float fRatio = RealOf(s[8]);
      m_rodRatio.SetValueInUnits(fRatio == 0.0f ? kDefaultRodRatio : fRatio, true);
      m_wristPinOffset.SetValueInUnits(0.0f, true);
    }
    search = Search::kShowProgress;
  } else if (pSpec == &m_cylinderHeadType) {
    const ComponentMenuItem& item = itemOf(kMenuCylinderHeads);
    if (item.m_key == kPnUserSpecifiedHead) {
      // The airflow editor sets the choice when the user confirms it.
      PostToInputView(WM_OPEN_PORTFLOW, 0);
    } else {
      m_airflowFile.ClearValue();
      m_cylHeadFlow.SetHeadTypeDefaults(item.m_key);
      SetChoice(m_cylinderHeadType, item.m_key, m_cylHeadFlow.GetDescription());
      m_numIntakeValves.SetValue(m_cylHeadFlow.GetIntakeValvesPerPort());
      m_numExhaustValves.SetValue(m_cylHeadFlow.GetExhaustValvesPerPort());
      const int nValves = m_numIntakeValves.GetValue() + m_numExhaustValves.GetValue();
      if (nValves == 3) PostToInputView(WM_SHOW_INFO_MESSAGE, kInfo3ValveHead);
      if (nValves == 4) PostToInputView(WM_SHOW_INFO_MESSAGE, kInfo4ValveHead);
    }
  } else if (pSpec == &m_intakeValveDiameter || pSpec == &m_exhaustValveDiameter) {
    const bool bIntake = pSpec == &m_intakeValveDiameter;
    const ComponentMenuItem& item = itemOf(bIntake ? kMenuIntakeValveDiam : kMenuExhaustValveDiam);
    if (item.m_key == (bIntake ? kPnIntakeValveAuto : kPnExhaustValveAuto)) {
      m_bAutoValveSize = true;
    } else {
      SetEnglish(bIntake ? m_intakeValveDiameter : m_exhaustValveDiameter, item.m_values[0]);
      m_bAutoValveSize = false;
    }
  } else if (pSpec == &m_manifoldType) {
    const ComponentMenuItem& item = itemOf(kMenuIntakeManifold);
    SetChoice(m_manifoldType, item.m_key, item.m_text);
    const bool bIndividual =
        std::find(std::begin(kIndividualRunnerManifolds), std::end(kIndividualRunnerManifolds),
                  item.m_key) != std::end(kIndividualRunnerManifolds);
    // Individual runners warn unless each cylinder has its barrel; a common
    // plenum warns when it has.
    if (bIndividual) PostToInputView(WM_SHOW_INFO_MESSAGE, kInfoIndividualRunners);
    if (bIndividual != IsOneBarrelPerCylinder(m_cylindersPerCarb))
      PostToInputView(WM_SHOW_INFO_MESSAGE, kInfoMixedInduction);
  } else if (pSpec == &m_inductionFlow) {
    const ComponentMenuItem& item = itemOf(kMenuInductAirflow);
    SetEnglish(m_inductionFlow, item.m_values[0]);
    SetEnglish(m_pressureDrop, item.m_values[1]);
  } else if (pSpec == &m_forcedInductionType) {
    ApplyForcedInduction(itemOf(kMenuForcedInduction));
  } else if (pSpec == &m_fuelType) {
    const ComponentMenuItem& item = itemOf(kMenuFuelType);
    SetChoice(m_fuelType, item.m_key, item.m_values[2]);
    SetEnglish(m_fuel.m_nitrousFlow, item.m_values[0]);
    SetEnglish(m_fuel.m_airFuelRatio, item.m_values[1]);
  } else if (pSpec == &m_exhaustSystem) {
    const ComponentMenuItem& item = itemOf(kMenuExhaustType);
    SetChoice(m_exhaustSystem, item.m_key, item.m_text);
  }

  // Values set in English units show in the document's units.
  SetUnits(m_nUnits);
  if (search != Search::kNone) {
    if (pSpec != &m_shortBlockType) UpdateAllViews();
    SearchAndSimulate(search == Search::kShowProgress);
  }
  m_bMenuChoiceApplied = true;
  SetModifiedFlag();
  UpdateAllViews();
}

void CTorvaneDoc::ChooseFuelWithoutNitrous() {
  static constexpr const char* kMethanolNitrousFuels[] = {
      "PN_FUEL_METH_N20_1LBPMIN", "PN_FUEL_METH_N20_2LBPMIN",  "PN_FUEL_METH_N20_4LBPMIN",
      "PN_FUEL_METH_N20_8LBPMIN", "PN_FUEL_METH_N20_12LBPMIN", "PN_FUEL_METH_N20_16LBPMIN"};
  const std::string fuel = m_fuelType.GetPN();
  bool bMethanol = false;
  for (const char* pszKey : kMethanolNitrousFuels) bMethanol = bMethanol || fuel == pszKey;
  if (bMethanol)
    m_fuelType.SetSelection("PN_FUEL_METHANOL", "Methanol", false);
  else
    m_fuelType.SetSelection(kPnFuelGasoline, "Gasoline", false);
  m_fuel.m_nitrousFlow.SetValue(0.0f);
}

void CTorvaneDoc::SwitchNitrous(bool bNitrous) {
  m_bNitrous = bNitrous;
  if (bNitrous) {
    m_fuelType.SetSelection("PN_FUEL_GAS_N20_1LBPMIN", "Gasoline with Nitrous", false);
    m_fuel.m_nitrousFlow.ClearValue();
  } else {
    ChooseFuelWithoutNitrous();
  }
  // The fuel set comes with its own air/fuel ratio, as from the fuel menu;
  // the last fuel's would run on. A fuel the menu lacks leaves no ratio.
  const ComponentMenuTable* pFuels =
      IsComponentDataLoaded() ? &GetComponentData().GetTable(kMenuFuelType) : nullptr;
  const int k = pFuels ? pFuels->FindKey(m_fuelType.GetPN()) : -1;
  if (k >= 0)
    SetEnglish(m_fuel.m_airFuelRatio, pFuels->GetItem(k).m_values[1]);
  else
    m_fuel.m_airFuelRatio.ClearValue();
}
