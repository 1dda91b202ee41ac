// A file named by a setting or a per-file check, read for our version block:
// platform::CVersionBlock::ReadFromFile on the input as an executable, and
// Parse on the input as a section's payload.
#include "FuzzSupport.h"
#include "platform/VersionBlock.h"

namespace {

void Query(const platform::CVersionBlock& block) {
  (void)block.GetTranslations();
  (void)block.QueryValue("\\VarFileInfo\\Translation");
  (void)block.QueryValue("\\StringFileInfo\\040904b0\\FileVersion");
  (void)block.QueryValue("\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFile("program", data, size);
  if (const auto block = platform::CVersionBlock::ReadFromFile(path)) Query(*block);
  if (const auto block = platform::CVersionBlock::Parse(fuzz::AsText(data, size))) Query(*block);
  return 0;
}
