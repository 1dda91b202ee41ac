// The report settings file "Folioset.INI" through CReportSpecs::LoadFromFile.
// A damaged file ends in its message and false. Settings that were read are
// validated, saved and loaded again, and must come back the same.
#include "CoreSupport.h"
#include "Print/ReportSpecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  const std::string path = fuzz::ScratchFile("Folioset.INI", data, size);
  CReportSpecs specs;
  if (!specs.LoadFromFile(path)) return 0;
  uint16_t code = 0;
  (void)specs.Validate(code);

  const std::filesystem::path first = fuzz::ScratchFolder() / "first.INI";
  const std::filesystem::path second = fuzz::ScratchFolder() / "second.INI";
  if (!specs.SaveToFile(first)) return 0;
  CReportSpecs again;
  if (!again.LoadFromFile(first) || !again.SaveToFile(second) ||
      fuzz::ReadText(first) != fuzz::ReadText(second)) {
    std::fprintf(stderr, "saved report settings did not come back the same\n");
    std::abort();
  }
  return 0;
}
