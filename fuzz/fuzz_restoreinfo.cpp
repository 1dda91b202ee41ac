// "restoreinfo.xml" through a fresh CRestoreInfo::Read, and every section
// and action it holds read back.
#include "FoundationSupport.h"
#include "foundation/RestoreInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("restoreinfo.xml", data, size);
  CRestoreInfo info;
  if (!info.Read(path)) return 0;
  (void)info.GetVersion();
  for (int i = 0; i < info.GetSectionCount(); ++i) (void)info.GetSection(i);
  (void)info.GetActionCount();
  info.Write((fuzz::ScratchFolder() / "restoreinfo-out.xml").string());
  return 0;
}
