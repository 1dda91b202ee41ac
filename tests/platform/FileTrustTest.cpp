// Which folder on the way to a write another account could change: the way
// is followed as the system follows it, through links and "..", and only
// folders inside the roots are judged.
#include "platform/FileTrust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(FileTrust, FindChangeableFolderFollowsTheWayAWriteTakes) {
  TempFolder temp;
  const std::string app = temp / "app";
  fs::create_directories(app + "/safe/deep");
  fs::create_directories(app + "/open/inner");
  fs::create_directories(temp / "outside/open");
  ::chmod((app + "/open").c_str(), 0777);
  ::chmod((temp / "outside/open").c_str(), 0777);
  fs::create_symlink("../open", app + "/safe/up");                // back into app, to a bad folder
  fs::create_symlink(temp / "outside", app + "/out");             // out of the installation
  fs::create_symlink(app + "/safe/loop", app + "/safe/loop");     // a loop
  fs::create_symlink("deep/../../open", app + "/safe/climbing");  // ".." after real folders
  fs::create_directories(app + "/open/inner/safe/last");
  ::chmod((app + "/open/inner/safe/last").c_str(), 0775);
  struct Row {
    const char* what;
    std::string folder;
    std::string found;  // the folder named, empty when none
    // Every folder named when all are asked for (the first alone when none given).
    std::vector<std::string> all = {};
  };
  const Row rows[] = {
      {"folders of the running account", app + "/safe/deep", ""},
      {"a folder writable by others", app + "/open/inner", app + "/open"},
      {"a link leading back to it", app + "/safe/up/inner", app + "/open"},
      {"a link's text climbing to it", app + "/safe/climbing", app + "/open"},
      {"\"..\" in the path itself", app + "/safe/deep/../../open", app + "/open"},
      {"a link out of the installation: not judged", app + "/out/open", ""},
      {"folders not there yet: the writer's own", app + "/safe/new/newer", ""},
      {"a loop of links", app + "/safe/loop/x", app + "/safe/loop"},
      {"a folder past a refused one, refused too",
       app + "/open/inner/safe/last",
       app + "/open",
       {app + "/open", app + "/open/inner/safe/last"}},
      {"a link after a refused folder", app + "/safe/up/inner", app + "/open", {app + "/open"}},
  };
  for (const Row& row : rows) {
    std::string found;
    const std::string reason = platform::FindChangeableFolder(row.folder, {app}, &found);
    EXPECT_EQ(row.found, row.found.empty() ? reason : found) << row.what << ": " << reason;
    if (!row.found.empty()) EXPECT_TRUE(reason.starts_with(row.found + " ")) << row.what;
    // The walk goes on past a refused folder, naming each.
    std::vector<std::string> named;
    for (const platform::SChangeable& one : platform::FindChangeableFolders(row.folder, {app}))
      named.push_back(one.path);
    const std::vector<std::string> all = !row.all.empty()    ? row.all
                                         : row.found.empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{row.found};
    EXPECT_EQ(all, named) << row.what;
  }
  // The application folder itself is judged; the folders above it are not.
  ::chmod(app.c_str(), 0775);
  std::string found;
  EXPECT_NE("", platform::FindChangeableFolder(app + "/safe", {app}, &found));
  EXPECT_EQ(app, found);
  ::chmod(app.c_str(), 0755);
  ::chmod(temp.Path().c_str(), 0777);
  EXPECT_EQ("", platform::FindChangeableFolder(app + "/safe", {app}));
}

}  // namespace
