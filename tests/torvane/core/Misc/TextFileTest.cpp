/*
 * Tests the line-reading, character-reading, number-scanning, trimming and safe-replacement file
 * helpers against small in-memory files. The Lines helper feeds a text through FileWithText and
 * collects every ReadLine result, so most cases compare a raw text with the list of lines read
 * back. The CLineScanner cases walk one scanner along a line, checking each value and whether the
 * read position moved after a failure. The SafeFileWriterTest fixture puts a target holding
 * "old\n" in a temporary folder before each test, so Open, Commit and an abandoned writer can be
 * judged by the target's content, its permissions and the number of files in the folder.
 */
#include "Misc/TextFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempTextFile.h"

namespace {

// Reads until ReadLine returns false, so each entry is one line without its line end, and an empty
// text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  FilePtr fp = FileWithText(text);
  std::vector<std::string> lines;
  std::string line;
  while (ReadLine(fp.get(), line)) lines.push_back(line);
  return lines;
}

// Only "\n" and "\r\n" end a line. A lone "\r" stays inside the line ("a\rb"), text after the last
// line end still counts as a line ("last"), and a final line end adds no empty line.
TEST(TextFile, SplitsLinesWithEitherLineEnd) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines(""), V{});
  EXPECT_EQ(Lines("\n"), V{""});
  EXPECT_EQ(Lines("a\r\n\r\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(Lines("a\rb\r\nlast"), (V{"a\rb", "last"}));
  // The embedded zero byte is kept, so a line is not cut short at the first NUL.
  EXPECT_EQ(Lines(std::string("nul\0in", 6) + "\n"), V{std::string("nul\0in", 6)});
}

// A line that is valid UTF-8, including a four-byte sequence, passes unchanged. A line holding a
// broken sequence, an overlong form or a surrogate is converted byte by byte as Windows-1252, so
// even its lead bytes are re-encoded.
TEST(TextFile, ReadsNonUtf8LinesAsWindows1252) {
  struct Case {
    const char* raw;
    const char* utf8;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                            // already UTF-8
      {"caf\xE9", "caf\xC3\xA9"},                                // é
      {"\x80 \x99 \x9F", "\xE2\x82\xAC \xE2\x84\xA2 \xC5\xB8"},  // € ™ Ÿ
      {"\x81\xFF", "\xC2\x81\xC3\xBF"},                          // unassigned byte kept
      {"\xC3\x28", "\xC3\x83("},                                 // broken sequence
      {"\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},          // overlong form
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},          // surrogate
      {"\xF0\x9F\x94\xA7", "\xF0\x9F\x94\xA7"},                  // four bytes
  };
  for (const Case& c : cases) {
    // "\r\n" is appended so each case also checks that the conversion leaves exactly one line once
    // the Windows line end is removed.
    const auto lines = Lines(std::string(c.raw) + "\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.utf8) << c.raw;
  }
}

// ReadChars counts "\r\n" as one character and returns it as "\n", while a lone "\r" counts as an
// ordinary character. So the 7 characters "ab\r\ncd\rx" come back as "ab\ncd\rx", and ReadLineEnd
// then consumes the "\r\n" after x so that ReadLine starts at "rest".
TEST(TextFile, ReadCharsCountsWindowsLineEndsAsOne) {
  FilePtr fp = FileWithText("ab\r\ncd\rx\r\nrest\n");
  std::string text;
  ASSERT_TRUE(ReadChars(fp.get(), 7, text));
  EXPECT_EQ(text, "ab\ncd\rx");
  EXPECT_TRUE(ReadLineEnd(fp.get()));
  std::string line;
  ASSERT_TRUE(ReadLine(fp.get(), line));
  EXPECT_EQ(line, "rest");
  // After the last line the file is at its end, so not even one character can be read.
  EXPECT_FALSE(ReadChars(fp.get(), 1, text));

  FilePtr shortFile = FileWithText("abc");
  // A count of 2^40 against a three-byte file fails rather than returning the shorter text.
  EXPECT_FALSE(ReadChars(shortFile.get(), size_t(1) << 40, text));
  FilePtr noEnd = FileWithText("x");
  // A file that ends without any line end has no line end to read.
  EXPECT_FALSE(ReadLineEnd(noEnd.get()));
}

// White space is skipped before each number, a sign, a leading or trailing point and an exponent
// are all accepted, and an int out of range is clamped: 99999999999 reads as INT32_MAX and
// -99999999999 as INT32_MIN.
TEST(TextFile, ScansNumbersAsTheCLibraryDoes) {
  CLineScanner scan("  12 -3.5e1\t+7 .5 5. 99999999999 -99999999999 ");
  int i;
  float f;
  double d;
  ASSERT_TRUE(scan.ReadInt(i));
  EXPECT_EQ(i, 12);
  ASSERT_TRUE(scan.ReadFloat(f));
  EXPECT_EQ(f, -35.0f);
  ASSERT_TRUE(scan.ReadInt(i));
  EXPECT_EQ(i, 7);
  ASSERT_TRUE(scan.ReadDouble(d));
  EXPECT_EQ(d, 0.5);
  ASSERT_TRUE(scan.ReadFloat(f));
  EXPECT_EQ(f, 5.0f);
  ASSERT_TRUE(scan.ReadInt(i));
  EXPECT_EQ(i, INT32_MAX);
  ASSERT_TRUE(scan.ReadInt(i));
  EXPECT_EQ(i, INT32_MIN);
  // AtEnd is true once only trailing white space is left, and a read at that point fails.
  EXPECT_TRUE(scan.AtEnd());
  EXPECT_FALSE(scan.ReadInt(i));

  // The words inf and nan are refused, as are a lone sign or point, a leading letter, two signs
  // and a bare exponent. The position stays put, so another kind of read can still be tried on the
  // same text.
  for (const char* notANumber : {"inf", "nan", "-", ".", "x1", "+-1", "e5"}) {
    CLineScanner s(notANumber);
    EXPECT_FALSE(s.ReadFloat(f)) << notANumber;
    EXPECT_FALSE(s.AtEnd()) << "a failed read consumes nothing: " << notANumber;
  }
  // Hexadecimal is not taken: only the leading "0" is read, and the rest of the text stays unread.
  CLineScanner hex("0x1A");
  ASSERT_TRUE(hex.ReadFloat(f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_FALSE(hex.AtEnd());
  // A float field is rounded once, straight from the decimal text.
  CLineScanner near("0.1 3.4028235e38 1e-50 1e39");
  ASSERT_TRUE(near.ReadFloat(f));
  // The text of the largest float must still read as that float, and 1e-50 underflows to zero yet
  // counts as a successful read, unlike an overflow.
  EXPECT_EQ(f, 0.1f);
  ASSERT_TRUE(near.ReadFloat(f));
  EXPECT_EQ(f, 3.4028235e38f);
  ASSERT_TRUE(near.ReadFloat(f));
  EXPECT_EQ(f, 0.0f);
  // Beyond the float range there is no float to give; the number stays for
  // a reader that takes doubles.
  EXPECT_FALSE(near.ReadFloat(f));
  // The failed float read left "1e39" in place, so the double read takes the same text.
  ASSERT_TRUE(near.ReadDouble(d));
  EXPECT_EQ(d, 1e39);
  // A negative overflow, a value just above the largest float and one beyond even the double range
  // all fail as floats and leave their text unread.
  for (const char* beyond : {"-1e39", "3.5e38", "1e400"}) {
    CLineScanner s(beyond);
    EXPECT_FALSE(s.ReadFloat(f)) << beyond;
    EXPECT_FALSE(s.AtEnd()) << beyond;
  }
}

// TrimRight strips space, tab, CR, LF, VT and FF from the end only. Trim strips them from both
// ends, and a string of nothing but white space becomes empty.
TEST(TextFile, TrimsWhiteSpace) {
  std::string s = " \t a b \r\n\v\f";
  TrimRight(s);
  EXPECT_EQ(s, " \t a b");
  Trim(s);
  EXPECT_EQ(s, "a b");
  s = " \n ";
  Trim(s);
  EXPECT_EQ(s, "");
}

class SafeFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
    m_target = m_dir / "engine.tvn";
    std::ofstream(m_target) << "old\n";
  }
  // Gives "<missing>" when the target cannot be opened, so a lost target shows up as a distinct
  // text instead of a null file.
  std::string Target() const {
    FilePtr fp = OpenFileForReading(m_target);
    return fp ? TextOf(fp.get()) : "<missing>";
  }
  // Counts every entry in the folder. A count of 1 means only the target is there and no temporary
  // file was left behind.
  size_t FilesInDir() const {
    return std::distance(std::filesystem::directory_iterator(m_dir),
                         std::filesystem::directory_iterator());
  }

  TempFolder m_temp;
  std::filesystem::path m_dir, m_target;
};

// While the writer is open the target still reads "old\n". A writer destroyed without Commit
// leaves the target as it was and leaves a single file in the folder.
TEST_F(SafeFileWriterTest, ReplacesTheTargetOnlyOnCommit) {
  {
    CSafeFileWriter writer;
    ASSERT_TRUE(writer.Open(m_target));
    ASSERT_TRUE(WriteText(writer.Get(), "half"));
    EXPECT_EQ(Target(), "old\n");
  }  // abandoned: the old file stays, the temporary goes
  EXPECT_EQ(Target(), "old\n");
  EXPECT_EQ(FilesInDir(), 1u);

  CSafeFileWriter writer;
  ASSERT_TRUE(writer.Open(m_target));
  ASSERT_TRUE(WriteText(writer.Get(), "new\n"));
  // Commit replaces the target and leaves no extra file, and a second Commit on the same writer
  // fails.
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(Target(), "new\n");
  EXPECT_EQ(FilesInDir(), 1u);
  EXPECT_FALSE(writer.Commit());
}

TEST_F(SafeFileWriterTest, KeepsThePermissionsOfTheReplacedFile) {
  namespace fs = std::filesystem;
  // A mask that would drop group and other write from a new file.
  struct MaskGuard {
    // The mask stays set for the whole test, and the destructor restores it even when an ASSERT
    // returns early.
    mode_t old = ::umask(022);
    ~MaskGuard() { ::umask(old); }
  } mask;
  // The first mode has group and other write bits, which the 022 mask would strip from a new file.
  // Finding that mode after Commit shows the replaced file's mode was carried over rather than
  // left to the mask.
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::group_write | fs::perms::others_write,
        fs::perms::owner_read | fs::perms::owner_write}) {
    fs::permissions(m_target, mode);
    CSafeFileWriter writer;
    ASSERT_TRUE(writer.Open(m_target));
    ASSERT_TRUE(WriteText(writer.Get(), "new\n"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(fs::status(m_target).permissions(), mode);
  }
  // A new file gets the usual permissions.
  const fs::path fresh = m_dir / "fresh.tvn";
  CSafeFileWriter writer;
  ASSERT_TRUE(writer.Open(fresh));
  ASSERT_TRUE(writer.Commit());
  // A target with no earlier file gets 0644, as a file created under the 022 mask set above would.
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
}

TEST_F(SafeFileWriterTest, FailsWhereNothingCanBeWritten) {
  CSafeFileWriter writer;
  // Open fails when the folder does not exist, and afterwards Get is null and Commit fails.
  EXPECT_FALSE(writer.Open(m_dir / "no such folder" / "x.tvn"));
  EXPECT_EQ(writer.Get(), nullptr);
  EXPECT_FALSE(writer.Commit());
}

}  // namespace
