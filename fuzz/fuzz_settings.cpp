// Updater's settings file through CSettings::Load with its value readers.
// The notes on cut values go to a log file of the scratch folder.
#include "FoundationSupport.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  const std::string path = fuzz::ScratchFile("updatersettings.ini", data, size);
  CLog& log = CLog::GetInstance();
  log.Open((fuzz::ScratchFolder() / "log.txt").string(), false);
  CSettings& settings = CSettings::GetInstance();
  settings.Load(path);
  (void)settings.GetPublicKeys();
  log.EnableTimeStamps(true);
  log.Close();
  return 0;
}
