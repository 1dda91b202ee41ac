/*
 * CIniFile holds INI text given by SetText or Load, answers Find and GetString from it, and edits
 * it with SetString, which returns false and leaves the text alone when a name or value would
 * break the format; GetText gives the text that would be saved. WritePrivateProfileText and
 * GetPrivateProfileText do the same on a path, leaving a ".lock" file beside it. The tests cover
 * the reading rules, cutting at a buffer size, writes that change one line, quoting that reads
 * back unchanged, refused input, and saving through modes, links, unreadable files and two
 * processes at once.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/TempFolder.h"

using platform::CIniFile;

namespace {

// One reading case: the INI text, the section and key looked up, and what Find should give,
// nullopt when the key is not found.
struct ReadCase {
  const char* what;
  const char* text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

// Names match without case, but only the first section and the first key of a name are searched; a
// key before any section or behind ';' is never found.
const ReadCase kReadCases[] = {
    {"names without case, value trimmed", "[Updater]\r\nLanguage =  German \r\n", "UPDATER",
     "language", "German"},
    {"tabs trimmed too", "[A]\n\tk\t=\tv\t\n", "A", "K", "v"},
    {"first section of a name", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "1"},
    {"later section of the same name not searched", "[A]\nx=1\n[A]\nk=2\n", "A", "k", std::nullopt},
    {"first key of a name", "[A]\nk=1\nK=2\n", "A", "k", "1"},
    {"one pair of double quotes stripped", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
    {"single quotes stripped", "[A]\nk='a b'\n", "A", "k", "a b"},
    {"unmatched quotes kept", "[A]\nk=\"x'\n", "A", "k", "\"x'"},
    {"value holds '='", "[A]\nk=a=b\n", "A", "k", "a=b"},
    {"empty value", "[A]\nk=\n", "A", "k", ""},
    {"comment is no key", "[A]\n;k=1\n", "A", ";k", std::nullopt},
    {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
    {"missing section", "[A]\nk=1\n", "B", "k", std::nullopt},
    {"blanks round a section name", "  [ A ] ; note\nk=1\n", "a", "k", "1"},
    {"byte-order mark", "\xEF\xBB\xBF[A]\nk=1", "A", "k", "1"},
};

TEST(IniFile, ReadsValuesAsTheProfileFunctionsDo) {
  for (const ReadCase& c : kReadCases) {
    CIniFile file;
    // Each case uses a fresh object, so no case sees another's text.
    file.SetText(c.text);
    EXPECT_EQ(file.Find(c.section, c.key), c.expected) << c.what;
  }
}

// A size of 260 yields at most 259 bytes, as a C buffer keeping room for its terminator, and *cut
// tells whether bytes were dropped. Example: 300 x's give 259 with cut true; 259 y's fit exactly
// and cut is false.
TEST(IniFile, CutsLongValuesToTheBufferAndSaysSo) {
  CIniFile file;
  file.SetText("[A]\nlong=" + std::string(300, 'x') + "\nfits=" + std::string(259, 'y') +
               "\nutf8=" + std::string(258, 'z') + "\xC3\xA9\nlatin=" + std::string(300, '\xB0') +
               "\n");
  bool cut = false;
  EXPECT_EQ(file.GetString("A", "long", "", 260, &cut), std::string(259, 'x'));
  EXPECT_TRUE(cut);
  EXPECT_EQ(file.GetString("A", "fits", "", 260, &cut), std::string(259, 'y'));
  EXPECT_FALSE(cut);
  // 260 bytes whose last character takes two: the cut does not split it.
  EXPECT_EQ(file.GetString("A", "utf8", "", 260, &cut), std::string(258, 'z'));
  EXPECT_TRUE(cut);
  // Bytes of another code page that only look like UTF-8 continuations are
  // cut at the buffer, not stepped back over.
  EXPECT_EQ(file.GetString("A", "latin", "", 260, &cut), std::string(259, '\xB0'));
  EXPECT_TRUE(cut);
  // A missing key gives the default whole, and *cut is cleared even though the previous call left
  // it true.
  EXPECT_EQ(file.GetString("A", "missing", "dflt", 260, &cut), "dflt");
  EXPECT_FALSE(cut);
}

// One writing case: the text before, the section, key and value given to SetString, and the exact
// text expected after.
struct WriteCase {
  const char* what;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

// A new key goes after the last key of its section, ahead of any comment or blank line before the
// next section; a missing line end on the last line is added first. A new section copies the
// file's line end, and uses CR LF when there is none to copy: "[A]\r\nx=1" gains
// "\r\n[B]\r\nk=v\r\n".
const WriteCase kWriteCases[] = {
    {"replaced in place, spelling and CR LF kept",
     "; head\r\n[Updater]\r\nLanguage = old\r\nRunMode=full\r\n", "UPDATER", "language", "german",
     "; head\r\n[Updater]\r\nLanguage = german\r\nRunMode=full\r\n"},
    {"only the first key of a name", "[A]\nk=1\nk=2\n", "a", "K", "9", "[A]\nk=9\nk=2\n"},
    {"empty value replaced", "[A]\nk=\n", "A", "k", "v", "[A]\nk=v\n"},
    {"new key after the last key of its section", "[A]\nx=1\n; about B\n\n[B]\ny=2\n", "A", "z",
     "3", "[A]\nx=1\nz=3\n; about B\n\n[B]\ny=2\n"},
    {"new key in a section without keys", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
    {"new key after a last line without line end", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
    {"new section at the end", "[A]\r\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
    {"new section in an empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
    {"byte-order mark kept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
};

TEST(IniFile, WritesChangeOnlyTheLineOfTheKey) {
  for (const WriteCase& c : kWriteCases) {
    CIniFile file;
    file.SetText(c.before);
    EXPECT_TRUE(file.SetString(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(file.GetText(), c.after) << c.what;
  }
}

// SetString adds one pair of double quotes when reading would otherwise strip quotes or blanks,
// and each line is also read back with Find. Example: 'a b' written bare would lose its single
// quotes, so it is wrapped; a lone double quote stays bare because reading keeps an unmatched
// quote.
TEST(IniFile, ValuesThatReadingWouldChangeAreQuotedOnceMore) {
  const struct {
    const char* value;
    const char* line;
  } cases[] = {
      {"plain", "k=plain"},
      {"a \"b\" c", "k=a \"b\" c"},
      {"\"x", "k=\"x"},
      {"", "k="},
      {"\"\"x\"\"", "k=\"\"\"x\"\"\""},
      {"'a b'", "k=\"'a b'\""},
      {" lead", "k=\" lead\""},
      {"trail\t", "k=\"trail\t\""},
      {"\"", "k=\""},
      {"\"\"", "k=\"\"\"\""},
  };
  for (const auto& c : cases) {
    CIniFile file;
    ASSERT_TRUE(file.SetString("A", "k", c.value)) << c.value;
    EXPECT_EQ(file.GetText(), std::string("[A]\r\n") + c.line + "\r\n") << c.value;
    EXPECT_EQ(file.Find("A", "k"), c.value);
  }
}

TEST(IniFile, EveryValueWrittenReadsBackUnchangedSaveAfterSave) {
  // The fixed seed makes the 3000 values, up to seven characters of quotes, blanks, '=', ';',
  // brackets, '#' and backslash, the same on every run.
  std::mt19937 random(5101);
  const std::string alphabet = "\"' \t\v\fa=;[]#\\";
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    for (int n = std::uniform_int_distribution<int>(0, 7)(random); n > 0; --n) {
      value += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    }
    // Written into a new section, a new key and over an existing key, and
    // written again from what was read, it stays the same value.
    CIniFile file;
    // The key "other" checks that writing k neither disturbs nor is confused with another key of
    // the section.
    file.SetText("[A]\nother=1\nk=old\n");
    ASSERT_TRUE(file.SetString("A", "k", value));
    ASSERT_TRUE(file.SetString("A", "n", value));
    ASSERT_TRUE(file.SetString("B", "k", value));
    for (const char* section : {"A", "B"}) {
      ASSERT_EQ(file.Find(section, "k"), value) << '[' << value << ']';
    }
    ASSERT_EQ(file.Find("A", "n"), value) << '[' << value << ']';
    ASSERT_EQ(file.Find("A", "other"), "1");
    // Writing back what was read must not add a further layer of quoting.
    ASSERT_TRUE(file.SetString("A", "k", *file.Find("A", "k")));
    ASSERT_EQ(file.Find("A", "k"), value) << '[' << value << ']';
  }
}

// Line breaks in values, a ']' in a section name, '=' in a key, a key starting with '[' or ';',
// and empty names are refused; the text must stay byte for byte as it was.
TEST(IniFile, RefusesNamesAndValuesThatWouldBreakTheFile) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {{"A", "k", "one\nINJECTED=1"},
             {"A", "k", "one\rtwo"},
             {"A]x", "k", "v"},
             {"A", "k=x", "v"},
             {"A", "", "v"},
             {"", "k", "v"},
             {"A", "[k", "v"},
             {"A", ";k", "v"}};
  for (const auto& b : bad) {
    CIniFile file;
    file.SetText("[A]\nk=old\n");
    EXPECT_FALSE(file.SetString(b.section, b.key, b.value)) << b.section << "/" << b.key;
    EXPECT_EQ(file.GetText(), "[A]\nk=old\n");
  }
}

// The rewrite keeps the file's permission bits, and the folder listing shows that no temporary
// file is left beside it, only the lock file.
TEST(IniFile, SaveReplacesTheFileAndKeepsItsMode) {
  TempFolder folder;
  const std::string path = folder.Write("app.ini", "[A]\nk=1\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(platform::WritePrivateProfileText(path, "A", "k", "2"));
  EXPECT_EQ(ReadFileText(path), "[A]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing but the file itself and its lock file is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app.ini", "app.ini.lock"}));

  // A file not there yet is created and reads back with names matched without case; a missing file
  // reads as the default, and a file in a missing folder cannot be written.
  const std::string created = folder / "new.ini";
  ASSERT_TRUE(platform::WritePrivateProfileText(created, "S", "k", "v"));
  EXPECT_EQ(platform::GetPrivateProfileText(created, "s", "K", ""), "v");
  EXPECT_EQ(platform::GetPrivateProfileText(folder / "missing.ini", "s", "k", "dflt"), "dflt");
  EXPECT_FALSE(platform::WritePrivateProfileText(folder / "no/such/folder.ini", "S", "k", "v"));
}

// With the last argument true the write removes its own lock file, but a lock file that stood
// before the write is left in place.
TEST(IniFile, AWriteThatRemovesItsLockLeavesOnlyALockThatWasThere) {
  TempFolder folder;
  const std::string mine = folder.Write("mine.ini", "[A]\nk=1\n");
  const std::string shared = folder.Write("shared.ini", "[A]\nk=1\n");
  folder.Write("shared.ini.lock", "");
  ASSERT_TRUE(platform::WritePrivateProfileText(mine, "A", "k", "2", true));
  ASSERT_TRUE(platform::WritePrivateProfileText(shared, "A", "k", "2", true));
  EXPECT_EQ(ReadFileText(mine), "[A]\nk=2\n");
  EXPECT_EQ(ReadFileText(shared), "[A]\nk=2\n");
  EXPECT_FALSE(std::filesystem::exists(mine + ".lock"));
  EXPECT_TRUE(std::filesystem::exists(shared + ".lock")) << "another program's lock stays";
  // A later writer makes and takes the lock anew.
  ASSERT_TRUE(platform::WritePrivateProfileText(mine, "A", "k", "3"));
  EXPECT_EQ(ReadFileText(mine), "[A]\nk=3\n");
}

// The write reaches the link's target, and the link stays a link rather than being replaced by a
// plain file.
TEST(IniFile, SaveWritesThroughASymbolicLink) {
  TempFolder folder;
  const std::string target = folder.Write("real/app.ini", "[A]\nk=1\n");
  const std::string link = folder / "link.ini";
  std::filesystem::create_symlink(target, link);
  ASSERT_TRUE(platform::WritePrivateProfileText(link, "A", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileText(target), "[A]\nk=2\n");
}

// Mode 0200 stops the read, so the write must fail instead of replacing the file with text built
// from nothing; root is skipped because it reads regardless.
TEST(IniFile, UnreadableFileIsNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder folder;
  const std::string path = folder.Write("locked.ini", "[A]\nk=1\n");
  ::chmod(path.c_str(), 0200);
  EXPECT_FALSE(platform::WritePrivateProfileText(path, "A", "k", "2"));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadFileText(path), "[A]\nk=1\n");
}

// A failed Load leaves the text empty even after SetText filled it, and a write to such a path
// fails without touching what is there.
TEST(IniFile, FileThatCannotBeReadToItsEndIsAnError) {
  TempFolder folder;
  std::filesystem::create_directories(folder.Path() / "folder.ini");
  // A folder fails its first read; the process's own memory fails reading
  // its unmapped first page.
  for (const std::string& path : {folder / "folder.ini", std::string("/proc/self/mem")}) {
    SCOPED_TRACE(path);
    CIniFile file;
    file.SetText("[A]\nk=1\n");
    EXPECT_FALSE(file.Load(path));
    EXPECT_EQ(file.GetText(), "");
    EXPECT_FALSE(platform::WritePrivateProfileText(path, "A", "k", "2"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "folder.ini"));
}

// Two forked children each write 200 keys of their own into one file, each exiting 1 on any failed
// write. All 400 keys must then read back with their values, which fails if one writer's save
// drops keys the other had just added.
TEST(IniFile, TwoProcessesWritingOneFileLoseNoKey) {
  TempFolder folder;
  const std::string path = folder.Write("shared.ini", "[Counts]\n");
  constexpr int kWrites = 200;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      int failed = 0;
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = "w" + std::to_string(w) + "k" + std::to_string(i);
        if (!platform::WritePrivateProfileText(path, "Counts", key, std::to_string(i))) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
  }
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  CIniFile file;
  ASSERT_TRUE(file.Load(path));
  int missing = 0;
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      if (file.Find("Counts", "w" + std::to_string(w) + "k" + std::to_string(i)) !=
          std::to_string(i))
        ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace
