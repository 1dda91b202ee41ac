#include "foundation/BackupJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/RestoreInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"

bool CBackupJournal::Open(const std::string& path) {
  Close();
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (!existed) platform::KeepOwnersBits(fd, 0600);
  if (!existed &&
      (::fsync(fd) != 0 || !platform::SyncFolder(std::filesystem::path(path).parent_path()))) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  return true;
}

namespace {

// No path the file system holds, and no value this updater reads back,
// has a NUL byte: a journal line with one would give back another value
// than the one recorded, so such a value is refused.
bool HasNul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

bool HasNul(const std::vector<CSectionVersion>& sections) {
  return std::any_of(sections.begin(), sections.end(), [](const CSectionVersion& section) {
    return HasNul(section.name) || HasNul(section.version);
  });
}

// The lines as the journal holds them, line ends included; the reader
// takes a line only when it is the one these give for what it read.
std::string FormatCompletionLine(const SInstallCompletion& completion) {
  std::string line = "    <COMPLETED" + FormatXmlAttribute("version", completion.versionBefore) +
                     FormatXmlAttribute("newversion", completion.newVersion) +
                     (completion.restoreInfo ? "" : FormatXmlAttribute("restoreinfo", "false")) +
                     ">";
  for (const CSectionVersion& section : completion.sectionsBefore) {
    line += "<BEFORE" + FormatXmlAttribute("name", section.name) +
            FormatXmlAttribute("version", section.version) + " />";
  }
  for (const CSectionVersion& section : completion.sections) {
    line += "<AFTER" + FormatXmlAttribute("name", section.name) +
            FormatXmlAttribute("version", section.version) + " />";
  }
  return line + "</COMPLETED>\r\n";
}

constexpr std::string_view kRollbackLine = "    <ROLLBACK />\r\n";

std::string FormatCopyTargetLine(const std::string& target) {
  return "    <COPYTARGET" + FormatXmlAttribute("path", target) + " />\r\n";
}

}  // namespace

bool CBackupJournal::Record(const CBackupAction& action) {
  if (HasNul(action.GetFirst()) || HasNul(action.GetSecond()) || HasNul(action.GetValueType()))
    return false;
  return AppendLine(MakeRestoreAction(action)->FormatLine());
}

bool CBackupJournal::RecordCompletion(const SInstallCompletion& completion) {
  if (HasNul(completion.versionBefore) || HasNul(completion.newVersion) ||
      HasNul(completion.sectionsBefore) || HasNul(completion.sections))
    return false;
  return AppendLine(FormatCompletionLine(completion));
}

bool CBackupJournal::RecordRollback() {
  return AppendLine(std::string(kRollbackLine));
}

bool CBackupJournal::RecordCopyTarget(const std::string& target) {
  if (HasNul(target)) return false;
  return AppendLine(FormatCopyTargetLine(target));
}

bool CBackupJournal::AppendLine(const std::string& line) {
  if (m_fd < 0) return false;
  const off_t size = ::lseek(m_fd, 0, SEEK_END);
  if (size < 0) return false;
  size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A piece of a line would join the next one: it goes again.
      if (::ftruncate(m_fd, size) != 0) {
        // Nothing more can be recorded safely.
        Close();
      }
      return false;
    }
    written += static_cast<size_t>(n);
  }
  if (::fdatasync(m_fd) != 0) {
    if (::ftruncate(m_fd, size) != 0) Close();
    return false;
  }
  return true;
}

void CBackupJournal::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CBackupJournal::Clear(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
  if (!std::filesystem::remove(path, ec)) return false;
  platform::SyncFolder(std::filesystem::path(path).parent_path());
  return true;
}

std::optional<std::vector<CBackupAction>> CBackupJournal::Read(const std::string& path,
                                                               std::string* damage) {
  auto contents = Load(path, damage);
  if (!contents) return std::nullopt;
  return std::move(contents->actions);
}

namespace {

// The BEFORE or AFTER pairs of a COMPLETED line; false when one of them is
// not as written.
bool ReadSections(CXmlDocument& document, const char* element,
                  std::vector<CSectionVersion>& sections) {
  document.ResetSearch();
  while (document.FindNextElement(element)) {
    if (!IsElementAsWritten(document, {"name", "version"}) || !HasNoChildren(document))
      return false;
    sections.push_back({document.GetAttribute("name"), document.GetAttribute("version")});
  }
  return true;
}

int CountElements(CXmlDocument& document, const char* name) {
  document.ResetSearch();
  int count = 0;
  while (document.FindNextElement(name)) ++count;
  return count;
}

// One complete line, its line end included, into the contents; false when
// it is not one of the lines a journal holds, byte for byte as the writer
// writes what it holds. The XML reader alone takes more (a NUL byte, an
// entity without its ";", an attribute without its value): a line that
// reads as another than the one written would undo other changes.
bool ReadLine(const std::string& line, SJournalContents& contents) {
  if (!line.ends_with("\r\n")) return false;
  CXmlDocument document;
  if (!document.ParseText(line.substr(0, line.size() - 2)) || document.HasContentBesideElements())
    return false;
  if (document.FindNextElement("ROLLBACK")) {
    if (line != kRollbackLine) return false;
    contents.completion.reset();
    return true;
  }
  if (document.FindNextElement("COPYTARGET")) {
    if (!IsElementAsWritten(document, {"path"}) || !HasNoChildren(document)) return false;
    contents.copyTargets.push_back(document.GetAttribute("path"));
    return line == FormatCopyTargetLine(contents.copyTargets.back());
  }
  if (document.FindNextElement("COMPLETED")) {
    if (!IsElementAsWritten(document, {"version", "newversion"}, {"restoreinfo"})) return false;
    SInstallCompletion completion;
    completion.versionBefore = document.GetAttribute("version");
    completion.newVersion = document.GetAttribute("newversion");
    // An install with rollback off keeps no backups, so no restore
    // information either.
    if (document.HasAttribute("restoreinfo")) {
      if (document.GetAttribute("restoreinfo") != "false") return false;
      completion.restoreInfo = false;
    }
    document.EnterElement();
    if (CountElements(document, "") !=
            CountElements(document, "BEFORE") + CountElements(document, "AFTER") ||
        !ReadSections(document, "BEFORE", completion.sectionsBefore) ||
        !ReadSections(document, "AFTER", completion.sections))
      return false;
    contents.completion = std::move(completion);
    return line == FormatCompletionLine(*contents.completion);
  }
  if (!document.FindNextElement("ACTION")) return false;
  // The action as "restoreinfo.xml" holds it, read as strictly.
  CRestoreInfo actions;
  if (!actions.ReadText("<RESTOREINFO version=\"\"><ACTIONS>" + line +
                        "</ACTIONS></RESTOREINFO>") ||
      actions.GetActionCount() != 1)
    return false;
  contents.actions.push_back(ToBackupAction(*actions.GetAction(0)));
  return line == actions.GetAction(0)->FormatLine();
}

}  // namespace

std::optional<SJournalContents> CBackupJournal::Load(const std::string& path, std::string* damage) {
  if (damage) damage->clear();
  std::string text;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  if (!platform::ReadWholeFile(path, text, &ec)) {
    if (damage) *damage = "it cannot be read: " + ec.message();
    return std::nullopt;
  }
  SJournalContents contents;
  size_t start = 0;
  int number = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    ++number;
    if (!ReadLine(text.substr(start, end + 1 - start), contents)) {
      // A line that was written whole and no longer reads as written: what
      // it recorded, and whether the lines after it still mean what they
      // did, is lost, so nothing of the journal is taken.
      if (damage) *damage = "it cannot be read: line " + std::to_string(number) + " is damaged";
      return std::nullopt;
    }
  }
  // What follows the last line end is a line the crash cut off: the change
  // it was about to record was never made.
  return contents;
}
