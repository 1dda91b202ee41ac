// Sweeps the real cam search over every engine the shipped menus can
// describe: every short block with a catalogue family, every application,
// every weight of the weight menu, carburettor or fuel injection, no power
// adder, boost, nitrous or both, and each lifter value whose lifter type the
// block's families have in the catalogue. Each must find a Great Fit and
// stay below the candidate limit. tools/sweep_catalog.py checks the same
// grid with its own model of the search.
#include "CamCatalog.h"
#include "ComponentData.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"
#include "Sim/EngineGeometry.h"
#include "TorvaneDoc.h"
#include "support/MessageCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CatalogSweepFigures {
  long m_nSearches = 0;
  int m_nFewestGreatFits = INT_MAX;
  std::string m_fewestGreatFitsCase;
  int m_nMostCandidates = 0;
  std::string m_mostCandidatesCase;
  long m_nFailures = 0;
  std::vector<std::string> m_failures;  // the first few
};

// The total block volume in cubic inches that the document computes for
// these short-block values: the cylinder volume rounded to 2 decimals.
float SweepBlockVolume(float fBore, float fStroke, int nCylinders) {
  const float fCylinder = RoundToDecimals(CalcCylinderVolume(fBore, fStroke), 2);
  return fCylinder * 0.061023757f * static_cast<float>(nCylinders);
}

CatalogSweepFigures SweepCatalog(CTorvaneDoc& doc) {
  const ComponentData& data = GetComponentData();
  const CatalogIndex& index = data.GetCatalogIndex();
  const ComponentMenuTable& blocks = data.GetTable(kMenuShortBlock);
  const ComponentMenuTable& uses = data.GetTable(kMenuApplication);
  const ComponentMenuTable& lifterItems = data.GetTable(kMenuLifterType);

  std::vector<float> weights;
  for (const ComponentMenuItem& item : data.GetTable(kMenuWeight).m_items)
    weights.push_back(static_cast<float>(std::atof(item.m_values[0].c_str())));
  struct Fuel {
    bool bEfi, bBoost, bNitrous;
  };
  std::vector<Fuel> fuels;
  for (const bool bEfi : {false, true})
    for (const bool bBoost : {false, true})
      for (const bool bNitrous : {false, true}) fuels.push_back({bEfi, bBoost, bNitrous});

  CatalogSweepFigures figures;
  for (int nBlock = 0; nBlock < blocks.GetCount(); ++nBlock) {
    const ComponentMenuItem& block = blocks.GetItem(nBlock);
    std::string families = block.m_values[1];
    Trim(families);
    if (families.empty()) continue;
    // The families as the search reads them, and their lifter codes.
    std::set<int> familyNumbers;
    std::stringstream list(families);
    for (std::string part; std::getline(list, part, ',');) {
      Trim(part);
      if (!part.empty() && part.front() == '0') part.erase(0, 1);
      familyNumbers.insert(std::atoi(part.c_str()));
    }
    std::set<int> codes;
    for (int r = kFirstCamRow; r <= index.GetLastRow(); ++r) {
      if (familyNumbers.count(index.m_family[static_cast<size_t>(r)]))
        codes.insert(index.m_lifter[static_cast<size_t>(r)]);
    }
    std::vector<int> lifters;
    for (const ComponentMenuItem& item : lifterItems.m_items) {
      const int nLifter = std::atoi(item.m_values[0].c_str());
      if (codes.count(nLifter)) lifters.push_back(nLifter);
    }

    const float fBore = static_cast<float>(std::atof(block.m_values[5].c_str()));
    const float fStroke = static_cast<float>(std::atof(block.m_values[6].c_str()));
    const int nCylinders = std::atoi(block.m_values[7].c_str());
    doc.m_totalBlockVolume.SetValue(SweepBlockVolume(fBore, fStroke, nCylinders));

    for (const ComponentMenuItem& use : uses.m_items) {
      const int nUseType = std::atoi(use.m_values[0].c_str());
      const int nUsage = std::atoi(use.m_values[1].c_str());
      for (const float fWeight : weights) {
        for (const Fuel& fuel : fuels) {
          for (const int nLifter : lifters) {
            doc.SearchCatalog(nUsage, fWeight, nBlock, nUseType, fuel.bEfi, fuel.bBoost,
                              fuel.bNitrous, nLifter);
            int nGreat = 0;
            for (const SearchEntry& entry : doc.m_search.m_candidates)
              nGreat += entry.m_fScore >= kGreatFitScore;
            const int nCandidates = doc.m_search.GetCandidateCount();
            ++figures.m_nSearches;
            const auto describe = [&] {
              std::ostringstream text;
              text << block.m_key << " / " << use.m_key << " / " << fWeight << " lb"
                   << (fuel.bEfi ? " / EFI" : " / carburettor") << (fuel.bBoost ? " / boost" : "")
                   << (fuel.bNitrous ? " / nitrous" : "") << " / lifter " << nLifter << ": great "
                   << nGreat << ", candidates " << nCandidates;
              return text.str();
            };
            if (nGreat < figures.m_nFewestGreatFits) {
              figures.m_nFewestGreatFits = nGreat;
              figures.m_fewestGreatFitsCase = describe();
            }
            if (nCandidates > figures.m_nMostCandidates) {
              figures.m_nMostCandidates = nCandidates;
              figures.m_mostCandidatesCase = describe();
            }
            if (nGreat == 0 || nCandidates >= SearchResults::kMaxCandidates) {
              ++figures.m_nFailures;
              if (figures.m_failures.size() < 20) figures.m_failures.push_back(describe());
            }
          }
        }
      }
    }
  }
  return figures;
}

TEST(CatalogSweep, EveryMenuEngineFindsAGreatFit) {
  MessageCapture capture;
  CTorvaneDoc doc{std::filesystem::path(TORVANE_BIN_DIR)};
  doc.OnNewDocument();
  const CatalogSweepFigures figures = SweepCatalog(doc);
  for (const std::string& failure : figures.m_failures) ADD_FAILURE() << failure;
  EXPECT_EQ(figures.m_nFailures, 0);
  EXPECT_GT(figures.m_nSearches, 0);
  std::cout << "searches: " << figures.m_nSearches
            << "\nfewest Great Fits: " << figures.m_nFewestGreatFits << " ("
            << figures.m_fewestGreatFitsCase << ")\nmost candidates: " << figures.m_nMostCandidates
            << " (" << figures.m_mostCandidatesCase << ")\n";
  EXPECT_TRUE(capture.m_boxes.empty());
}

}  // namespace
