/*
 * Keeps up to four recent file paths in memory, newest first, and mirrors them into the registry
 * store as string values under the current user's key. ReadList rebuilds the list from the store.
 * Add and Remove edit the list and then rewrite every slot.
 */
#include "RecentFileList.h"

#include <QFontMetrics>
#include <QString>

#include "MDITabBar.h"

#include <algorithm>

namespace {
constexpr const char* kRoot = "HKEY_CURRENT_USER";

// Value names are one-based, so slot 0 is "File1" and slot 3 is "File4".
std::string ValueName(int n) {
  return "File" + std::to_string(n + 1);
}
}  // namespace

CRecentFileList::CRecentFileList(platform::CRegistryStore store) : m_store(std::move(store)) {}

void CRecentFileList::ReadList() {
  m_files.clear();
  for (int n = 0; n < kSize; ++n) {
    platform::CRegistryValue value;
    if (m_store.GetValue(kRoot, kKey, ValueName(n), value) != 0 || value.type != platform::kRegSz)
      continue;
    std::string path = value.data;
    while (!path.empty() && path.back() == '\0') path.pop_back();
    if (!path.empty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
      m_files.push_back(path);
  }
}

void CRecentFileList::Add(const std::string& path) {
  // Any earlier copy goes first, so each path appears once. For example, adding C to A,B,C,D gives
  // C,A,B,D, and adding E gives E,A,B,C,D, cut to E,A,B,C.
  m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
  m_files.insert(m_files.begin(), path);
  if (m_files.size() > kSize) m_files.resize(kSize);
  WriteList();
}

void CRecentFileList::Remove(const std::string& path) {
  const auto it = std::remove(m_files.begin(), m_files.end(), path);
  // A path not in the list changes nothing and writes nothing.
  if (it == m_files.end()) return;
  m_files.erase(it, m_files.end());
  WriteList();
}

void CRecentFileList::WriteList() {
  // The profile is a convenience: a store that cannot be written leaves
  // the list in memory only.
  if (m_store.CreateKey(kRoot, kKey) != 0) return;
  for (int n = 0; n < kSize; ++n) {
    if (n < int(m_files.size())) {
      m_store.SetValue(kRoot, kKey, ValueName(n), {platform::kRegSz, m_files[n] + '\0'});
    } else {
      // Slots past the list's end are deleted, so a shorter list leaves no stale values behind.
      m_store.DeleteValue(kRoot, kKey, ValueName(n));
    }
  }
}

int RecentFileTextWidth(const QFontMetrics& metrics) {
  // For example, an average character width of 7 pixels gives 420 pixels.
  return 60 * metrics.averageCharWidth();
}

QString RecentFileMenuText(const std::string& path, const QFontMetrics& metrics) {
  return ShownAsTyped(metrics.elidedText(QString::fromStdString(path), Qt::ElideMiddle,
                                         RecentFileTextWidth(metrics)));
}
