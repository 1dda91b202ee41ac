// Where the running program lives.
#pragma once

#include <string>

// The full path of the running executable (from /proc/self/exe); empty when
// the system cannot tell.
std::string GetExecutablePath();

// The folder part of that path, without a trailing "/"; the current folder
// does not matter.
std::string GetExecutableFolder();
