// The line and number readers of Misc/TextFile and Misc/NumParse that every
// Torvane data file goes through. The first byte is a small script choosing,
// per step, a whole line, a counted run of characters or a line end, so the
// readers are mixed the way the file readers mix them; every line read is
// also taken apart as a number.
#include "CoreSupport.h"
#include "Misc/NumParse.h"
#include "Misc/TextFile.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void ReadNumbers(const std::string& line) {
  const size_t length = DecimalNumberLength(line);
  if (length > line.size()) Finding("a number longer than its line");
  (void)LegacyAtof(line.c_str());
  (void)LegacyAtoi(line.c_str());
  if (!IsValidUtf8(ToUtf8(line))) Finding("a line converted to invalid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  if (size == 0) return 0;
  const uint8_t script = data[0];
  const std::string path = fuzz::ScratchFile("lines.txt", data + 1, size - 1);
  FilePtr fp = OpenFileForReading(path);
  if (!fp) return 0;
  std::string text;
  for (int step = 0; step < 4096; ++step) {
    const int kind = (script >> ((step % 4) * 2)) & 3;
    if (kind == 0 || kind == 3) {
      if (!ReadLine(fp.get(), text)) break;
      if (text.find('\n') != std::string::npos) Finding("a line kept its line end");
      ReadNumbers(text);
    } else if (kind == 1) {
      text.clear();
      const size_t count = 1 + static_cast<size_t>(step % 7) * 5;
      if (!ReadChars(fp.get(), count, text)) break;
      if (!IsValidUtf8(text)) Finding("a counted run converted to invalid UTF-8");
    } else if (!ReadLineEnd(fp.get()) && std::feof(fp.get())) {
      break;
    }
  }
  return 0;
}
