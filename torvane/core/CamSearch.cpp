// The cam search of the document.
#include "CamSearch.h"

#include "ComponentMenu.h"
#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "TorvaneDoc.h"
#include "platform/SpreadSheet.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kSource = "TorvaneDoc";

// The constants are single precision; the powers V^2..V^5 are rounded to
// single precision before they are multiplied, the sum is formed in double.
double Power(float v, int n) {
  return static_cast<float>(std::pow(static_cast<double>(v), n));
}

// A menu value string as a real or whole number (0 when it is not one).
double RealOf(const std::string& text) {
  return std::atof(text.c_str());
}
int IntOf(const std::string& text) {
  return std::atoi(text.c_str());
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A catalogue family number of the short block's list ("35", "08" -> 8).
int FamilyOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '0') text.remove_prefix(1);
  return std::atoi(std::string(text).c_str());
}

// The bit a use type asks of a catalogue row; 0 for a use type that has none.
int32_t UseTypeBit(int nUseType) {
  constexpr int32_t kBits[] = {kAppAutomotive, kAppTrucksOffRoad, kAppMarine, kAppOvalTrack,
                               kAppDragSeriousStreet};
  return nUseType >= 0 && nUseType < 5 ? kBits[nUseType] : 0;
}

}  // namespace

float BlockVolumeTerm(float v) {
  if (v >= 600.0f) return 7.61f;
  const double p =
      static_cast<double>(-7.696e-16f) * std::pow(static_cast<double>(v), 6) +
      static_cast<double>(3.14e-12f) * Power(v, 5) - static_cast<double>(4.237e-9f) * Power(v, 4) +
      static_cast<double>(2.273e-6f) * Power(v, 3) - static_cast<double>(4.141e-4f) * Power(v, 2) +
      static_cast<double>(0.02179f) * v - static_cast<double>(5.85f);
  return static_cast<float>(p);
}

float WeightTerm(float w) {
  if (w < 1000.0f) return 7.8f;
  if (w > 5000.0f) return -7.8f;
  return static_cast<float>(static_cast<double>(8.153f) *
                            std::sin(static_cast<double>(0.0006473f) * w + 1.2f));
}

float FitScore(float y, double d) {
  return static_cast<float>(y / (y + 5.0 * std::fabs(d - y)));
}

int CTorvaneDoc::FindShortBlockIndex() const {
  return GetComponentData().GetTable(kMenuShortBlock).FindKey(m_shortBlockType.GetPN());
}

int CTorvaneDoc::SearchCatalog(int nUsage, float fWeightLb, int nShortBlock, int nUseType,
                               bool bEfi, bool bForcedInduction, bool bNitrous, int nLifter) {
  TORVANE_VERIFY(nUsage >= 1 && nUsage <= 10, kSource);
  TORVANE_VERIFY(fWeightLb >= 500.0f && fWeightLb <= 10000.0f, kSource);
  const ComponentData& data = GetComponentData();
  const ComponentMenuTable& blocks = data.GetTable(kMenuShortBlock);
  TORVANE_VERIFY(nShortBlock >= 0 && nShortBlock < blocks.GetCount(), kSource);
  const MenuItemValues& block = blocks.GetItem(nShortBlock).m_values;

  // The volume in cubic inches whatever the document shows.
  CSimSpecFloat volume = m_totalBlockVolume;
  volume.ToEnglishUnits();
  const float v = volume.GetValue();
  const double s = RealOf(block[11]);

  const MenuItemValues* pApplication = nullptr;
  for (const ComponentMenuItem& item : data.GetTable(kMenuApplication).m_items) {
    if (IntOf(item.m_values[0]) == nUseType && IntOf(item.m_values[1]) == nUsage) {
      pApplication = &item.m_values;
      break;
    }
  }
  TORVANE_VERIFY(pApplication != nullptr, kSource);
  const double a = RealOf((*pApplication)[4]);
  const double b = RealOf((*pApplication)[5]);
  const double c = RealOf((*pApplication)[6]);

  const float p = BlockVolumeTerm(v);
  const float y = static_cast<float>(a + p + WeightTerm(fWeightLb) + s);
  const float t = static_cast<float>(a + p);

  const std::string_view families = TrimBlanks(block[1]);
  const size_t nComma = families.find(',');
  const int nFamily1 = FamilyOf(families.substr(0, nComma));
  const int nFamily2 = nComma == std::string_view::npos ? 0 : FamilyOf(families.substr(nComma + 1));

  const int32_t useBit = UseTypeBit(nUseType);
  const int32_t fuelBit = bEfi ? kAppEfi : kAppCarbureted;
  const int32_t adderBits =
      (bForcedInduction ? kAppForcedInduction : 0) | (bNitrous ? kAppNitrous : 0);
  const double fLow = y + b - 40.0;
  const double fHigh = y + c + 40.0;

  m_search.m_nResultCount = 0;
  m_search.m_nRowsScanned = 0;
  m_search.m_candidates.clear();
  m_search.m_results.clear();
  m_search.m_candidates.reserve(SearchResults::kMaxCandidates);

  const CSpreadSheet& catalog = data.GetCatalog();
  const CatalogIndex& index = data.GetCatalogIndex();
  const int nDurationColumn = catalog.FindColumn("Int Dur 050");
  for (int r = kFirstCamRow; r <= index.GetLastRow(); ++r) {
    ++m_search.m_nRowsScanned;
    // The first candidates in catalogue order are kept; the rest of the rows
    // are only counted.
    if (m_search.GetCandidateCount() >= SearchResults::kMaxCandidates) continue;
    const size_t i = static_cast<size_t>(r);
    const int32_t family = index.m_family[i];
    if (family == -1 || (family != nFamily1 && family != nFamily2)) continue;
    const int32_t bits = index.m_appBits[i];
    if ((bits & useBit) == 0 || (bits & fuelBit) == 0) continue;
    if (adderBits != 0 && (bits & adderBits) == 0) continue;
    const double d = std::atof(std::string(CatalogCell(catalog, r, nDurationColumn)).c_str());
    if (d < fLow || d > fHigh) continue;
    if (index.m_lifter[i] != nLifter) continue;
    m_search.m_candidates.push_back({r, FitScore(y, d), t});
  }

  // Highest score first. This exchange sort is the one the program has
  // always used: the order of equal scores follows from it, and the list
  // shows them so.
  std::vector<SearchEntry>& candidates = m_search.m_candidates;
  for (size_t i = 0; i < candidates.size(); ++i) {
    for (size_t j = i; j < candidates.size(); ++j) {
      if (candidates[j].m_fScore > candidates[i].m_fScore) std::swap(candidates[i], candidates[j]);
    }
  }
  for (const SearchEntry& entry : candidates) {
    if (entry.m_fScore >= kGoodFitScore) m_search.m_results.push_back(entry);
  }
  m_search.m_nResultCount = static_cast<int>(m_search.m_results.size());
  return m_search.m_nResultCount;
}

int CTorvaneDoc::SearchCams() {
  m_search.m_nResultCount = 0;
  uint16_t nCode = 0;
  if (!ValidateShortBlock(nCode) || !ValidateUsage(nCode)) return 0;
  // The block volume the search reads follows the block as it is now, not
  // as the last recalculation left it (a choice searches before it
  // recalculates).
  UpdateDisplacement();
  SetUnits(m_nUnits);
  const int nShortBlock = FindShortBlockIndex();
  TORVANE_VERIFY(nShortBlock != -1, kSource);
  CSimSpecFloat weight = m_vehicleWeight;
  weight.ToEnglishUnits();
  const int nUsage = m_usageValue.GetValue();
  const int nUseType = m_useTypeValue.GetValue();
  const int nCount = SearchCatalog(nUsage, weight.GetValue(), nShortBlock, nUseType, m_bEfi,
                                   m_bForcedInduction, m_bNitrous, m_lifterValue.GetValue());
  IDocumentHost* pHost = GetHost();
  if (pHost && pHost->HasOutputView(*this)) {
    pHost->SetNoMatch(*this, nCount == 0);
    if (nCount == 0) {
      // Runs over every lifter type; the progress dialog replays the last.
      for (int nLifter = 1; nLifter <= SearchResults::kLifterKinds; ++nLifter)
        SearchCatalog(nUsage, weight.GetValue(), nShortBlock, nUseType, m_bEfi, m_bForcedInduction,
                      m_bNitrous, nLifter);
    }
  }
  m_search.m_nResultCount = nCount;
  return nCount;
}
