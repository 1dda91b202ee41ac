// Unpacking archives: folders and times as stored, and nothing written
// outside the destination or from a damaged entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "ZipWriter.h"
#include "engine/CopyFile.h"
#include "engine/UnzipFile.h"
#include "support/FileText.h"
#include "support/LinkEnd.h"
#include "support/TempFolder.h"

namespace {

// Unpacks every entry; the result of each entry in order.
std::vector<bool> ExtractAll(const std::string& archive, const std::string& destination,
                             std::vector<std::string>* created = nullptr) {
  CUnzipFile unzip(archive);
  std::vector<bool> results;
  // An archive that does not open, or has no first entry, gives an empty list rather than a list
  // of failures.
  if (!unzip.IsOpen() || !unzip.GotoFile()) return results;
  do {
    // The flag is passed as false in every test; the callback records each new path announced for
    // the entry and returns true.
    results.push_back(unzip.ExtractFile(destination, false, [&](const std::string& path) {
      if (created) created->push_back(path);
      return true;
    }));
  } while (unzip.GotoNextFile());
  return results;
}

// The links below folder that lead, followed to their end, out of it.
std::vector<std::string> LinksLeaving(const std::filesystem::path& folder) {
  std::vector<std::string> leaving;
  // The destination itself is resolved through its links first, so a temp folder reached through a
  // link still counts as inside.
  const std::string root = LinkEnd(folder);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink()) continue;
    const std::string end = LinkEnd(entry.path());
    // A link whose end comes back empty is not reported.
    if (!end.empty() && !IsWithin(end, root))
      leaving.push_back(entry.path().string() + " -> " + end);
  }
  return leaving;
}

}  // namespace

TEST(UnzipFile, UnpacksNestedEntriesWithTheirTimeAndModes) {
  TempFolder temp;
  const std::string archive = temp / "update.zip";
  // 040755 marks a folder entry and 0104755 a file with setuid and 0755. The last entry's fifth
  // field is what the check below expects to make it read-only.
  WriteZip(archive, {{"top.txt", "top"},
                     {"bin/", "", 040755},
                     {"bin/tool", "#!/bin/sh\n", 0104755},
                     {"docs/deep/readme", "read me"},
                     {"old.txt", "x", 0, false, 0x01}});
  // A file already in the destination must survive the unpacking.
  temp.Write("dest/existing/keep", "kept");
  std::vector<std::string> created;
  EXPECT_EQ(std::vector<bool>(5, true), ExtractAll(archive, temp / "dest", &created));
  EXPECT_EQ("top", ReadFileText(temp / "dest/top.txt"));
  EXPECT_EQ("read me", ReadFileText(temp / "dest/docs/deep/readme"));
  EXPECT_EQ("kept", ReadFileText(temp / "dest/existing/keep"));
  struct stat st {};
  ASSERT_EQ(0, ::stat((temp / "dest/bin/tool").c_str(), &st));
  // Masking with 07777 keeps only the permission bits, so 0104755 must come out as 0755, with
  // setuid (04000) dropped.
  EXPECT_EQ(0755u, st.st_mode & 07777) << "the run bit comes along, setuid does not";
  // The file's modification time must be the one stored in the entry.
  EXPECT_EQ(ZipEntryTime(), st.st_mtim.tv_sec);
  ASSERT_EQ(0, ::stat((temp / "dest/old.txt").c_str(), &st));
  // No write bit is set for owner, group or others (0222).
  EXPECT_EQ(0u, st.st_mode & 0222) << "a read-only entry gives a read-only file";
  // Every new path is announced before it is made, so a rollback can remove it.
  const std::vector<std::string> expected = {
      temp / "dest/top.txt", temp / "dest/bin",       temp / "dest/bin/tool",
      temp / "dest/docs",    temp / "dest/docs/deep", temp / "dest/docs/deep/readme",
      temp / "dest/old.txt"};
  // dest/existing is absent from the list because it was there before. bin appears once, although
  // its own entry and bin/tool both need it.
  EXPECT_EQ(expected, created);
}

TEST(UnzipFile, AnEmptyArchiveHasNoEntryToGoTo) {
  TempFolder temp;
  WriteZip(temp / "empty.zip", {});
  CUnzipFile unzip(temp / "empty.zip");
  EXPECT_TRUE(unzip.IsOpen());
  // An empty archive still opens, but it has zero entries.
  EXPECT_EQ(0, unzip.GetFileCount());
  EXPECT_FALSE(unzip.GotoFile());
  EXPECT_FALSE(CUnzipFile(temp / "missing.zip").IsOpen());
  // The expectation makes the default folder the archive's path without its .zip extension.
  EXPECT_EQ(temp / "empty", unzip.GetDefaultFolder());
}

TEST(UnzipFile, RefusesEntriesThatWouldLeaveTheDestination) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  // Each case is a single bad entry; with mode 0120777 the entry is a link and its contents are
  // its target.
  const std::vector<Case> cases = {
      {"a climbing name", {{"../escaped", "x"}}},
      {"a climbing name with backslashes", {{"sub\\..\\..\\escaped", "x"}}},
      {"an absolute name", {{"/tmp/escaped", "x"}}},
      {"a link out", {{"link", "../escaped", 0120777}}},
      {"an absolute link", {{"link", "/etc", 0120777}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh temp folder, so leftovers from one case cannot hide another's
    // failure.
    TempFolder temp;
    WriteZip(temp / "bad.zip", c.entries);
    EXPECT_EQ(std::vector<bool>{false}, ExtractAll(temp / "bad.zip", temp / "dest")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(temp / "escaped")) << c.what;
    // Even though the entry failed, no link may be left behind in dest.
    EXPECT_FALSE(std::filesystem::is_symlink(temp / "dest/link")) << c.what;
  }
}

TEST(UnzipFile, NoChainOfLinksLeadsOutOfTheDestination) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    std::vector<bool> results;
  };
  // In case 1, p points at dest itself, so p/l would land in dest and ../x would leave it; p is
  // kept and p/l is refused. In case 3, x is refused although p is made only afterwards. In case
  // 4, x is refused while p still leads to sub, and the fourth entry then repoints p at dest.
  const std::vector<Case> cases = {
      {"a link below a link to the folder itself",
       {{"p", ".", 0120777}, {"p/l", "../x", 0120777}},
       {true, false}},
      {"a link in a folder reached through a link",
       {{"p", ".", 0120777}, {"q/", "", 040755}, {"p/q/l", "../../x", 0120777}},
       {true, true, false}},
      {"a link climbing through a name a later link fills",
       {{"x", "p/../x", 0120777}, {"p", ".", 0120777}},
       {false, true}},
      {"a link climbing back through a link that a later one replaces",
       {{"sub/", "", 040755}, {"p", "sub", 0120777}, {"x", "p/../x", 0120777}, {"p", ".", 0120777}},
       {true, true, false, true}},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    WriteZip(temp / "links.zip", c.entries);
    EXPECT_EQ(c.results, ExtractAll(temp / "links.zip", temp / "dest")) << c.what;
    // Whatever each entry's result, no link left in dest may lead out of it.
    EXPECT_EQ(std::vector<std::string>{}, LinksLeaving(temp / "dest")) << c.what;
  }

  // Links as a library ships them, pointing ahead and back, all kept.
  TempFolder temp;
  // libz.so points ahead to a file made by a later entry, and bin/libz climbs back through ../lib;
  // both stay inside dest.
  WriteZip(temp / "lib.zip", {{"lib/libz.so", "libz.so.1", 0120777},
                              {"lib/libz.so.1", "one"},
                              {"lib/libz.so.1.2", "libz.so.1", 0120777},
                              {"bin/", "", 040755},
                              {"bin/libz", "../lib/libz.so", 0120777}});
  EXPECT_EQ(std::vector<bool>(5, true), ExtractAll(temp / "lib.zip", temp / "dest"));
  EXPECT_EQ("libz.so.1", std::filesystem::read_symlink(temp / "dest/lib/libz.so").string());
  // Reading through the chain bin/libz -> lib/libz.so -> libz.so.1 gives that file's bytes.
  EXPECT_EQ("one", ReadFileText(temp / "dest/bin/libz"));
  EXPECT_EQ("one", ReadFileText(temp / "dest/lib/libz.so.1.2"));
}

TEST(UnzipFile, ALinkInsideTheDestinationIsKeptButNotWrittenThrough) {
  TempFolder temp;
  std::filesystem::create_directories(temp.Path() / "outside");
  WriteZip(temp / "links.zip",
           {{"data/file", "inside"}, {"alias", "data/file", 0120777}, {"out", "..", 0120777}});
  // out points at dest's parent and is refused; alias stays inside dest and is kept.
  EXPECT_EQ((std::vector<bool>{true, true, false}), ExtractAll(temp / "links.zip", temp / "dest"));
  EXPECT_EQ("data/file", std::filesystem::read_symlink(temp / "dest/alias").string());
  // A link already in the destination that leads out is not followed.
  ASSERT_EQ(0, ::symlink((temp / "outside").c_str(), (temp / "dest/gate").c_str()));
  WriteZip(temp / "through.zip", {{"gate/planted", "x"}});
  // Writing gate/planted would follow gate to outside, so the entry fails.
  EXPECT_EQ(std::vector<bool>{false}, ExtractAll(temp / "through.zip", temp / "dest"));
  EXPECT_FALSE(std::filesystem::exists(temp / "outside/planted"));
}

TEST(UnzipFile, ABadCrcOrAFullDiskLeavesTheOldFile) {
  TempFolder temp;
  temp.Write("dest/file", "old");
  // The fourth field set to true gives the entry a wrong CRC.
  WriteZip(temp / "bad.zip", {{"file", "new contents", 0, true}});
  EXPECT_EQ(std::vector<bool>{false}, ExtractAll(temp / "bad.zip", temp / "dest"));
  EXPECT_EQ("old", ReadFileText(temp / "dest/file"));

  // A link in the way stays until a good entry replaces it (and only it).
  WriteZip(temp / "lib.zip", {{"lib.so.1", "one"}, {"lib.so", "lib.so.1", 0120777}});
  WriteZip(temp / "badlib.zip", {{"lib.so", "two", 0, true}});
  WriteZip(temp / "goodlib.zip", {{"lib.so", "two"}});
  // lib.so becomes a link to lib.so.1.
  EXPECT_EQ((std::vector<bool>{true, true}), ExtractAll(temp / "lib.zip", temp / "dest"));
  EXPECT_EQ(std::vector<bool>{false}, ExtractAll(temp / "badlib.zip", temp / "dest"));
  // The failed entry leaves the link exactly as it was.
  EXPECT_EQ("lib.so.1", std::filesystem::read_symlink(temp / "dest/lib.so").string());
  EXPECT_EQ(std::vector<bool>{true}, ExtractAll(temp / "goodlib.zip", temp / "dest"));
  // A good entry replaces the link itself rather than writing through it, so lib.so.1 still holds
  // "one".
  EXPECT_FALSE(std::filesystem::is_symlink(temp / "dest/lib.so"));
  EXPECT_EQ("two", ReadFileText(temp / "dest/lib.so"));
  EXPECT_EQ("one", ReadFileText(temp / "dest/lib.so.1"));

  WriteZip(temp / "good.zip", {{"file", std::string(100000, 'n')}});
  // Writes fail after 5000 of the 100000 bytes; the later call with -1 restores normal writing, as
  // the success that follows shows.
  SetWriteFaultAfter(5000);
  EXPECT_EQ(std::vector<bool>{false}, ExtractAll(temp / "good.zip", temp / "dest"));
  SetWriteFaultAfter(-1);
  // A write that failed part way leaves the old file's bytes in place.
  EXPECT_EQ("old", ReadFileText(temp / "dest/file"));
  EXPECT_EQ(std::vector<bool>{true}, ExtractAll(temp / "good.zip", temp / "dest"));
  EXPECT_EQ(std::string(100000, 'n'), ReadFileText(temp / "dest/file"));
}

namespace {

// Every path below folder with what it holds: a file's bytes, a link's text,
// or nothing for a folder; with its mode.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    // The mode comes first, so a change of type or permission alone also makes two snapshots
    // differ.
    std::string held = std::to_string(st.st_mode) + ":";
    if (S_ISLNK(st.st_mode)) {
      held += std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      held += ReadFileText(entry.path());
    }
    // Keyed by full path, so two snapshots are equal only if the same paths exist with the same
    // modes and contents.
    paths[entry.path().string()] = held;
  }
  return paths;
}

std::string Repeated(const std::string& line, size_t count) {
  // Appends line until the text holds at least count bytes, then cuts it to exactly count.
  // Repeated("a/", 4200) is 2100 copies of "a/", and a count of 0 gives an empty string.
  std::string text;
  while (text.size() < count) text += line;
  text.resize(count);
  return text;
}

}  // namespace

// Entries whose bytes are not the ones the archive records, that are
// compressed by a method not decompressed here, whose names the file system
// cannot hold or whose folders lie outside the destination: each is refused
// whole, before anything changes, and the refusal names it.
TEST(UnzipFile, AnEntryIsUnpackedOnlyAsTheArchiveRecordsIt) {
  // text is exactly 500 bytes, so a 208-byte prefix is a true part of it.
  const std::string text = Repeated("the new contents of a.txt, line after line\n", 500);
  // Records a size larger than the bytes stored and also alters the recorded CRC; the expected
  // refusal still names the size.
  const auto shortOf = [](RawZipEntry entry, size_t recorded) {
    entry.uncompressedSize = recorded;
    entry.crc ^= 0x5A5A5A5A;
    return entry;
  };
  const auto withDescriptor = [](RawZipEntry entry) {
    entry.descriptor = true;
    return entry;
  };
  const auto asZip64 = [](RawZipEntry entry) {
    entry.zip64 = true;
    return entry;
  };
  const auto wrongCrc = [](RawZipEntry entry) {
    entry.crc ^= 1;
    return entry;
  };
  // Stores bytes unchanged but labels them with another method number, with the CRC and size of
  // text.
  const auto withMethod = [&](uint16_t method, const std::string& bytes) {
    RawZipEntry entry = StoredEntry("a.txt", bytes);
    entry.method = method;
    entry.crc = ZipCrc(text);
    entry.uncompressedSize = text.size();
    return entry;
  };
  const std::string bzip2Bytes = std::string("BZh91AY&SY") + std::string(78, '\x5A');
  struct Case {
    const char* what;
    std::vector<RawZipEntry> entries;
    std::string message;  // what the refusal of the last entry says
  };
  // The short cases store 208 bytes where 308 are recorded; the link case stores the 5 bytes of
  // "b.txt". A NUL shows up in a message as \0. "a/" repeated to 4200 bytes plus "f.txt" makes a
  // 4205-byte path, over the 4095 limit. The last two cases reach outside through dest/out.
  const std::vector<Case> cases = {
      {"a short stored entry",
       {shortOf(StoredEntry("a.txt", text.substr(0, 208)), 308)},
       "entry a.txt: 208 bytes where the archive records 308"},
      {"a short deflated entry",
       {shortOf(DeflatedEntry("a.txt", text.substr(0, 208)), 308)},
       "entry a.txt: 208 bytes where the archive records 308"},
      {"a short deflated entry with a data descriptor",
       {withDescriptor(shortOf(DeflatedEntry("a.txt", text.substr(0, 208)), 308))},
       "entry a.txt: 208 bytes where the archive records 308"},
      {"a short link entry",
       {shortOf(StoredEntry("a.txt", "b.txt", 0120777), 308)},
       "entry a.txt: 5 bytes where the archive records 308"},
      {"a stored entry with a wrong CRC",
       {wrongCrc(StoredEntry("a.txt", text))},
       "entry a.txt: the CRC-32 is not the one the archive records"},
      {"a deflated entry with a data descriptor and a wrong CRC",
       {wrongCrc(withDescriptor(DeflatedEntry("a.txt", text)))},
       "entry a.txt: the CRC-32 is not the one the archive records"},
      // minizip reads the sizes of these as 0xFFFFFFFF.
      {"a zip64 entry",
       {asZip64(StoredEntry("a.txt", text))},
       "entry a.txt: zip64 entries are not supported"},
      {"a zip64 deflated entry with a data descriptor",
       {withDescriptor(asZip64(DeflatedEntry("a.txt", text)))},
       "entry a.txt: zip64 entries are not supported"},
      {"a bzip2 entry",
       {withMethod(12, bzip2Bytes)},
       "entry a.txt: compression method 12 is not supported"},
      {"an LZMA entry",
       {withMethod(14, bzip2Bytes)},
       "entry a.txt: compression method 14 is not supported"},
      {"a Zstandard entry",
       {withMethod(93, bzip2Bytes)},
       "entry a.txt: compression method 93 is not supported"},
      {"an encrypted entry",
       {withMethod(99, bzip2Bytes)},
       "entry a.txt: compression method 99 is not supported"},
      {"a folder named with a NUL byte",
       {StoredEntry(std::string("n\0l/", 4), "", 040755)},
       "entry n\\0l/: the name holds a NUL byte"},
      {"a file named with a NUL byte",
       {StoredEntry(std::string("a.txt\0.sh", 9), text)},
       "entry a.txt\\0.sh: the name holds a NUL byte"},
      {"a link whose text holds a NUL byte",
       {StoredEntry("a.txt", std::string("b.txt\0../x", 10), 0120777)},
       "entry a.txt: the link text holds a NUL byte"},
      // Refused before any of its folders is made, and for the real reason.
      {"a file 4200 bytes deep",
       {StoredEntry(Repeated("a/", 4200) + "f.txt", text)},
       "entry " + Repeated("a/", 4200) +
           "f.txt: its path is longer than the 4095 bytes the system takes"},
      {"a folder 4200 bytes deep",
       {StoredEntry(Repeated("abcd/", 4200), "", 040755)},
       "entry " + Repeated("abcd/", 4200) +
           ": its path is longer than the 4095 bytes the system takes"},
      {"a name longer than a file system takes",
       {StoredEntry("sub/" + std::string(300, 'n') + "/f.txt", text)},
       "entry sub/" + std::string(300, 'n') +
           "/f.txt: a name in its path is 300 bytes long, longer than the 255 bytes a file "
           "system takes"},
      {"a folder through a link out",
       {StoredEntry("out/a/b/", "", 040755)},
       "entry out/a/b/: its folder lies outside the destination"},
      {"a file in a folder through a link out",
       {StoredEntry("out/c/f.txt", text)},
       "entry out/c/f.txt: its folder lies outside the destination"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    // Each case starts from the same dest: two files, plus the link out that the last two cases go
    // through.
    temp.Write("dest/a.txt", "the old contents of a.txt\n");
    temp.Write("dest/b.txt", "b\n");
    std::filesystem::create_directories(temp.Path() / "outside");
    // An administrator's own link to a folder beside the destination.
    ASSERT_EQ(0, ::symlink("../outside", (temp / "dest/out").c_str()));
    WriteRawZip(temp / "bad.zip", c.entries);
    // The snapshot covers the whole temp folder, so a change outside dest would show up too.
    const auto before = Snapshot(temp.Path());

    CUnzipFile unzip(temp / "bad.zip");
    ASSERT_TRUE(unzip.IsOpen() && unzip.GotoFile()) << c.what;
    std::vector<std::string> announced;
    const auto record = [&](const std::string& path) {
      announced.push_back(path);
      return true;
    };
    // The same callback is given for both announcement arguments, so announced stays empty only if
    // neither announced a path.
    EXPECT_FALSE(unzip.ExtractFile(temp / "dest", false, record, record)) << c.what;
    // GetError holds the text of the refusal.
    EXPECT_EQ(c.message, unzip.GetError()) << c.what;
    EXPECT_EQ(before, Snapshot(temp.Path())) << c.what;
    EXPECT_EQ(std::vector<std::string>{}, announced) << c.what;
  }

  // The same entries with true sizes and CRCs are unpacked.
  const std::vector<RawZipEntry> good = {
      DeflatedEntry("a.txt", text),
      withDescriptor(DeflatedEntry("b.txt", text.substr(0, 208))),
      StoredEntry("c.txt", text),
      withDescriptor(DeflatedEntry("d.txt", text)),
      StoredEntry("e.txt", "b.txt", 0120777),
  };
  TempFolder temp;
  // a.txt exists already, so the first good entry must replace an existing file.
  temp.Write("dest/a.txt", "the old contents of a.txt\n");
  WriteRawZip(temp / "good.zip", good);
  // All five entries succeed, including b.txt with its true 208-byte size and a data descriptor.
  EXPECT_EQ(std::vector<bool>(good.size(), true), ExtractAll(temp / "good.zip", temp / "dest"));
  EXPECT_EQ(text, ReadFileText(temp / "dest/a.txt"));
  EXPECT_EQ(text.substr(0, 208), ReadFileText(temp / "dest/b.txt"));
  EXPECT_EQ(text, ReadFileText(temp / "dest/c.txt"));
  EXPECT_EQ(text, ReadFileText(temp / "dest/d.txt"));
  EXPECT_EQ("b.txt", std::filesystem::read_symlink(temp / "dest/e.txt").string());
}
