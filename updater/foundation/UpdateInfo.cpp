/*
 * Reads an update description, an XML file that may be scrambled, into the CUpdateInfo singleton.
 * LoadUpdateFile reads the bytes, empties a file that holds a zero byte, unscrambles one that
 * starts with the scrambled marker, and hands the document to ReadUpdateInfo, which reads the
 * children of UPDATEINFO in a fixed order. Constants come first, and the later texts pass through
 * ExpandConstants, which replaces them and then the path variables. Each list counts its records
 * in m_held against its capacity, and CheckCapacities logs every overrun at the end. m_scrambled
 * records how the last document was unscrambled, so that a missing root can be explained.
 */
#include "foundation/UpdateInfo.h"

#include "foundation/EventActions.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/Numbers.h"
#include "foundation/Paths.h"
#include "foundation/Scrambler.h"
#include "foundation/Settings.h"
#include "foundation/UrlOrigin.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"
#include "platform/FileRead.h"
#include "platform/TextEncoding.h"

namespace {

constexpr const char* kCredentialVariables[] = {"%ftpusername%", "%ftppassword%", "%httpusername%",
                                                "%httppassword%"};

// Any other text, an empty one included, leaves the application open. FlagText lower-cases the
// text first, so "TRUE" also closes it.
CloseMode GetCloseModeOf(const std::string& text) {
  if (text == "true") return CLOSEMODE_CLOSE;
  if (text == "restart") return CLOSEMODE_RESTART_APP;
  if (text == "restartsystem") return CLOSEMODE_RESTART_SYSTEM;
  if (text == "restartsystemapp") return CLOSEMODE_RESTART_SYSTEM_APP;
  return CLOSEMODE_DONT_CLOSE;
}

}  // namespace

CUpdateInfo& CUpdateInfo::GetInstance() {
  static CUpdateInfo instance(CFunctions::GetInstance(), CPaths::GetInstance(), CLog::GetInstance(),
                              CEventActionTable::GetInstance());
  return instance;
}

CUpdateInfo::CUpdateInfo(CFunctions& functions, CPaths& paths, CLog& log, CEventActionTable& events)
    : m_functions(functions), m_paths(paths), m_log(log), m_events(events) {}

std::string CUpdateInfo::ReplaceConstants(std::string_view text) const {
  std::string out(text);
  // Constants are replaced in the order of the list, so a later constant's name inside an earlier
  // one's value is still replaced: with %a% = "x%b%" and %b% = "y", "%a%" becomes "xy".
  for (const auto& [name, value] : m_constants) {
    for (size_t pos = out.find(name); pos != std::string::npos; pos = out.find(name, pos)) {
      out.replace(pos, name.size(), value);
      pos += value.size();  // the inserted value is not searched again
    }
  }
  return out;
}

std::string CUpdateInfo::ExpandConstants(std::string_view text) const {
  // Constants are replaced before the path variables, so a constant's value may itself hold a path
  // variable.
  return m_paths.ExpandPathVariables(ReplaceConstants(text));
}

void CUpdateInfo::AddFile(std::unique_ptr<CUpdateFileItem> file) {
  m_files.push_back(std::move(file));
}

// Only the record lists are emptied. Constants, features and the values read from GENERAL and
// HTMLMESSAGE stay until they are read again.
void CUpdateInfo::Clear() {
  m_sections.clear();
  m_files.clear();
  m_iniItems.clear();
  m_registryItems.clear();
  m_popupItems.clear();
  m_shortcuts.clear();
}

// --- Reading helpers. ---

std::string CUpdateInfo::Expand(CXmlDocument& document) const {
  return ExpandConstants(document.GetElementText());
}

bool CUpdateInfo::FindText(CXmlDocument& document, const char* name, std::string& text) const {
  // Each lookup restarts at the first child of the current element, so the order of the lookups
  // does not matter and only the first element of a name is taken.
  document.ResetSearch();
  if (!document.FindNextElement(name)) return false;
  text = Expand(document);
  return true;
}

bool CUpdateInfo::FindLocalPath(CXmlDocument& document, const char* name, std::string& text) const {
  if (!FindText(document, name, text)) return false;
  // Only a text that is not a URL is made a local path.
  if (!m_functions.IsUrl(text)) text = ToLocalPath(text);
  return true;
}

std::string CUpdateInfo::FlagText(CXmlDocument& document, const char* name,
                                  const char* missing) const {
  std::string text;
  if (!FindText(document, name, text)) text = missing;
  // The default is lower-cased too, and the callers compare with lower-case words, so "True" and
  // "TRUE" count alike.
  return platform::AsciiLower(text);
}

// Always false, so that a reader can end with return ParseError(...).
bool CUpdateInfo::ParseError(const char* what) const {
  m_log.WriteOwn(std::string("UPDATEFILE PARSE ERROR: ") + what);
  return false;
}

void CUpdateInfo::OverCapacity(size_t count, const std::string& what, size_t capacity,
                               const char* holder) {
  m_overCapacity.push_back(std::to_string(count) + " " + what + ", more than the " +
                           std::to_string(capacity) + " " + holder + " may hold");
}

// Every list is checked, and every note is logged before the result is given, so the log names all
// overruns at once, including the event overruns that ReadUpdateInfo added.
bool CUpdateInfo::CheckCapacities() {
  const struct {
    size_t held;
    const char* what;
    size_t capacity;
  } lists[] = {
      {m_held.constants, "CONSTANTs (with a name and a value)", kMaxConstants},
      {m_held.files,
       m_popupMenu ? "FILE records (the FILEs and the POPUPMENU's bitmaps record)" : "FILEs",
       kMaxFiles},
      {m_held.iniItems, "INI ITEMs", kMaxIniItems},
      {m_held.registryItems, "REGISTRY ITEMs", kMaxRegistryItems},
      {m_held.shortcuts, "SHORTCUTs", kMaxShortcuts},
      {m_held.sections, "SECTIONs (nested ones included)", kMaxSections},
  };
  for (const auto& list : lists) {
    if (list.held > list.capacity)
      OverCapacity(list.held, list.what, list.capacity, "a description");
  }
  for (const std::string& line : m_overCapacity) ParseError(line.c_str());
  return m_overCapacity.empty();
}

bool CUpdateInfo::IsCredentialHost(std::string_view location, bool afterHttps) {
  const std::optional<SUrlOrigin> origin = GetUrlOrigin(location);
  if (!origin) return false;
  // Anyone on the way reads a plain request that a secure one led to.
  if (afterHttps && origin->scheme == "http") return false;
  const CSettings& settings = CSettings::GetInstance();
  const std::optional<SUrlOrigin> update = GetUrlOrigin(settings.GetUpdateInfoUrl());
  if (update && origin->host == update->host) {
    if (*origin == *update) return true;
    // On the update's own host, https on its default port qualifies whatever scheme the update
    // info URL uses.
    if (origin->scheme == "https" && origin->defaultPort) return true;
  }
  // A name alone is the host on the usual port of each protocol; another
  // port of it may be another account's server.
  for (const std::string& text : settings.GetCredentialHosts()) {
    const std::optional<SHostEntry> entry = ParseHostEntry(text);
    if (entry && entry->host == origin->host &&
        (entry->port ? *entry->port == origin->port : origin->defaultPort))
      return true;
  }
  return false;
}

std::string CUpdateInfo::GetCredentialHostEntry(std::string_view location) {
  const std::optional<SUrlOrigin> origin = GetUrlOrigin(location);
  if (!origin) return {};
  return origin->defaultPort ? origin->host : origin->host + ":" + std::to_string(origin->port);
}

// The credentials go only to the update's own server and the hosts that the
// settings name, so a description cannot send them elsewhere. They go in as
// data of the URL, so that no value changes where it leads, and only where
// the text with them leads to the same place as without.
std::string CUpdateInfo::ReplaceCredentials(const std::string& location) const {
  bool bUsesCredentials = false;
  for (const char* variable : kCredentialVariables)
    bUsesCredentials = bUsesCredentials || location.find(variable) != std::string::npos;
  // A location without any of the four variables is returned unchanged and logs nothing.
  if (!bUsesCredentials) return location;
  if (IsCredentialHost(location)) {
    std::string replaced = m_functions.ReplaceCredentialVariablesInUrl(location);
    // If the filled-in text leads anywhere other than the text with the variables, the credentials
    // are withheld and the location is returned with its variables as written.
    if (GetUrlOrigin(replaced) == GetUrlOrigin(location)) return replaced;
  }
  const std::string entry = GetCredentialHostEntry(location);
  m_log.WriteOwn("The connection credentials are not given to " +
                 (entry.empty() ? std::string("a location without a host") : "the host " + entry) +
                 "; add it to CONNECTION CREDENTIALHOSTS to allow it");
  return location;
}

bool CUpdateInfo::UnscrambleText(std::string& bytes) const {
  // Only text that starts with the marker is touched; the marker is removed before the rest is
  // unscrambled.
  if (!bytes.starts_with(kScrambledMarker)) return false;
  bytes.erase(0, std::string_view(kScrambledMarker).size());
  const CSettings& settings = CSettings::GetInstance();
  const std::string key = settings.GetScrambleKey();
  CScrambler::DefaultKey defaultKey{};
  const bool bDefaultKey =
      CScrambler::ParseDefaultKey(settings.GetScrambleDefaultKey(), defaultKey);
  // With neither a key phrase nor a valid default key, the bytes are emptied, so the document has
  // no root, and m_scrambled tells DescribeMissingRoot why.
  if (key.empty() && !bDefaultKey) {
    // The parse error that follows says so.
    m_scrambled = EScrambled::NoKey;
    bytes.clear();
    return true;
  }
  m_scrambled = key.empty() ? EScrambled::DefaultKeyOnly : EScrambled::KeyPhrase;
  CScrambler scrambler(defaultKey);
  scrambler.ScrambleString(key, bytes);
  return true;
}

// --- Loading. ---

namespace {

// A scrambled text holds no zero either (scrambling never makes one), so the
// bytes as they lie are checked.
std::string ReadDescriptionText(const std::string& path, const CLanguage::TextFilter& filter,
                                std::optional<SDescriptionFault>* damage) {
  std::string bytes;
  // An unreadable file gives an empty text and leaves *damage as it was; the parse then finds no
  // root.
  if (!platform::ReadWholeFile(path, bytes)) return {};
  // The check runs on the raw bytes, before they are unscrambled or decoded.
  const std::optional<SDescriptionFault> zero = FindZeroInDescription(bytes);
  if (damage) *damage = zero;
  if (zero) return {};
  return CLanguage::DecodeTextFile(bytes, platform::kCodePageWestern, filter);
}

}  // namespace

std::string CUpdateInfo::ReadTextFile(const std::string& path,
                                      std::optional<SDescriptionFault>* damage) {
  // Unlike LoadDocument, this passes an empty filter: no unscrambling is asked for, and
  // m_scrambled is not touched.
  return ReadDescriptionText(path, {}, damage);
}

// Picks the parse error for a missing root from how the last load unscrambled the document.
const char* CUpdateInfo::DescribeMissingRoot() const {
  switch (m_scrambled) {
    case EScrambled::NoKey:
      return "the update description is scrambled and no key phrase is set (neither UPDATEINFO "
             "SCRAMBLEKEY nor a valid UPDATEINFO SCRAMBLEDEFAULTKEY of 24 hexadecimal digits)";
    case EScrambled::DefaultKeyOnly:
      return "the update description is scrambled and no key phrase is set (UPDATEINFO "
             "SCRAMBLEKEY): unscrambled with UPDATEINFO SCRAMBLEDEFAULTKEY alone, it has no "
             "updateinfo node";
    case EScrambled::KeyPhrase:
      return "the update description is scrambled, and unscrambled with the key phrase of "
             "UPDATEINFO SCRAMBLEKEY it has no updateinfo node (the key phrase is not the one it "
             "was scrambled with, or the file is damaged)";
    case EScrambled::No:
      break;
  }
  return "updateinfo node not found";
}

void CUpdateInfo::LoadDocument(const std::string& path, CXmlDocument& document,
                               std::optional<SDescriptionFault>* damage) {
  // The reset makes m_scrambled tell only of this document; UnscrambleText sets it while the text
  // is decoded.
  m_scrambled = EScrambled::No;
  document.ParseText(ReadDescriptionText(
      path, [this](std::string& bytes) { return UnscrambleText(bytes); }, damage));
}

bool CUpdateInfo::LoadUpdateFile(const std::string& path) {
  m_log.WriteOwn("Start parsing updatefile.xml");
  m_scrambleKeyFault = EScrambleKeyFault::None;
  CXmlDocument document;
  std::optional<SDescriptionFault> damage;
  LoadDocument(path, document, &damage);
  // A damaged document is still read. Its text is empty and was never unscrambled, so it fails
  // with "updateinfo node not found".
  if (damage) {
    m_log.WriteOwn("The update description is damaged (" + damage->Where() +
                   "): nothing of it is read");
  }
  const bool bOk = ReadUpdateInfo(document);
  m_log.WriteOwn(bOk ? "Updatefile.xml succesfully parsed"
                     : "Updatefile.xml NOT succesfully parsed");
  return bOk;
}

// Gives SEQUENCE's LOCATION only when CompareVersions(application version, MINIMUMVERSION) gives
// 2. Any missing element gives an empty result, and neither text is expanded.
std::string CUpdateInfo::GetSequenceLocation(const std::string& path) {
  CXmlDocument document;
  LoadDocument(path, document);
  if (!document.FindNextElement("UPDATEINFO") || !document.EnterElement()) return {};
  if (!document.FindNextElement("SEQUENCE") || !document.EnterElement()) return {};
  if (!document.FindNextElement("MINIMUMVERSION")) return {};
  const std::string minimum = document.GetElementText();
  // The reset lets LOCATION stand before or after MINIMUMVERSION.
  document.ResetSearch();
  if (!document.FindNextElement("LOCATION")) return {};
  const std::string location = document.GetElementText();
  const std::string version = CSettings::GetInstance().GetApplicationVersion();
  return m_functions.CompareVersions(version, minimum) == 2 ? location : std::string();
}

bool CUpdateInfo::ReadUpdateInfo(CXmlDocument& document) {
  // The counts and capacity notes start afresh on each read, while m_constants and m_features
  // carry over.
  m_held = {};
  m_popupMenu = false;
  m_overCapacity.clear();
  if (!document.FindNextElement("UPDATEINFO") || !document.EnterElement()) {
    // Only a missing root in a scrambled document sets a key fault: KeyPhrase when a phrase was
    // used, NoKeyPhrase when only the default key was used or neither key was set.
    if (m_scrambled == EScrambled::KeyPhrase) {
      m_scrambleKeyFault = EScrambleKeyFault::KeyPhrase;
    } else if (m_scrambled != EScrambled::No) {
      m_scrambleKeyFault = EScrambleKeyFault::NoKeyPhrase;
    }
    return ParseError(DescribeMissingRoot());
  }
  auto find = [&document](const char* name) {
    document.ResetSearch();
    return document.FindNextElement(name);
  };
  // Constants first, so that every later text can use them.
  if (find("CONSTANTS")) ReadConstants(document);
  if (find("HTMLMESSAGE")) ReadHtmlMessage(document);
  // GENERAL with its VERSION is required. A failing FILES, INI, REGISTRY, POPUPMENU or SHORTCUTS
  // reader also ends the read, and then CheckCapacities is skipped.
  if (!find("GENERAL")) return ParseError("general information node not found");
  if (!ReadGeneral(document)) return false;
  if (find("FEATURES")) ReadFeatures(document);
  if (find("FILES") && !ReadFiles(document)) return false;
  if (find("INI") && !ReadIniItems(document)) return false;
  if (find("REGISTRY") && !ReadRegistryItems(document)) return false;
  if (find("EVENTS")) {
    // Event overruns join the other notes and are logged by CheckCapacities.
    for (const CEventActionTable::SOverCapacity& event : m_events.Read(document)) {
      OverCapacity(
          event.count,
          std::string("ACTIONs in the event ") + CEventActionTable::GetEventName(event.slot),
          CEventActionList::kMaxActions, "one event");
    }
  }
  if (find("POPUPMENU") && !ReadPopupMenu(document)) return false;
  if (find("SHORTCUTS")) {
    // Any askuser value but "false", in any case, asks the user; a missing attribute also asks.
    m_shortcutsAskUser = platform::AsciiLower(document.GetAttribute("askuser")) != "false";
    if (!ReadShortcuts(document)) return false;
  }
  if (find("SECTIONS")) ReadSections(document, {});
  document.LeaveElement();
  return CheckCapacities();
}

void CUpdateInfo::ReadConstants(CXmlDocument& document) {
  if (!document.EnterElement()) return;
  while (document.FindNextElement("CONSTANT")) {
    std::string name = document.GetAttribute("name");
    // The value is expanded with the constants read before it, so a constant may use earlier ones
    // but not later ones.
    const std::string value = ExpandConstants(document.GetAttribute("value"));
    if (name.empty() || value.empty()) continue;
    // Names are wrapped in "%": "ver", "%ver" and "ver%" all become "%ver%", and "%ver%" stays.
    if (name[0] != '%') name.insert(0, "%");
    const size_t percent = name.find('%', 2);
    if (name.size() < 2 || percent == std::string::npos || percent != name.size() - 1) name += '%';
    // Constants and features outlive Clear: a second read keeps to the
    // capacity too.
    if (Keep(m_held.constants, kMaxConstants) && m_constants.size() < kMaxConstants)
      m_constants.emplace_back(name, value);
  }
  document.LeaveElement();
}

void CUpdateInfo::ReadHtmlMessage(CXmlDocument& document) {
  if (!document.EnterElement()) return;
  std::string text;
  m_htmlMessageUrl = FindText(document, "URL", text) ? text : std::string();
  // A missing TIME gives 0.
  m_htmlMessageTime = AtolSaturated(FindText(document, "TIME", text) ? text : "0");
  document.LeaveElement();
}

bool CUpdateInfo::ReadGeneral(CXmlDocument& document) {
  if (!document.EnterElement() || !FindText(document, "VERSION", m_version))
    return ParseError("general information -> version not found");
  // RECALL and LICENSE are cleared when missing, so no value of an earlier read stays.
  if (!FindText(document, "RECALL", m_recall)) m_recall.clear();
  if (!FindText(document, "LICENSE", m_license)) m_license.clear();
  m_closeMode = GetCloseModeOf(FlagText(document, "CLOSEAPPLICATION", "false"));
  // CHECKSEPARATELY, ENABLEROLLBACK and FORCEUPDATE are on only for "true". SHOWERRORS, SELFUPDATE
  // and RESUMEDOWNLOADS are on unless the text is "false".
  m_checkSeparately = FlagText(document, "CHECKSEPARATELY", "false") == "true";
  m_rollbackEnabled = FlagText(document, "ENABLEROLLBACK", "false") == "true";
  m_showErrors = FlagText(document, "SHOWERRORS", "true") != "false";
  m_selfUpdate = FlagText(document, "SELFUPDATE", "true") != "false";
  m_resumeDownloads = FlagText(document, "RESUMEDOWNLOADS", "true") != "false";
  m_forceUpdate = FlagText(document, "FORCEUPDATE", "false") == "true";
  document.LeaveElement();
  return true;
}

void CUpdateInfo::ReadFeatures(CXmlDocument& document) {
  if (!document.EnterElement()) return;
  // Features outlive Clear: a second read keeps to the capacity too.
  while (m_features.size() < kMaxFeatures && document.FindNextElement("FEATURE")) {
    // A FEATURE that cannot be entered, or has no TEXT, is not kept.
    if (!document.EnterElement()) continue;
    std::string text;
    std::string link;
    if (FindText(document, "TEXT", text)) {
      if (!FindText(document, "LINK", link)) link.clear();
      m_features.emplace_back(text, link);
    }
    document.LeaveElement();
  }
  size_t unread = 0;
  while (document.FindNextElement("FEATURE")) ++unread;
  LogUnread(unread, "FEATURES", "FEATURE", kMaxFeatures);
  document.LeaveElement();
}

void CUpdateInfo::LogUnread(size_t unread, const char* list, const char* record,
                            size_t capacity) const {
  if (unread == 0) return;
  // LogUnread(2, "FEATURES", "FEATURE", 10) writes "FEATURES: 2 FEATUREs after the first 10 are
  // left unread".
  m_log.WriteOwn(std::string(list) + ": " + std::to_string(unread) + " " + record +
                 (unread == 1 ? "" : "s") + " after the first " + std::to_string(capacity) +
                 (unread == 1 ? " is" : " are") + " left unread");
}

// Depth first, every section before its subsections; a stack of parents in
// place of recursion, so that no nesting depth can exhaust the stack.
void CUpdateInfo::ReadSections(CXmlDocument& document, const std::string& parent) {
  if (!document.EnterElement()) return;
  // The bottom entry is the given parent. Each entered SECTION pushes its name, and running out of
  // SECTIONs at a level leaves that element and pops it, so parents.back() names the section whose
  // children are being searched. With a inside b, b's parent is "a", and the last pop leaves
  // SECTIONS.
  std::vector<std::string> parents{parent};
  while (!parents.empty()) {
    if (!document.FindNextElement("SECTION")) {
      document.LeaveElement();
      parents.pop_back();
      continue;
    }
    auto attribute = [&](const char* name) { return ExpandConstants(document.GetAttribute(name)); };
    const std::string name = attribute("name");
    const bool bCheck = platform::AsciiLower(attribute("check")) != "false";
    const bool bEnabled = platform::AsciiLower(attribute("enabled")) != "false";
    // A section beyond the capacity is not kept, but its subsections are still walked.
    if (Keep(m_held.sections, kMaxSections)) {
      m_sections.push_back(std::make_unique<CUpdateSection>(
          name, attribute("title"), attribute("version"), attribute("description"), parents.back(),
          attribute("url"), bCheck, bEnabled));
    }
    // A section that can be entered becomes the parent of what is found inside it; otherwise the
    // search goes on among its siblings.
    if (document.EnterElement()) parents.push_back(name);
  }
}
