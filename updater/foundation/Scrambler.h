// Turns a text into an unreadable text of the same length and back: a
// keystream from three 32-bit shift registers, loaded from the key, combined
// with every byte. The same call with the same key restores the text.
// Updater only unscrambles (descriptions that begin with "enc"); the tool
// tools/scramble makes them. The key phrase and the default key are part of
// the installation's settings, never built in.
//
// One object serves one text at a time; it allocates nothing per byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CScrambler {
 public:
  static constexpr size_t kKeySize = 12;
  using DefaultKey = std::array<uint8_t, kKeySize>;

  // The default key is used when the key text is empty.
  explicit CScrambler(const DefaultKey& defaultKey = {});

  // Stores the key text and loads the registers from its first 12 bytes (a
  // shorter key repeats itself), so the keystream starts afresh.
  void SetKey(std::string_view key);
  const std::string& GetKey() const { return m_key; }
  // Replaces the byte by its scrambled value and moves the registers on. A
  // byte equal to its keystream byte stays as it is, so no zero appears.
  void ScrambleByte(uint8_t& byte);
  // Sets the key and scrambles every byte of the text in place.
  void ScrambleString(std::string_view key, std::string& text);

  // A default key written as 24 hexadecimal digits; false for any other text.
  static bool ParseDefaultKey(std::string_view hex, DefaultKey& key);

 private:
  struct Register {
    uint32_t value;
    uint32_t start;
    uint32_t feedback;
    uint32_t clear;  // a plain step clears the top bits
    uint32_t set;    // a feedback step sets them
  };
  static bool Step(Register& r);

  std::string m_key;
  DefaultKey m_defaultKey;
  Register m_a;
  Register m_b;
  Register m_c;
};
