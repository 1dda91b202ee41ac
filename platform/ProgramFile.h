// Programs among the files Updater installs: a file that starts with an ELF
// header or with "#!" is a program, and an installed program must be
// executable, since this system starts nothing that is not.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// True when the bytes begin as a program does: "\x7f" "ELF" or "#!".
bool HasProgramHeader(std::string_view firstBytes);
// True when the open file's first bytes are a program's (read with pread,
// so the file's offset stays).
bool IsProgramFile(int fd);
// The mode with execute permission added for everyone who may read, less
// the umask: the mode a new program file gets.
mode_t RunnableMode(mode_t mode);
// Makes a regular file that is a program but cannot be run executable as
// RunnableMode says; true when it can be run afterwards.
bool MakeProgramRunnable(const std::string& path);

}  // namespace platform
