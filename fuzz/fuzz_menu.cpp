// A component menu sheet: CSpreadSheet::FromText, then BuildComponentMenu.
// A malformed menu ends in the assertion routine after its message by design;
// anything else reaching it, or a crash, is a finding.
#include "ComponentMenu.h"
#include "CoreSupport.h"
#include "platform/SpreadSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(true);
  const auto sheet = CSpreadSheet::FromText(std::string(fuzz::AsText(data, size)));
  if (!sheet) return 0;
  CComponentMenu menu;
  ComponentMenuTable table;
  try {
    BuildComponentMenu(menu, table, *sheet);
  } catch (const fuzz::ExpectedAssertion&) {
  }
  return 0;
}
