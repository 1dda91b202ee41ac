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
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<uint32_t>(number);
}

}  // namespace

CInstallRegistry::CInstallRegistry(const CUpdateInfo& info, CBackupActionList& backups)
    : CInstallPart("CInstallRegistry", 2, backups), m_info(info) {}

bool CInstallRegistry::InitInstance() {
  CLog::GetInstance().Write("CInstallRegistry::InitInstance()");
  m_weightTotal = m_info.GetRegistryItemCount();
  return true;
}

int CInstallRegistry::ExitInstance() {
  CLog::GetInstance().Write("CInstallRegistry::ExitInstance()");
  return CInstallPart::ExitInstance();
}

void CInstallRegistry::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_INSTALL_START:
      m_index = -1;
      NextItem();
      return;
    case WM_INSTALL_NEXT_ITEM:
      NextItem();
      return;
    case WM_BACKUP_DONE:
      if (m_index < m_info.GetRegistryItemCount()) {
        WriteItem();
      } else {
        PostToOwner(WM_INSTALL_PART_DONE, 2);
      }
      return;
    case WM_TASK_ERROR:
      PostToOwner(WM_TASK_ERROR, message.m_wParam);
      return;
    default:
      return;
  }
}

void CInstallRegistry::NextItem() {
  ++m_index;
  if (m_index >= m_info.GetRegistryItemCount()) {
    PostToOwner(WM_INSTALL_PART_DONE, 2);
    return;
  }
  if (m_info.IsRollbackEnabled()) {
    if (!StartBackup(CBackUp::RegistryValue, m_info.GetRegistryItem(m_index)->GetKey())) {
      PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_WRITE_FILE);
    }
    return;
  }
  WriteItem();
}

bool CInstallRegistry::WriteValue(const CRegistryItem& item) {
  CFunctions& functions = CFunctions::GetInstance();
  std::string root = functions.GetRegistryRoot(item.GetKey());
  std::transform(root.begin(), root.end(), root.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!CRegistryKey::IsRootName(root)) return false;
  const std::string path = functions.GetRegistryKey(item.GetKey());
  const std::string name = functions.GetRegistryValueName(item.GetKey());
  CRegistryKey key;
  if (!key.Open(root, path) && !key.Create(root, path)) return false;
  bool written = false;
  if (item.GetKind() == "string") {
    written = key.SetString(name, item.GetValue());
  } else if (item.GetKind() == "dword") {
    written = key.SetDword(name, ReadDecimal(item.GetValue()));
  } else if (item.GetKind() == "binary") {
    const std::string& value = item.GetValue();
    written = key.SetBinary(name, std::vector<uint8_t>(value.begin(), value.end()));
  }
  key.Close();
  return written;
}

void CInstallRegistry::WriteItem() {
  m_progress.itemText = LoadLanguageString(10050);
  m_progress.itemTotal = 1;
  m_progress.itemDone = 0;
  ReportProgress();
  if (!WriteValue(*m_info.GetRegistryItem(m_index))) {
    CLog::GetInstance().Write("REGISTRY: nothing written for " +
                              m_info.GetRegistryItem(m_index)->GetKey());
  }
  m_progress.itemDone = 1;
  m_progress.partUnitsDone += 1;
  ReportProgress();
  Post(WM_INSTALL_NEXT_ITEM);
}
