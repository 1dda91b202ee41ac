// The code-page and UTF-16 conversions of platform/TextEncoding. The first
// byte picks the code page; the rest is the text. Every conversion must give
// valid UTF-8, a code-page text must come back byte for byte (or as "?"
// where the page has no character), and valid UTF-8 must survive a trip
// through UTF-16.
#include "FuzzSupport.h"
#include "platform/TextEncoding.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr int kPages[] = {platform::kCodePageCentralEurope, platform::kCodePageCyrillic,
                                   platform::kCodePageWestern,       platform::kCodePageGreek,
                                   platform::kCodePageTurkish,       437};
  const int page = kPages[data[0] % std::size(kPages)];
  const std::string_view bytes = fuzz::AsText(data + 1, size - 1);

  const std::string decoded = platform::DecodeCodePage(bytes, page);
  if (!platform::IsValidUtf8(decoded)) Finding("a code-page text decoded to invalid UTF-8");
  const std::string encoded = platform::EncodeCodePage(decoded, page);
  if (encoded.size() != bytes.size()) Finding("a code-page text changed length on its way back");
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (encoded[i] != bytes[i] && encoded[i] != '?') Finding("a code-page byte came back changed");
  }

  size_t units = 0;
  const std::string fromUtf16 = platform::Utf16LeToUtf8(bytes, &units);
  if (!platform::IsValidUtf8(fromUtf16)) Finding("a UTF-16 text decoded to invalid UTF-8");
  if (units > bytes.size() / 2) Finding("more UTF-16 units read than the text holds");

  if (platform::IsValidUtf8(bytes) && bytes.find('\0') == std::string_view::npos) {
    if (platform::Utf16LeToUtf8(platform::Utf8ToUtf16Le(bytes)) != bytes)
      Finding("valid UTF-8 did not survive a trip through UTF-16");
  }
  // Whatever the bytes, UTF-16 output is whole units.
  if (platform::Utf8ToUtf16Le(bytes).size() % 2 != 0) Finding("odd-sized UTF-16 output");
  return 0;
}
