/*
 * Tests CVersionBlock. Parse reads a payload that starts with kMagicLine into translations and
 * tab-separated key/value lines, and ReadFromFile finds that payload in the ELF section named
 * kSectionName. CSmallElf builds a minimal ELF file whose fields each test can damage, and
 * FileVersionOf writes it to a file and asks for one value. Damaged, cut or non-regular files must
 * give no block and no crash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/VersionBlock.h"
#include "support/TempFolder.h"

using platform::CVersionBlock;

namespace {

// TORVANE_BIN_DIR must expand to a string literal, which is joined to the file name at compile
// time.
const std::string kTorvane = TORVANE_BIN_DIR "/torvane";

// A minimal ELF file: header, section-name table, the version section and a
// table of three section headers (null, names, version), in either class and
// byte order.
class CSmallElf {
 public:
  CSmallElf(bool b64, bool bBigEndian) : m_b64(b64), m_bBigEndian(bBigEndian) {
    // A zero byte sits at offset 0 and ".shstrtab" runs from 1 with its terminator at 10, so the
    // version section's name starts at 11, the sh_name values set below.
    const std::string names = std::string("\0.shstrtab\0", 11) + CVersionBlock::kSectionName + '\0';
    const std::string payload = std::string(CVersionBlock::kMagicLine) +
                                "\n\\VarFileInfo\\Translation\t040904b0\n"
                                "\\StringFileInfo\\040904b0\\FileVersion\t5.6.7.8\n";
    m_bytes.assign(64, '\0');
    m_bytes += names + payload;
    const uint64_t namesAt = 64, payloadAt = 64 + names.size();
    // The section table follows the data with all entries zeroed, so entry 0 stays the null
    // section unless a test writes it.
    m_shoff = m_bytes.size();
    m_bytes.append(3 * EntrySize(), '\0');

    // The ELF magic, then the class (1 for 32-bit, 2 for 64-bit), the byte order (1 little, 2 big)
    // and version 1.
    m_bytes.replace(
        0, 7,
        std::string{'\x7f', 'E', 'L', 'F', b64 ? '\2' : '\1', bBigEndian ? '\2' : '\1', '\1'});
    Put(HeaderField(kShoff), m_b64 ? 8 : 4, m_shoff);
    Put(HeaderField(kShentsize), 2, EntrySize());
    Put(HeaderField(kShnum), 2, 3);
    Put(HeaderField(kShstrndx), 2, 1);
    SetSection(1, kName, 1);
    SetSection(1, kType, 3);  // string table
    SetSection(1, kOffset, namesAt);
    SetSection(1, kSize, names.size());
    SetSection(2, kName, 11);
    SetSection(2, kType, 1);  // program data
    SetSection(2, kOffset, payloadAt);
    SetSection(2, kSize, payload.size());
  }

  enum EHeaderField { kShoff, kShentsize, kShnum, kShstrndx };
  enum ESectionField { kName, kType, kOffset, kSize, kLink };

  size_t HeaderField(EHeaderField field) const {
    // The standard offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx. e_shoff is 8 bytes
    // wide in 64-bit files and 4 in 32-bit ones, and the others are 2.
    static const size_t at64[] = {0x28, 0x3a, 0x3c, 0x3e}, at32[] = {0x20, 0x2e, 0x30, 0x32};
    return (m_b64 ? at64 : at32)[field];
  }
  void SetHeader(EHeaderField field, uint64_t value) {
    Put(HeaderField(field), field == kShoff ? (m_b64 ? 8 : 4) : 2, value);
  }
  void SetSection(int index, ESectionField field, uint64_t value) {
    static const size_t at64[] = {0, 4, 0x18, 0x20, 0x28}, at32[] = {0, 4, 0x10, 0x14, 0x18};
    // Only sh_offset and sh_size widen to 8 bytes in 64-bit entries; sh_name, sh_type and sh_link
    // stay 4 bytes.
    const bool bWide = m_b64 && (field == kOffset || field == kSize);
    Put(m_shoff + index * EntrySize() + (m_b64 ? at64 : at32)[field], bWide ? 8 : 4, value);
  }
  std::string& Bytes() { return m_bytes; }

 private:
  uint64_t EntrySize() const { return m_b64 ? 64 : 40; }
  void Put(size_t at, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width; ++i) {
      // Width 2 and value 0x0102 give bytes 01 02 big-endian and 02 01 little-endian.
      const unsigned shift = m_bBigEndian ? (width - 1 - i) * 8 : i * 8;
      m_bytes[at + i] = static_cast<char>(value >> shift & 0xff);
    }
  }

  bool m_b64;
  bool m_bBigEndian;
  uint64_t m_shoff = 0;
  std::string m_bytes;
};

std::optional<std::string> FileVersionOf(const TempFolder& folder, const std::string& bytes) {
  const auto block = CVersionBlock::ReadFromFile(folder.Write("small.elf", bytes));
  if (!block) return std::nullopt;
  return block->QueryValue("\\StringFileInfo\\040904b0\\FileVersion");
}

TEST(VersionBlock, ParsesKeyPathsAndTranslations) {
  const std::string payload = std::string(CVersionBlock::kMagicLine) +
                              "\n\\VarFileInfo\\Translation\t040904b0 040704E4\n"
                              "\\StringFileInfo\\040904b0\\FileVersion\t1.2.3.4\n"
                              "\n"
                              "\\StringFileInfo\\040904b0\\Comments\twith\ttab\n" +
                              std::string(5, '\0') + "ignored\tafter padding\n";
  const auto block = CVersionBlock::Parse(payload);
  ASSERT_TRUE(block);
  // Translations are space-separated hex words read in either case. Key lookup ignores case, and a
  // value is everything after the first tab, its own tab included.
  EXPECT_EQ(block->GetTranslations(), (std::vector<uint32_t>{0x040904b0, 0x040704e4}));
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904B0\\fileversion"), "1.2.3.4");
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904b0\\Comments"), "with\ttab");
  // Parsing stops at the zero padding, so the line after it is never read.
  EXPECT_FALSE(block->QueryValue("ignored"));
  EXPECT_FALSE(block->QueryValue("\\StringFileInfo\\040904b0\\ProductName"));
}

TEST(VersionBlock, RejectsMalformedPayloads) {
  const std::string magic = std::string(CVersionBlock::kMagicLine) + "\n";
  // The rejected payloads are: empty, a first line other than kMagicLine, the magic line without
  // its line end, a line without a tab, and translations that are not eight hex digits.
  const std::string cases[] = {
      "",
      "TORVANE-VERSION-BLOCK 2\nkey\tvalue\n",
      magic.substr(0, magic.size() - 1),
      magic + "line without a tab\n",
      magic + "\\VarFileInfo\\Translation\t0409\n",
      magic + "\\VarFileInfo\\Translation\t0409zzzz\n",
  };
  for (const std::string& payload : cases) EXPECT_FALSE(CVersionBlock::Parse(payload)) << payload;
}

TEST(VersionBlock, FindsTheSectionOnlyInWholeElfFiles) {
  const auto block = CVersionBlock::ReadFromFile(kTorvane);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->GetTranslations().size(), 1u);
  EXPECT_EQ(block->QueryValue("\\StringFileInfo\\040904b0\\ProductName"), "Torvane");

  // Cut copies of the program lose the section table or the section itself.
  std::ifstream in(kTorvane, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TempFolder folder;
  // Cuts from nothing to one byte short all fail, so no truncation keeps what ReadFromFile needs.
  for (size_t size :
       {size_t{0}, size_t{3}, size_t{64}, size_t{4096}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(CVersionBlock::ReadFromFile(folder.Write("cut", bytes.substr(0, size)))) << size;
  EXPECT_FALSE(CVersionBlock::ReadFromFile("/proc/self/exe"));  // this suite embeds none
  EXPECT_FALSE(CVersionBlock::ReadFromFile(folder / "missing"));
  EXPECT_FALSE(CVersionBlock::ReadFromFile(folder.Path().string()));
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer, and none comes here, so this finishes only if
  // ReadFromFile never makes that wait.
  EXPECT_FALSE(CVersionBlock::ReadFromFile(fifo));  // and does not hang
}

TEST(VersionBlock, ReadsEveryClassAndByteOrderOfElf) {
  TempFolder folder;
  for (const bool b64 : {true, false}) {
    for (const bool bBigEndian : {false, true}) {
      CSmallElf elf(b64, bBigEndian);
      EXPECT_EQ(FileVersionOf(folder, elf.Bytes()), "5.6.7.8") << b64 << bBigEndian;
    }
  }
}

TEST(VersionBlock, DamagedSectionTablesGiveNoBlock) {
  using Change = std::function<void(CSmallElf&)>;
  struct SCase {
    const char* what;
    Change change;
    bool bFound;
  };
  // The wrapping offset is 2^64 - 64, and three 64-byte entries past it overflow 64 bits. Type 8
  // marks a section with no bytes in the file.
  const SCase cases[] = {
      {"entries too small", [](CSmallElf& e) { e.SetHeader(CSmallElf::kShentsize, 8); }, false},
      {"entries of no size", [](CSmallElf& e) { e.SetHeader(CSmallElf::kShentsize, 0); }, false},
      {"table behind the end", [](CSmallElf& e) { e.SetHeader(CSmallElf::kShoff, 1u << 20); },
       false},
      {"table offset wraps",
       [](CSmallElf& e) { e.SetHeader(CSmallElf::kShoff, ~uint64_t{0} - 63); }, false},
      {"no table", [](CSmallElf& e) { e.SetHeader(CSmallElf::kShoff, 0); }, false},
      {"name table out of range", [](CSmallElf& e) { e.SetHeader(CSmallElf::kShstrndx, 3); },
       false},
      {"count in the first entry",
       [](CSmallElf& e) {
         // With e_shnum 0 the count is taken from entry 0's sh_size, here the true 3, so the block
         // is still found.
         e.SetHeader(CSmallElf::kShnum, 0);
         e.SetSection(0, CSmallElf::kSize, 3);
       },
       true},
      {"count in the first entry is huge",
       [](CSmallElf& e) {
         e.SetHeader(CSmallElf::kShnum, 0);
         e.SetSection(0, CSmallElf::kSize, ~uint64_t{0});
       },
       false},
      {"name table index in the first entry",
       [](CSmallElf& e) {
         // 0xffff in e_shstrndx sends the reader to entry 0's sh_link for the names index, here 1.
         e.SetHeader(CSmallElf::kShstrndx, 0xffff);
         e.SetSection(0, CSmallElf::kLink, 1);
       },
       true},
      {"names behind the end", [](CSmallElf& e) { e.SetSection(1, CSmallElf::kOffset, 1u << 20); },
       false},
      {"names longer than the file",
       [](CSmallElf& e) { e.SetSection(1, CSmallElf::kSize, 1u << 30); }, false},
      {"names without bytes", [](CSmallElf& e) { e.SetSection(1, CSmallElf::kType, 8); }, false},
      {"section name out of range", [](CSmallElf& e) { e.SetSection(2, CSmallElf::kName, 4000); },
       false},
      {"section behind the end",
       [](CSmallElf& e) { e.SetSection(2, CSmallElf::kOffset, ~uint64_t{0}); }, false},
      {"section too large", [](CSmallElf& e) { e.SetSection(2, CSmallElf::kSize, 1u << 20); },
       false},
      {"section without bytes", [](CSmallElf& e) { e.SetSection(2, CSmallElf::kType, 8); }, false},
  };
  TempFolder folder;
  for (const bool b64 : {true, false}) {
    for (const SCase& c : cases) {
      // A fresh little-endian file for each case, so each case damages a single field.
      CSmallElf elf(b64, false);
      c.change(elf);
      EXPECT_EQ(FileVersionOf(folder, elf.Bytes()).has_value(), c.bFound)
          << c.what << (b64 ? " (64-bit)" : " (32-bit)");
    }
  }

  // Any single damaged byte, and any cut, gives an answer and no crash.
  const std::string whole = CSmallElf(true, false).Bytes();
  // No result is checked: every byte is set in turn to three values, and every prefix is read,
  // only to show that ReadFromFile returns without crashing.
  for (size_t at = 0; at < whole.size(); ++at) {
    for (const char value : {'\0', '\xff', '\x80'}) {
      std::string bytes = whole;
      bytes[at] = value;
      FileVersionOf(folder, bytes);
    }
    FileVersionOf(folder, whole.substr(0, at));
  }
}

}  // namespace
