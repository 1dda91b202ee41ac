// The network manager's pieces that need no server: progress weights and
// units, resume stamps, service types, the proxy choice, stale transfer
// messages and the connection probe.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/ConnectionProbe.h"
#include "engine/Internet.h"
#include "engine/ProgressWeight.h"
#include "engine/ProxyInfo.h"
#include "engine/ResumeFile.h"
#include "engine/TaskProtocol.h"
#include "engine/TransferControl.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "support/FileText.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "updater/engine/KernelTestInbox.h"

namespace {

// Writes the text as updatersettings.ini in the given folder and loads it into the process-wide
// settings, which the proxy and connection probe code below read their sections from.
void LoadSettings(const TempFolder& folder, const std::string& contents) {
  CSettings::GetInstance().Load(folder.Write("updatersettings.ini", contents));
}

}  // namespace

// A size exactly on a bound keeps the lower weight and one byte more takes the next: 1048576 (1
// MiB) gives 10, 1048577 gives 20. The steps sit at 1, 2.5, 5 and 10 MiB, sizes of zero or below
// weigh 0, and anything above 10 MiB stays at 50.
TEST(ProgressWeight, UnitsAtTheBounds) {
  const struct {
    int64_t size;
    int weight;
  } cases[] = {
      {-1, 0},       {0, 0},         {1, 10},        {1048576, 10},
      {1048577, 20}, {2621440, 20},  {2621441, 30},  {5242880, 30},
      {5242881, 40}, {10485760, 40}, {10485761, 50}, {int64_t{1} << 40, 50},
  };
  for (const auto& row : cases)
    EXPECT_EQ(GetProgressWeight(row.size), row.weight) << "size " << row.size;
}

// 2^62 times a weight of 50 would overflow a signed 64-bit product, yet half of it must come out
// at exactly 25 units, so the units cannot come from done times weight taken before dividing; 900
// of 1000 at weight 10 gives 9.
TEST(ProgressWeight, UnitsDoneNeverOverflow) {
  const int64_t huge = int64_t{1} << 62;  // far beyond 32 bits, and 100 times it beyond 64
  EXPECT_EQ(GetProgressUnits(huge / 2, huge, 50), 25);
  EXPECT_EQ(GetProgressUnits(huge, huge, 50), 50);
  EXPECT_EQ(GetProgressUnits(3'000'000'000, 6'000'000'000, 50), 25);
  EXPECT_EQ(GetProgressUnits(500, -1, 0), 0) << "an unknown size gives no units";
  EXPECT_EQ(GetProgressUnits(900, 1000, 10), 9);
}

// Stamps and dates are rendered in local time, so TZ is set and tzset called to make the C library
// read it again before each group of checks. Under EST5 the same instant reads five hours earlier,
// the hour digits falling from 22 to 17, and time zero falls on the day before.
TEST(ResumeFile, StampsAndDatesInLocalTime) {
  ScopedEnvironment env;
  env.Set("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(RenderResumeStamp(1700000000), "20231114221320");
  EXPECT_EQ(RenderRemoteDate(1700000000), "2023-11-14");
  EXPECT_EQ(RenderRemoteDateTime(0), "1970-01-01/00:00:00");
  env.Set("TZ", "EST5");
  ::tzset();
  EXPECT_EQ(RenderResumeStamp(1700000000), "20231114171320");
  EXPECT_EQ(RenderRemoteDate(0), "1969-12-31");
}

// Repeated under three zones to show that the outcome does not depend on the local offset.
TEST(ResumeFile, WithoutARemoteTimeThereIsNoResumeInAnyTimeZone) {
  ScopedEnvironment env;
  TempFolder folder;
  const std::string local = folder.Write("part.bin", "part");
  for (const char* zone : {"UTC", "EST5", "JST-9"}) {
    env.Set("TZ", zone);
    ::tzset();
    SCOPED_TRACE(zone);
    // With no remote time the resume file is written empty, and an empty file never lets the check
    // pass.
    WriteResumeFile(local, std::nullopt);
    EXPECT_EQ(ReadFileText(GetResumeFilePath(local)), "");
    EXPECT_FALSE(ResumeCheckPasses(local, std::nullopt));
    // A stamp of time zero that a server without times would have left.
    folder.Write("part.bin.rsm", RenderResumeStamp(0));
    EXPECT_FALSE(ResumeCheckPasses(local, std::nullopt));
    EXPECT_FALSE(ResumeCheckPasses(local, 0)) << "time zero is no time";
    // A real stamp passes only for the very same remote time; one second later already fails.
    WriteResumeFile(local, 1700000000);
    EXPECT_TRUE(ResumeCheckPasses(local, 1700000000));
    EXPECT_FALSE(ResumeCheckPasses(local, 1700000001));
  }
}

// The resume file holds the stamp, then a newline and the count of failed resumes; a count of zero
// writes the stamp alone, and a noted count leaves the stamp check as it was.
TEST(ResumeFile, NotesTheRunsWhoseResumeFailedBesideTheStamp) {
  TempFolder folder;
  const std::string local = folder.Write("part.bin", "part");
  EXPECT_EQ(GetFailedResumes(local), 0) << "no resume file";
  WriteResumeFile(local, 1700000000);
  const std::string stamp = RenderResumeStamp(1700000000);
  EXPECT_EQ(GetFailedResumes(local), 0);
  NoteFailedResumes(local, 1);
  EXPECT_EQ(ReadFileText(GetResumeFilePath(local)), stamp + "\n1");
  EXPECT_EQ(GetFailedResumes(local), 1);
  EXPECT_TRUE(ResumeCheckPasses(local, 1700000000)) << "the stamp still counts";
  EXPECT_FALSE(ResumeCheckPasses(local, 1700000001));
  NoteFailedResumes(local, 0);
  EXPECT_EQ(ReadFileText(GetResumeFilePath(local)), stamp);
  // A new stamp starts the count anew; a count that is no number is none.
  NoteFailedResumes(local, 3);
  // Writing the stamp again drops the noted count, even when the remote time is unchanged.
  WriteResumeFile(local, 1700000000);
  EXPECT_EQ(GetFailedResumes(local), 0);
  folder.Write("part.bin.rsm", stamp + "\nx");
  EXPECT_EQ(GetFailedResumes(local), 0);
  // Without a stamp there is nothing to note it beside.
  WriteResumeFile(local, std::nullopt);
  NoteFailedResumes(local, 1);
  EXPECT_EQ(ReadFileText(GetResumeFilePath(local)), "");
}

TEST(Internet, ServiceTypes) {
  TempFolder folder;
  const std::string existing = folder.Write("http:x", "a file whose name looks like a scheme");
  CInternet internet(CSettings::GetInstance(), CLog::GetInstance(), CProxyInfo::GetInstance());
  const struct {
    std::string location;
    CInternet::ServiceType service;
  } cases[] = {
      {"http://host/a.zip", CInternet::SERVICE_HTTP},
      {"HTTPS://host/a.zip", CInternet::SERVICE_HTTPS},
      {"ftp://user@host/a.zip", CInternet::SERVICE_FTP},
      {"gopher://host/a.zip", CInternet::SERVICE_UNKNOWN},
      {"file:///tmp/a.zip", CInternet::SERVICE_UNKNOWN},
      {"/no/such/file.zip", CInternet::SERVICE_FILE},
      {"not a url at all", CInternet::SERVICE_FILE},
      {existing, CInternet::SERVICE_FILE},
      {folder.Path().string(), CInternet::SERVICE_FILE},
  };
  for (const auto& row : cases)
    EXPECT_EQ(internet.GetServiceType(row.location), row.service) << row.location;
}

// A manual type gives access 3 with the settings' server for the URL's scheme, and
// directconnection gives 1 with no proxy. Every other type, empty or unrecognised included, gives
// 0 and falls back to the environment: https, with no https variable set, takes all_proxy, and the
// bypass list comes from no_proxy.
TEST(ProxyInfo, TheSettingsTypeChoosesTheProxy) {
  TempFolder folder;
  ScopedEnvironment env;
  env.Set("http_proxy", "http://env-proxy:3128");
  env.Set("ftp_proxy", "http://env-ftp:3128");
  env.Unset("https_proxy");
  env.Unset("HTTPS_PROXY");
  env.Set("all_proxy", "http://env-all:3128");
  env.Set("no_proxy", "localhost");
  // The log stays open across all rows so that the note written for the autoconfigurl case can be
  // found in it afterwards.
  CLog::GetInstance().Open(folder / "log.txt", false);
  const struct {
    const char* type;
    const char* url;
    int access;
    std::string proxy;
    std::string bypass;
  } cases[] = {
      {"manual", "http://h/f", 3, "web:8080", "web:8080"},
      {"manual", "ftp://h/f", 3, "files:2121", "files:2121"},
      {"directconnection", "http://h/f", 1, "", ""},
      {"autodetect", "http://h/f", 0, "http://env-proxy:3128", "localhost"},
      {"autodetect", "https://h/f", 0, "http://env-all:3128", "localhost"},
      {"", "ftp://h/f", 0, "http://env-ftp:3128", "localhost"},
      {"somethingelse", "http://h/f", 0, "http://env-proxy:3128", "localhost"},
      {"autoconfigurl", "http://h/f", 0, "http://env-proxy:3128", "localhost"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.type) + " " + row.url);
    LoadSettings(folder, std::string("[PROXY]\r\nTYPE=") + row.type +
                             "\r\nHTTP=web:8080\r\nFTP=files:2121\r\n");
    // A new proxy info is built for each row, over the settings just reloaded for that row.
    const SProxyLookup lookup =
        CProxyInfo(CSettings::GetInstance(), CLog::GetInstance()).GetProxyInfo(row.url);
    EXPECT_EQ(lookup.accessType, row.access);
    EXPECT_EQ(lookup.proxyServer, row.proxy);
    EXPECT_EQ(lookup.bypassList, row.bypass);
  }
  CLog::GetInstance().Close();
  EXPECT_NE(ReadFileText(folder / "log.txt").find("configuration script cannot be evaluated"),
            std::string::npos);
}

// Post answers false and delivers nothing until an owner is set, and once a newer transfer has
// begun, messages stamped with an older transfer number are refused.
TEST(TransferControl, MessagesOfAnEarlierTransferAreDropped) {
  TestInbox inbox;
  CTransferControl control;
  const uint64_t first = control.BeginTransfer();
  EXPECT_FALSE(control.Post(first, SMessage::Make(WM_TRANSFER_PROGRESS))) << "no owner set yet";
  control.SetOwner(inbox.Ref());
  control.EndTransfer(first);
  const uint64_t second = control.BeginTransfer();
  EXPECT_FALSE(control.Post(first, SMessage::Make(WM_TRANSFER_DONE)));
  EXPECT_TRUE(control.Post(second, SMessage::Make(WM_TRANSFER_DONE)));
  const auto message = inbox.Next(std::chrono::milliseconds(100));
  ASSERT_TRUE(message.has_value());
  // The delivered message carries its transfer number, read back here to show that it is the
  // second transfer's.
  EXPECT_EQ(CInternet::GetTransferNumber(*message), second);
  // A short wait that yields nothing shows that the refused message was never queued.
  EXPECT_FALSE(inbox.Next(std::chrono::milliseconds(50)).has_value());
}

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back. The
// second socket takes another such port but never listens, so connections to it are refused.
TEST(ConnectionProbe, ReachesAnOpenPortAndLogsAClosedOne) {
  TempFolder folder;
  // A listening port, and a port that refuses: bound here but not listening,
  // so that no other program can take it during the test.
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 4), 0);
  ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
  const int openPort = ntohs(address.sin_port);
  const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address.sin_port = 0;
  ::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
  const int closedPort = ntohs(address.sin_port);

  // Each refused host gets its own CRLF line with result code -1, in the order of the list, while
  // a reached host and a name that does not resolve leave nothing in the log.
  const struct {
    const char* name;
    std::string hosts;
    int port;
    bool reached;
    std::string logged;
  } cases[] = {
      {"first closed, second open", "127.0.0.1,localhost", openPort, true, ""},
      {"both closed", "127.0.0.1,127.0.0.2", closedPort, false,
       "Connection to 127.0.0.1 failed, result code: -1\r\n"
       "Connection to 127.0.0.2 failed, result code: -1\r\n"},
      {"a name that does not resolve logs nothing", "no-such-host.invalid", openPort, false, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The log is opened again for each row, and the exact comparison below needs it to start empty
    // every time.
    CLog::GetInstance().Open(folder / "probe.txt", false);
    LoadSettings(folder, "[CONNECTION]\r\nPROBEHOSTS=" + row.hosts +
                             "\r\nPROBEPORT=" + std::to_string(row.port) + "\r\n");
    EXPECT_EQ(CheckInternetConnection(), row.reached);
    CLog::GetInstance().Close();
    EXPECT_EQ(ReadFileText(folder / "probe.txt"), row.logged);
  }
  ::close(closed);
  ::close(listening);
}
