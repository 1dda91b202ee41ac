// A cam catalogue sheet: CSpreadSheet::FromText, then ParseCamCatalog, and
// the cells read by heading as the search reads them. A missing column or an
// unknown lifter text ends in the assertion routine by design.
#include "CamCatalog.h"
#include "CoreSupport.h"
#include "platform/SpreadSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(true);
  const auto sheet = CSpreadSheet::FromText(std::string(fuzz::AsText(data, size)));
  if (!sheet) return 0;
  try {
    const CatalogIndex index = ParseCamCatalog(*sheet);
    if (index.m_appBits.size() != index.m_family.size() ||
        index.m_lifter.size() != index.m_family.size()) {
      std::fprintf(stderr, "catalogue index columns differ in length\n");
      std::abort();
    }
  } catch (const fuzz::ExpectedAssertion&) {
  }
  return 0;
}
