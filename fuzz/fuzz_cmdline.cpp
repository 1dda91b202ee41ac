// Updater's command line through CSettings::ParseCommandLine over settings
// loaded afresh for every input. The parser's four exceptions are answers;
// after one, the settings must be as they were.
#include "FoundationSupport.h"
#include "foundation/CmdLineParser.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"

#include <tuple>

namespace {

auto Snapshot(const CSettings& settings) {
  return std::make_tuple(settings.GetLanguage(), settings.GetRunMode(), settings.GetSettingsFile(),
                         settings.GetScrambleKey(), settings.GetPublicKeys(),
                         settings.GetApplicationName(), settings.GetApplicationVersion(),
                         settings.GetApplicationLocation());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallFoundationHandlers();
  static const std::string ini = [] {
    const std::filesystem::path path = fuzz::ScratchFolder() / "cmdline-settings.ini";
    fuzz::WriteFile(path,
                    "[APPLICATION]\nNAME=App\nVERSION=1.0\n[UPDATER]\nLANGUAGE=german\n"
                    "[UPDATEINFO]\nURL=https://updates.example.com/u.xml\n");
    return path.string();
  }();
  CLog& log = CLog::GetInstance();
  log.Open((fuzz::ScratchFolder() / "cmdline-log.txt").string(), false);
  CSettings& settings = CSettings::GetInstance();
  settings.Load(ini);
  const auto before = Snapshot(settings);
  bool refused = false;
  try {
    settings.ParseCommandLine(std::string(fuzz::AsText(data, size)));
  } catch (const UnknownParameterException&) {
    refused = true;
  } catch (const ValueExpectedException&) {
    refused = true;
  } catch (const WrongTypeException&) {
    refused = true;
  } catch (const DoubleParametersException&) {
    refused = true;
  }
  if (refused && Snapshot(settings) != before) {
    std::fprintf(stderr, "a refused command line changed the settings\n");
    std::abort();
  }
  log.Close();
  return 0;
}
