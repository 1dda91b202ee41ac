// Which link targets from an update description may be opened.
#include "ui/LinkTarget.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempFolder.h"

namespace {

TEST(LinkTarget, OpensOnlyWebAndMailAddressesAndFilesInsideTheFolders) {
  TempFolder folder;
  // canonical resolves any symlinks in the temporary path itself, so the folders and targets built
  // from root are already in resolved form, and only a target's own .. or link can make it resolve
  // elsewhere.
  const std::string root = std::filesystem::canonical(folder.Path()).string();
  folder.Write("app/readme.htm", "x");
  folder.Write("app/sub/notes.txt", "x");
  folder.Write("outside.htm", "x");
  // The link sits inside app but points at outside.htm, so a check of the path as spelled would
  // accept it; the cases expect it refused.
  std::filesystem::create_symlink(root + "/outside.htm", root + "/app/link.htm");
  // Both folders end in a slash, and the case for root + "/app" without one shows that the folder
  // itself is not openable.
  const std::vector<std::string> folders{root + "/app/", root + "/updater/"};

  struct SCase {
    std::string target;
    bool opens;
  };
  const SCase cases[] = {
      {"http://example.org/news", true},
      {"HTTPS://example.org", true},
      {"mailto:support@example.org", true},
      {"http://", false},
      {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"www.example.org", false},
      {root + "/app/readme.htm", true},
      {root + "/app/sub/notes.txt", true},
      {root + "/app", false},  // the folder itself
      {root + "/app/../outside.htm", false},
      {root + "/app/link.htm", false},  // a link that leads outside
      {root + "/outside.htm", false},
      {root + "/app/missing.htm", false},
      {"readme.htm", false},
      {"/etc/passwd", false},
      {"-v", false},
      {"", false},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(IsOpenableLinkTarget(c.target, folders), c.opens) << c.target;
  }
}

// Each end is handled on its own: a quote only at the start or only at the end is removed, and two
// quotes leave an empty string.
TEST(LinkTarget, StripsOneQuoteAtEitherEnd) {
  EXPECT_EQ(StripLinkQuotes("\"http://x/\""), "http://x/");
  EXPECT_EQ(StripLinkQuotes("\"http://x/"), "http://x/");
  EXPECT_EQ(StripLinkQuotes("http://x/\""), "http://x/");
  EXPECT_EQ(StripLinkQuotes("\"\""), "");
}

}  // namespace
