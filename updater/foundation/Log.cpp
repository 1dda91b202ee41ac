#include "foundation/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/UrlOrigin.h"
#include "platform/AsciiText.h"
#include "platform/Base64.h"
#include "platform/SafeFileWriter.h"

CLog& CLog::GetInstance() {
  static CLog instance;
  return instance;
}

CLog::~CLog() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string CLog::GetLogFileName(std::string_view applicationName) {
  return "Updater log for " + MakeSafeFileName(applicationName) + ".txt";
}

void CLog::Open(const std::string& path, bool timeStamps) {
  std::lock_guard lock(m_mutex);
  // Never through a link: a link planted where the log goes would otherwise
  // have the file it names emptied and written. The file is emptied only
  // once it is known to be a plain file (and a planted pipe fails the open
  // rather than blocking it).
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) platform::KeepOwnersBits(fd, 0644);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
    const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    throw std::system_error(err, std::generic_category(), "cannot create " + path);
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
  m_timeStamps = timeStamps;
}

void CLog::EnableTimeStamps(bool enable) {
  std::lock_guard lock(m_mutex);
  m_timeStamps = enable;
  if (enable) FlushPendingLocked();
}

void CLog::Write(std::string_view text) {
  std::lock_guard lock(m_mutex);
  WriteLocked(text, false);
}

void CLog::WriteOwn(std::string_view text) {
  std::lock_guard lock(m_mutex);
  WriteLocked(text, true);
}

void CLog::WriteWhenOpen(std::string_view text) {
  std::lock_guard lock(m_mutex);
  WriteWhenOpenLocked(text, false);
}

void CLog::WriteOwnWhenOpen(std::string_view text) {
  std::lock_guard lock(m_mutex);
  WriteWhenOpenLocked(text, true);
}

void CLog::WriteWhenOpenLocked(std::string_view text, bool own) {
  if (m_fd >= 0 && m_timeStamps) {
    WriteLocked(text, own);
  } else {
    m_pending.emplace_back(text, own);
  }
}

void CLog::AppendPendingTo(const std::string& path) {
  std::lock_guard lock(m_mutex);
  if (m_pending.empty() || m_fd >= 0) return;
  // As Open, never through a link, and only into a plain file.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    platform::KeepOwnersBits(fd, 0644);
    m_fd = fd;
    const bool timeStamps = m_timeStamps;
    m_timeStamps = true;
    FlushPendingLocked();
    m_timeStamps = timeStamps;
    m_fd = -1;
  }
  ::close(fd);
}

std::string CLog::GetTimeStamp() const {
  std::lock_guard lock(m_mutex);
  return TimeStampLocked();
}

void CLog::Close() {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return;
  FlushPendingLocked();
  ::close(m_fd);
  m_fd = -1;
}

bool CLog::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_fd >= 0;
}

void CLog::SetSecrets(std::vector<std::string> secrets) {
  std::lock_guard lock(m_mutex);
  m_secrets = std::move(secrets);
}

void CLog::KeepShownLocation(std::string location, std::string shown) {
  std::lock_guard lock(m_mutex);
  if (location == shown) return;
  for (const auto& [used, kept] : m_shownLocations)
    if (used == location && kept == shown) return;
  if (m_shownLocations.size() >= kShownLocations) {
    m_shownLocationsFull = true;
    return;
  }
  m_shownLocations.emplace_back(std::move(location), std::move(shown));
}

void CLog::SetClock(Clock clock) {
  std::lock_guard lock(m_mutex);
  m_clock = std::move(clock);
}

void CLog::WriteLocked(std::string_view text, bool own) {
  if (m_fd < 0 && !m_keepUnwritten) return;
  std::string line;
  if (m_timeStamps) line = TimeStampLocked() + " => ";
  std::string masked = MaskSecrets(text, own ? std::vector<std::string>() : m_secrets);
  line += masked;
  ++m_lineNumber;
  if (m_recent.size() == kKeptLines) m_recent.pop_front();
  m_recent.push_back(std::move(masked));
  const auto keep = [&](int error) {
    if (!m_keepUnwritten) return;
    if (error != 0 && m_writeError == 0) m_writeError = error;
    if (m_unwritten.size() == kKeptLines) m_unwritten.erase(m_unwritten.begin());
    m_unwritten.push_back(line);
  };
  if (m_fd < 0) {
    keep(0);
    return;
  }
  line += "\r\n";
  // A failed write loses the line from the file; the caller goes on
  // undisturbed.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      line.resize(line.size() - 2);
      keep(error);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void CLog::KeepUnwritten(bool keep) {
  std::lock_guard lock(m_mutex);
  m_keepUnwritten = keep;
  m_unwritten.clear();
  m_writeError = 0;
}

std::vector<std::string> CLog::TakeUnwritten(int* writeError) {
  std::lock_guard lock(m_mutex);
  if (writeError) *writeError = m_writeError;
  m_writeError = 0;
  return std::exchange(m_unwritten, {});
}

uint64_t CLog::GetLineNumber() const {
  std::lock_guard lock(m_mutex);
  return m_lineNumber;
}

std::vector<std::string> CLog::GetRecentLines(uint64_t after) const {
  std::lock_guard lock(m_mutex);
  const uint64_t first = m_lineNumber - m_recent.size();  // the number before the oldest kept
  const size_t skip =
      after > first ? static_cast<size_t>(std::min<uint64_t>(after - first, m_recent.size())) : 0;
  return {m_recent.begin() + static_cast<std::ptrdiff_t>(skip), m_recent.end()};
}

namespace {

// A mark counts as a word of the line's own text: "failover-rb",
// "errors.txt" or a path or address that holds a mark says nothing of how
// the run went.
bool IsWordCharacter(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (std::isalnum(c) || c == '_' || c == '-') return true;
  return c == '.' && at + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[at + 1]));
}

bool HasSlash(std::string_view token) {
  return token.find('/') != std::string_view::npos;
}

// Which of the blank-separated tokens of a line belong to a path or an
// address: each that holds a "/", and the words of a path with blanks
// ("/opt/Crash Error Reporter/bin/b"): those up to a later token that goes
// on with a "/" without starting a path or address of its own, or, at a
// path's end, as far as the words with it name something on disk. A path
// with blanks in more than one of its folders is looked up from its start.
std::vector<bool> FindPathWords(const std::vector<std::string_view>& tokens) {
  std::vector<bool> inPath(tokens.size(), false);
  // The path so far, up to the token at carriedTo that goes on with it.
  std::string carried;
  size_t carriedTo = tokens.size();
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (!HasSlash(tokens[i])) continue;
    inPath[i] = true;
    const size_t slash = tokens[i].find('/');
    const std::string own(
        tokens[i].substr(tokens[i].find("://") == std::string_view::npos ? slash : 0));
    const std::string whole = i == carriedTo ? carried + std::string(tokens[i]) : own;
    carriedTo = tokens.size();
    size_t next = i + 1;
    while (next < tokens.size() && !HasSlash(tokens[next])) ++next;
    const std::string_view after = next < tokens.size() ? tokens[next] : std::string_view();
    if (!after.empty() && after.front() != '/' && after.find("://") == std::string_view::npos &&
        after.front() != '(' && after.front() != '"') {
      carried = whole + ' ';
      for (size_t k = i + 1; k < next; ++k) {
        inPath[k] = true;
        carried += std::string(tokens[k]) + ' ';
      }
      carriedTo = next;
      continue;
    }
    if (next == i + 1) continue;
    for (std::string path : {own, whole}) {
      if (path.front() != '/') continue;
      for (size_t k = i + 1; k < next; ++k) {
        path += ' ';
        path += tokens[k];
        std::string named = path;
        while (!named.empty() &&
               std::string_view(":,;.)\"'").find(named.back()) != std::string_view::npos)
          named.pop_back();
        struct stat st {};
        if (::lstat(named.c_str(), &st) == 0)
          for (size_t m = i + 1; m <= k; ++m) inPath[m] = true;
      }
    }
  }
  return inPath;
}

bool TellsFailure(std::string_view line) {
  static constexpr std::string_view kMarks[] = {
      "error",  "errors",  "fail",      "fails",     "failed",  "failure",   "refused",
      "cannot", "not set", "timed out", "not found", "corrupt", "corrupted", "no disk space"};
  // The words outside paths and addresses, lower-cased.
  std::vector<std::string_view> tokens;
  for (size_t start = 0; start < line.size();) {
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    if (end > start) tokens.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  const std::vector<bool> inPath = FindPathWords(tokens);
  std::string words;
  for (size_t i = 0; i < tokens.size(); ++i)
    if (!inPath[i]) words += platform::AsciiLower(tokens[i]) + ' ';
  for (const std::string_view mark : kMarks) {
    for (size_t at = words.find(mark); at != std::string::npos; at = words.find(mark, at + 1)) {
      const size_t after = at + mark.size();
      if ((at == 0 || !IsWordCharacter(words, at - 1)) &&
          (after >= words.size() || !IsWordCharacter(words, after)))
        return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> FindFailureLine(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->starts_with("Downloading Update List Error")) continue;
    if (TellsFailure(*line)) return *line;
  }
  return std::nullopt;
}

void CLog::FlushPendingLocked() {
  if (m_fd < 0) return;
  for (const auto& [text, own] : m_pending) WriteLocked(text, own);
  m_pending.clear();
}

std::string CLog::TimeStampLocked() const {
  using namespace std::chrono;
  const system_clock::time_point now = m_clock ? m_clock() : system_clock::now();
  const auto whole = floor<seconds>(now);
  const std::time_t t = system_clock::to_time_t(whole);
  const long long ms = duration_cast<milliseconds>(now - whole).count();
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d:%03lld", local.tm_hour, local.tm_min,
                local.tm_sec, ms);
  return buffer;
}

std::string MaskUrlPasswords(std::string_view text) {
  std::string out(text);
  for (size_t k = out.find("://"); k != std::string::npos; k = out.find("://", k + 3)) {
    // The network library also reads "ftp:///user:pw@host" as a URL with
    // credentials; in a file URL the third "/" starts the path.
    const bool bFile = k >= 4 && platform::AsciiLower(out.substr(k - 4, 4)) == "file";
    const size_t begin = k + 3 + (!bFile && k + 3 < out.size() && out[k + 3] == '/' ? 1 : 0);
    const size_t urlEnd = std::min(out.find_first_of(" \t\"'", begin), out.size());
    const size_t hostEnd = std::min(out.find_first_of("/?#", begin), urlEnd);
    const std::string_view authority = std::string_view(out).substr(begin, hostEnd - begin);
    size_t at = authority.rfind('@');
    size_t colon = authority.substr(0, at == std::string_view::npos ? 0 : at).find(':');
    if (at == std::string_view::npos) {
      // Credentials are put into URLs as they are: a password holding "/",
      // "?" or "#" moves its "@" past where the host seems to end, and one
      // holding blanks or quotes past where the URL seems to end.
      colon = authority.find(':');
      if (colon == std::string_view::npos) continue;
      size_t lastAt = std::string_view(out).substr(0, urlEnd).rfind('@');
      if (lastAt == std::string_view::npos || lastAt < hostEnd) {
        // Past a blank or quote only when what comes before it cannot be a
        // port and path ("host:8080/x then a@b" keeps its text); the "@"
        // searched for is the last one before the next URL. A password may
        // hold both: "bob:x?it's@h" has no port after its colon.
        const std::string_view afterColon = authority.substr(colon + 1);
        const bool bPort = !afterColon.empty() &&
                           afterColon.find_first_not_of("0123456789") == std::string_view::npos;
        if ((hostEnd != urlEnd && bPort) || urlEnd == out.size()) continue;
        const size_t nextUrl = std::min(out.find("://", urlEnd), out.size());
        lastAt = std::string_view(out).substr(0, nextUrl).rfind('@');
        if (lastAt == std::string_view::npos || lastAt < urlEnd) continue;
      }
      at = lastAt - begin;
    }
    if (colon == std::string_view::npos) continue;
    out.replace(begin + colon + 1, at - colon - 1, "***");
  }
  return out;
}

namespace {

bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) || c == '_';
}

using SSpans = std::vector<std::pair<size_t, size_t>>;  // begin, end

// Adds the span of the value of every "...password=value" and
// "-...password value" (the settings values and the command-line options
// that carry one), up to the next blank, quote, "&" or ";".
void FindPasswordValues(const std::string& text, SSpans& spans) {
  static constexpr std::string_view kKey = "password";
  const std::string lower = platform::AsciiLower(text);
  size_t found = 0;  // the end of the last value found
  for (size_t k = lower.find(kKey); k != std::string::npos; k = lower.find(kKey, k + 1)) {
    size_t value = k + kKey.size();
    if (value >= text.size() || k < found) continue;
    if (text[value] == '=') {
      ++value;
    } else {
      size_t word = k;
      while (word > 0 && IsWordByte(text[word - 1])) --word;
      const bool bOption = word > 0 && text[word - 1] == '-';
      if (!bOption || text[value] != ' ') continue;
      value = text.find_first_not_of(' ', value);
      if (value == std::string::npos) continue;
    }
    const size_t end = std::min(text.find_first_of(" \t\"'&;", value), text.size());
    if (end == value) continue;
    // A value of stars is a mask already, or nothing to hide.
    if (text.find_first_not_of('*', value) >= end) {
      found = end;
      continue;
    }
    spans.emplace_back(value, end);
    found = end;
  }
}

}  // namespace

namespace {

std::string MaskSecretsOnce(std::string_view text, const std::vector<std::string>& secrets) {
  // Every occurrence of each secret, inside words too: one written against
  // a word ("Bearer%httppassword%", "%httppassword%2026") stands inside a
  // longer word, and a mask that spared words would show it there. And
  // every password value, whatever it is. All are found in the text as it
  // is, so that neither hides the other; overlapping ones are masked as
  // one. Then every URL password.
  const std::string original(text);
  SSpans spans;
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = original.find(secret); at != std::string::npos;
         at = original.find(secret, at + 1)) {
      // One met inside a run of "*" (a mask of an earlier pass, or a secret
      // of stars) takes the run with it.
      size_t begin = at;
      size_t end = at + secret.size();
      if (original[begin] == '*')
        while (begin > 0 && original[begin - 1] == '*') --begin;
      if (original[end - 1] == '*')
        while (end < original.size() && original[end] == '*') ++end;
      spans.emplace_back(begin, end);
    }
  }
  FindPasswordValues(original, spans);
  std::sort(spans.begin(), spans.end());
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < spans.size();) {
    const size_t begin = spans[i].first;
    size_t end = spans[i].second;
    // Overlapping spans go as one; one that only touches the next does not.
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(original, copied, begin - copied);
    out += "***";
    copied = end;
  }
  out.append(original, copied, std::string::npos);
  return MaskUrlPasswords(out);
}

}  // namespace

std::string MaskSecrets(std::string_view text, std::vector<std::string> secrets) {
  // A mask may join what is around it into a longer value, or a secret
  // with stars in it: masked again until nothing changes, so that masking
  // what was masked changes nothing. Each pass that changes the text takes
  // letters out of it or shortens a run of stars, so the passes end; the
  // bound only guards that.
  std::string masked = MaskSecretsOnce(text, secrets);
  for (size_t pass = 0; pass <= text.size() + 2; ++pass) {
    std::string again = MaskSecretsOnce(masked, secrets);
    if (again == masked) break;
    masked = std::move(again);
  }
  return masked;
}

std::vector<std::string> GetSecretForms(const std::string& password, const std::string& userName) {
  if (password.empty()) return {};
  std::vector<std::string> forms{password, PercentEncode(password)};
  // Percent-encoded with lower-case digits, as some servers echo it.
  std::string lower = forms.back();
  for (size_t at = lower.find('%'); at != std::string::npos; at = lower.find('%', at + 1))
    for (size_t k = at + 1; k < at + 3 && k < lower.size(); ++k)
      lower[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[k])));
  forms.push_back(std::move(lower));
  // The Basic header's form of the login.
  if (!userName.empty()) forms.push_back(platform::EncodeBase64(userName + ":" + password));
  return forms;
}

std::string CLog::Mask(std::string_view text) const {
  std::lock_guard lock(m_mutex);
  return MaskSecrets(text, m_secrets);
}

std::string CLog::MaskOwn(std::string_view text) const {
  return MaskSecrets(text, {});
}

std::string CLog::MaskOutside(std::string_view text) const {
  return Mask(text);
}

std::string CLog::MaskLocation(std::string_view location) const {
  std::lock_guard lock(m_mutex);
  // Past the bound, where it went is no longer known: all of it is masked.
  if (m_shownLocationsFull) return MaskSecrets(location, m_secrets);
  std::string text(location);
  for (const auto& [used, shown] : m_shownLocations) {
    for (size_t at = text.find(used); at != std::string::npos; at = text.find(used, at)) {
      text.replace(at, used.size(), shown);
      at += shown.size();
    }
  }
  return MaskUrlPasswords(text);
}

void PrintMasked(const std::string& line) {
  const std::string text = CLog::GetInstance().Mask(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

void PrintOwn(const std::string& line) {
  const std::string text = CLog::GetInstance().MaskOwn(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

std::string MaskOutside(std::string_view text) {
  return CLog::GetInstance().MaskOutside(text);
}

std::string MaskLocation(std::string_view location) {
  return CLog::GetInstance().MaskLocation(location);
}
