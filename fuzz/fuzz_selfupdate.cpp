// The self-update description through CSelfUpdateInfo::Read, on an object of
// its own per input.
#include "FoundationSupport.h"
#include "foundation/SelfUpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("selfupdate.xml", data, size);
  CSelfUpdateInfo info;
  info.Read(path);
  (void)info.GetLocation();
  (void)info.GetVersion();
  return 0;
}
