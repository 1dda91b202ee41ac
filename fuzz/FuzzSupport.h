// Shared pieces of the fuzz harnesses: a scratch folder for the readers that
// take a path, a silent message recorder and the assertion policy.
//
// A harness is built two ways: with libFuzzer (make fuzz, clang and the
// sanitizers) and with ReplayMain.cpp, which runs the committed corpus inside
// the ordinary test suite.
#pragma once

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace fuzz {

// A folder of this process's own below the system's temporary folder,
// created on first use and removed when the process ends.
inline const std::filesystem::path& ScratchFolder() {
  struct Folder {
    Folder() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "torvane-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
      }
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  };
  static Folder folder;
  return folder.path;
}

// Replaces the file with the bytes; aborts when it cannot be written, since
// the reader would then only ever see a missing file.
inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write the scratch file %s\n", path.c_str());
    std::abort();
  }
}

// The input as a file of the scratch folder with the given name.
inline std::string ScratchFile(std::string_view name, const uint8_t* data, size_t size) {
  const std::filesystem::path path = ScratchFolder() / std::string(name);
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  return path.string();
}

// The whole file, empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// An assertion that no damaged file may reach: the run stops here so that
// libFuzzer (or the replay) reports the input.
[[noreturn]] inline void UnexpectedAssertion(const char* source, int line,
                                             const std::string& text) {
  std::fprintf(stderr, "assertion reached: %s:%d: %s\n", source ? source : "?", line, text.c_str());
  std::abort();
}

}  // namespace fuzz
