/*
 * Produces a keystream from three 32-bit shift registers and combines it with each byte by
 * exclusive or. SetKey must run before bytes are scrambled, because it loads the registers from
 * twelve key bytes, or from the default key when the key text is empty; ScrambleString does this
 * itself. For each byte, ScrambleByte clocks register A eight times, and A's result decides
 * whether B or C steps next. Each keystream bit is whether the last results of B and C differ.
 */
#include "foundation/Scrambler.h"

namespace {

// Our own register constants; whoever scrambles descriptions for this
// updater uses the same ones (tools/scramble does).
constexpr uint32_t kStartA = 0x2A6D3F91;
constexpr uint32_t kStartB = 0x71C4E8B3;
constexpr uint32_t kStartC = 0x5B09D267;
constexpr uint32_t kFeedbackA = 0x80000057;
constexpr uint32_t kFeedbackB = 0x80000062;
constexpr uint32_t kFeedbackC = 0x8000007A;
constexpr uint32_t kClearA = 0x7FFFFFFF;  // one top bit
constexpr uint32_t kClearB = 0x3FFFFFFF;  // two
constexpr uint32_t kClearC = 0x0FFFFFFF;  // four

// Accepts digits in either case and gives -1 for any other character, which ParseDefaultKey treats
// as a bad key.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Until SetKey runs, each register holds its start value. The set mask is the complement of the
// clear mask, so a feedback step fills exactly the top bits that a plain step clears.
CScrambler::CScrambler(const DefaultKey& defaultKey)
    : m_defaultKey(defaultKey),
      m_a{kStartA, kStartA, kFeedbackA, kClearA, ~kClearA},
      m_b{kStartB, kStartB, kFeedbackB, kClearB, ~kClearB},
      m_c{kStartC, kStartC, kFeedbackC, kClearC, ~kClearC} {}

// An odd value is combined with the feedback mask, shifted right and has its top bits set. An even
// value is shifted and has them cleared. The result is the bit shifted out. For example, with the
// clear mask 0x7FFFFFFF, the value 2 becomes 1 and the step returns false.
bool CScrambler::Step(Register& r) {
  if (r.value & 1) {
    r.value = ((r.value ^ r.feedback) >> 1) | r.set;
    return true;
  }
  r.value = (r.value >> 1) & r.clear;
  return false;
}

void CScrambler::SetKey(std::string_view key) {
  m_key = key;
  uint8_t bytes[kKeySize] = {};
  if (key.empty()) {
    for (size_t i = 0; i < kKeySize; ++i) bytes[i] = m_defaultKey[i];
  } else {
    for (size_t i = 0; i < kKeySize; ++i) bytes[i] = static_cast<uint8_t>(key[i % key.size()]);
  }
  // Four shifts of eight bits push every earlier bit out, so each register ends up depending only
  // on these four key bytes and not on an earlier key or keystream.
  for (size_t i = 0; i < 4; ++i) {
    // Each byte widened with its sign, as the registers have always been loaded.
    auto widen = [](uint8_t b) {
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
    };
    m_a.value = (m_a.value << 8) | widen(bytes[i]);
    m_b.value = (m_b.value << 8) | widen(bytes[4 + i]);
    m_c.value = (m_c.value << 8) | widen(bytes[8 + i]);
  }
  // A zero register stays zero at every step and would give a constant output, so it is restarted
  // from its start value.
  for (Register* r : {&m_a, &m_b, &m_c})
    if (r->value == 0) r->value = r->start;
}

// hb and hc start from the low bits of B and C. In each of the eight rounds only one of them is
// renewed, and the new bit enters k from the right, so the first round's bit ends up as the top
// bit.
void CScrambler::ScrambleByte(uint8_t& byte) {
  bool hb = m_b.value & 1;
  bool hc = m_c.value & 1;
  uint8_t k = 0;
  for (int i = 0; i < 8; ++i) {
    if (Step(m_a)) {
      hb = Step(m_b);
    } else {
      hc = Step(m_c);
    }
    k = static_cast<uint8_t>(k << 1 | (hb != hc ? 1 : 0));
  }
  if ((byte ^ k) != 0) byte = static_cast<uint8_t>(byte ^ k);
}

// The key is loaded again on every call, so every text starts from the beginning of its keystream.
void CScrambler::ScrambleString(std::string_view key, std::string& text) {
  SetKey(key);
  for (char& c : text) {
    auto byte = static_cast<uint8_t>(c);
    ScrambleByte(byte);
    c = static_cast<char>(byte);
  }
}

// Works on a local array, so a rejected text leaves the caller's key untouched. For example, the
// digit pair "1f" gives 1*16+15 = 31.
bool CScrambler::ParseDefaultKey(std::string_view hex, DefaultKey& key) {
  if (hex.size() != 2 * kKeySize) return false;
  DefaultKey parsed{};
  for (size_t i = 0; i < kKeySize; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<uint8_t>(high * 16 + low);
  }
  key = parsed;
  return true;
}
