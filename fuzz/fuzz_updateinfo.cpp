// An update description (plain, UTF-16 or scrambled with the test key of the
// settings below) through CUpdateInfo::LoadUpdateFile, on an object of its
// own per input so nothing carries over.
#include "FoundationSupport.h"
#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"

namespace {

void LoadSettingsOnce() {
  static const bool loaded = [] {
    const std::filesystem::path ini = fuzz::ScratchFolder() / "updatersettings.ini";
    fuzz::WriteFile(ini,
                    "[APPLICATION]\nNAME=App\nVERSION=1.0\n"
                    "[UPDATEINFO]\nURL=https://updates.example.com/app/updatefile.xml\n"
                    "SCRAMBLEKEY=testkey_forupdates\n");
    CSettings::GetInstance().Load(ini.string());
    return true;
  }();
  (void)loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  LoadSettingsOnce();
  const std::string path = fuzz::ScratchFile("updatefile.xml", data, size);
  CEventActionTable events{CPaths::GetInstance(), CFunctions::GetInstance()};
  CUpdateInfo info{CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(), events};
  info.LoadUpdateFile(path);
  (void)info.GetSequenceLocation(path);
  return 0;
}
