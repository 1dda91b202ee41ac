// A sealed settings value through platform::CDataProtection::Unprotect,
// with a key file of the scratch folder. The input is tried as it stands and
// after the sealed form's prefix; a text it opens must seal and open again.
#include "FuzzSupport.h"
#include "platform/DataProtection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::CDataProtection protection(
      (fuzz::ScratchFolder() / "dataprotection.key").string());
  static const bool keyMade = protection.Protect("seed").has_value();
  if (!keyMade) {
    std::fprintf(stderr, "no key file could be made\n");
    std::abort();
  }
  const std::string_view input = fuzz::AsText(data, size);
  (void)protection.Unprotect(input);
  const auto plain = protection.Unprotect(std::string(platform::CDataProtection::kProtectedPrefix) +
                                          std::string(input));
  if (plain && plain->size() <= platform::CDataProtection::kMaxPlainLength) {
    const auto sealed = protection.Protect(*plain);
    if (!sealed || protection.Unprotect(*sealed) != plain) {
      std::fprintf(stderr, "an opened text does not seal and open again\n");
      std::abort();
    }
  }
  return 0;
}
