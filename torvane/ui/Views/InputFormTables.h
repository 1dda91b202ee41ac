// What the input view's controls stand for: the value each field shows, its
// group, mode and menu; the groups' tab ranges; the blower fields each blower
// kind uses. Shared by the view's source files.
#pragma once

#include <array>
#include <string>

#include "ComponentMenu.h"
#include "Controls/SimSpecEditCtrl.h"
#include "Misc/ErrCode.h"
#include "TorvaneDoc.h"

namespace input_form {

// These ids must equal the ids the same controls carry in kControls (1203 and 1204 are the two
// radios, 1208 and 1209 the two checks), so a change to one list needs the same change in the
// other.
constexpr int kIdCarburetors = 1203;
constexpr int kIdInjection = 1204;
constexpr int kIdNitrous = 1208;
constexpr int kIdForcedInduction = 1209;
constexpr int kIdPortFlow = 2126;
constexpr int kIdCalculator = 2128;
constexpr int kIdBore = 1021;
constexpr int kIdStroke = 1024;
constexpr int kIdVehicleWeight = 1093;

// The group boxes in group order.
constexpr std::array<int, 8> kGroupBoxIds = {1004, 1003, 1006, 1008, 1010, 1115, 1058, 1013};

// Turns a pointer to a CSimSpec member of the document into a plain function, so every binding
// holds one function-pointer type whatever member it reaches; a value nested one level deeper uses
// a captureless lambda, which converts to the same pointer type.
template <auto Member>
CSimSpec& SpecOf(CTorvaneDoc& doc) {
  return doc.*Member;
}

// One row per value field: nGroupBox is the id of the field's group box, one of kGroupBoxIds, and
// spec reaches the document value the field shows.
struct FieldBinding {
  int nId;
  int nGroupBox;
  CSimSpec& (*spec)(CTorvaneDoc&);
  int nMode;  // CSimSpecEditCtrl::Mode
  bool bNotify;
  int nMenu;  // ComponentMenuNumber, -1 for none
};

// Short names for the three edit modes, so the table rows stay on one line.
constexpr int kTyped = CSimSpecEditCtrl::kModeTyped;
constexpr int kSelect = CSimSpecEditCtrl::kModeSelect;
constexpr int kDisplay = CSimSpecEditCtrl::kModeDisplay;

// Each Field control of kControls has exactly one row here, 36 in all. The rows are not in form
// order (bore and stroke come before the cylinder count), so lookups go by id through
// FindFieldBinding.
inline constexpr FieldBinding kFieldBindings[] = {
    {1015, 1004, &SpecOf<&CTorvaneDoc::m_typeOfUse>, kTyped, true, kMenuApplication},
    {1207, 1004, &SpecOf<&CTorvaneDoc::m_lifterType>, kTyped, true, kMenuLifterType},
    {1093, 1004, &SpecOf<&CTorvaneDoc::m_vehicleWeight>, kTyped, true, kMenuWeight},
    {1014, 1003, &SpecOf<&CTorvaneDoc::m_shortBlockType>, kTyped, true, kMenuShortBlock},
    {1021, 1003, &SpecOf<&CTorvaneDoc::m_bore>, kTyped, true, -1},
    {1024, 1003, &SpecOf<&CTorvaneDoc::m_stroke>, kTyped, true, -1},
    {1017, 1003, &SpecOf<&CTorvaneDoc::m_numCylinders>, kDisplay, true, -1},
    {1028, 1003, &SpecOf<&CTorvaneDoc::m_totalBlockVolume>, kDisplay, false,
     kMenuNumberOfCylinders},
    {1055, 1003, &SpecOf<&CTorvaneDoc::m_cylinderVolume>, kDisplay, false, kMenuNumberOfCylinders},
    {1036, 1006, &SpecOf<&CTorvaneDoc::m_cylinderHeadType>, kSelect, true, kMenuCylinderHeads},
    {1056, 1006, &SpecOf<&CTorvaneDoc::m_numIntakeValves>, kDisplay, false, -1},
    {1068, 1006, &SpecOf<&CTorvaneDoc::m_numExhaustValves>, kDisplay, false, -1},
    // Typed until the document sizes the valves itself.
    {1038, 1006, &SpecOf<&CTorvaneDoc::m_intakeValveDiameter>, kTyped, true, kMenuIntakeValveDiam},
    {1040, 1006, &SpecOf<&CTorvaneDoc::m_exhaustValveDiameter>, kTyped, true,
     kMenuExhaustValveDiam},
    {1042, 1008, &SpecOf<&CTorvaneDoc::m_compressionRatio>, kTyped, true, kMenuCompRatio},
    {1044, 1008, &SpecOf<&CTorvaneDoc::m_combustionSpace>, kDisplay, false, -1},
    {1048, 1010, &SpecOf<&CTorvaneDoc::m_manifoldType>, kSelect, true, kMenuIntakeManifold},
    {1046, 1010, &SpecOf<&CTorvaneDoc::m_inductionFlow>, kTyped, true, kMenuInductAirflow},
    {1070, 1010, &SpecOf<&CTorvaneDoc::m_forcedInductionType>, kSelect, true, kMenuForcedInduction},
    {1094, 1010, &SpecOf<&CTorvaneDoc::m_blowerTurbineDiameter>, kTyped, true, kMenuTurbineSize},
    {1095, 1010, &SpecOf<&CTorvaneDoc::m_blowerTurbineAR>, kTyped, true, kMenuTurbineAR},
    {1096, 1010, &SpecOf<&CTorvaneDoc::m_numTurbos>, kTyped, true, kMenuNumberOfTurbos},
    {1088, 1010, &SpecOf<&CTorvaneDoc::m_blowerInternalRatio>, kTyped, true, kMenuInternalRatio},
    {1090, 1010, &SpecOf<&CTorvaneDoc::m_blowerBeltRatio>, kTyped, true, kMenuBeltRatio},
    {1086, 1010, &SpecOf<&CTorvaneDoc::m_blowerBoostLimit>, kTyped, true, kMenuBoostLimit},
    {1072, 1010, &SpecOf<&CTorvaneDoc::m_intercoolerEfficiency>, kTyped, true, kMenuIntercoolerEff},
    {1074, 1010, &SpecOf<&CTorvaneDoc::m_intercoolerPressureDrop>, kTyped, true,
     kMenuIntercoolerPD},
    {1050, 1115, &SpecOf<&CTorvaneDoc::m_fuelType>, kSelect, true, kMenuFuelType},
    {1052, 1115, [](CTorvaneDoc& doc) -> CSimSpec& { return doc.m_fuel.m_nitrousFlow; }, kTyped,
     true, kMenuNitrousFlow},
    {1060, 1058, &SpecOf<&CTorvaneDoc::m_exhaustSystem>, kSelect, true, kMenuExhaustType},
    {1189, 1013, &SpecOf<&CTorvaneDoc::m_maxHorsepower>, kDisplay, false, -1},
    {1190, 1013, &SpecOf<&CTorvaneDoc::m_maxHorsepowerRpm>, kDisplay, false, -1},
    {1191, 1013, &SpecOf<&CTorvaneDoc::m_averageHorsepower>, kDisplay, false, -1},
    {1192, 1013, &SpecOf<&CTorvaneDoc::m_maxTorque>, kDisplay, false, -1},
    {1193, 1013, &SpecOf<&CTorvaneDoc::m_maxTorqueRpm>, kDisplay, false, -1},
    {1194, 1013, &SpecOf<&CTorvaneDoc::m_averageTorque>, kDisplay, false, -1},
};

// A linear search that returns the first row with this id. An id with no row reaches AssertFailure
// rather than a return statement, so callers should pass only field ids that appear in kControls.
inline const FieldBinding& FindFieldBinding(int nId) {
  for (const FieldBinding& binding : kFieldBindings)
    if (binding.nId == nId) return binding;
  AssertFailure("InputForm", __LINE__);
}

// Which blower fields a blower kind uses.
struct BlowerFieldStates {
  // Each flag switches every field listed beside it, so boost limit and intercooler efficiency are
  // always enabled or disabled together.
  bool bTurbine;        // 1094, 1095, 1096
  bool bInternalRatio;  // 1088
  bool bBeltRatio;      // 1090
  bool bBoost;          // 1086, 1072
  bool bPressureDrop;   // 1074
};

// nKind indexes the table directly, so the rows must stay in kind order from kBlowerNone to
// kBlowerScrew. For example, a roots kind gets belt ratio, boost and pressure drop, but no turbine
// or internal-ratio fields.
inline const BlowerFieldStates& BlowerStatesOf(int nKind) {
  static constexpr BlowerFieldStates kStates[] = {
      {false, false, false, false, false},  // no blower
      {true, false, false, true, true},     // turbo
      {false, true, true, true, true},      // centrifugal
      {false, false, true, true, true},     // roots
      {false, false, true, true, true},     // screw
  };
  // A document file whose blower kind is unknown is refused when it is read.
  TORVANE_VERIFY(nKind >= kBlowerNone && nKind <= kBlowerScrew, "InputForm");
  // Reached only after the range check above, so the index stays within the table's five rows.
  return kStates[nKind];
}

// A fuel that burns with nitrous: chosen, and none of the plain fuels.
inline bool IsNitrousFuel(const CSimSpecPopUp& fuel) {
  // A fuel that has not been chosen yet never counts as a nitrous fuel.
  if (!fuel.IsValid()) return false;
  const std::string pn = fuel.GetPN();
  // The part number is compared in full against each of the five plain fuels. Any other chosen
  // part number, including one not listed, counts as a nitrous fuel.
  for (const char* pszPlain : {"PN_FUEL_GASOLINE", "PN_FUEL_METHANOL", "PN_FUEL_ETHANOL",
                               "PN_FUEL_PROPANE", "PN_FUEL_LNG"})
    if (pn == pszPlain) return false;
  return true;
}

}  // namespace input_form
