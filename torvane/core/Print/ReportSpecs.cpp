/*
 * Finds the report folder, fills the per-user copy from the shipped files, and keeps a document's
 * report settings: defaults, validation, the 17-line settings file, and the paths and texts of the
 * report's files. Every relative name is joined to GetFoliosetFolder's result at the time of the
 * call, so all paths follow whichever folder is in use. Read, Write and the open and close checks
 * raise CFileError. The nearest catch in this file shows the message number and returns false, or
 * the text read so far. LoadSaved applies the defaults before Read so that fields the file does
 * not hold keep default names.
 */
#include "Print/ReportSpecs.h"

#include "Misc/AppDirectory.h"
#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"
#include "Misc/Util.h"
#include "platform/SpecialFolders.h"

#include <unistd.h>

#include <system_error>

namespace {

constexpr const char* kSource = "Print\\ReportSpecs";

// Fixed names in the report folder, unlike the template and included-file names that the settings
// hold.
constexpr const char* kSettingsFile = "Folioset.INI";
constexpr const char* kTempFile = "DefaultTempFile.html";
constexpr const char* kNullLogoFile = "DefaultNullLogo.bmp";
constexpr const char* kLeftChartFile = "DefaultLeftChart.bmp";
constexpr const char* kRightTopChartFile = "DefaultRightTopChart.bmp";
constexpr const char* kRightMidChartFile = "DefaultRightMidChart.bmp";
constexpr const char* kRightBotChartFile = "DefaultRightBotChart.bmp";

std::string ProgramFoliosetFolder() {
  return GetAppDirectory() + "/Manuals & Videos/Folioset";
}

std::string UserFoliosetFolder() {
  return platform::GetSpecialFolderPath(platform::SpecialFolder::AppData) + "Torvane/Folioset";
}

// GetFoliosetFolder checks the disk on each call, so the folder can change between two calls if
// the program folder's writability changes.
std::string InFolder(const std::string& name) {
  return GetFoliosetFolder() + "/" + name;
}

// A stored file name: a file of the report folder, or an absolute path.
std::string ResolveReportFile(const std::string& name) {
  // "DefaultToc.html" becomes the report folder plus "/DefaultToc.html". A path the setup dialog
  // stored from elsewhere, already absolute, is kept as it is.
  return std::filesystem::path(name).is_absolute() ? name : InFolder(name);
}

// Files of the report folder that the program writes; seeding never
// replaces them.
bool IsWrittenByProgram(const std::string& name) {
  // Only these four names are skipped. Every other shipped file, including the right-hand chart
  // pictures, is copied when it is newer. "DefaultFileOutput.html" is the report name that
  // SetDefaults gives.
  for (const char* pszName : {kSettingsFile, kTempFile, kLeftChartFile, "DefaultFileOutput.html"})
    if (name == pszName) return true;
  return false;
}

// The whole file as text, or the message number of what failed.
std::string ReadIncludedFile(const std::string& name, size_t nReserve, uint16_t nOpenCode,
                             uint16_t nCloseCode) {
  std::string text;
  try {
    // When the open fails, the result stays empty.
    FilePtr fp = OpenFileForReading(ResolveReportFile(name));
    if (!fp) throw CFileError(nOpenCode);
    // The reserve is only a capacity hint that differs per part. It does not cap what is read.
    text.reserve(nReserve);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, fp.get())) > 0) text.append(buffer, n);
    // A failed close shows nCloseCode, but the text already read is still returned.
    if (std::fclose(fp.release()) != 0) throw CFileError(nCloseCode);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
  }
  return text;
}

}  // namespace

std::string GetFoliosetFolder() {
  const std::string folder = ProgramFoliosetFolder();
  std::error_code error;
  // The program folder is used only when the process may write to it, because the settings file,
  // work file, report and left chart are written here. The error_code overload makes a missing
  // folder read as false instead of throwing.
  if (std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0)
    return folder;
  return UserFoliosetFolder();
}

void SeedFoliosetFolder() {
  const std::filesystem::path shipped = ProgramFoliosetFolder();
  const std::filesystem::path folder = GetFoliosetFolder();
  // Comparing with the shipped folder itself keeps files from being copied onto themselves when
  // the program folder is the report folder.
  if (folder != shipped) SeedReportFolder(shipped, folder);
}

void SeedReportFolder(const std::filesystem::path& shipped, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(shipped, error)) return;
  // A failed create is not checked here; each copy_file below then fails on its own, and that
  // failure is also ignored.
  fs::create_directories(folder, error);
  for (const fs::directory_entry& entry : fs::directory_iterator(shipped, error)) {
    const std::string name = entry.path().filename().string();
    // Directories and other non-regular entries are skipped, as are the files the program writes.
    if (!entry.is_regular_file(error) || IsWrittenByProgram(name)) continue;
    const fs::path copy = folder / name;
    const auto shippedTime = entry.last_write_time(error);
    if (error) continue;
    const auto copyTime = fs::last_write_time(copy, error);
    // A missing copy sets error, so that file is copied. An existing copy is replaced only when
    // its time is older than the shipped file's. Each non-throwing call clears error on success,
    // so the one variable can serve the whole loop.
    if (!error && copyTime >= shippedTime) continue;
    fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing, error);
  }
}

void CReportSpecs::Clear() {
  *this = CReportSpecs();
}

void CReportSpecs::SetDefaults(const std::string& title) {
  // After this, IsSet is true. Full glossary on with mini off is also the choice that Read falls
  // back to.
  m_bSet = true;
  m_strInputFile = "DefaultFileInput.html";
  m_strOutputFile = "DefaultFileOutput.html";
  m_strTitle = title;
  m_strCompany.clear();
  m_strAddress1.clear();
  m_strAddress2.clear();
  m_strPhoneFax.clear();
  m_strEmailWeb.clear();
  m_strTester.clear();
  m_strDesigner.clear();
  m_bLogo = true;
  m_strLogoFile = "DefaultLogo.bmp";
  m_bPageBottom = true;
  m_strPageBottomFile = "DefaultCopyright.txt";
  m_bToc = true;
  m_strTocFile = "DefaultToc.html";
  m_bGlossary = true;
  m_bFullGlossary = true;
  m_strFullGlossaryFile = "DefaultFullGlossary.html";
  m_bMiniGlossary = false;
  m_strMiniGlossaryFile = "DefaultMiniGlossary.html";
}

bool CReportSpecs::Validate(uint16_t& nCode) const {
  struct Rule {
    bool bFails;
    uint16_t nCode;
  };
  // Rules are checked in table order and the first failure wins: with both input and output names
  // empty, nCode becomes 131. A glossary rule fires only when the glossary and that choice are
  // both on, so an empty mini name passes while the full one is chosen. nCode is untouched on
  // success.
  const Rule rules[] = {
      {m_strInputFile.empty(), 131},
      {m_strOutputFile.empty(), 132},
      {m_bLogo && m_strLogoFile.empty(), 133},
      {m_bPageBottom && m_strPageBottomFile.empty(), 134},
      {m_bToc && m_strTocFile.empty(), 137},
      {m_bGlossary && m_bFullGlossary && m_strFullGlossaryFile.empty(), 138},
      {m_bGlossary && m_bMiniGlossary && m_strMiniGlossaryFile.empty(), 139},
  };
  for (const Rule& rule : rules) {
    if (rule.bFails) {
      nCode = rule.nCode;
      return false;
    }
  }
  return true;
}

void CReportSpecs::Write(FILE* fp) const {
  TORVANE_VERIFY(fp != nullptr, kSource);
  // This order is the file format. Read must visit the same fields in the same order, or every
  // later line shifts.
  WriteFlag(m_bSet, fp);
  // kEmptyLineMarker keeps an empty text on its own line, so Read stays aligned.
  for (const std::string* pText : {&m_strTitle, &m_strCompany, &m_strAddress1, &m_strAddress2,
                                   &m_strPhoneFax, &m_strEmailWeb, &m_strTester, &m_strDesigner})
    WriteTextLine(*pText, fp, kEmptyLineMarker);
  WriteFlag(m_bLogo, fp);
  WriteTextLine(m_strLogoFile, fp, kEmptyLineMarker);
  WriteFlag(m_bPageBottom, fp);
  WriteTextLine(m_strPageBottomFile, fp, kEmptyLineMarker);
  WriteFlag(m_bToc, fp);
  WriteFlag(m_bGlossary, fp);
  WriteFlag(m_bFullGlossary, fp);
  WriteFlag(m_bMiniGlossary, fp);
}

void CReportSpecs::Read(FILE* fp) {
  TORVANE_VERIFY(fp != nullptr, kSource);
  m_bSet = ReadFlag(fp);
  for (std::string* pText : {&m_strTitle, &m_strCompany, &m_strAddress1, &m_strAddress2,
                             &m_strPhoneFax, &m_strEmailWeb, &m_strTester, &m_strDesigner})
    *pText = ReadTextLine(fp, kEmptyLineMarker);
  m_bLogo = ReadFlag(fp);
  m_strLogoFile = ReadTextLine(fp, kEmptyLineMarker);
  m_bPageBottom = ReadFlag(fp);
  m_strPageBottomFile = ReadTextLine(fp, kEmptyLineMarker);
  m_bToc = ReadFlag(fp);
  m_bGlossary = ReadFlag(fp);
  m_bFullGlossary = ReadFlag(fp);
  m_bMiniGlossary = ReadFlag(fp);
  // Only one glossary can be chosen; a damaged file that names both gets the
  // default choice.
  if (m_bFullGlossary && m_bMiniGlossary) m_bMiniGlossary = false;
}

bool CReportSpecs::SaveToFile(const std::filesystem::path& path) const {
  try {
    CSafeFileWriter file;
    // A CFileError thrown inside Write also ends in this catch, so the caller only sees false
    // after the message.
    if (!file.Open(path)) throw CFileError(kMsgFileOpen);
    Write(file.Get());
    if (!file.Commit()) throw CFileError(kMsgFileClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

bool CReportSpecs::LoadFromFile(const std::filesystem::path& path) {
  try {
    FilePtr fp = OpenFileForReading(path);
    if (!fp) throw CFileError(kMsgFileOpen);
    Read(fp.get());
    // The handle is released to fclose so that the close result can be checked here.
    if (std::fclose(fp.release()) != 0) throw CFileError(kMsgFileClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}

bool CReportSpecs::LoadSaved(const std::string& title) {
  // The settings file holds neither the template, report, table-of-contents nor glossary names, so
  // those fields keep these defaults.
  SetDefaults(title);
  const std::string path = GetSettingsFilePath();
  // A bare probe keeps a missing settings file silent; LoadFromFile would show message 43.
  if (!OpenFileForReading(path)) return false;
  const bool bLoaded = LoadFromFile(path);
  // Read has put the saved title into m_strTitle. The document's title replaces it whether or not
  // the load worked.
  m_strTitle = title;
  return bLoaded;
}

bool CReportSpecs::SaveAsDefault() const {
  const std::string folder = GetFoliosetFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);  // a failure shows as 43 below
  return SaveToFile(folder + "/" + kSettingsFile);
}

std::string CReportSpecs::GetInputFilePath() const {
  TORVANE_VERIFY(!m_strInputFile.empty(), kSource);
  // Unlike the included files, these names are always joined to the report folder.
  return InFolder(m_strInputFile);
}

std::string CReportSpecs::GetOutputFilePath() const {
  TORVANE_VERIFY(!m_strOutputFile.empty(), kSource);
  return InFolder(m_strOutputFile);
}

std::string CReportSpecs::GetTempFilePath() {
  return InFolder(kTempFile);
}
std::string CReportSpecs::GetSettingsFilePath() {
  return InFolder(kSettingsFile);
}
std::string CReportSpecs::GetLeftChartFilePath() {
  return InFolder(kLeftChartFile);
}

std::string CReportSpecs::GetLogoFileName() const {
  return m_bLogo ? m_strLogoFile : std::string(kNullLogoFile);
}

std::string CReportSpecs::GetLeftChartFileName() {
  return kLeftChartFile;
}
std::string CReportSpecs::GetRightTopChartFileName() {
  return kRightTopChartFile;
}
std::string CReportSpecs::GetRightMidChartFileName() {
  return kRightMidChartFile;
}
std::string CReportSpecs::GetRightBotChartFileName() {
  return kRightBotChartFile;
}

std::string CReportSpecs::ReadPageBottomText() const {
  if (!m_bPageBottom) return {};
  // Message 136 is the close failure here.
  return ReadIncludedFile(m_strPageBottomFile, 1024, 135, 136);
}

std::string CReportSpecs::ReadTableOfContentsText() const {
  if (!m_bToc) return {};
  // Message 143 is the close failure here.
  return ReadIncludedFile(m_strTocFile, 10240, 142, 143);
}

std::string CReportSpecs::ReadGlossaryText() const {
  if (!m_bGlossary) return {};
  // With m_bFullGlossary off, the mini file is read even when m_bMiniGlossary is off too. Message
  // 141 is the close failure.
  return ReadIncludedFile(m_bFullGlossary ? m_strFullGlossaryFile : m_strMiniGlossaryFile, 102400,
                          140, 141);
}
