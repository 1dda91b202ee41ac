/*
 * Writes the per-user files that register the program with the desktop: a 32-pixel PNG icon made
 * from a resource icon, a desktop entry whose Exec lines open and print a document, a shared-MIME
 * package for the document type, and a default-application line in mimeapps.list. Every write goes
 * through WriteIfChanged, which skips files that already hold the same bytes and writes the others
 * through CSafeFileWriter. RegisterDesktopEntry attempts each file even after an earlier one fails
 * and reports whether all of them succeeded.
 */
#include "DesktopEntry.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "Misc/TextFile.h"
#include "Resources.h"
#include "platform/SpecialFolders.h"

#include <QBuffer>
#include <QImage>

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps the bytes exactly as stored, so the comparison in WriteIfChanged is exact.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes through a temporary file, only when the contents change.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& contents) {
  std::error_code error;
  // The error_code overloads do not throw. A file that already matches is not rewritten, so a
  // repeated registration touches nothing.
  if (std::filesystem::exists(path, error) && ReadWhole(path) == contents) return true;
  // The error from create_directories is not checked; the result comes from the writer alone.
  std::filesystem::create_directories(path.parent_path(), error);
  CSafeFileWriter writer;
  // Short-circuiting means Commit runs only after a complete write; mode 0644 lets other users
  // read the file.
  return writer.Open(path, 0644) && writer.Write(contents) && writer.Commit();
}

// The mimeapps.list with our default added to [Default Applications],
// unless the user already has one for the type.
bool AddDefaultApplication(const std::filesystem::path& path) {
  std::error_code error;
  // A missing file reads as empty, which produces a new file holding only the section and the
  // entry.
  const std::string text = std::filesystem::exists(path, error) ? ReadWhole(path) : std::string();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string key = std::string(kTorvaneMimeType) + "=";
  bool bInSection = false;
  int nSection = -1;
  for (int n = 0; n < int(lines.size()); ++n) {
    const std::string& line = lines[n];
    // A line starting with '[' opens a section. bInSection follows whether that section is
    // [Default Applications], and nSection keeps the last such header.
    if (!line.empty() && line[0] == '[') {
      bInSection = line == "[Default Applications]";
      if (bInSection) nSection = n;
    } else if (bInSection && line.rfind(key, 0) == 0) {
      return true;  // the user's choice stands
    }
  }
  const std::string entry = key + kTorvaneDesktopFile;
  if (nSection < 0) {
    // Adds a blank line between the new section and a non-blank last line.
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back("[Default Applications]");
    lines.push_back(entry);
  } else {
    // Places the entry directly below the header, ahead of the section's other lines.
    lines.insert(lines.begin() + nSection + 1, entry);
  }
  std::string out;
  // Every line gets a newline, so a file without a final newline gains one.
  for (const std::string& line : lines) out += line + "\n";
  return WriteIfChanged(path, out);
}

}  // namespace

bool RegisterDesktopEntry(const std::string& programPath) {
  const std::string data = platform::GetSpecialFolderPath(platform::SpecialFolder::AppData);
  const std::string config = platform::GetSpecialFolderPath(platform::SpecialFolder::ConfigHome);
  // Without both XDG folders and a program path, nothing is written and false is returned.
  if (data.empty() || config.empty() || programPath.empty()) return false;
  const std::filesystem::path dataFolder(data);
  bool bOk = true;

  const std::filesystem::path icon = dataFolder / "icons/hicolor/32x32/apps/torvane.png";
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The icon is rendered at 32x32 into PNG bytes in memory, so WriteIfChanged can compare them
  // with the stored file.
  LoadResourceIcon(128).pixmap(32, 32).toImage().save(&buffer, "PNG");
  // The write comes before "&& bOk", so a failure here does not skip the later files.
  bOk = WriteIfChanged(icon, png.toStdString()) && bOk;

  // %f passes the opened document; the Print action runs the same program with -p.
  const std::string exec = QuoteExecArgument(programPath);
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Torvane\n"
      "Comment=Find the camshaft that suits an engine and simulate it on a dynamometer\n"
      "Exec=" +
      exec +
      " %f\n"
      "Icon=" +
      icon.string() +
      "\n"
      "Terminal=false\n"
      "Categories=Engineering;Science;\n"
      "MimeType=" +
      kTorvaneMimeType +
      ";\n"
      "Actions=Print;\n"
      "\n"
      "[Desktop Action Print]\n"
      "Name=Print\n"
      "Exec=" +
      exec + " -p %f\n";
  bOk = WriteIfChanged(dataFolder / "applications" / kTorvaneDesktopFile, entry) && bOk;

  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      std::string(kTorvaneMimeType) +
      "\">\n"
      "    <comment>Torvane Document</comment>\n"
      "    <glob pattern=\"*.tvn\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  bOk = WriteIfChanged(dataFolder / "mime/packages/torvane.xml", mime) && bOk;
  bOk = AddDefaultApplication(std::filesystem::path(config) / "mimeapps.list") && bOk;
  return bOk;
}
