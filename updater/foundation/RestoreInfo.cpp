#include "foundation/RestoreInfo.h"

#include "foundation/Settings.h"
#include "foundation/UpdateInfo.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"
#include "platform/SafeFileWriter.h"

namespace {

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + EscapeXmlAttribute(value) + "\"";
}

std::string ActionLine(const std::string& attributes) {
  return "    <ACTION" + attributes + " />\r\n";
}

}  // namespace

std::string CRestoreCopyAction::FormatLine() const {
  return ActionLine(Attribute("type", "copy") + Attribute("old", m_old) + Attribute("new", m_new));
}

std::string CRestoreDeleteAction::FormatLine() const {
  return ActionLine(Attribute("type", "delete") + Attribute("location", m_location));
}

// A text value that existed keeps the older form of the line, which older
// files hold.
std::string CRestoreRegistryAction::FormatLine() const {
  std::string attributes =
      Attribute("type", "registry") + Attribute("key", m_key) + Attribute("value", m_value);
  if (m_valueType != kRegistryValueString) attributes += Attribute("valuetype", m_valueType);
  if (!m_existed) attributes += Attribute("existed", "false");
  return ActionLine(attributes);
}

std::string CRestoreUnregisterAction::FormatLine() const {
  return ActionLine(Attribute("type", "unregister") + Attribute("file", m_file));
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

std::string CRestoreInfo::Format() const {
  std::string text = "<RESTOREINFO" + Attribute("version", m_version) + ">\r\n";
  text += "  <SECTIONS>\r\n";
  for (const CSectionVersion& section : m_sections) {
    text += "    <SECTION" + Attribute("name", section.name) +
            Attribute("version", section.version) + " />\r\n";
  }
  text += "  </SECTIONS>\r\n  <ACTIONS>\r\n";
  for (const auto& action : m_actions) text += action->FormatLine();
  text += "  </ACTIONS>\r\n</RESTOREINFO>";
  return text;
}

bool CRestoreInfo::Write(const std::string& path) const {
  return platform::WriteFileSafely(path, Format());
}

bool CRestoreInfo::Read(const std::string& path) {
  return ReadText(CUpdateInfo::ReadTextFile(path));
}

bool CRestoreInfo::ReadText(const std::string& text) {
  FreeActions();
  m_version.clear();
  CXmlDocument document;
  document.ParseText(text);
  if (!document.FindNextElement("RESTOREINFO")) return false;
  m_version = document.GetAttribute("version");
  if (!document.EnterElement()) return true;
  if (document.FindNextElement("SECTIONS") && document.EnterElement()) {
    while (document.FindNextElement("SECTION"))
      m_sections.push_back({document.GetAttribute("name"), document.GetAttribute("version")});
    document.LeaveElement();
  }
  document.ResetSearch();
  if (document.FindNextElement("ACTIONS") && document.EnterElement()) {
    while (document.FindNextElement("ACTION")) {
      const std::string type = document.GetAttribute("type");
      if (type == "copy") {
        m_actions.push_back(std::make_unique<CRestoreCopyAction>(document.GetAttribute("old"),
                                                                 document.GetAttribute("new")));
      } else if (type == "delete") {
        m_actions.push_back(
            std::make_unique<CRestoreDeleteAction>(document.GetAttribute("location")));
      } else if (type == "registry") {
        // A line without a value type is a text value that existed.
        std::string valueType = document.GetAttribute("valuetype");
        if (valueType != kRegistryValueDword && valueType != kRegistryValueBinary)
          valueType = kRegistryValueString;
        const bool bExisted = platform::AsciiLower(document.GetAttribute("existed")) != "false";
        m_actions.push_back(std::make_unique<CRestoreRegistryAction>(
            document.GetAttribute("key"), document.GetAttribute("value"), valueType, bExisted));
      } else if (type == "unregister") {
        m_actions.push_back(
            std::make_unique<CRestoreUnregisterAction>(document.GetAttribute("file")));
      }
    }
    document.LeaveElement();
  }
  document.LeaveElement();
  return true;
}
