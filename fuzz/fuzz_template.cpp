// A report template through the report's macro filter (CReportMacros, the
// first pass of the report), for a new engine document. The report folder
// is a scratch folder of its own, so included files named by the settings
// are simply missing.
#include "CoreSupport.h"
#include "Misc/AppDirectory.h"
#include "Print/ReportMacros.h"
#include "Print/ReportSpecs.h"
#include "TorvaneDoc.h"

#ifndef FUZZ_PROGRAM_DIR
#error "FUZZ_PROGRAM_DIR names the shipped program folder"
#endif

namespace {

struct Report {
  Report() : doc(FUZZ_PROGRAM_DIR) {
    const std::filesystem::path program = fuzz::ScratchFolder() / "program";
    std::filesystem::create_directories(program / "Manuals & Videos" / "Folioset");
    SetAppDirectory(program.string());
    if (!doc.OnNewDocument()) std::abort();
    specs.SetDefaults("Engine");
  }
  CTorvaneDoc doc;
  CReportSpecs specs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  static Report report;
  const std::string input = fuzz::ScratchFile("template.html", data, size);
  const std::string output = (fuzz::ScratchFolder() / "work.html").string();
  CReportMacros macros(&report.doc, &report.specs);
  macros.SetClock([] { return std::time_t{1700000000}; });
  (void)macros.ProcessFile(input, output);
  return 0;
}
