// The report settings of a document: which template and report files to use,
// the eight texts of the report's title block and which optional parts (logo,
// page bottom, table of contents, glossary) go into the report. Each engine
// document holds one by value; the setup dialog edits a copy.
//
// The user's default settings live in "Folioset.INI" in the report folder
// (GetFoliosetFolder): 17 lines, flags as "%d", texts as they are with "***"
// for an empty one. The template, report, table-of-contents and glossary
// file names are never stored there.
//
// Failures are shown as numbered messages (Misc/ErrCode.h) and reported as
// false or an empty text; none reaches the caller as an exception.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The folder of the report's templates, settings and output: the program
// folder's "Manuals & Videos/Folioset" when it exists and may be written,
// else "Torvane/Folioset" in the user's data folder (which the report
// setup fills). No trailing "/".
std::string GetFoliosetFolder();

// When the report folder is the per-user one, copies the program's shipped
// report files into it: each file that the per-user folder lacks or holds
// in an older copy (the user's own settings and the generated files are
// never touched). Nothing when the program's folder is the report folder.
void SeedFoliosetFolder();
// The copy itself: the shipped files of one folder into another.
void SeedReportFolder(const std::filesystem::path& shipped, const std::filesystem::path& folder);

class CReportSpecs {
 public:
  // Unset, every text empty.
  CReportSpecs() = default;

  // Unset, every text empty.
  void Clear();
  bool IsSet() const { return m_bSet; }
  // Every member to its default; the title is the document's title.
  void SetDefaults(const std::string& title);
  // The first missing file name's message number (131-134, 137-139).
  bool Validate(uint16_t& nCode) const;

  // The 17 lines of the settings file. Write throws CFileError(44), Read
  // CFileError(45); a read keeps what it read before the failure. Both
  // glossary choices on at once read as the default choice.
  void Write(FILE* fp) const;
  void Read(FILE* fp);
  // Whole files: false after a shown message (43 open, 44 write, 45 read,
  // 46 close). A failed save keeps the old file.
  bool SaveToFile(const std::filesystem::path& path) const;
  bool LoadFromFile(const std::filesystem::path& path);
  // The defaults with this title, then the saved settings from
  // "Folioset.INI" when there is one (false, silently, when there is none).
  // The title is always the given one afterwards.
  bool LoadSaved(const std::string& title);
  // Writes the record to "Folioset.INI" (making the report folder when the
  // per-user one does not exist yet).
  bool SaveAsDefault() const;

  // Paths in the report folder; an empty template or report name is an
  // assertion failure.
  std::string GetInputFilePath() const;
  std::string GetOutputFilePath() const;
  static std::string GetTempFilePath();
  static std::string GetSettingsFilePath();
  static std::string GetLeftChartFilePath();
  const std::string& GetOutputFileName() const { return m_strOutputFile; }
  // The logo file, or the empty placeholder picture when the logo is off.
  std::string GetLogoFileName() const;
  static std::string GetLeftChartFileName();
  static std::string GetRightTopChartFileName();
  static std::string GetRightMidChartFileName();
  static std::string GetRightBotChartFileName();

  // The included files' texts: empty without touching the disk when the part
  // is off; empty after message 135/140/142 when the file cannot be opened.
  // A name is a file of the report folder; an absolute path is taken as it
  // is (the setup dialog stores files from elsewhere that way).
  std::string ReadPageBottomText() const;
  std::string ReadTableOfContentsText() const;
  // The full glossary when it is chosen, otherwise the mini one.
  std::string ReadGlossaryText() const;

  bool m_bSet = false;
  std::string m_strInputFile;
  std::string m_strOutputFile;
  std::string m_strTitle;
  std::string m_strCompany;
  std::string m_strAddress1;
  std::string m_strAddress2;
  std::string m_strPhoneFax;
  std::string m_strEmailWeb;
  std::string m_strTester;
  std::string m_strDesigner;
  bool m_bLogo = false;
  std::string m_strLogoFile;
  bool m_bPageBottom = false;
  std::string m_strPageBottomFile;
  bool m_bToc = false;
  std::string m_strTocFile;
  bool m_bGlossary = false;
  bool m_bFullGlossary = false;
  std::string m_strFullGlossaryFile;
  bool m_bMiniGlossary = false;
  std::string m_strMiniGlossaryFile;
};
