// The installed-sections file through a fresh CInstalledSections::Load, then
// the lookups and a save, as an update run uses it.
#include "FoundationSupport.h"
#include "foundation/InstalledSections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("sections.xml", data, size);
  CInstalledSections sections;
  sections.Load(path);
  if (static_cast<size_t>(sections.GetCount()) > CInstalledSections::kMaxSections) {
    std::fprintf(stderr, "more sections than the list keeps\n");
    std::abort();
  }
  (void)sections.GetVersion("main");
  sections.SetVersion("main", "1.2.3.4");
  sections.Save(fuzz::ScratchFolder() / "sections-out.xml");
  return 0;
}
