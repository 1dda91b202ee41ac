// Number parsing as the C run-time's atol does it on a 32-bit library:
// leading white space, an optional sign, then digits up to the first other
// character; no digits give 0, and values beyond the 32-bit range saturate.
#pragma once

#include <cstdint>
#include <string_view>

int32_t AtolSaturated(std::string_view text);
