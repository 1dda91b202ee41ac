// A Torvane engine file through CTorvaneDoc::ReadFile. A damaged file ends
// in its message and false. A file that was read is written back, and the
// written file must read again and write the same text: what the program
// saves, it can open.
#include "CoreSupport.h"
#include "TorvaneDoc.h"

#ifndef FUZZ_PROGRAM_DIR
#error "FUZZ_PROGRAM_DIR names the shipped program folder"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  const std::string path = fuzz::ScratchFile("engine.tvn", data, size);
  // Reading starts from the defaults, so two documents serve every input.
  static CTorvaneDoc doc{FUZZ_PROGRAM_DIR};
  static CTorvaneDoc again{FUZZ_PROGRAM_DIR};
  if (!doc.ReadFile(path.c_str())) return 0;

  const std::string first = (fuzz::ScratchFolder() / "first.tvn").string();
  const std::string second = (fuzz::ScratchFolder() / "second.tvn").string();
  if (!doc.WriteFile(first.c_str())) return 0;
  if (!again.ReadFile(first.c_str())) {
    std::fprintf(stderr, "a file the program wrote does not read again\n");
    std::abort();
  }
  if (!again.WriteFile(second.c_str())) return 0;
  if (fuzz::ReadText(first) != fuzz::ReadText(second)) {
    std::fprintf(stderr, "a file read and written again changed\n");
    std::abort();
  }
  return 0;
}
