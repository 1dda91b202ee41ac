// Reading a whole file with plain read(2) calls. Unlike a stream, a read
// error is never mistaken for the end of the file and never throws: the
// caller learns that the file could not be read to its end.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// Reads every byte of the file into bytes. False when the file cannot be
// opened or a read fails before its end; bytes is then empty and error (when
// given) says why (std::errc::no_such_file_or_directory for a missing file).
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes,
                   std::error_code* error = nullptr);

}  // namespace platform
