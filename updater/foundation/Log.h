// The log of one update run. Every thread of the run writes to it; each line
// is written whole, one thread at a time, and ends with CR LF. Lines carry
// no passwords, and the run's own words are never changed for it:
// - a line the run composed (WriteOwn) keeps its words, paths, commands and
//   ways out; what came into it from outside was masked where it entered
//   (MaskOutside for a server's answer, an error text or a typed text,
//   MaskLocation for a URL the run may have put credentials into); only the
//   password part of any URL and the value of any "password=" (or of a
//   "-...password" option) are masked in it as well;
// - a line of unknown parts (Write) has, besides, every form of every
//   password masked wherever it stands, inside words too.
// Masking twice gives what masking once gave.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static CLog& GetInstance();

  // "Updater log for " + application name + ".txt", the name made safe.
  static std::string GetLogFileName(std::string_view applicationName);

  // Creates or empties the file and keeps it open; throws std::system_error
  // when it cannot be created or is not a plain file (a symbolic link is
  // never followed).
  void Open(const std::string& path, bool timeStamps);
  void EnableTimeStamps(bool enable);
  // One line; nothing is written while no file is open.
  void Write(std::string_view text);
  // One line the run composed itself (see above).
  void WriteOwn(std::string_view text);
  // For notes that arise before the log is open (while the settings are
  // read): kept and written as the first lines of the run, when the time
  // stamps are switched on (or at the latest when the log closes).
  void WriteWhenOpen(std::string_view text);
  void WriteOwnWhenOpen(std::string_view text);
  // For a run that keeps no log of its own: the notes kept so far are
  // appended to the file at path, with time stamps, and the file is closed
  // again. Nothing happens without notes or while a log is open.
  void AppendPendingTo(const std::string& path);
  // The local time as "%02d:%02d:%02d:%03d".
  std::string GetTimeStamp() const;
  void Close();
  bool IsOpen() const;

  // From now on the lines that cannot be written (no file is open, or its
  // write failed) are kept, the last kKeptLines of them, so that a run whose
  // log is lost can still say why it failed; false stops and forgets them.
  static constexpr size_t kKeptLines = 20;
  void KeepUnwritten(bool keep);
  // The lines kept so far (masked as written lines are), and the errno of
  // the first write that failed (0 when only no file was open); keeping
  // goes on.
  std::vector<std::string> TakeUnwritten(int* writeError = nullptr);

  // A number that grows by one with every line written (or kept unwritten).
  uint64_t GetLineNumber() const;
  // Of the last kKeptLines lines written or kept (masked, without their time
  // stamps), those after the line numbered after, oldest first: what a run
  // logged as a step failed, so that it can name the cause.
  std::vector<std::string> GetRecentLines(uint64_t after = 0) const;

  // Texts masked as "***" wherever they stand in a line, inside words too
  // (the settings keep their passwords here, in each form a run writes them:
  // GetSecretForms); replaces the earlier list.
  void SetSecrets(std::vector<std::string> secrets);
  // The text masked as a line of the log is: for what the run says
  // elsewhere (stderr, which cron mails).
  std::string Mask(std::string_view text) const;
  std::string MaskOwn(std::string_view text) const;
  // Text from outside, where it enters a line of the run (a server's answer,
  // the network library's error text, a header, a text typed or read from a
  // file): every form of every password masked wherever it stands, and the
  // password of every URL.
  std::string MaskOutside(std::string_view text) const;
  // A location from the settings or a description, which the run may have
  // put credentials into (KeepShownLocation): those it put there masked, and
  // the password of every URL; the rest of it, a folder named as a password
  // is too, stays.
  std::string MaskLocation(std::string_view location) const;
  // Where credentials were put into a location: the location as it is used
  // and as it is shown (shown: with "***" where each password went).
  // Beyond kShownLocations of them, a location is masked as outside text.
  static constexpr size_t kShownLocations = 4096;
  void KeepShownLocation(std::string location, std::string shown);

  // Tests set a clock of their own; an empty one restores the system clock.
  void SetClock(Clock clock);

 private:
  CLog() = default;
  ~CLog();
  void WriteLocked(std::string_view text, bool own);
  void WriteWhenOpenLocked(std::string_view text, bool own);
  void FlushPendingLocked();
  std::string TimeStampLocked() const;

  mutable std::mutex m_mutex;
  int m_fd = -1;
  bool m_timeStamps = false;
  std::vector<std::pair<std::string, bool>> m_pending;  // text, own
  Clock m_clock;
  std::vector<std::string> m_secrets;
  std::vector<std::pair<std::string, std::string>> m_shownLocations;  // used, shown
  bool m_shownLocationsFull = false;
  bool m_keepUnwritten = false;
  std::vector<std::string> m_unwritten;
  int m_writeError = 0;
  uint64_t m_lineNumber = 0;
  std::deque<std::string> m_recent;  // the last kKeptLines lines, up to m_lineNumber
};

// Of the lines a run logged, the last one that tells a failure (an error,
// a refusal, something that cannot be done, ...); the summary of a failed
// description download names only the address, so the line before it,
// which says why, counts instead. None when no line does.
std::optional<std::string> FindFailureLine(const std::vector<std::string>& lines);

// The text with the password of every "scheme://user:password@" masked.
std::string MaskUrlPasswords(std::string_view text);
// The text with every occurrence of every secret masked, then its password
// values and URL passwords. A secret met inside a run of "*" takes the run
// with it, a value that is all "*" is left, and what one pass leaves is
// masked again until nothing changes: masking what was masked changes
// nothing.
std::string MaskSecrets(std::string_view text, std::vector<std::string> secrets);
// The forms a password takes in what a run writes: as it is, percent-encoded
// (as it goes into a URL, with upper- and lower-case digits) and, with a
// user name, the base64 of "user:password" a Basic header carries. None for
// an empty password.
std::vector<std::string> GetSecretForms(const std::string& password,
                                        const std::string& userName = {});
// Writes the line and a line end to stderr, masked as the log masks its
// lines (PrintOwn: as it masks the run's own, WriteOwn).
void PrintMasked(const std::string& line);
void PrintOwn(const std::string& line);
// CLog::MaskOutside and CLog::MaskLocation of the run's log.
std::string MaskOutside(std::string_view text);
std::string MaskLocation(std::string_view location);
