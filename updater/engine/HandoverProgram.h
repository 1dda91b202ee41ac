// The Handover program's file, carried inside Updater: the build generates
// its bytes from the built handover program.
#pragma once

#include <string_view>

std::string_view GetHandoverProgram();
