#include "foundation/RestoreInfo.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "foundation/Settings.h"
#include "foundation/XmlDocument.h"
#include "platform/FileRead.h"
#include "platform/SafeFileWriter.h"
#include "platform/TextEncoding.h"

// Line breaks and tabs as character references too: each action stays on
// one line (the backup journal is read line by line) and a reader keeps
// them, where it would turn them into blanks as they stand.
std::string FormatXmlAttribute(const char* name, const std::string& value) {
  std::string text = std::string(" ") + name + "=\"";
  for (const char c : EscapeXmlAttribute(value)) {
    if (c == '\n') {
      text += "&#10;";
    } else if (c == '\r') {
      text += "&#13;";
    } else if (c == '\t') {
      text += "&#9;";
    } else if (c == '\0') {
      // Never raw: the file is read up to its first NUL byte.
      text += "&#0;";
    } else {
      text += c;
    }
  }
  return text + "\"";
}

namespace {

std::string ActionLine(const std::string& attributes) {
  return "    <ACTION" + attributes + " />\r\n";
}

}  // namespace

std::string CRestoreCopyAction::FormatLine() const {
  return ActionLine(FormatXmlAttribute("type", "copy") + FormatXmlAttribute("old", m_old) +
                    FormatXmlAttribute("new", m_new));
}

std::string CRestoreDeleteAction::FormatLine() const {
  return ActionLine(FormatXmlAttribute("type", "delete") +
                    FormatXmlAttribute("location", m_location));
}

// A text value that existed keeps the older form of the line, which older
// files hold.
std::string CRestoreRegistryAction::FormatLine() const {
  std::string attributes = FormatXmlAttribute("type", "registry") +
                           FormatXmlAttribute("key", m_key) + FormatXmlAttribute("value", m_value);
  if (m_valueType != kRegistryValueString)
    attributes += FormatXmlAttribute("valuetype", m_valueType);
  if (!m_existed) attributes += FormatXmlAttribute("existed", "false");
  return ActionLine(attributes);
}

std::string CRestoreUnregisterAction::FormatLine() const {
  return ActionLine(FormatXmlAttribute("type", "unregister") + FormatXmlAttribute("file", m_file));
}

std::unique_ptr<CRestoreAction> MakeRestoreAction(const CBackupAction& action) {
  switch (action.GetKind()) {
    case CBackupAction::BACKUP_COPY:
      return std::make_unique<CRestoreCopyAction>(action.GetFirst(), action.GetSecond());
    case CBackupAction::BACKUP_DELETE:
      return std::make_unique<CRestoreDeleteAction>(action.GetFirst());
    case CBackupAction::BACKUP_REGISTRY:
      return std::make_unique<CRestoreRegistryAction>(action.GetFirst(), action.GetSecond(),
                                                      action.GetValueType(), action.GetExisted());
    case CBackupAction::BACKUP_UNREGISTER:
      break;
  }
  return std::make_unique<CRestoreUnregisterAction>(action.GetFirst());
}

CBackupAction ToBackupAction(const CRestoreAction& action) {
  switch (action.GetKind()) {
    case CBackupAction::BACKUP_COPY: {
      const auto& copy = static_cast<const CRestoreCopyAction&>(action);
      return CBackupAction(CBackupAction::BACKUP_COPY, copy.GetOld(), copy.GetNew());
    }
    case CBackupAction::BACKUP_DELETE:
      return CBackupAction(CBackupAction::BACKUP_DELETE,
                           static_cast<const CRestoreDeleteAction&>(action).GetLocation());
    case CBackupAction::BACKUP_REGISTRY: {
      const auto& registry = static_cast<const CRestoreRegistryAction&>(action);
      return CBackupAction(CBackupAction::BACKUP_REGISTRY, registry.GetKey(), registry.GetValue(),
                           registry.GetValueType(), registry.GetExisted());
    }
    case CBackupAction::BACKUP_UNREGISTER:
      break;
  }
  return CBackupAction(CBackupAction::BACKUP_UNREGISTER,
                       static_cast<const CRestoreUnregisterAction&>(action).GetFile());
}

CRestoreInfo& CRestoreInfo::GetInstance() {
  static CRestoreInfo instance;
  return instance;
}

void CRestoreInfo::FreeActions() {
  m_actions.clear();
  m_sections.clear();
}

void CRestoreInfo::Build(const CInstalledSections& sectionsBefore,
                         const CBackupActionList& actions) {
  FreeActions();
  m_version = CSettings::GetInstance().GetApplicationVersion();
  for (int i = 0; i < sectionsBefore.GetCount(); ++i)
    m_sections.push_back(sectionsBefore.GetSection(i));
  for (int i = 0; i < actions.GetCount(); ++i)
    m_actions.push_back(MakeRestoreAction(*actions.GetAt(i)));
}

void CRestoreInfo::Build(std::string version, std::vector<CSectionVersion> sectionsBefore,
                         const std::vector<CBackupAction>& actions) {
  FreeActions();
  m_version = std::move(version);
  m_sections = std::move(sectionsBefore);
  for (const CBackupAction& action : actions) m_actions.push_back(MakeRestoreAction(action));
}

std::string CRestoreInfo::Format() const {
  std::string text = "<RESTOREINFO" + FormatXmlAttribute("version", m_version) + ">\r\n";
  text += "  <SECTIONS>\r\n";
  for (const CSectionVersion& section : m_sections) {
    text += "    <SECTION" + FormatXmlAttribute("name", section.name) +
            FormatXmlAttribute("version", section.version) + " />\r\n";
  }
  text += "  </SECTIONS>\r\n  <ACTIONS>\r\n";
  for (const auto& action : m_actions) text += action->FormatLine();
  text += "  </ACTIONS>\r\n</RESTOREINFO>";
  return text;
}

bool CRestoreInfo::Write(const std::string& path) const {
  // It holds registry values as they were: for the user only, like the
  // registry store.
  return platform::WriteFileSafely(path, Format(), nullptr, 0600);
}

bool CRestoreInfo::Read(const std::string& path) {
  // The file holds the paths as the file system gave their bytes: they are
  // taken back unchanged, never decoded from a code page. A file saved as
  // UTF-16 with its mark is turned into UTF-8.
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) bytes.clear();
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes = platform::Utf16LeToUtf8(std::string_view(bytes).substr(2));
  }
  return ReadText(bytes.substr(0, bytes.find('\0')));
}

bool IsElementAsWritten(const CXmlDocument& document,
                        std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> optional) {
  if (!document.IsElementEnded() || document.HasContentBesideElements()) return false;
  std::vector<std::string> names = document.GetAttributeNames();
  // Each value in the one form FormatXmlAttribute gives it: in double
  // quotes, escaped as written. The reader is lenient (a value left out, an
  // "&amp" without its ";", a value without quotes, a raw NUL byte), and
  // such a form, which this updater never writes, is damage. A NUL written
  // as "&#0;" reads back as that text, which no path holds.
  const std::vector<std::string> texts = document.GetAttributeTexts();
  for (size_t i = 0; i < names.size() && i < texts.size(); ++i) {
    const std::string value = document.GetAttribute(names[i]);
    std::string withNul = value;
    for (size_t at = withNul.find("&#0;"); at != std::string::npos; at = withNul.find("&#0;", at))
      withNul.replace(at, 4, 1, '\0');
    const std::string& text = texts[i];
    if (text != FormatXmlAttribute(names[i].c_str(), value).substr(1) &&
        (withNul == value || text != FormatXmlAttribute(names[i].c_str(), withNul).substr(1)))
      return false;
  }
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
  size_t found = 0;
  for (const std::string& name : names) {
    const auto is = [&name](std::string_view known) { return name == known; };
    if (std::any_of(required.begin(), required.end(), is)) {
      ++found;
    } else if (std::none_of(optional.begin(), optional.end(), is)) {
      return false;
    }
  }
  return found == required.size();
}

bool HasNoChildren(CXmlDocument& document) {
  if (!document.EnterElement()) return false;
  const bool none = !document.FindNextElement();
  document.LeaveElement();
  return none;
}

namespace {

// How many children of the element the cursor is in are called name (any
// name when empty); the search starts again afterwards.
int CountChildren(CXmlDocument& document, std::string_view name) {
  document.ResetSearch();
  int count = 0;
  while (document.FindNextElement(name)) ++count;
  document.ResetSearch();
  return count;
}

}  // namespace

bool CRestoreInfo::ReadText(const std::string& text) {
  FreeActions();
  m_version.clear();
  CXmlDocument document;
  // A file cut short (a crash while it was copied, a full disk), or one
  // with a changed byte, is not a restore of whatever it still holds: an
  // element, attribute or value where the file has one it knows, or text
  // between its elements, makes the whole file one that cannot be read.
  const bool wellFormed = document.ParseText(text) && !document.HasContentBesideElements();
  if (!document.FindNextElement("RESTOREINFO")) return false;
  const auto unreadable = [this] {
    FreeActions();
    m_version.clear();
    return false;
  };
  if (!wellFormed || !IsElementAsWritten(document, {"version"})) return unreadable();
  m_version = document.GetAttribute("version");
  document.EnterElement();
  const int sectionBlocks = CountChildren(document, "SECTIONS");
  const int actionBlocks = CountChildren(document, "ACTIONS");
  if (sectionBlocks > 1 || actionBlocks > 1 ||
      CountChildren(document, {}) != sectionBlocks + actionBlocks)
    return unreadable();
  if (document.FindNextElement("SECTIONS")) {
    if (!IsElementAsWritten(document, {})) return unreadable();
    document.EnterElement();
    if (CountChildren(document, {}) != CountChildren(document, "SECTION")) return unreadable();
    while (document.FindNextElement("SECTION")) {
      if (!IsElementAsWritten(document, {"name", "version"}) || !HasNoChildren(document))
        return unreadable();
      m_sections.push_back({document.GetAttribute("name"), document.GetAttribute("version")});
    }
    document.LeaveElement();
  }
  document.ResetSearch();
  if (document.FindNextElement("ACTIONS")) {
    if (!IsElementAsWritten(document, {})) return unreadable();
    document.EnterElement();
    if (CountChildren(document, {}) != CountChildren(document, "ACTION")) return unreadable();
    while (document.FindNextElement("ACTION")) {
      if (!HasNoChildren(document)) return unreadable();
      const std::string type = document.GetAttribute("type");
      if (type == "copy" && IsElementAsWritten(document, {"type", "old", "new"})) {
        m_actions.push_back(std::make_unique<CRestoreCopyAction>(document.GetAttribute("old"),
                                                                 document.GetAttribute("new")));
      } else if (type == "delete" && IsElementAsWritten(document, {"type", "location"})) {
        m_actions.push_back(
            std::make_unique<CRestoreDeleteAction>(document.GetAttribute("location")));
      } else if (type == "registry" &&
                 IsElementAsWritten(document, {"type", "key", "value"}, {"valuetype", "existed"})) {
        // A line without a value type is a text value, one without
        // "existed" a value that existed: the writer leaves both out then.
        std::string valueType = document.GetAttribute("valuetype");
        if (!document.HasAttribute("valuetype")) valueType = kRegistryValueString;
        const std::string existed = document.GetAttribute("existed");
        if ((valueType != kRegistryValueDword && valueType != kRegistryValueBinary &&
             (valueType != kRegistryValueString || document.HasAttribute("valuetype"))) ||
            (document.HasAttribute("existed") && existed != "false"))
          return unreadable();
        m_actions.push_back(std::make_unique<CRestoreRegistryAction>(
            document.GetAttribute("key"), document.GetAttribute("value"), valueType,
            existed != "false"));
      } else if (type == "unregister" && IsElementAsWritten(document, {"type", "file"})) {
        m_actions.push_back(
            std::make_unique<CRestoreUnregisterAction>(document.GetAttribute("file")));
      } else {
        // A type this updater does not write, or an attribute it does not
        // know: a restore without that action would be a restore of part.
        return unreadable();
      }
    }
    document.LeaveElement();
  }
  document.LeaveElement();
  return true;
}
