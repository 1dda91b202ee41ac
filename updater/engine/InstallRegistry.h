// The third install part: writes the registry items of the update
// description, each value backed up first (its text, type and whether it
// existed) when rollback is on. A key that cannot be opened or made, a
// root or a type that is not known writes nothing and is no error.
#pragma once

#include "engine/InstallPart.h"

class CUpdateInfo;
class CRegistryItem;

class CInstallRegistry : public CInstallPart {
 public:
  CInstallRegistry(const CUpdateInfo& info, CBackupActionList& backups);

  // Writes one item; false when nothing could be written.
  static bool WriteValue(const CRegistryItem& item);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void NextItem();
  void WriteItem();

  const CUpdateInfo& m_info;
  int m_index = -1;
};
