// The self-update description through CSelfUpdateInfo::Read, on an object of
// its own per input. A SHA256 it gives is always 64 lower-case hexadecimal
// digits.
#include <cstdlib>
#include <string>

#include "FoundationSupport.h"
#include "foundation/SelfUpdateInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("selfupdate.xml", data, size);
  CSelfUpdateInfo info;
  info.Read(path);
  (void)info.GetLocation();
  (void)info.GetVersion();
  (void)info.GetRecall();
  const std::string sha256 = info.GetSha256();
  if (!sha256.empty() &&
      (sha256.size() != 64 || sha256.find_first_not_of("0123456789abcdef") != std::string::npos))
    std::abort();
  return 0;
}
