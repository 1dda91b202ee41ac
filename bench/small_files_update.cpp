// links: updater_engine transfer_test_servers
//
// A hidden update of many small files through the built updater, against a
// loopback lighttpd: each FILE downloads one file of 10 kB (checked against
// its SHA-256) and copies it into the installation. Beside it curl fetches
// the same files in one invocation, in the same run. The summary line gives
// the time of the update as a multiple of curl's.
//
// TORVANE_BENCH_FILES sets the number of files (1000 by default).
// TORVANE_BENCH_LOG names a file to keep the last update's log in.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CurlCommand.h"
#include "TimeRatio.h"
#include "foundation/FileDigest.h"
#include "platform/Signature.h"
#include "support/FileText.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"
#include "updater/transfer/TestServers.h"


namespace {

constexpr size_t kFileSize = 10 * 1024;

size_t FileCount() {
  const char* text = std::getenv("TORVANE_BENCH_FILES");
  const long count = text ? std::strtol(text, nullptr, 10) : 0;
  return count > 0 ? static_cast<size_t>(count) : 1000;
}

std::string FileName(size_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "small-%05zu.bin", i);
  return name;
}

// The served files, the signed description and the settings that trust it.
struct SRelease {
  std::vector<std::string> urls;
  std::string settingsTail;  // [UPDATER] and [UPDATEINFO] of the settings
};

const SRelease& Release() {
  static const SRelease release = [] {
    CTestServers& servers = CTestServers::Get();
    const auto key = platform::CreateSigningKeyPair();
    if (!key) {
      std::fprintf(stderr, "no signing key could be made\n");
      std::exit(1);
    }
    SRelease made;
    std::string files;
    for (size_t i = 0; i < FileCount(); ++i) {
      const std::string name = FileName(i);
      const std::string contents = MakeContents(kFileSize, static_cast<int>(i));
      servers.WriteDocument(name, contents);
      made.urls.push_back(servers.HttpUrl() + "/" + name);
      files += "<FILE name=\"" + name + "\" section=\"core\"><ACTION type=\"download\"><LOCATION>" +
               made.urls.back() + "</LOCATION><SHA256>" + Sha256Hex(contents) +
               "</SHA256></ACTION><ACTION type=\"copy\"><OLDLOCATION>%updatertemp%" + name +
               "</OLDLOCATION><NEWLOCATION>%app%files/" + name +
               "</NEWLOCATION><OVERWRITE>true</OVERWRITE></ACTION></FILE>";
    }
    const std::string description =
        "<UPDATEINFO><GENERAL><VERSION>2.0</VERSION><SELFUPDATE>false</SELFUPDATE></GENERAL>"
        "<FILES>" +
        files +
        "</FILES><SECTIONS><SECTION name=\"core\" version=\"2.0\"/></SECTIONS></UPDATEINFO>";
    servers.WriteDocument("small-files.xml", description);
    servers.WriteDocument("small-files.xml.sig",
                          platform::SignBytes(description, key->privateKey).value_or("") + "\n");
    made.settingsTail = "[UPDATER]\r\nRUNMODE=hidden\r\n[UPDATEINFO]\r\nURL=" + servers.HttpUrl() +
                        "/small-files.xml\r\nPUBLICKEY=" + key->publicKey + "\r\n";
    return made;
  }();
  return release;
}

void BM_UpdaterHiddenRun(benchmark::State& state) {
  const SRelease& release = Release();
  TempFolder folder;
  const std::string root = folder.Path().string();
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  for (auto _ : state) {
    std::filesystem::remove_all(root + "/app");
    std::filesystem::remove_all(root + "/updater");
    folder.Write("app/program", "the old program");
    folder.Write("updater/updatersettings.ini",
                 "[APPLICATION]\r\nNAME=Demo\r\nVERSION=1.0\r\nLOCATION=" + root +
                     "/app/program\r\n" + release.settingsTail);
    const auto start = std::chrono::steady_clock::now();
    const SProgramResult result =
        RunBuiltProgram(TORVANE_BIN_DIR "/updater", root + "/updater", {"-mode", "hidden"},
                        {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // TORVANE_BENCH_LOG: where the last run's log is kept, to see where its time goes.
    if (const char* keep = std::getenv("TORVANE_BENCH_LOG")) {
      std::error_code error;
      std::filesystem::copy_file(root + "/updater/Updater log for Demo.txt", keep,
                                 std::filesystem::copy_options::overwrite_existing, error);
    }
    const std::string last = root + "/app/files/" + FileName(release.urls.size() - 1);
    if (result.exitCode != 0 || ReadFile(last).size() != kFileSize) {
      state.SkipWithError(("the update failed: " + result.errors).c_str());
      break;
    }
  }
  state.counters["files"] = static_cast<double>(release.urls.size());
}
BENCHMARK(BM_UpdaterHiddenRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_CurlCommand(benchmark::State& state) {
  const SRelease& release = Release();
  TempFolder folder;
  const std::string config = folder.Path().string() + "/curl.conf";
  {
    std::ofstream out(config);
    for (size_t i = 0; i < release.urls.size(); ++i) {
      out << "url = \"" << release.urls[i] << "\"\noutput = \"" << folder.Path().string()
          << "/files/" << FileName(i) << "\"\n";
    }
  }
  for (auto _ : state) {
    std::filesystem::remove_all(folder.Path() / "files");
    const auto start = std::chrono::steady_clock::now();
    if (!RunCurl({"--create-dirs", "-K", config})) {
      state.SkipWithError("curl could not download");
      break;
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["files"] = static_cast<double>(release.urls.size());
}
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Release();  // the files are written and the server started before any timing
  CTimeRatioReporter reporter(
      {{"BM_UpdaterHiddenRun", "BM_CurlCommand", "hidden update time / curl time", ""}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
