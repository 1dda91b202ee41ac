// Base64 in its standard alphabet with padding, for keys, signatures and
// sealed texts that live in settings values and small text files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string EncodeBase64(std::string_view bytes);
// Only the canonical form is accepted: length a multiple of 4, padding at the
// end only, no spare bits set, no blanks. None for anything else, so two
// different texts never decode to the same bytes.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace platform
