#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "engine/ProgressWeight.h"
#include "engine/ResumeFile.h"
#include "updater/transfer/TransferFixture.h"

namespace {

constexpr RemoteTime kSourceTime = 1700000000;

// Puts a file into the servers' documents with a known modification time.
std::string Publish(const std::string& name, const std::string& contents) {
  const std::filesystem::path path = CTestServers::Get().WriteDocument(name, contents);
  struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  return path.string();
}

void WriteLocal(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

struct SLocation {
  const char* name;
  std::function<std::string(const std::string& file)> url;
};

std::vector<SLocation> AllServices() {
  CTestServers& servers = CTestServers::Get();
  return {
      {"http", [&servers](const std::string& f) { return servers.HttpUrl() + "/" + f; }},
      {"https", [&servers](const std::string& f) { return servers.HttpsUrl() + "/" + f; }},
      {"ftp", [&servers](const std::string& f) { return servers.FtpUrl() + "/" + f; }},
      {"file path",
       [&servers](const std::string& f) { return (servers.GetDocumentFolder() / f).string(); }},
  };
}

}  // namespace

TEST_F(TransferTest, FullDownloadOverEveryServiceWithBoundedProgress) {
  // 3 MB: a weight of 30 units.
  const std::string contents = MakeContents(3'000'000, 1);
  Publish("full.bin", contents);
  for (const SLocation& location : AllServices()) {
    SCOPED_TRACE(location.name);
    const std::string local = m_folder / (std::string("new folder/") + location.name + ".bin");
    const STransferOutcome outcome = Download(location.url("full.bin"), local);
    ASSERT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(ReadFile(local), contents);
    EXPECT_FALSE(std::filesystem::exists(GetResumeFilePath(local))) << "no resume asked";
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_LE(outcome.progress.size(), 30u);
    int64_t last = 0;
    for (const auto& [done, weight] : outcome.progress) {
      EXPECT_EQ(weight, 30);
      EXPECT_GT(done, last) << "each message moves forward";
      last = done;
    }
    EXPECT_EQ(last, 30);
  }
  EXPECT_NE(Log().find("CInternet::DownloadFile -> full.bin"), std::string::npos);
  EXPECT_EQ(Log().find("passive mode"), std::string::npos) << "active mode served the FTP file";
}

TEST_F(TransferTest, ResumeContinuesAPartialFileToAnIdenticalOne) {
  const std::string contents = MakeContents(2'000'000, 2);
  Publish("resume.bin", contents);
  for (const SLocation& location : AllServices()) {
    SCOPED_TRACE(location.name);
    const std::string local = m_folder / (std::string(location.name) + ".part");
    WriteLocal(local, contents.substr(0, 1'500'000));
    WriteLocal(GetResumeFilePath(local), RenderResumeStamp(kSourceTime));
    const STransferOutcome outcome = Download(location.url("resume.bin"), local, true);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(ReadFile(local), contents);
    // Counting from the start of the file: the first report is already past
    // the part that was there.
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_GE(outcome.progress.front().first, 14);
    EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(kSourceTime));
  }
}

TEST_F(TransferTest, AStaleOrMissingStampStartsTheFileAnew) {
  const std::string contents = MakeContents(200'000, 3);
  Publish("stale.bin", contents);
  const struct {
    const char* name;
    std::optional<std::string> stamp;
  } cases[] = {
      {"the remote file changed since", RenderResumeStamp(kSourceTime - 60)},
      {"time zero never resumes", std::string("19700101000000")},
      {"no resume file", std::nullopt},
  };
  for (const SLocation& location : AllServices()) {
    for (const auto& row : cases) {
      SCOPED_TRACE(std::string(location.name) + ": " + row.name);
      const std::string local = m_folder / "stale.part";
      WriteLocal(local, std::string(150'000, 'x'));
      std::filesystem::remove(GetResumeFilePath(local));
      if (row.stamp) WriteLocal(GetResumeFilePath(local), *row.stamp);
      const STransferOutcome outcome = Download(location.url("stale.bin"), local, true);
      ASSERT_TRUE(outcome.done);
      EXPECT_EQ(ReadFile(local), contents);
      EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(kSourceTime));
    }
  }
}

// Only a partial file that is the run's own is resumed: one of another
// account, one with a second name, one others may write, or a link is
// dropped, and the file is made new beside whatever held the old one, which
// stays as it was.
TEST_F(TransferTest, APartialFileNotTheRunsOwnStartsTheFileAnew) {
  const std::string contents = MakeContents(200'000, 4);
  Publish("notown.bin", contents);
  const std::string local = m_folder / "notown.part";
  const std::string other = m_folder / "other.bin";
  const std::string kept(150'000, 'k');
  const struct {
    const char* name;
    std::function<void()> prepare;
  } cases[] = {
      {"owned by another account", [&] { ASSERT_EQ(0, ::chown(local.c_str(), 65534, 65534)); }},
      {"a second name", [&] { std::filesystem::create_hard_link(local, other); }},
      {"writable by its group", [&] { ASSERT_EQ(0, ::chmod(local.c_str(), 0664)); }},
      {"a link to another file",
       [&] {
         std::filesystem::rename(local, other);
         std::filesystem::create_symlink(other, local);
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (::geteuid() != 0 && std::string(row.name) == "owned by another account") {
      std::printf("skipped \"%s\": only root can give a file to another account\n", row.name);
      continue;
    }
    std::filesystem::remove(other);
    std::filesystem::remove(local);
    WriteLocal(local, kept);
    WriteLocal(GetResumeFilePath(local), RenderResumeStamp(kSourceTime));
    row.prepare();
    const STransferOutcome outcome = Download(Servers().HttpUrl() + "/notown.bin", local, true);
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(ReadFile(local), contents);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(local.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(::geteuid(), st.st_uid);
    EXPECT_EQ(1u, st.st_nlink);
    EXPECT_EQ(0u, st.st_mode & (S_IWGRP | S_IWOTH));
    if (std::filesystem::exists(other)) EXPECT_EQ(ReadFile(other), kept);
  }
}

TEST_F(TransferTest, AFileThatChangesBetweenRequestsIsFetchedWhole) {
  // Each request gets the next version; the stamp is that of the version
  // the first request sees, so the resume asks for the rest, and the server
  // answers the If-Range of a changed file with the whole new version.
  const std::string url = Servers().FaultUrl() + "/changing/300000?changes";
  const std::string local = m_folder / "changing.part";
  WriteLocal(local, FaultServerBody(300000, 1).substr(0, 100000));
  WriteLocal(GetResumeFilePath(local), RenderResumeStamp(1700000000 + 3600));
  const STransferOutcome outcome = Download(url, local, true);
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(ReadFile(local), FaultServerBody(300000, 2));
}

TEST_F(TransferTest, AServerThatIgnoresTheRangeStartsTheFileOver) {
  const std::string local = m_folder / "norange.part";
  WriteLocal(local, std::string(1000, 'x'));
  WriteLocal(GetResumeFilePath(local), RenderResumeStamp(1700000000));
  const STransferOutcome outcome = Download(Servers().FaultUrl() + "/norange/5000", local, true);
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(ReadFile(local), FaultServerBody(5000, 0));
}

TEST_F(TransferTest, HttpFaultsEndInAnError) {
  MakeInternet(1000);
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"connection dropped mid-body", Servers().FaultUrl() + "/drop/50000/100000"},
      {"body stalls past the time-out", Servers().FaultUrl() + "/stall/50000/100000"},
      {"no answer at all", Servers().FaultUrl() + "/stallheaders"},
      {"404 with a body", Servers().FaultUrl() + "/notfound"},
      {"a body that drips below the floor", Servers().FaultUrl() + "/drip/2"},
      {"401 without credentials", Servers().HttpUrl() + "/auth/secret.bin"},
      {"closed port", "http://127.0.0.1:1/x.bin"},
  };
  Servers().WriteDocument("auth/secret.bin", "protected");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string local = m_folder / "fault.bin";
    const STransferOutcome outcome = Download(row.url, local);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.done);
  }
}

TEST_F(TransferTest, AFailedTransferLogsItsReason) {
  Publish("reason.bin", MakeContents(1000, 8));
  const struct {
    const char* name;
    std::string url;
    std::string local;
    const char* logged;
  } cases[] = {
      {"a redirect loop", Servers().FaultUrl() + "/loop", m_folder / "loop.bin",
       "Downloading error: Maximum (10) redirects followed"},
      {"an error answer", Servers().FaultUrl() + "/notfound", m_folder / "notfound.bin",
       "Downloading error: the server answered with status 404"},
      {"a full disk", Servers().HttpUrl() + "/reason.bin", "/dev/full",
       "Downloading error: the local file cannot be written: No space left on device"},
      {"a full disk, from a path", (Servers().GetDocumentFolder() / "reason.bin").string(),
       "/dev/full", "Downloading error: the local file cannot be written: No space left on device"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const size_t logged = Log().size();
    EXPECT_TRUE(Download(row.url, row.local).error);
    EXPECT_NE(Log().find(row.logged, logged), std::string::npos) << Log().substr(logged);
  }
  // A device given as the local path is written, never removed or replaced
  // by a file made new.
  struct stat st {};
  ASSERT_EQ(0, ::lstat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The HTTP login answers a 401 only where the credentials variables may
// go: the update's own origin and CONNECTION CREDENTIALHOSTS. The same
// server named "localhost" is another host.
TEST_F(TransferTest, ServerCredentialsOpenAProtectedFileOnlyOnTheHostsThatMayHaveThem) {
  Servers().WriteDocument("auth/protected.bin", "the protected file");
  const std::string port = Servers().HttpUrl().substr(Servers().HttpUrl().rfind(':'));
  const std::string updateHost = "http://127.0.0.1" + port;
  const std::string otherHost = "http://localhost" + port;
  const std::string refused =
      "The HTTP login (CONNECTION HTTPUSERNAME) is not given to the host localhost" + port +
      ", which asks for one; the way out: add localhost" + port +
      " to CONNECTION CREDENTIALHOSTS, if it is meant to have it";
  const struct {
    const char* what;
    std::string settings;
    std::string location;
    bool opens;
  } rows[] = {
      {"the update's own host", "[UPDATEINFO]\r\nURL=" + updateHost + "/u.xml\r\n",
       updateHost + "/auth/protected.bin", true},
      {"another host", "[UPDATEINFO]\r\nURL=" + updateHost + "/u.xml\r\n",
       otherHost + "/auth/protected.bin", false},
      {"another host that CREDENTIALHOSTS names",
       "[UPDATEINFO]\r\nURL=" + updateHost +
           "/u.xml\r\n[CONNECTION]\r\nCREDENTIALHOSTS=a.example, LocalHost" + port + "\r\n",
       otherHost + "/auth/protected.bin", true},
      {"no update host", "", updateHost + "/auth/protected.bin", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LoadSettings(row.settings);
    MakeInternet();
    m_internet->SetHttpCredentials(CTestServers::kHttpUser, CTestServers::kHttpPassword);
    const std::string local = m_folder / "protected.bin";
    std::filesystem::remove(local);
    const size_t logged = Log().size();
    EXPECT_EQ(Download(row.location, local).done, row.opens) << Log().substr(logged);
    EXPECT_EQ(ReadFile(local) == "the protected file", row.opens);
    EXPECT_EQ(Log().find(CTestServers::kHttpPassword), std::string::npos);
    if (std::string(row.what) == "another host")
      EXPECT_NE(Log().find(refused, logged), std::string::npos) << Log().substr(logged);
    if (row.opens) EXPECT_EQ(Log().find("is not given to the host", logged), std::string::npos);
  }
}

// One rule for the login of every protocol: only the update's own origin
// (scheme, host and port), the same host over https and the origins
// CONNECTION CREDENTIALHOSTS names get one, each hop of a redirect judged on
// its own and plain http never after https, and a host is the one the
// request connects to. A host that asks and gets none is named in the log
// with the way to allow it. 127.0.0.1, 127.0.0.2 and localhost are three
// hosts of the same servers, and each server's port another origin; the
// FTP servers note who got USER and PASS.
TEST_F(TransferTest, EveryLoginGoesOnlyToTheOriginsTheRuleAllows) {
  Servers().WriteDocument("auth/rule.bin", "the protected file");
  Servers().WriteDocument("rule.bin", "the protected file");
  const std::string http = Servers().HttpUrl();
  const std::string port = http.substr(http.rfind(':'));
  const auto portOf = [](const std::string& url) { return url.substr(url.rfind(':') + 1); };
  const std::string httpsPort = portOf(Servers().HttpsUrl());
  const std::string otherPort = portOf(Servers().HttpOtherUrl());
  const auto ftp = [&](const char* address, bool asks) {
    return Servers().FtpLoginUrl(address, asks) + "/rule.bin";
  };
  const std::string asksPort = portOf(Servers().FtpLoginUrl("127.0.0.1", true));
  const std::string openPort = portOf(Servers().FtpLoginUrl("127.0.0.1", false));
  const auto settings = [](const std::string& url, const std::string& hosts = "") {
    return "[UPDATEINFO]\r\nURL=" + url + "/u.xml\r\n[CONNECTION]\r\nCREDENTIALHOSTS=" + hosts +
           "\r\n";
  };
  const std::string update = settings(http);
  const std::string listed = settings(
      http, "a.example, 127.0.0.2:" + asksPort + ",127.0.0.2:" + openPort + ",LocalHost" + port);
  const std::string ftpUpdate = settings(Servers().FtpLoginUrl("127.0.0.1", true));
  const std::string localhostUpdate = settings("http://localhost" + port);
  const std::string httpsUpdate = settings(Servers().HttpsUrl(), "127.0.0.1" + port);
  // The FTP server that asks, named so that a parser that ends the host at
  // the backslash takes 127.0.0.1 while the request goes to 127.0.0.2.
  const std::string ftpHidden = ftp("127.0.0.1\\@127.0.0.2", true);
  const auto refused = [](const std::string& login, const std::string& host) {
    return "The " + login + " login (CONNECTION " + login + "USERNAME) is not given to the host " +
           host + ", which asks for one; the way out: add " + host +
           " to CONNECTION CREDENTIALHOSTS, if it is meant to have it";
  };
  const auto to = [&](const std::string& scheme, const std::string& toPort) {
    return http + "/to/" + scheme + "/" + toPort + "/auth/rule.bin";
  };
  const struct {
    const char* what;
    std::string settings;
    std::string location;
    bool opens;
    const char* loginTo;  // the address an FTP server got the login on
    std::string logged;   // the refusal; empty: none
  } rows[] = {
      {"ftp, the update's own origin, asks", ftpUpdate, ftp("127.0.0.1", true), true, "127.0.0.1",
       ""},
      {"ftp, another port of the update host, asks", update, ftp("127.0.0.1", true), false, nullptr,
       refused("FTP", "127.0.0.1:" + asksPort)},
      {"ftp, another host, asks", update, ftp("127.0.0.2", true), false, nullptr,
       refused("FTP", "127.0.0.2:" + asksPort)},
      {"ftp, another host listed, asks", listed, ftp("127.0.0.2", true), true, "127.0.0.2", ""},
      {"ftp, another host, does not ask", update, ftp("127.0.0.2", false), true, nullptr, ""},
      {"ftp, another host listed, does not ask", listed, ftp("127.0.0.2", false), true, "127.0.0.2",
       ""},
      {"ftp, no update host, asks", "", ftp("127.0.0.1", true), false, nullptr,
       refused("FTP", "127.0.0.1:" + asksPort)},
      {"ftp, another host behind the update host's name, asks", ftpUpdate, ftpHidden, false,
       nullptr, refused("FTP", "127.0.0.2:" + asksPort)},
      {"http, the update host redirects to a listed host, which asks", listed,
       http + "/tohost/localhost/auth/rule.bin", true, nullptr, ""},
      {"http, the update host redirects to another host, which asks", update,
       http + "/tohost/localhost/auth/rule.bin", false, nullptr,
       refused("HTTP", "localhost" + port)},
      {"http, another host redirects to the update host, which asks", localhostUpdate,
       http + "/tohost/localhost/auth/rule.bin", true, nullptr, ""},
      {"http, the update host redirects to another host, which does not ask", update,
       http + "/tohost/localhost/rule.bin", true, nullptr, ""},
      {"http, another host behind the update host's name, asks", update,
       "http://127.0.0.1\\@localhost" + port + "/auth/rule.bin", false, nullptr,
       refused("HTTP", "localhost" + port)},
      {"http, another port of the update host, asks", update,
       Servers().HttpOtherUrl() + "/auth/rule.bin", false, nullptr,
       refused("HTTP", "127.0.0.1:" + otherPort)},
      {"http, the update host redirects to another port of it, which asks", update,
       to("http", otherPort), false, nullptr, refused("HTTP", "127.0.0.1:" + otherPort)},
      {"http, the update host redirects to another port of it that is listed, which asks",
       settings(http, "127.0.0.1:" + otherPort), to("http", otherPort), true, nullptr, ""},
      {"http, the update host redirects to https on another port, which asks", update,
       to("https", httpsPort), false, nullptr, refused("HTTP", "127.0.0.1:" + httpsPort)},
      {"http, the update host redirects to https on a listed port, which asks",
       settings(http, "127.0.0.1:" + httpsPort), to("https", httpsPort), true, nullptr, ""},
      {"https, a listed plain http port asks", httpsUpdate, http + "/auth/rule.bin", true, nullptr,
       ""},
      {"https, the update host redirects to a listed plain http port, which asks", httpsUpdate,
       Servers().HttpsUrl() + "/to/http/" + portOf(http) + "/auth/rule.bin", false, nullptr,
       "The HTTP login (CONNECTION HTTPUSERNAME) is not given to the host 127.0.0.1" + port +
           ", which asks for one over plain http after a redirect from https; the way out: let "
           "the redirect lead to https"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LoadSettings(row.settings);
    m_internet->SetHttpCredentials(CTestServers::kHttpUser, CTestServers::kHttpPassword);
    m_internet->SetFtpCredentials(CTestServers::kFtpUser, CTestServers::kFtpPassword);
    const std::string local = m_folder / "rule.bin";
    std::filesystem::remove(local);
    const size_t logged = Log().size();
    const size_t noted = Servers().FtpLogins().size();
    EXPECT_EQ(Download(row.location, local).done, row.opens) << Log().substr(logged);
    EXPECT_EQ(ReadFile(local) == "the protected file", row.opens);
    const std::string logins = Servers().FtpLogins().substr(noted);
    for (const std::string address : {"127.0.0.1", "127.0.0.2"}) {
      const bool given = row.loginTo && address == row.loginTo;
      EXPECT_EQ(logins.find(address + " USER user\n") != std::string::npos, given)
          << address << ":\n"
          << logins;
      EXPECT_EQ(logins.find(address + " PASS secret\n") != std::string::npos, given)
          << address << ":\n"
          << logins;
    }
    if (row.logged.empty()) {
      EXPECT_EQ(Log().find("is not given to the host", logged), std::string::npos)
          << Log().substr(logged);
    } else {
      EXPECT_NE(Log().find(row.logged, logged), std::string::npos) << Log().substr(logged);
    }
  }
  EXPECT_EQ(Log().find("secret"), std::string::npos) << "no password is logged";
}

TEST_F(TransferTest, RedirectIsFollowedWithoutTheCredentials) {
  // The redirect leads to another host name, which must not get them.
  LoadSettings("[UPDATEINFO]\r\nURL=" + Servers().FaultUrl() + "/u.xml\r\n");
  m_internet->SetHttpCredentials(CTestServers::kHttpUser, CTestServers::kHttpPassword);
  const std::string local = m_folder / "whoami.txt";
  ASSERT_TRUE(Download(Servers().FaultUrl() + "/login/redirect", local).done);
  EXPECT_EQ(ReadFile(local), "none");
}

TEST_F(TransferTest, TheSizeIsAskedWithoutReadingTheBody) {
  const std::string fault = Servers().FaultUrl();
  const struct {
    const char* name;
    std::string url;
    int64_t size;
  } cases[] = {
      // A GET is refused there: only HEAD gives the size.
      {"HEAD", fault + "/headonly/35000000", 35000000},
      // Those refuse HEAD: a GET of the first byte answers.
      {"a range of one byte", fault + "/changing/300000?size", 300000},
      {"a length without a range", fault + "/endless/1000000000000", 1000000000000},
      {"a body without a length", fault + "/chunked/50000", kUnknownRemoteSize},
      {"an endless body without a length", fault + "/endless", kUnknownRemoteSize},
      {"an error answer", fault + "/notfound", -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m_internet->GetFileSize(row.url), row.size);
  }
  const std::string local = m_folder / "chunked.bin";
  const STransferOutcome outcome = Download(fault + "/chunked/50000", local);
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(ReadFile(local), FaultServerBody(50000, 0));
  EXPECT_TRUE(outcome.progress.empty()) << "an unknown size gives no percentage";
}

TEST_F(TransferTest, ADownloadPastItsLimitsFailsWithTheReason) {
  // The floor's window is far longer than the bound on the whole transfer.
  MakeInternet(30000);
  STransferLimits bytes;
  bytes.maxBytes = 100000;
  STransferLimits time;
  time.maxMilliseconds = 2000;
  const struct {
    const char* name;
    std::string url;
    STransferLimits limits;
    const char* logged;
  } cases[] = {
      {"an endless body", Servers().FaultUrl() + "/endless", bytes,
       "Downloading error: the file is larger than 100000 bytes, the most it may have"},
      {"a length above the limit", Servers().FaultUrl() + "/endless/1000000000000", bytes,
       "Downloading error: the file is larger than 100000 bytes, the most it may have"},
      {"a file above the limit over ftp", Servers().FtpUrl() + "/limit.bin", bytes,
       "Downloading error: the file is larger than 100000 bytes, the most it may have"},
      {"a file above the limit on a path", (Servers().GetDocumentFolder() / "limit.bin").string(),
       bytes, "Downloading error: the file is larger than 100000 bytes, the most it may have"},
      {"a body that drips above the floor", Servers().FaultUrl() + "/drip/20000", time,
       "Downloading error: Operation timed out"},
  };
  Publish("limit.bin", MakeContents(300000, 7));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string local = m_folder / "limited.bin";
    const size_t logged = Log().size();
    ASSERT_TRUE(m_internet->DownloadFile(row.url, local, false, row.limits));
    EXPECT_TRUE(m_inbox.NextOf(WM_TASK_ERROR, std::chrono::seconds(60)).has_value());
    EXPECT_NE(Log().find(row.logged, logged), std::string::npos) << Log().substr(logged);
    EXPECT_FALSE(std::filesystem::exists(local)) << "no resume: nothing of it is kept";
  }
}

// After each kind of cut the partial file stays only where a later run can
// resume it: resume asked for, a remote time in its resume file, and not
// past the file's limit.
TEST_F(TransferTest, EachKindOfCutKeepsThePartialFileOnlyWhenItCanBeResumed) {
  MakeInternet(30000);
  const std::string fault = Servers().FaultUrl();
  STransferLimits limit;
  limit.maxBytes = 100000;
  const struct {
    const char* name;
    std::string url;
    bool resume;
    STransferLimits limits;
    bool stop;          // stopped by the caller once bytes arrived
    int64_t failure;    // of the error; -1: no error is reported
    int64_t keptBytes;  // of the partial file; -1: none is left
  } cases[] = {
      {"an endless body past the limit", fault + "/endless", true, limit, false,
       TRANSFER_PAST_LIMIT, -1},
      {"a length above the limit", fault + "/endless/1000000000000", true, limit, false,
       TRANSFER_PAST_LIMIT, -1},
      {"a dropped connection without resume",
       fault + "/drop/50000/200000",
       false,
       {},
       false,
       TRANSFER_FAILED,
       -1},
      {"a dropped connection with resume",
       fault + "/drop/50000/200000",
       true,
       {},
       false,
       TRANSFER_FAILED,
       50000},
      {"a dropped connection past the limit", fault + "/drop/150000/200000", true, limit, false,
       TRANSFER_PAST_LIMIT, -1},
      {"a stop of a file without a remote time", fault + "/endless", true, {}, true, -1, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string local = m_folder / "cut.bin";
    std::filesystem::remove(local);
    std::filesystem::remove(GetResumeFilePath(local));
    if (row.stop) {
      ASSERT_TRUE(m_internet->DownloadFile(row.url, local, row.resume, row.limits));
      // Bytes arrive without a progress message (no size is known).
      std::error_code error;
      for (int i = 0; i < 30000 && std::filesystem::file_size(local, error) < 1000000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GE(std::filesystem::file_size(local, error), 1000000u);
      m_internet->StopTransfer();
      m_internet->StopAll();  // the stopped transfer has ended with its thread
      MakeInternet(30000);
    } else {
      const STransferOutcome outcome = Download(row.url, local, row.resume, row.limits);
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.failure, row.failure);
    }
    if (row.keptBytes < 0) {
      EXPECT_FALSE(std::filesystem::exists(local));
      EXPECT_FALSE(std::filesystem::exists(GetResumeFilePath(local)));
    } else {
      EXPECT_EQ(ReadFile(local), FaultServerBody(200000, 0).substr(0, row.keptBytes));
      EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(1700000000));
    }
  }
}

// A range request answered with anything but the rest of the file costs one
// fetch of the whole file in the same run; a server error keeps the partial
// file for the next run. The log says which.
TEST_F(TransferTest, ABadAnswerToAResumeCostsOneWholeDownload) {
  const std::string fault = Servers().FaultUrl();
  const struct {
    const char* name;
    const char* kind;
    int requests;  // that the server had: the first, the range, the whole file
    const char* logged;
  } cases[] = {
      {"a 206 from byte 0", "from0", 3, "answered with status 206 from byte 0: the partial file"},
      {"a 206 without Content-Range", "norange", 3,
       "answered with status 206 without Content-Range: the partial file"},
      {"a 416", "416", 3, "answered with status 416: the partial file"},
      {"a 200 with the whole file", "200", 2, "answered with status 200: the partial file"},
  };
  const std::string contents = FaultServerBody(300000, 0);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = std::string("/badresume/") + row.kind + "/300000?" + row.kind;
    const std::string local = m_folder / (std::string(row.kind) + ".part");
    WriteLocal(local, contents.substr(0, 100000));
    WriteLocal(GetResumeFilePath(local), RenderResumeStamp(1700000000));
    const size_t logged = Log().size();
    const STransferOutcome outcome = Download(fault + path, local, true);
    ASSERT_TRUE(outcome.done) << Log().substr(logged);
    EXPECT_EQ(ReadFile(local), contents);
    EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(1700000000));
    EXPECT_NE(Log().find(row.logged, logged), std::string::npos) << Log().substr(logged);
    EXPECT_NE(Log().find("are dropped and the whole file is fetched", logged), std::string::npos);
    const std::string count = m_folder / "count.txt";
    ASSERT_TRUE(Download(fault + "/requests" + path, count).done);
    EXPECT_EQ(ReadFile(count), std::to_string(row.requests));
  }
  // A server error now: this run fails, the next one resumes.
  const std::string local = m_folder / "503.part";
  WriteLocal(local, contents.substr(0, 100000));
  WriteLocal(GetResumeFilePath(local), RenderResumeStamp(1700000000));
  size_t logged = Log().size();
  const STransferOutcome outcome = Download(fault + "/badresume/503/300000", local, true);
  EXPECT_TRUE(outcome.error);
  EXPECT_EQ(ReadFile(local), contents.substr(0, 100000));
  EXPECT_TRUE(ResumeCheckPasses(local, 1700000000));
  EXPECT_EQ(GetFailedResumes(local), 1) << "the failed resume is noted";
  EXPECT_NE(Log().find("the resume at byte 100000 was answered with status 503: the partial file "
                       "is kept for the next run",
                       logged),
            std::string::npos)
      << Log().substr(logged);
  // A server that fails every request, the first one too, keeps it as well;
  // no resume was tried.
  EXPECT_TRUE(Download(fault + "/status/503", local, true).error);
  EXPECT_EQ(ReadFile(local), contents.substr(0, 100000));
  EXPECT_TRUE(ResumeCheckPasses(local, 1700000000));
  EXPECT_EQ(GetFailedResumes(local), 1);
  // The resume fails on the next run as well (the server fails every range
  // request): the partial file is dropped and the file fetched whole.
  logged = Log().size();
  ASSERT_TRUE(Download(fault + "/badresume/503/300000", local, true).done) << Log().substr(logged);
  EXPECT_EQ(ReadFile(local), contents);
  EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(1700000000));
  EXPECT_NE(Log().find("the resume at byte 100000 was answered with status 503, on 2 runs in a "
                       "row: the partial file and its resume file are dropped and the whole file "
                       "is fetched",
                       logged),
            std::string::npos)
      << Log().substr(logged);
  // A partial file longer than the file may be is never resumed.
  STransferLimits limit;
  limit.maxBytes = 300000;
  WriteLocal(local, std::string(300001, 'x'));
  ASSERT_TRUE(Download(fault + "/badresume/503/300000", local, true, limit).done);
  EXPECT_EQ(ReadFile(local), contents);
  EXPECT_NE(Log().find("(300001 bytes) is larger than the 300000 bytes the file has"),
            std::string::npos);
}

// The resume file is outside input: a count of failed resumes at the top of
// an int is one more run in a row than allowed, not a negative count that
// keeps the partial file for ever.
TEST_F(TransferTest, AFailedResumeCountAtTheTopOfAnIntDropsThePartialFile) {
  const std::string contents = FaultServerBody(300000, 0);
  const std::string local = m_folder / "top.part";
  WriteLocal(local, contents.substr(0, 100000));
  WriteLocal(GetResumeFilePath(local), RenderResumeStamp(1700000000) + "\n2147483647");
  const size_t logged = Log().size();
  ASSERT_TRUE(Download(Servers().FaultUrl() + "/badresume/503/300000", local, true).done)
      << Log().substr(logged);
  EXPECT_EQ(ReadFile(local), contents);
  EXPECT_NE(Log().find("on 2147483648 runs in a row: the partial file and its resume file are "
                       "dropped",
                       logged),
            std::string::npos)
      << Log().substr(logged);
}

// A size that cannot be had is logged with the address and the reason.
TEST_F(TransferTest, AFailedSizeQueryLogsItsAddressAndReason) {
  const std::string fault = Servers().FaultUrl();
  const struct {
    const char* name;
    std::string location;
    std::string logged;
  } cases[] = {
      {"a redirect loop", fault + "/loop", "Maximum (10) redirects followed"},
      {"500", fault + "/status/500", "the server answered with status 500"},
      // (the settings name no update host, so the way out allows the host too)
      {"401 without a login set", Servers().HttpUrl() + "/auth/size.bin",
       "The host " + Servers().HttpUrl().substr(7) +
           " asks for an HTTP login, and none is set; the way out: set CONNECTION HTTPUSERNAME and "
           "HTTPPASSWORD to the login it takes, add " +
           Servers().HttpUrl().substr(7) + " to CONNECTION CREDENTIALHOSTS, and run again"},
      {"a redirect to file://", fault + "/tofile", "Protocol \"file\" not supported"},
      {"a missing file path", m_folder / "missing.bin", "no such file"},
  };
  Servers().WriteDocument("auth/size.bin", "protected");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const size_t logged = Log().size();
    EXPECT_EQ(m_internet->GetFileSize(row.location), -1);
    EXPECT_NE(Log().find("Size query of " + row.location + " failed: " + row.logged, logged),
              std::string::npos)
        << Log().substr(logged);
  }
}

TEST_F(TransferTest, UntrustedCertificateIsRefused) {
  Publish("trusted.bin", "x");
  m_internet->SetCaFile(m_folder.Write("other-ca.pem", ""));
  const STransferOutcome outcome = Download(Servers().HttpsUrl() + "/trusted.bin", m_folder / "t");
  EXPECT_TRUE(outcome.error);
}

TEST_F(TransferTest, SizeAndDateQueries) {
  Publish("query.bin", MakeContents(12345, 4));
  const std::string date = RenderRemoteDate(kSourceTime);
  const std::string dateTime = RenderRemoteDateTime(kSourceTime);
  const struct {
    const char* name;
    std::string location;
    int64_t size;
    std::string date;
    std::string dateTime;
  } cases[] = {
      // An HTTP location's time is its Last-Modified; without one, time zero.
      {"http", Servers().HttpUrl() + "/query.bin", 12345, date, dateTime},
      {"http without Last-Modified", Servers().FaultUrl() + "/pattern/0/10", 10, "1970-01-01",
       "1970-01-01/00:00:00"},
      {"http 404", Servers().HttpUrl() + "/missing.bin", -1, "1970-01-01", "1970-01-01/00:00:00"},
      {"ftp", Servers().FtpUrl() + "/query.bin", 12345, date, dateTime},
      {"ftp missing file", Servers().FtpUrl() + "/missing.bin", -1, "1970-01-01",
       "1970-01-01/00:00:00"},
      {"ftp missing folder", Servers().FtpUrl() + "/nowhere/query.bin", -1, "1970-01-01",
       "1970-01-01/00:00:00"},
      {"file path", (Servers().GetDocumentFolder() / "query.bin").string(), 12345, date, dateTime},
      {"missing file path", m_folder / "missing.bin", -1, "1970-01-01", "1970-01-01/00:00:00"},
      {"unserved scheme", "gopher://127.0.0.1/query.bin", -1, "1970-01-01", "1970-01-01/00:00:00"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m_internet->GetFileSize(row.location), row.size);
    EXPECT_EQ(m_internet->GetRemoteDate(row.location), row.date);
    EXPECT_EQ(m_internet->GetRemoteDateTime(row.location), row.dateTime);
  }
  EXPECT_NE(Log().find("FTP Establish Connection error. SetCurrentDirectory(/nowhere) failed."),
            std::string::npos);
}

TEST_F(TransferTest, LocationsThatCannotBeOpenedReportNothing) {
  for (const std::string location :
       {std::string("gopher://127.0.0.1/x.bin"), m_folder / "no such file.bin"}) {
    SCOPED_TRACE(location);
    EXPECT_FALSE(m_internet->DownloadFile(location, m_folder / "out.bin", false));
    EXPECT_FALSE(m_inbox.Next(std::chrono::milliseconds(200)).has_value())
        << "the caller reports it, once";
  }
}

TEST_F(TransferTest, TheDownloadLineShowsNoPasswordOfTheLocation) {
  // Behind a proxy that refuses every connection: only the log lines count.
  LoadSettings("[PROXY]\r\nTYPE=manual\r\nHTTP=127.0.0.1:1\r\nFTP=127.0.0.1:1\r\n");
  MakeInternet();
  // A URL without a path has no file name but its authority, credentials
  // and all; the first is the text the selector harness once found.
  const std::string kept = ReadFile(std::filesystem::path(TORVANE_SOURCE_DIR) /
                                    "tests/fixtures/fuzz/selector/password-without-path.txt");
  ASSERT_EQ(kept, "http://:seu@u");
  const struct {
    std::string location;
    const char* password;
    const char* line;
  } cases[] = {
      {kept, "seu", "CInternet::DownloadFile -> :***@u"},
      {"https://user:secret@updates.example.com?channel=beta", "secret",
       "CInternet::DownloadFile -> user:***@updates.example.com?channel=beta"},
      {"ftp://user:pa/ss@ftp.example.com", "pa/ss",
       "CInternet::DownloadFile -> user:***@ftp.example.com"},
      {"gopher://user:secret@example.com", "secret",
       "CInternet::DownloadFile -> user:***@example.com"},
      // With a path the line keeps naming the file alone.
      {"http://user:secret@updates.example.com/app/updatefile.xml", "secret",
       "CInternet::DownloadFile -> updatefile.xml"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.location);
    Download(row.location, m_folder / "out.bin");
    const std::string log = Log();
    EXPECT_EQ(log.find(row.password), std::string::npos);
    EXPECT_NE(log.find(std::string(row.line) + "\r\n"), std::string::npos) << log;
  }
}

TEST_F(TransferTest, FtpServerRefusingActiveModeIsServedPassively) {
  const std::string contents = MakeContents(100'000, 5);
  Publish("passive.bin", contents);
  const std::string local = m_folder / "passive.bin";
  ASSERT_TRUE(Download(Servers().FtpUrl(false) + "/passive.bin", local).done);
  EXPECT_EQ(ReadFile(local), contents);
  // The log names the server's refusal, not what curl made of it.
  const std::string log = Log();
  EXPECT_NE(log.find("FTP active mode failed, passive mode is used: the server refused active "
                     "mode (it answered \"502 Active mode is not allowed here.\")\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("inet_ntop"), std::string::npos) << log;
  EXPECT_EQ(log.find("errno"), std::string::npos) << log;
}

TEST_F(TransferTest, FtpLoginWithTheSettingsCredentials) {
  Publish("login.bin", "ftp login");
  // The update's own host: the one that gets the login.
  LoadSettings("[UPDATEINFO]\r\nURL=" + Servers().FtpUrl() + "/u.xml\r\n");
  m_internet->SetFtpCredentials("user", "secret");
  const std::string local = m_folder / "login.bin";
  ASSERT_TRUE(Download(Servers().FtpUrl() + "/login.bin", local).done);
  EXPECT_EQ(ReadFile(local), "ftp login");
  m_internet->SetFtpCredentials("user", "wrong");
  EXPECT_FALSE(m_internet->DownloadFile(Servers().FtpUrl() + "/login.bin", local, false));
  EXPECT_EQ(Log().find("secret"), std::string::npos);
  EXPECT_EQ(Log().find("wrong"), std::string::npos);
}

TEST_F(TransferTest, StopLeavesThePartialFileAndItsResumeFile) {
  MakeInternet(10000);
  const std::string local = m_folder / "stopped.bin";
  ASSERT_TRUE(
      m_internet->DownloadFile(Servers().FaultUrl() + "/stall/600000/1000000", local, true));
  ASSERT_TRUE(m_inbox.NextOf(WM_TRANSFER_PROGRESS).has_value());
  m_internet->StopTransfer();
  // Progress posted before the stop may still come; no end does.
  while (auto message = m_inbox.Next(std::chrono::milliseconds(500)))
    EXPECT_EQ(message->m_id, WM_TRANSFER_PROGRESS) << "a stop reports no end";
  // The next download waits for the stopped one and runs.
  Publish("after-stop.bin", "next");
  const STransferOutcome next = Download(Servers().HttpUrl() + "/after-stop.bin", m_folder / "n");
  EXPECT_TRUE(next.done);
  EXPECT_GT(std::filesystem::file_size(local), 0u);
  EXPECT_LE(std::filesystem::file_size(local), 600000u);
  EXPECT_EQ(ReadFile(GetResumeFilePath(local)), RenderResumeStamp(1700000000));
}

TEST_F(TransferTest, AReadOnlyLocalFileIsOverwritten) {
  Publish("readonly.bin", "new contents");
  const std::string local = m_folder / "readonly.bin";
  WriteLocal(local, "old");
  ::chmod(local.c_str(), 0444);
  ASSERT_TRUE(Download((Servers().GetDocumentFolder() / "readonly.bin").string(), local).done);
  EXPECT_EQ(ReadFile(local), "new contents");
  EXPECT_EQ(std::filesystem::last_write_time(local),
            std::filesystem::last_write_time(Servers().GetDocumentFolder() / "readonly.bin"))
      << "a copied file keeps the source's time";
}

TEST_F(TransferTest, AFileThatIsCompleteAlreadyIsNotReadAgain) {
  const std::string contents = MakeContents(100'000, 6);
  Publish("complete.bin", contents);
  for (const SLocation& location : AllServices()) {
    SCOPED_TRACE(location.name);
    const std::string local = m_folder / (std::string(location.name) + ".complete");
    WriteLocal(local, contents);
    WriteLocal(GetResumeFilePath(local), RenderResumeStamp(kSourceTime));
    const STransferOutcome outcome = Download(location.url("complete.bin"), local, true);
    ASSERT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.progress.empty()) << "nothing was read";
    EXPECT_EQ(ReadFile(local), contents);
  }
}
