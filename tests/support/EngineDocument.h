// Test helper: engine documents built the way a user builds them, through
// the component menus, with the cam set filled as the output view fills it
// from a catalogue row.
#pragma once

#include "ComponentData.h"
#include "Sim/Dyno/EngDyno.h"
#include "Sim/SimResults.h"
#include "TorvaneDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// Applies the item of menu nMenu with this key to the document, as a pick
// from the menu of spec's field.
inline void ChooseMenuItem(CTorvaneDoc& doc, const CSimSpec& spec, int nMenu,
                           std::string_view key) {
  const int k = GetComponentData().GetTable(nMenu).FindKey(key);
  if (k < 0) throw std::runtime_error("no menu item " + std::string(key));
  doc.ApplyMenuSelection(&spec, kFirstMenuCommandId + k);
}

// A lobe set with seat-to-seat events 29/61/74/26 (270/280 on 110, intake
// centreline 106) and 0.050-inch events 2/42/52/2, lifts .470/.480 in.
inline void FillCatalogueCam(CCam& cam, const std::string& pn) {
  cam.m_camType.SetSelection(pn.c_str(), pn.c_str() + 3, false);
  cam.SetTiming2050Inch();
  cam.Set050InchRanges2();
  cam.m_nominalIvo2.SetValue(2.0f);
  cam.m_nominalIvc2.SetValue(42.0f);
  cam.m_nominalEvo2.SetValue(52.0f);
  cam.m_nominalEvc2.SetValue(2.0f);
  cam.SetTimingSeatToSeat();
  cam.SetSeatToSeatRanges();
  cam.m_nominalIvo.SetValue(29.0f);
  cam.m_nominalIvc.SetValue(61.0f);
  cam.m_nominalEvo.SetValue(74.0f);
  cam.m_nominalEvc.SetValue(26.0f);
  cam.m_intakeAdvance.SetValue(0.0f);
  cam.m_exhaustAdvance.SetValue(0.0f);
  cam.m_intakeLift.SetValueInUnits(0.47f, true);
  cam.m_exhaustLift.SetValueInUnits(0.48f, true);
}

// The catalogue's part number of result i of the document's last search,
// as the key "PN_" + part number.
inline std::string ResultCamKey(const CTorvaneDoc& doc, int i) {
  const CSpreadSheet& catalog = GetComponentData().GetCatalog();
  const auto cell = catalog.Cell(doc.m_search.m_results.at(static_cast<size_t>(i)).m_nRow,
                                 catalog.FindColumn("Part Number"));
  return "PN_" + std::string(cell.value_or(""));
}

// A 350 cubic inch small-block V8 on the street, chosen item by item, with
// result cam nCam of its search (the first by default) and recalculated.
inline void Build350V8(CTorvaneDoc& doc, int nCam = 0) {
  ChooseMenuItem(doc, doc.m_typeOfUse, kMenuApplication, "PN_APP_AUTO_03");
  ChooseMenuItem(doc, doc.m_vehicleWeight, kMenuWeight, "PN_WEIGHT_3000");
  ChooseMenuItem(doc, doc.m_lifterType, kMenuLifterType, "PN_LIFTER_HYDRAULIC");
  ChooseMenuItem(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  ChooseMenuItem(doc, doc.m_cylinderHeadType, kMenuCylinderHeads, "PN_CYLHD_WEDGE_STOCK_PORT_VAL");
  ChooseMenuItem(doc, doc.m_intakeValveDiameter, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
  ChooseMenuItem(doc, doc.m_compressionRatio, kMenuCompRatio, "PN_CR_9_5");
  ChooseMenuItem(doc, doc.m_manifoldType, kMenuIntakeManifold, "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW");
  ChooseMenuItem(doc, doc.m_inductionFlow, kMenuInductAirflow, "PN_INDUCT_4BBL_750");
  ChooseMenuItem(doc, doc.m_exhaustSystem, kMenuExhaustType, "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT");
  ChooseMenuItem(doc, doc.m_fuelType, kMenuFuelType, "PN_FUEL_GASOLINE");
  // The input view recalculates after each choice; once is enough here.
  doc.m_bSimulate = false;
  doc.Recalculate();
  doc.m_bSimulate = true;
  doc.SearchCams();
  const std::string key = ResultCamKey(doc, nCam);
  FillCatalogueCam(doc.m_camSet.m_lowSpeed, key);
  FillCatalogueCam(doc.m_camSet.m_highSpeed, key);
  doc.m_search.m_nSelectedRow = nCam;
  doc.Recalculate();
}

// The volumetric efficiency (per cent) at 1000 rpm of the document's engine
// run with each speed's crank step halved, for the curve rules' low end
// (DynoCurves::halvedStepLowEnd): not a number where that run fails. The
// document is run again at its own step after it, so that it holds the
// results it held.
inline std::function<float()> HalvedStepLowEndOf(CTorvaneDoc& doc) {
  return [&doc]() {
    CEngDyno& dyno = CEngDyno::GetInstance();
    const int divisor = dyno.m_crankStepDivisor;
    dyno.m_crankStepDivisor = 2 * divisor;
    float ve = std::nanf("");
    if (doc.RunSimulation(false, false)) {
      const CSimResults& r = doc.m_results;
      for (int k = 0; k < r.m_nPointCount; ++k)
        if (r.m_curves[kCurveRpm][k] == 1000.0f) ve = r.m_curves[kCurveVolEfficiency][k];
    }
    dyno.m_crankStepDivisor = divisor;
    doc.RunSimulation(false, false);
    return ve;
  };
}

// A value typed into its field, and what the input view does after it.
inline void TypeValue(CTorvaneDoc& doc, CSimSpecFloat& value, const char* pszText) {
  ASSERT_TRUE(value.SetFromString(pszText, false)) << pszText;
  doc.SetModifiedFlag();
  doc.Recalculate();
}

// The metric four as the windows build it: a 4G63 block, bore and stroke
// typed as 85 x 88 mm (numbers that six decimals of an inch cannot hold),
// four-valve heads with automatic valves, the blower given held to 18 psi,
// the first cam of its search; left shown in metric.
inline void BuildMetricTurboFour(CTorvaneDoc& doc, const char* pszBlower,
                                 const char* pszInduction) {
  doc.SetUnits(1);
  ChooseMenuItem(doc, doc.m_typeOfUse, kMenuApplication, "PN_APP_AUTO_05");
  ChooseMenuItem(doc, doc.m_vehicleWeight, kMenuWeight, "PN_WEIGHT_3000");
  ChooseMenuItem(doc, doc.m_lifterType, kMenuLifterType, "PN_LIFTER_OVERHEAD_CAM");
  ChooseMenuItem(doc, doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_MITSU_4G63");
  ChooseMenuItem(doc, doc.m_cylinderHeadType, kMenuCylinderHeads, "PN_CYLHD_4VAL_PORT_LRGVAL");
  ChooseMenuItem(doc, doc.m_compressionRatio, kMenuCompRatio, "PN_CR_9_0");
  ChooseMenuItem(doc, doc.m_manifoldType, kMenuIntakeManifold, "PN_MANIFOLD_PORT_INJECT");
  ChooseMenuItem(doc, doc.m_inductionFlow, kMenuInductAirflow, pszInduction);
  ChooseMenuItem(doc, doc.m_exhaustSystem, kMenuExhaustType, "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT");
  ChooseMenuItem(doc, doc.m_fuelType, kMenuFuelType, "PN_FUEL_GASOLINE");
  TypeValue(doc, doc.m_bore, "85");
  TypeValue(doc, doc.m_stroke, "88");
  ChooseMenuItem(doc, doc.m_intakeValveDiameter, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
  ChooseMenuItem(doc, doc.m_forcedInductionType, kMenuForcedInduction, pszBlower);
  ChooseMenuItem(doc, doc.m_blowerBoostLimit, kMenuBoostLimit, "PN_BOOST_18");
  doc.SearchCams();
  ASSERT_GT(doc.m_search.m_nResultCount, 0);
  const std::string key = ResultCamKey(doc, 0);
  FillCatalogueCam(doc.m_camSet.m_lowSpeed, key);
  FillCatalogueCam(doc.m_camSet.m_highSpeed, key);
  doc.m_search.m_nSelectedRow = 0;
  doc.Recalculate();
}
