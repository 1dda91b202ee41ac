// Writes the report of the test fixture engine (support/ReportFixture.h)
// into the folder given as the only argument, with the macro names in
// "macro-names.txt" beside it, for the report checker that ctest runs.
#include "Print/ReportMacros.h"
#include "support/MessageCapture.h"
#include "support/ReportFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  MessageCapture capture;
  ReportFixture fixture;
  fixture.m_host.m_chartPicture = "BM";
  CReportMacros macros(&fixture.Doc(), &fixture.Doc().m_reportSpecs);
  macros.SetClock([] { return std::time_t{1797339909}; });
  const bool bOk = macros.GenerateReport();
  for (const auto& box : capture.m_boxes)
    std::fprintf(stderr, "%s: %s\n", box.m_title.c_str(), box.m_text.c_str());
  if (!bOk || !capture.m_boxes.empty()) return 1;

  const fs::path target = argv[1];
  std::error_code error;
  fs::remove_all(target, error);
  fs::copy(fixture.Folder(), target, fs::copy_options::recursive);
  std::ofstream names(target / "macro-names.txt");
  for (const std::string& name : CReportMacros::GetMacroNames()) names << name << "\n";
  return names ? 0 : 1;
}
