// The INI, REGISTRY, SHORTCUTS and POPUPMENU elements of the update
// description.
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Numbers.h"
#include "foundation/Paths.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"

namespace {

// String-resource identifier given to LoadLanguageString for the name of the FILE record that
// carries the pop-up menu bitmaps.
constexpr int IDS_POPUP_BITMAPS = 10154;

// Works on a copy: ASCII letters are upper-cased first, so "sw_showMaximized" yields
// SW_SHOWMAXIMIZED. Any text other than the two recognised names, an empty one included, yields
// SW_SHOWNORMAL.
int32_t GetShowModeOf(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (text == "SW_SHOWMAXIMIZED") return SW_SHOWMAXIMIZED;
  if (text == "SW_SHOWMINNOACTIVE") return SW_SHOWMINNOACTIVE;
  return SW_SHOWNORMAL;
}

}  // namespace

// With no current element, EnterElement fails and the call succeeds with nothing read. A missing
// LOCATION, GROUP, KEY or VALUE ends the whole read with ParseError while the cursor is still
// inside the ITEM. An item is stored only when Keep allows it against kMaxIniItems; otherwise it
// is still parsed and checked, then dropped.
bool CUpdateInfo::ReadIniItems(CXmlDocument& document) {
  if (!document.EnterElement()) return true;
  while (document.FindNextElement("ITEM")) {
    std::string location;
    std::string group;
    std::string key;
    std::string value;
    if (!document.EnterElement() || !FindLocalPath(document, "LOCATION", location))
      return ParseError("ini location not found");
    if (!FindText(document, "GROUP", group)) return ParseError("ini group not found");
    if (!FindText(document, "KEY", key)) return ParseError("ini key not found");
    if (!FindText(document, "VALUE", value)) return ParseError("ini value not found");
    if (Keep(m_held.iniItems, kMaxIniItems))
      m_iniItems.push_back(std::make_unique<CIniItem>(location, group, key, value));
    // Steps back out to the ITEM, so FindNextElement continues with its next sibling rather than
    // searching among the ITEM's children.
    document.LeaveElement();
  }
  // Returns the cursor to the element the caller entered from.
  document.LeaveElement();
  return true;
}

bool CUpdateInfo::ReadRegistryItems(CXmlDocument& document) {
  if (!document.EnterElement()) return true;
  while (document.FindNextElement("ITEM")) {
    // A type that is missing or is neither "dword" nor "binary" falls back to "string".
    std::string kind = platform::AsciiLower(ExpandConstants(document.GetAttribute("type")));
    if (kind != "dword" && kind != "binary") kind = "string";
    std::string key;
    std::string value;
    // Registry paths keep their "\".
    if (!document.EnterElement() || !FindText(document, "KEY", key))
      return ParseError("registry key not found");
    if (!FindText(document, "VALUE", value)) return ParseError("registry value not found");
    if (Keep(m_held.registryItems, kMaxRegistryItems))
      m_registryItems.push_back(std::make_unique<CRegistryItem>(key, value, kind));
    document.LeaveElement();
  }
  document.LeaveElement();
  return true;
}

// TARGETFILE and LINKFILE are required and either one missing fails the read. The other children
// are optional and have defaults.
bool CUpdateInfo::ReadShortcuts(CXmlDocument& document) {
  if (!document.EnterElement()) return true;
  while (document.FindNextElement("SHORTCUT")) {
    std::string target;
    std::string workingDirectory;
    std::string parameters;
    std::string description;
    std::string iconFile;
    std::string linkFile;
    std::string text;
    if (!document.EnterElement() || !FindLocalPath(document, "TARGETFILE", target))
      return ParseError("shortcut targetfile not found");
    // Clearing after a failed lookup leaves the field empty, whatever the helper wrote into it.
    if (!FindLocalPath(document, "WORKINGDIRECTORY", workingDirectory)) workingDirectory.clear();
    if (!FindText(document, "PARAMETERS", parameters)) parameters.clear();
    if (!FindText(document, "DESCRIPTION", description)) description.clear();
    // Without an ICONFILE, the icon comes from the target file itself.
    if (!FindLocalPath(document, "ICONFILE", iconFile)) iconFile = target;
    if (!FindLocalPath(document, "LINKFILE", linkFile))
      return ParseError("shortcut linkfile not found");
    // `text` is reused for ICONINDEX and SHOWMODE. A missing ICONINDEX gives index 0.
    const int32_t iconIndex = FindText(document, "ICONINDEX", text) ? AtolSaturated(text) : 0;
    const int32_t showMode =
        FindText(document, "SHOWMODE", text) ? GetShowModeOf(text) : SW_SHOWNORMAL;
    if (Keep(m_held.shortcuts, kMaxShortcuts)) {
      m_shortcuts.push_back(std::make_unique<CShortcutItem>(target, workingDirectory, parameters,
                                                            description, iconFile, linkFile,
                                                            iconIndex, showMode));
    }
    document.LeaveElement();
  }
  document.LeaveElement();
  return true;
}

// Unlike the other readers, the limit here is checked against the stored items and not through
// Keep. Even when there is no element to enter, the call still logs, builds the bitmap FILE record
// and sets m_popupMenu.
bool CUpdateInfo::ReadPopupMenu(CXmlDocument& document) {
  size_t unread = 0;
  if (document.EnterElement()) {
    while (document.FindNextElement("ITEM")) {
      auto item = std::make_unique<CPopupMenuItem>();
      if (!document.EnterElement() || !FindText(document, "TEXT", item->m_text))
        return ParseError("popup text not found");
      if (!FindLocalPath(document, "LOCATION", item->m_location)) item->m_location.clear();
      if (!FindText(document, "PARAMETERS", item->m_parameters)) item->m_parameters.clear();
      if (!FindText(document, "BITMAP", item->m_bitmap)) item->m_bitmap.clear();
      // Past the tenth an item is still read (a missing TEXT fails), then
      // left out.
      if (m_popupItems.size() < kMaxPopupItems) {
        m_popupItems.push_back(std::move(item));
      } else {
        ++unread;
      }
      document.LeaveElement();
    }
    document.LeaveElement();
  }
  // unread counts the items read past kMaxPopupItems.
  LogUnread(unread, "POPUPMENU", "ITEM", kMaxPopupItems);
  // The bitmaps are downloaded with the update, into the updater temp folder.
  auto bitmaps = std::make_unique<CUpdateFileItem>(LoadLanguageString(IDS_POPUP_BITMAPS), "", "",
                                                   "", "", "hash", "");
  for (const auto& item : m_popupItems) {
    // Items without a bitmap add nothing, so the record may hold no actions at all.
    if (item->m_bitmap.empty()) continue;
    // An empty destination sends the download to the updater temp folder. It has no SHA-256 and is
    // marked displayed-only.
    auto download = std::make_unique<CFileDownloadAction>("");
    download->SetDisplayedOnly(true);
    // The URL gets the credentials substituted, but the temp-folder file name is taken from the
    // raw bitmap text, so that name never contains credential values.
    download->AddLocation(ReplaceCredentials(item->m_bitmap), GetTextAfterLast(item->m_bitmap));
    // Once the record holds kMaxActions, AddAction refuses further actions and returns -1.
    bitmaps->AddAction(std::move(download));
  }
  m_popupMenu = true;
  // When Keep refuses, the record and its downloads are destroyed when `bitmaps` goes out of
  // scope.
  if (Keep(m_held.files, kMaxFiles)) AddFile(std::move(bitmaps));
  return true;
}
