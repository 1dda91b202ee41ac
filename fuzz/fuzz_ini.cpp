// An INI file (the settings file or another program's) through
// platform::CIniFile::Load, then the lookups and an edit. Every value found
// must read back the same after SetString of the same value.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchFile("input.ini", data, size);
  platform::CIniFile ini;
  if (!ini.Load(path)) return 0;
  static constexpr std::array<std::pair<const char*, const char*>, 6> kKeys = {{
      {"APPLICATION", "NAME"},
      {"APPLICATION", "VERSION"},
      {"UPDATEINFO", "URL"},
      {"CONNECTION", "HTTPPASSWORD"},
      {"a", "b"},
      {"", ""},
  }};
  for (const auto& [section, key] : kKeys) {
    bool cut = false;
    (void)ini.GetString(section, key, "default", platform::CIniFile::kDefaultBufferSize, &cut);
    (void)ini.GetString(section, key, "", 2, &cut);
    const auto found = ini.Find(section, key);
    if (found && ini.SetString(section, key, *found)) {
      const auto again = ini.Find(section, key);
      if (!again || *again != *found) {
        std::fprintf(stderr, "[%s] %s does not read back as written\n", section, key);
        std::abort();
      }
    }
  }
  return 0;
}
