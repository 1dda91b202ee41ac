// Updater's command line through CSettings::ParseCommandLine over settings
// loaded afresh for every input. The parser's four exceptions are answers;
// after one, the settings must be as they were.
//
// The same input, read as an argument vector (arguments end at a line
// break; an argument's first byte picks one of Updater's options, its
// high bit attaches the value to the option, the rest is the value), must
// parse back from its joined command line to exactly those options and
// values; and any argument vector must split back from the parameter text
// a run action is given.
#include "FoundationSupport.h"
#include "foundation/CmdLineParser.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/Shell.h"

#include <tuple>
#include <utility>
#include <vector>

namespace {

// Updater's options (all read as text here, so that any value is one).
constexpr const char* kOptions[] = {"-language",
                                    "-updatefile",
                                    "-timeout",
                                    "-appname",
                                    "-appversion",
                                    "-applocation",
                                    "-mode",
                                    "-ftpusername",
                                    "-ftppassword",
                                    "-httpusername",
                                    "-httppassword",
                                    "-checkconnection",
                                    "-selfupdatelocation",
                                    "-updateselector",
                                    "-restore",
                                    "-proxysettings",
                                    "-service",
                                    "-log",
                                    "-checkforupdates"};
constexpr size_t kValueOptions = 14;  // the first ones take a value

void CheckJoinedArgumentsParseBack(std::string_view input) {
  std::vector<std::string> lines;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\n', start), input.size());
    lines.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  CCmdLineParser parser;
  for (size_t i = 0; i < std::size(kOptions); ++i)
    parser.AddParameter(kOptions[i], i < kValueOptions, CCmdLineParam::TYPE_TEXT);
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> expected;
  bool used[std::size(kOptions)] = {};
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const auto pick = static_cast<unsigned char>(line[0]);
    const size_t option = (pick & 0x7f) % std::size(kOptions);
    const std::string value = line.substr(1);
    const bool takesValue = option < kValueOptions;
    if (used[option] || (takesValue && value.empty())) continue;
    used[option] = true;
    if (!takesValue) {
      arguments.emplace_back(kOptions[option]);
    } else if (pick & 0x80) {
      arguments.push_back(kOptions[option] + value);
    } else {
      arguments.emplace_back(kOptions[option]);
      arguments.push_back(value);
    }
    expected.emplace_back(kOptions[option], takesValue ? value : "");
  }
  const std::string joined = CCmdLineParser::JoinArguments(arguments);
  try {
    parser.Parse(joined);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "joined arguments refused (%s): %s\n", error.what(), joined.c_str());
    std::abort();
  }
  std::vector<std::pair<std::string, std::string>> parsed;
  for (int i = 0; i < parser.GetParsedCount(); ++i)
    parsed.emplace_back(parser.GetParsed(i).m_name, parser.GetParsed(i).m_value);
  if (parsed != expected) {
    std::fprintf(stderr, "joined arguments parse back otherwise: %s\n", joined.c_str());
    std::abort();
  }
  if (platform::SplitCommandLine(platform::JoinCommandLine(lines)) != lines) {
    std::fprintf(stderr, "a parameter text splits otherwise than it was joined\n");
    std::abort();
  }
}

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
  CheckJoinedArgumentsParseBack(fuzz::AsText(data, size));
  return 0;
}
