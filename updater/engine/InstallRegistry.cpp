/*
 * Writes one registry value per item for the INI-style item walk. Each value has a root, key path
 * and value name taken from the item's key text. The key is opened, or created when it cannot be
 * opened, and the value is stored as a string, a 32-bit dword or raw bytes, chosen by the item's
 * kind. A value that cannot be written is only logged: WriteItem always returns true, so the part
 * goes on to the next item.
 */
#include "engine/InstallRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/RegistryKey.h"
#include "foundation/UpdateInfo.h"

namespace {

// Leading blanks and a sign allowed, up to the first other character; 0
// without a digit. Wraps to 32 bits as the value is stored.
uint32_t ReadDecimal(const std::string& text) {
  // Example: "-1" gives -1, which is stored as 4294967295; "12abc" gives 12.
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<uint32_t>(number);
}

}  // namespace

CInstallRegistry::CInstallRegistry(const CUpdateInfo& info, CBackupActionList& backups)
    : CInstallItemsPart("CInstallRegistry", 2, backups, info.GetRegistryItemCount(),
                        info.IsRollbackEnabled()),
      m_info(info) {}

bool CInstallRegistry::InitInstance() {
  CLog::GetInstance().WriteOwn("CInstallRegistry::InitInstance()");
  return true;
}

int CInstallRegistry::ExitInstance() {
  CLog::GetInstance().WriteOwn("CInstallRegistry::ExitInstance()");
  return CInstallPart::ExitInstance();
}

std::string CInstallRegistry::GetBackupPath(int index) const {
  return m_info.GetRegistryItem(index)->GetKey();
}

bool CInstallRegistry::WriteValue(const CRegistryItem& item) {
  CFunctions& functions = CFunctions::GetInstance();
  std::string root = functions.GetRegistryRoot(item.GetKey());
  // Upper-cased before IsRootName checks the root, so a root written in any letter case is
  // accepted.
  std::transform(root.begin(), root.end(), root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!CRegistryKey::IsRootName(root)) return false;
  const std::string path = functions.GetRegistryKey(item.GetKey());
  const std::string name = functions.GetRegistryValueName(item.GetKey());
  CRegistryKey key;
  if (!key.Open(root, path) && !key.Create(root, path)) return false;
  bool written = false;
  // A kind other than these three leaves written false, so nothing is stored.
  if (item.GetKind() == "string") {
    written = key.SetString(name, item.GetValue());
  } else if (item.GetKind() == "dword") {
    written = key.SetDword(name, ReadDecimal(item.GetValue()));
  } else if (item.GetKind() == "binary") {
    const std::string& value = item.GetValue();
    // The value's characters are stored byte for byte, with no decoding.
    written = key.SetBinary(name, std::vector<uint8_t>(value.begin(), value.end()));
  }
  key.Close();
  return written;
}

bool CInstallRegistry::WriteItem(int index) {
  m_progress.itemText = LoadLanguageString(10050);
  m_progress.itemTotal = 1;
  m_progress.itemDone = 0;
  ReportProgress();
  // A failed write is only logged and still counts as done below, unlike an INI failure, which
  // stops the part.
  if (!WriteValue(*m_info.GetRegistryItem(index))) {
    CLog::GetInstance().WriteOwn("REGISTRY: nothing written for " +
                                 m_info.GetRegistryItem(index)->GetKey());
  }
  m_progress.itemDone = 1;
  m_progress.partUnitsDone += 1;
  ReportProgress();
  return true;
}
