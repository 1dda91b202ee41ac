// A registry store file. The input's first line is a key path, the rest the
// store file of HKEY_CURRENT_USER in a scratch folder; the key is opened, its
// values listed and read, and one is written back. The rest of the input is
// also read as one value's text form.
#include "FuzzSupport.h"
#include "platform/RegistryStore.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  const size_t lineEnd = input.find('\n');
  const std::string_view key = input.substr(0, lineEnd == std::string_view::npos ? 0 : lineEnd);
  const std::string_view file =
      lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1);

  platform::CRegistryValue parsed;
  if (platform::ParseRegistryValue(file, parsed)) {
    platform::CRegistryValue again;
    if (!platform::ParseRegistryValue(platform::FormatRegistryValue(parsed), again) ||
        again.type != parsed.type || again.data != parsed.data) {
      std::fprintf(stderr, "a parsed value does not survive its own text form\n");
      std::abort();
    }
  }

  static const std::string folder = [] {
    const std::filesystem::path path = fuzz::ScratchFolder() / "registry";
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  platform::CRegistryStore store(folder);
  const char* root = "HKEY_CURRENT_USER";
  fuzz::WriteFile(store.GetFilePath(root), file);
  if (store.OpenKey(root, key) != 0) return 0;
  std::vector<std::string> names;
  if (store.GetValueNames(root, key, names) != 0) return 0;
  for (const std::string& name : names) {
    platform::CRegistryValue value;
    (void)store.GetValue(root, key, name, value);
  }
  platform::CRegistryValue value;
  value.type = platform::kRegSz;
  value.data = std::string("fuzz", 5);
  platform::CRegistryValue readBack;
  if (store.SetValue(root, key, "FuzzValue", value) == 0 &&
      (store.GetValue(root, key, "FuzzValue", readBack) != 0 || readBack.data != value.data)) {
    std::fprintf(stderr, "a value written to the key does not read back\n");
    std::abort();
  }
  return 0;
}
