// The FILES element of the update description and its file actions.
#include "foundation/FileDigest.h"
#include "foundation/Functions.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"

namespace {

// The folder (ending with "/" or not) followed by the name, with one "/".
std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone, and a folder that already ends with "/" gets none added,
  // so "C:/tmp/" and "C:/tmp" with "a.zip" both give "C:/tmp/a.zip".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// A FILES element without children reads as success with no records. A failing action read returns
// false at once: the FILE being built is dropped, the FILEs kept before it stay, and the rest of
// FILES is not read.
bool CUpdateInfo::ReadFiles(CXmlDocument& document) {
  if (!document.EnterElement()) return true;
  while (document.FindNextElement("FILE")) {
    // Every FILE attribute goes through ExpandConstants, so a constant named in it is replaced
    // before the record is built.
    auto attribute = [&](const char* name) { return ExpandConstants(document.GetAttribute(name)); };
    std::string location = attribute("location");
    if (!m_functions.IsUrl(location)) location = ToLocalPath(location);
    auto file = std::make_unique<CUpdateFileItem>(attribute("name"), location, attribute("version"),
                                                  attribute("date"), attribute("hash"),
                                                  attribute("check"), attribute("section"));
    // Counts this FILE's ACTIONs of a known type, kept or not, so that an overflow can be reported
    // after the loop.
    size_t actions = 0;
    if (document.EnterElement()) {
      while (document.FindNextElement("ACTION")) {
        FileActionKind kind;
        // The type is expanded and lower-cased first, so "Download" and "download" match alike; an
        // ACTION of an unknown type is skipped without being counted or failing the read.
        if (!CFileAction::GetKindOf(
                platform::AsciiLower(ExpandConstants(document.GetAttribute("type"))), kind))
          continue;
        // Those past the capacity are only counted.
        if (!Keep(actions, CUpdateFileItem::kMaxActions)) continue;
        bool bOk = true;
        switch (kind) {
          case FileActionKind::Download:
            bOk = ReadDownloadAction(document, *file);
            break;
          case FileActionKind::Copy:
            bOk = ReadCopyAction(document, *file);
            break;
          case FileActionKind::Run:
            bOk = ReadRunAction(document, *file);
            break;
          case FileActionKind::Delete:
            bOk = ReadDeleteAction(document, *file);
            break;
          case FileActionKind::Unzip:
            bOk = ReadUnzipAction(document, *file);
            break;
          case FileActionKind::SetFileAttr:
            bOk = ReadSetFileAttrAction(document, *file);
            break;
          case FileActionKind::Register:
            bOk = ReadRegisterAction(document, *file);
            break;
        }
        // A failing action has already logged its parse error through ParseError, whose false
        // result is passed straight up.
        if (!bOk) return false;
      }
      document.LeaveElement();
    }
    // The FILE is still kept with its first kMaxActions actions, but the noted overflow fails the
    // read at its end, so nothing of the description is installed.
    if (actions > CUpdateFileItem::kMaxActions) {
      OverCapacity(actions, "ACTIONs in the FILE \"" + file->GetName() + "\"",
                   CUpdateFileItem::kMaxActions, "one FILE");
    }
    // A FILE past kMaxFiles is only counted, not added; this count is shared with the POPUPMENU's
    // bitmaps record.
    if (Keep(m_held.files, kMaxFiles)) AddFile(std::move(file));
  }
  document.LeaveElement();
  return true;
}

// Without children the action gets no locations, no SHA256, a size of -1 (none given) and the temp
// folder joined with an empty name as its destination.
bool CUpdateInfo::ReadDownloadAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::vector<std::string> locations;
  // Each location as the description writes it: a credential put into the
  // URL is never part of a file name, which any account may list.
  std::vector<std::string> names;
  std::string destination;
  std::string sha256;
  int64_t size = -1;
  if (document.EnterElement()) {
    size_t held = 0;
    while (document.FindNextElement("LOCATION")) {
      // LOCATIONs past kMaxLocations are only counted; they are neither expanded nor added.
      if (!Keep(held, CFileDownloadAction::kMaxLocations)) continue;
      std::string location = Expand(document);
      if (!m_functions.IsUrl(location)) location = ToLocalPath(location);
      names.push_back(GetTextAfterLast(location));
      // The two lists grow together, so index l pairs a location with its own file name below.
      locations.push_back(ReplaceCredentials(location));
    }
    if (held > CFileDownloadAction::kMaxLocations) {
      OverCapacity(held, "LOCATIONs in a download ACTION of the FILE \"" + file.GetName() + "\"",
                   CFileDownloadAction::kMaxLocations, "one download");
    }
    const std::string temp = m_paths.GetUpdaterTempFolder();
    // The downloaded file's name comes from the first kept location only.
    const std::string name = names.empty() ? std::string() : names[0];
    // DESTINATION is looked for only when there is a location. An empty one means the temp folder;
    // for example, with a first location named "app.exe", a relative "bin" becomes the temp folder
    // followed by "bin", and since it has no extension "/app.exe" is then joined to it.
    if (!locations.empty() && FindLocalPath(document, "DESTINATION", destination)) {
      if (destination.empty()) {
        destination = JoinPath(temp, name);
      } else {
        // A relative destination lies in the updater temp folder; one
        // without an extension names a folder for the downloaded file.
        if (CPaths::GetDrivePart(destination).empty())
          destination = ToLocalPath(temp + destination);
        if (GetFileExtension(destination).empty()) destination = JoinPath(destination, name);
      }
    }
    // Covers a missing DESTINATION as well as a download without locations.
    if (destination.empty()) destination = JoinPath(temp, name);
    // The search restarts at the first child, so SHA256 is found whether it comes before or after
    // the LOCATIONs and DESTINATION.
    document.ResetSearch();
    if (document.FindNextElement("SHA256")) {
      sha256 = NormaliseSha256(document.GetElementText());
      // The size is read only beside a SHA256; a size that is not a number of bytes fails the
      // whole read, and without the attribute the size stays -1.
      if (document.HasAttribute(kSha256SizeAttribute)) {
        const std::string text = document.GetAttribute(kSha256SizeAttribute);
        if (!ParsePayloadSize(text, size)) {
          return ParseError(("file download SHA256 size is not a number of bytes:" +
                             DescribePayloadSizeAttribute(text))
                                .c_str());
        }
      }
    }
    document.LeaveElement();
  }
  auto action = std::make_unique<CFileDownloadAction>(destination, sha256, size);
  for (size_t l = 0; l < locations.size(); ++l)
    action->AddLocation(std::move(locations[l]), std::move(names[l]));
  file.AddAction(std::move(action));
  return true;
}

bool CUpdateInfo::ReadCopyAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string oldLocation;
  std::string newLocation;
  if (!document.EnterElement() || !FindLocalPath(document, "OLDLOCATION", oldLocation))
    return ParseError("file copy old location not found");
  if (!FindLocalPath(document, "NEWLOCATION", newLocation))
    return ParseError("file copy new location not found");
  // FlagText lower-cases, so "TRUE" overwrites, while a missing element or any other text, such as
  // "yes", does not.
  const bool bOverwrite = FlagText(document, "OVERWRITE", "false") == "true";
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileCopyAction>(oldLocation, newLocation, bOverwrite));
  return true;
}

bool CUpdateInfo::ReadDeleteAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string location;
  if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
    return ParseError("file delete location not found");
  // As with OVERWRITE, only "true" in any case asks; unlike a register action, a missing ASKUSER
  // means no question.
  const bool bAskUser = FlagText(document, "ASKUSER", "false") == "true";
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileDeleteAction>(location, bAskUser));
  return true;
}

bool CUpdateInfo::ReadRunAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string location;
  std::string parameters;
  if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
    return ParseError("file run (execute) location not found");
  // A missing PARAMETERS element runs the file with no parameters.
  if (!FindText(document, "PARAMETERS", parameters)) parameters.clear();
  // The test is reversed here: any text but "false", such as "no" or "0", waits, and only a
  // missing element or "false" does not.
  const bool bWait = FlagText(document, "WAIT", "false") != "false";
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileRunAction>(location, parameters, bWait));
  return true;
}

bool CUpdateInfo::ReadUnzipAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string location;
  std::string destination;
  // Unlike a download, an unzip has no defaults: a missing LOCATION or DESTINATION fails the whole
  // read.
  if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
    return ParseError("file unzip location not found");
  if (!FindLocalPath(document, "DESTINATION", destination))
    return ParseError("file unzip destination not found");
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileUnzipAction>(location, destination));
  return true;
}

bool CUpdateInfo::ReadSetFileAttrAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string location;
  if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
    return ParseError("file set attributes location not found");
  // Without an ATTRIBUTES element the file gets FILE_ATTRIBUTE_NORMAL; with one, the value starts
  // at zero and each known word found anywhere in the lower-cased text adds its bit, so "ReadOnly,
  // Hidden" gives READONLY|HIDDEN and text with no known word gives 0.
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  std::string text;
  if (FindText(document, "ATTRIBUTES", text)) {
    text = platform::AsciiLower(text);
    attributes = 0;
    const std::pair<const char*, uint32_t> words[] = {
        {"readonly", FILE_ATTRIBUTE_READONLY},     {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"system", FILE_ATTRIBUTE_SYSTEM},         {"archive", FILE_ATTRIBUTE_ARCHIVE},
        {"compressed", FILE_ATTRIBUTE_COMPRESSED},
    };
    for (const auto& [word, bit] : words)
      if (text.find(word) != std::string::npos) attributes |= bit;
  }
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileSetAttrAction>(location, attributes));
  return true;
}

bool CUpdateInfo::ReadRegisterAction(CXmlDocument& document, CUpdateFileItem& file) {
  std::string location;
  if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
    return ParseError("file register location not found");
  // ASKUSER counts only after LOCATION.
  bool bAskUser = true;
  // A missing ASKUSER asks the user, and any text other than "false" in any case asks too.
  if (document.FindNextElement("ASKUSER"))
    bAskUser = platform::AsciiLower(Expand(document)) != "false";
  document.LeaveElement();
  file.AddAction(std::make_unique<CFileRegisterAction>(location, bAskUser));
  return true;
}
