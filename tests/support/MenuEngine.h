// Test and tool helper: an engine chosen from the shipped component menus by
// item key, as a user fills the input form, with one of its cam search
// results filled in as the output view fills it. Links the windows' library
// (the output view's catalogue cam).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "ComponentData.h"
#include "TorvaneDoc.h"
#include "Views/CamDetails.h"
#include "support/EngineDocument.h"

// The menus an engine is built from, in the order they are filled.
inline constexpr int kEngineMenus[] = {
    kMenuApplication,    kMenuWeight,        kMenuLifterType,     kMenuShortBlock,
    kMenuCylinderHeads,  kMenuCompRatio,     kMenuIntakeManifold, kMenuInductAirflow,
    kMenuExhaustType,    kMenuFuelType,      kMenuForcedInduction, kMenuBoostLimit,
};

// Chooses item `key` of `menu` for the value that offers the menu; after the
// heads, the intake valves as the heads size them.
inline void ChooseEngineItem(CTorvaneDoc& doc, int menu, std::string_view key) {
  const CSimSpec* spec = doc.GetValueOfMenu(menu);
  if (spec == nullptr) {
    std::fprintf(stderr, "no value offers menu %d\n", menu);
    std::exit(2);
  }
  ChooseMenuItem(doc, *spec, menu, key);
  if (menu == kMenuCylinderHeads)
    ChooseMenuItem(doc, doc.m_intakeValveDiameter, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO");
}

// Fills in cam result nResult of the document's last search, as the output
// view does when it is picked, and recalculates.
inline void ChooseResultCam(CTorvaneDoc& doc, int nResult) {
  doc.m_search.m_nSelectedRow = nResult;
  ApplyCatalogCam(doc.m_camSet, GetComponentData().GetCatalog(),
                  doc.m_search.m_results.at(static_cast<size_t>(nResult)).m_nRow);
  doc.Recalculate();
}

// Chooses the items of keys (in the order of kEngineMenus) without running
// the dyno after each choice, recalculates once and searches the catalogue:
// the number of cams found.
template <class Keys>
inline int ChooseEngine(CTorvaneDoc& doc, const Keys& keys) {
  doc.m_bSimulate = false;
  for (size_t k = 0; k < std::size(keys) && k < std::size(kEngineMenus); ++k)
    ChooseEngineItem(doc, kEngineMenus[k], keys[k]);
  doc.Recalculate();
  return doc.SearchCams();
}
