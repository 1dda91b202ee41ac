// The recent-file list of the File menu, kept in the user's profile: the
// registry store's key
// "Software\Local AppWizard-Generated Applications\Torvane\Recent File List",
// values "File1" (the latest) to "File4".
#pragma once

#include <string>
#include <vector>

#include "platform/RegistryStore.h"

class QFontMetrics;
class QString;

class CRecentFileList {
 public:
  static constexpr int kSize = 4;
  static constexpr const char* kKey =
      "Software\\Local AppWizard-Generated Applications\\Torvane\\Recent File List";

  explicit CRecentFileList(platform::CRegistryStore store = platform::CRegistryStore());

  // Reads the list from the profile; missing values are skipped.
  void ReadList();
  // Puts a path first (once) and writes the list back.
  void Add(const std::string& path);
  // Takes a path off (a file that could not be opened) and writes the list.
  void Remove(const std::string& path);

  const std::vector<std::string>& GetFiles() const { return m_files; }

 private:
  void WriteList();

  platform::CRegistryStore m_store;
  std::vector<std::string> m_files;
};

// The File menu shows a recent file's path in at most this width of its font
// (sixty average characters), elided in the middle so that the start of the
// path and the file's name stay; the whole path is the item's tip.
int RecentFileTextWidth(const QFontMetrics& metrics);
// The path as the menu shows it, an ampersand doubled so that it is no
// mnemonic.
QString RecentFileMenuText(const std::string& path, const QFontMetrics& metrics);
