// links: updater_engine transfer_test_servers
//
// Downloading 200 MB from a loopback lighttpd through CInternet against the
// curl command on the same file, in the same run. The summary line gives
// the throughput ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "CurlCommand.h"
#include "ThroughputRatio.h"
#include "engine/Internet.h"
#include "engine/ProxyInfo.h"
#include "engine/TaskProtocol.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "updater/transfer/TestServers.h"


namespace {

// 200 MiB. The same constant sizes the served document, checks each downloaded file and feeds the
// byte count.
constexpr size_t kFileSize = 200u * 1024 * 1024;

std::string SourceUrl() {
  // The lambda runs once, on the first call, so the document is written to the test server only
  // once. Later calls return the stored URL.
  static const std::string url = [] {
    CTestServers& servers = CTestServers::Get();
    servers.WriteDocument("bench.bin", MakeContents(kFileSize, 7));
    return servers.HttpUrl() + "/bench.bin";
  }();
  return url;
}

// Each benchmark writes to its own file name in the temporary folder, so the two downloads never
// share a target.
std::string Target(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_CInternetDownload(benchmark::State& state) {
  const std::string url = SourceUrl();
  const std::string target = Target("torvane-bench-cinternet.bin");
  auto inbox = std::make_shared<CMailbox>();
  CInternet internet(CSettings::GetInstance(), CLog::GetInstance(), CProxyInfo::GetInstance());
  internet.SetTimeout(5000);
  // Transfer messages are posted to this inbox, which the loop below drains.
  internet.SetOwnerThread(CThreadRef(inbox, 0));
  for (auto _ : state) {
    if (!internet.DownloadFile(url, target, false)) {
      state.SkipWithError("the download did not start");
      break;
    }
    bool done = false;
    for (;;) {
      // The post count is read before TakeDue, so a message posted after the take has already
      // moved the count past seen when WaitForPost is called.
      const uint64_t seen = inbox->GetPostCount();
      if (auto message = inbox->TakeDue(CMailbox::Clock::now())) {
        // Any other message is taken and ignored. WM_TASK_ERROR ends the wait with done still
        // false, which skips the benchmark.
        if (message->m_id == WM_TRANSFER_DONE) done = true;
        if (message->m_id == WM_TRANSFER_DONE || message->m_id == WM_TASK_ERROR) break;
        continue;
      }
      inbox->WaitForPost(seen, std::nullopt);
    }
    // The size check catches a transfer that reports done but wrote a short file.
    if (!done || std::filesystem::file_size(target) != kFileSize) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
// A fixed 8 downloads per run, counted as 8 × 200 MiB = 1600 MiB. Wall time is used because the
// transfer and curl work outside this thread.
BENCHMARK(BM_CInternetDownload)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

void BM_CurlCommand(benchmark::State& state) {
  const std::string url = SourceUrl();
  const std::string target = Target("torvane-bench-curl.bin");
  for (auto _ : state) {
    // RunCurl adds "-f", so an HTTP error from the server also makes this fail.
    if (!RunCurl({"-o", target, url})) {
      state.SkipWithError("curl could not download");
      break;
    }
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SourceUrl();  // the file is written and the server started before any timing
  // The names must match the two functions above, since their bytes_per_second medians or single
  // runs are divided as CInternet over curl.
  CThroughputRatioReporter reporter(
      {{"BM_CInternetDownload", "BM_CurlCommand", "CInternet", "curl"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
