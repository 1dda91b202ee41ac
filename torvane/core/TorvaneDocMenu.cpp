// Applying a component-menu choice: the chosen item's key and value strings
// become the document's values.
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "Sim/CylHeadFlow.h"
#include "Sim/Blower/Supercharger.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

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

// The blower kind of a forced-induction item's string 0; -1 for none.
int FindBlowerKind(const std::string& text) {
  static const std::pair<const char*, int> kKinds[] = {{"NO_SC", kBlowerNone},
                                                       {"TURBO", kBlowerTurbo},
                                                       {"CF_SC", kBlowerCentrifugal},
                                                       {"RT_SC", kBlowerRoots},
                                                       {"SR_SC", kBlowerScrew}};
  for (const auto& [name, nKind] : kKinds) {
    if (text == name) return nKind;
  }
  return -1;
}

int BlowerKindOf(const std::string& text) {
  const int nKind = FindBlowerKind(text);
  TORVANE_VERIFY(nKind != -1, kSource);  // the choice was checked first
  return nKind;
}

// Menu cells a choice cannot take are refused with this message, the cell
// named in its extra text.
constexpr uint16_t kMsgBadMenuValue = 182;

std::string_view TrimmedCell(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The ranges that cells setting no value allow by their meaning.
constexpr float kMaxDuration = 360.0f;        // a duration at 0.050 in, crank degrees
constexpr float kMaxDurationShift = 90.0f;    // a shift of the durations searched, either way
constexpr float kMaxEfficiency = 100.0f;      // a blower's best efficiency, %
constexpr float kMaxBlowerSpeed = 300000.0f;  // the speed of that efficiency, rpm

// How a reader takes one cell of an item: value string m_nString, or the
// key (column 2) or text (column 3) for the kinds that say so.
struct MenuCell {
  enum Kind {
    kReal,           // a number within the range of m_pReal (English units)
    kRealOrDefault,  // the same, or empty or 0 for the value's default
    kWhole,          // digits with an optional sign, within the range of m_pWhole
    kWithin,         // a number from m_fMin to m_fMax
    kFamilies,       // one or two catalogue family numbers, separated by a comma
    kNoBlowerKind,   // the kind of no blower
    kBlowerOfKind,   // one of the blower kinds other than no blower
    kKey,            // the key: one the value knows (a built-in head)
    kSelectionKey,   // the key: one m_pChoice takes
    kSelectionText,  // the text (or string m_nString when it is 0 or more): one m_pChoice takes
  };
  int m_nString;
  Kind m_kind;
  const CSimSpecFloat* m_pReal = nullptr;
  const CSimSpecInt* m_pWhole = nullptr;
  const CSimSpecPopUp* m_pChoice = nullptr;
  float m_fMin = 0.0f, m_fMax = 0.0f;

  bool IsKey() const { return m_kind == kKey || m_kind == kSelectionKey; }
  bool IsMenuText() const { return m_kind == kSelectionText && m_nString < 0; }
  int Column() const { return IsKey() ? 2 : IsMenuText() ? 3 : kFirstMenuValueColumn + m_nString; }
  const std::string& Text(const ComponentMenuItem& item) const {
    return IsKey() ? item.m_key : IsMenuText() ? item.m_text : item.m_values[m_nString];
  }
};

// Up to nine digits, with blanks around them.
bool IsDigitsCell(std::string_view text) {
  text = TrimmedCell(text);
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsWholeNumberCell(std::string_view text) {
  text = TrimmedCell(text);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return IsDigitsCell(text);
}

// The engine families of a short block: "12" or "12,13", blanks allowed
// around each (the search reads them so); anything else would match
// catalogue families the block does not have.
bool IsFamiliesCell(std::string_view text) {
  const size_t nComma = text.find(',');
  if (nComma == std::string_view::npos) return IsDigitsCell(text);
  return IsDigitsCell(text.substr(0, nComma)) && IsDigitsCell(text.substr(nComma + 1));
}

bool CanRead(const ComponentMenuItem& item, const MenuCell& cell) {
  const std::string& text = cell.Text(item);
  switch (cell.m_kind) {
    case MenuCell::kReal:
    case MenuCell::kRealOrDefault: {
      if (cell.m_kind == MenuCell::kRealOrDefault && TrimmedCell(text).empty()) return true;
      if (!IsNumberCell(text)) return false;
      const float v = RealOf(text);
      if (cell.m_kind == MenuCell::kRealOrDefault && v == 0.0f) return true;
      CSimSpecFloat english = *cell.m_pReal;
      english.ToEnglishUnits();
      return english.IsInRange(v);
    }
    case MenuCell::kWhole: {
      if (!IsWholeNumberCell(text)) return false;
      const int v = IntOf(text);
      return v >= cell.m_pWhole->GetMinimum() && v <= cell.m_pWhole->GetMaximum();
    }
    case MenuCell::kWithin: {
      if (!IsNumberCell(text)) return false;
      const float v = RealOf(text);
      return v >= cell.m_fMin && v <= cell.m_fMax;
    }
    case MenuCell::kFamilies:
      return IsFamiliesCell(text);
    case MenuCell::kNoBlowerKind:
      return FindBlowerKind(text) == kBlowerNone;
    case MenuCell::kBlowerOfKind:
      return FindBlowerKind(text) > kBlowerNone;
    case MenuCell::kKey:
      return CCylHeadFlow::IsBuiltInHead(item.m_key);
    case MenuCell::kSelectionKey:
    case MenuCell::kSelectionText: {
      // Asked of the value's own rule, the other half a sound one.
      CSimSpecPopUp probe = *cell.m_pChoice;
      return cell.IsKey() ? probe.SetSelection(text.c_str(), "x", true)
                          : probe.SetSelection("PN", text.c_str(), true);
    }
  }
  return false;
}

// What a cell the reader cannot take fails to be, as a refusal says it.
std::string WhyNotRead(const MenuCell& cell) {
  const auto range = [](double fMin, double fMax) {
    return FormatNumber("%g", fMin) + " to " + FormatNumber("%g", fMax);
  };
  switch (cell.m_kind) {
    case MenuCell::kReal:
    case MenuCell::kRealOrDefault: {
      CSimSpecFloat english = *cell.m_pReal;
      english.ToEnglishUnits();
      return std::string(cell.m_kind == MenuCell::kRealOrDefault ? "not empty, 0 or a number of "
                                                                 : "not a number of ") +
             range(english.GetMinimum(), english.GetMaximum());
    }
    case MenuCell::kWhole:
      return "not a whole number of " +
             range(cell.m_pWhole->GetMinimum(), cell.m_pWhole->GetMaximum());
    case MenuCell::kWithin:
      return "not a number of " + range(cell.m_fMin, cell.m_fMax);
    case MenuCell::kFamilies:
      return "not one or two engine family numbers (\"12\" or \"12,13\")";
    case MenuCell::kNoBlowerKind:
      return "not NO_SC, the kind of no blower";
    case MenuCell::kBlowerOfKind:
      return "not a blower kind (TURBO, CF_SC, RT_SC or SR_SC)";
    case MenuCell::kKey:
      return "not a cylinder head the dyno knows";
    case MenuCell::kSelectionKey:
      return "not a key starting with PN";
    case MenuCell::kSelectionText:
      return "empty";
  }
  return std::string();
}

// The cell a reader cannot take, with its heading when the menu is loaded.
MenuCellProblem RefusedCell(int nMenu, const ComponentMenuItem& item, const MenuCell& cell) {
  const std::string_view heading =
      IsComponentDataLoaded() ? GetComponentData().GetTable(nMenu).GetHeading(cell.Column())
                              : std::string_view();
  return {item.m_nRow, cell.Column(), cell.Text(item), CellNote(heading, WhyNotRead(cell))};
}

// Whether a reader may take the cell: a cell it cannot take is named in
// error 182.
bool ReadsCell(int nMenu, const ComponentMenuItem& item, const MenuCell& cell) {
  if (CanRead(item, cell)) return true;
  const std::string where = MenuCellText(nMenu, RefusedCell(nMenu, item, cell));
  ShowErrorMessage(kMsgBadMenuValue, false, where.c_str());
  return false;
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
  // The map point of the best efficiency; a map without efficiencies sizes
  // nothing.
  float fBestFlow = 0.0f, fBestLineSpeed = 0.0f;
  if (!blower.BestEfficiencyPoint(fBestFlow, fBestLineSpeed)) return false;

  CSimSpecFloat volume = m_totalBlockVolume;
  volume.ToEnglishUnits();
  const float t = ScaleFlowToMapAxis(volume.GetValue(), fBestFlow, fBestLineSpeed);
  // The nearest turbine size of the menu; the first of equal distances.
  const ComponentMenuTable& sizes = GetComponentData().GetTable(kMenuTurbineSize);
  fDiameter = t;
  double fNearest = 100000.0;
  CSimSpecFloat diameter = m_blowerTurbineDiameter;
  diameter.ToEnglishUnits();
  for (const ComponentMenuItem& item : sizes.m_items) {
    // A size the turbine cannot take is passed over.
    if (!IsNumberCell(item.m_values[0]) || !diameter.IsInRange(RealOf(item.m_values[0]))) continue;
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

namespace {

// The values whose fields offer a menu, with the menu's number.
std::vector<std::pair<const CSimSpec*, int>> ValueMenus(const CTorvaneDoc& d) {
  return {
      {&d.m_vehicleWeight, kMenuWeight},
      {&d.m_compressionRatio, kMenuCompRatio},
      {&d.m_blowerTurbineDiameter, kMenuTurbineSize},
      {&d.m_blowerTurbineAR, kMenuTurbineAR},
      {&d.m_blowerInternalRatio, kMenuInternalRatio},
      {&d.m_blowerBeltRatio, kMenuBeltRatio},
      {&d.m_blowerBoostLimit, kMenuBoostLimit},
      {&d.m_intercoolerEfficiency, kMenuIntercoolerEff},
      {&d.m_intercoolerPressureDrop, kMenuIntercoolerPD},
      {&d.m_fuel.m_nitrousFlow, kMenuNitrousFlow},
      {&d.m_numCylinders, kMenuNumberOfCylinders},
      {&d.m_numTurbos, kMenuNumberOfTurbos},
      {&d.m_typeOfUse, kMenuApplication},
      {&d.m_lifterType, kMenuLifterType},
      {&d.m_shortBlockType, kMenuShortBlock},
      {&d.m_cylinderHeadType, kMenuCylinderHeads},
      {&d.m_intakeValveDiameter, kMenuIntakeValveDiam},
      {&d.m_exhaustValveDiameter, kMenuExhaustValveDiam},
      {&d.m_manifoldType, kMenuIntakeManifold},
      {&d.m_inductionFlow, kMenuInductAirflow},
      {&d.m_forcedInductionType, kMenuForcedInduction},
      {&d.m_fuelType, kMenuFuelType},
      {&d.m_exhaustSystem, kMenuExhaustType},
  };
}

// The menu of a value's field, or -1 for a value without one.
int MenuOfValue(const CTorvaneDoc& d, const CSimSpec* pSpec) {
  for (const auto& [pValue, nMenu] : ValueMenus(d))
    if (pValue == pSpec) return nMenu;
  return -1;
}

// The cells the choice of this item reads, as ApplyMenuSelection reads them
// in the document as it is now; with bEveryState, those it may read in any
// document (as the menus load). The search reads the application's and the
// short block's, the nitrous switch the fuel's ratio.
std::vector<MenuCell> CellsOfChoice(const CTorvaneDoc& d, const CSimSpec* pSpec,
                                    const ComponentMenuItem& item, bool bEveryState) {
  using K = MenuCell;
  const auto real = [](int n, const CSimSpecFloat& spec) { return MenuCell{n, K::kReal, &spec}; };
  const auto whole = [](int n, const CSimSpecInt& spec) {
    return MenuCell{n, K::kWhole, nullptr, &spec};
  };
  const auto within = [](int n, float fMin, float fMax) {
    return MenuCell{n, K::kWithin, nullptr, nullptr, nullptr, fMin, fMax};
  };
  // The key and the text a choice of (key, text) takes.
  const auto selection = [](const CSimSpecPopUp& spec, int nTextString = -1) {
    return std::vector<MenuCell>{{-1, K::kSelectionKey, nullptr, nullptr, &spec},
                                 {nTextString, K::kSelectionText, nullptr, nullptr, &spec}};
  };
  const auto join = [](std::vector<MenuCell> a, const std::vector<MenuCell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const CSimSpecFloat* const kRealFromString0[] = {
      &d.m_vehicleWeight,      &d.m_compressionRatio,      &d.m_blowerTurbineDiameter,
      &d.m_blowerTurbineAR,    &d.m_blowerInternalRatio,   &d.m_blowerBeltRatio,
      &d.m_blowerBoostLimit,   &d.m_intercoolerEfficiency, &d.m_intercoolerPressureDrop,
      &d.m_fuel.m_nitrousFlow,
  };
  for (const CSimSpecFloat* pReal : kRealFromString0)
    if (pSpec == pReal) return {real(0, *pReal)};
  if (pSpec == &d.m_numCylinders) return {whole(0, d.m_numCylinders)};
  if (pSpec == &d.m_numTurbos) return {whole(0, d.m_numTurbos)};
  if (pSpec == &d.m_typeOfUse) {
    // Strings 4 to 6 are the search's base duration and its window.
    return join(selection(d.m_typeOfUse),
                {whole(0, d.m_useTypeValue), whole(1, d.m_usageValue),
                 within(4, 0.0f, kMaxDuration), within(5, -kMaxDurationShift, kMaxDurationShift),
                 within(6, -kMaxDurationShift, kMaxDurationShift)});
  }
  if (pSpec == &d.m_lifterType) return join(selection(d.m_lifterType), {whole(0, d.m_lifterValue)});
  if (pSpec == &d.m_shortBlockType) {
    if (item.m_key == kPnShortBlockCustom) return selection(d.m_shortBlockType);
    // String 1 holds the catalogue families the search looks for.
    return join(selection(d.m_shortBlockType), {{1, K::kFamilies},
                                                real(5, d.m_bore),
                                                real(6, d.m_stroke),
                                                whole(7, d.m_numCylinders),
                                                MenuCell{8, K::kRealOrDefault, &d.m_rodRatio},
                                                within(11, -kMaxDurationShift, kMaxDurationShift)});
  }
  if (pSpec == &d.m_cylinderHeadType) {
    if (item.m_key == kPnUserSpecifiedHead) return {};
    return {{0, K::kKey}};
  }
  if (pSpec == &d.m_intakeValveDiameter)
    return item.m_key == kPnIntakeValveAuto
               ? std::vector<MenuCell>{}
               : std::vector<MenuCell>{real(0, d.m_intakeValveDiameter)};
  if (pSpec == &d.m_exhaustValveDiameter)
    return item.m_key == kPnExhaustValveAuto
               ? std::vector<MenuCell>{}
               : std::vector<MenuCell>{real(0, d.m_exhaustValveDiameter)};
  if (pSpec == &d.m_inductionFlow) return {real(0, d.m_inductionFlow), real(1, d.m_pressureDrop)};
  if (pSpec == &d.m_manifoldType) return selection(d.m_manifoldType);
  if (pSpec == &d.m_exhaustSystem) return selection(d.m_exhaustSystem);
  if (pSpec == &d.m_fuelType) {
    // The fuel's name is string 2, not the menu's text.
    return join(selection(d.m_fuelType, 2),
                {real(0, d.m_fuel.m_nitrousFlow), real(1, d.m_fuel.m_airFuelRatio)});
  }
  if (pSpec == &d.m_forcedInductionType) {
    std::vector<MenuCell> cells = selection(d.m_forcedInductionType);
    const int nKind = FindBlowerKind(item.m_values[0]);
    // No blower with a blower's kind would give a document its file refuses.
    if (item.m_key == kPnForcedInductionNone) return join(cells, {{0, K::kNoBlowerKind}});
    cells.push_back({0, K::kBlowerOfKind});
    if (nKind <= kBlowerNone) return cells;
    if (nKind == kBlowerRoots || nKind == kBlowerScrew)
      cells.push_back(real(1, d.m_blowerFlowPerRev));
    if (nKind == kBlowerTurbo && (bEveryState || (!d.m_blowerTurbineDiameter.HasValue() &&
                                                  !d.m_totalBlockVolume.HasValue()))) {
      cells.push_back(real(3, d.m_blowerTurbineDiameter));
      cells.push_back(real(9, d.m_blowerTurbineAR));
    }
    // The speed and efficiency of the blower's best point.
    cells.push_back(within(4, 1.0f, kMaxBlowerSpeed));
    cells.push_back(within(5, 0.0f, kMaxEfficiency));
    cells.push_back(real(6, d.m_blowerInternalRatio));
    cells.push_back(real(7, d.m_blowerBeltRatio));
    if (bEveryState || !d.m_blowerBoostLimit.HasValue())
      cells.push_back(real(8, d.m_blowerBoostLimit));
    return cells;
  }
  return {};
}

}  // namespace

bool CTorvaneDoc::ApplyMenuSelection(const CSimSpec* pSpec, int nCommandId) {
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  const ComponentData& data = GetComponentData();
  // The item of the value's menu, by the command id.
  auto itemOf = [&](int nMenu) -> const ComponentMenuItem& {
    const ComponentMenuTable& table = data.GetTable(nMenu);
    const int k = nCommandId - kFirstMenuCommandId;
    TORVANE_VERIFY(k >= 0 && k < table.GetCount(), kSource);
    return table.GetItem(k);
  };

  // Every cell the choice reads is checked before anything changes.
  if (const int nMenu = MenuOfValue(*this, pSpec); nMenu != -1) {
    const ComponentMenuItem& item = itemOf(nMenu);
    for (const MenuCell& cell : CellsOfChoice(*this, pSpec, item, false))
      if (!ReadsCell(nMenu, item, cell)) return false;
  }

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
  // The cylinders change the block volume, and with it the cams that fit.
  if (pSpec == &m_numCylinders) search = Search::kQuiet;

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
  return true;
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
  const MenuCell ratio{1, MenuCell::kReal, &m_fuel.m_airFuelRatio};
  if (k >= 0 && ReadsCell(kMenuFuelType, pFuels->GetItem(k), ratio))
    SetEnglish(m_fuel.m_airFuelRatio, pFuels->GetItem(k).m_values[1]);
  else
    m_fuel.m_airFuelRatio.ClearValue();
}

const CSimSpec* CTorvaneDoc::GetValueOfMenu(int nMenu) const {
  for (const auto& [pValue, nValueMenu] : ValueMenus(*this))
    if (nValueMenu == nMenu) return pValue;
  return nullptr;
}

std::optional<MenuCellProblem> CTorvaneDoc::CheckMenuItem(int nMenu,
                                                          const ComponentMenuItem& item) const {
  const CSimSpec* pSpec = GetValueOfMenu(nMenu);
  if (!pSpec) return std::nullopt;  // a menu no reader takes a cell of
  for (const MenuCell& cell : CellsOfChoice(*this, pSpec, item, true)) {
    // The loader adds the cell's heading.
    if (!CanRead(item, cell))
      return MenuCellProblem{item.m_nRow, cell.Column(), cell.Text(item), WhyNotRead(cell)};
  }
  return std::nullopt;
}

std::optional<MenuCellProblem> CTorvaneDoc::CheckMenuTable(int nMenu,
                                                           const ComponentMenuTable& table) const {
  if (nMenu != kMenuForcedInduction || table.GetCount() == 0) return std::nullopt;
  const ComponentMenuItem& first = table.GetItem(0);
  if (first.m_key == kPnForcedInductionNone) return std::nullopt;
  return MenuCellProblem{first.m_nRow, 2, first.m_key,
                         std::string("the first item must be ") + kPnForcedInductionNone};
}
