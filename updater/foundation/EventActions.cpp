/*
 * Builds the per-event action lists of an update description from its EVENTS element. Read walks
 * the named slots, finding each event element anew from the first child. ReadActions turns each
 * ACTION whose type is known into a CEventAction subclass, filled from its child elements. The XML
 * cursor is shared state, so every EnterElement is paired with a LeaveElement and each caller's
 * search goes on at the level where it started. The process-wide table is bound to the path and
 * function singletons, which resolve run locations.
 */
#include "foundation/EventActions.h"

#include "foundation/Functions.h"
#include "foundation/KindTexts.h"
#include "foundation/Paths.h"
#include "foundation/XmlDocument.h"
#include "platform/AsciiText.h"

namespace {

// Indexed by slot; the empty names of slots 6 and 7 make Read skip them.
constexpr const char* kEventNames[kUpdateEventCount] = {
    "ONNEWVERSION",
    "ONNONEWVERSION",
    "BEFOREHTMLMESSAGE",
    "AFTERHTMLMESSAGE",
    "BEFORELICENSE",
    "AFTERLICENSE",
    "",
    "",
    "BEFORESELECTUPDATE",
    "AFTERSELECTUPDATE",
    "BEFOREDOWNLOAD",
    "AFTERDOWNLOAD",
    "BEFOREINSTALL",
    "AFTERINSTALL",
    "BEFOREROLLBACK",
    "AFTERROLLBACK",
    "ONCLOSE",
};

constexpr SKindText<EventActionKind> kEventTypes[] = {
    {EventActionKind::Run, "run"},
    {EventActionKind::Close, "close"},
    {EventActionKind::SetMode, "setmode"},
    {EventActionKind::SkipNextTask, "skipnexttask"},
    {EventActionKind::StartNextTask, "startnexttask"},
    {EventActionKind::CloseApplication, "closeapplication"},
    {EventActionKind::ShowNotifier, "shownotifier"},
};

// The text of the first child of that name, searched from the first child;
// empty when there is none.
std::string ChildText(CXmlDocument& document, const char* name) {
  // Resetting first makes each lookup independent of the order of the children and of earlier
  // lookups, unlike the chained search of the run action.
  document.ResetSearch();
  return document.FindNextElement(name) ? document.GetElementText() : std::string();
}

}  // namespace

const char* CEventAction::GetTypeText(EventActionKind kind) {
  return GetKindText(kEventTypes, kind);
}

bool CEventAction::GetKindOf(const std::string& type, EventActionKind& kind) {
  return FindKindOfText(kEventTypes, type, kind);
}

void CEventActionList::Add(std::unique_ptr<CEventAction> action) {
  m_actions.push_back(std::move(action));
}

CEventActionTable& CEventActionTable::GetInstance() {
  // A function-local static, built on the first call; the language makes that construction happen
  // once even when several threads call.
  static CEventActionTable instance(CPaths::GetInstance(), CFunctions::GetInstance());
  return instance;
}

CEventActionTable::CEventActionTable(CPaths& paths, CFunctions& functions)
    : m_paths(paths), m_functions(functions) {}

const char* CEventActionTable::GetEventName(int slot) {
  // A slot out of range gets an empty name, the same as slots 6 and 7.
  return slot >= 0 && slot < kUpdateEventCount ? kEventNames[slot] : "";
}

std::vector<CEventActionTable::SOverCapacity> CEventActionTable::Read(CXmlDocument& document) {
  std::vector<SOverCapacity> over;
  if (!document.EnterElement()) return over;
  for (int slot = 0; slot < kUpdateEventCount; ++slot) {
    if (kEventNames[slot][0] == '\0') continue;
    // Each event is searched from the first child of EVENTS, so the order of the event elements
    // does not matter; only the first element of each name is read.
    document.ResetSearch();
    if (!document.FindNextElement(kEventNames[slot])) continue;
    const size_t count = ReadActions(document, m_events[slot]);
    // 1030 known ACTIONs in one event keep 1024 actions and add {slot, 1030} to the result.
    if (count > CEventActionList::kMaxActions) over.push_back({slot, count});
  }
  document.LeaveElement();
  return over;
}

size_t CEventActionTable::ReadActions(CXmlDocument& document, CEventActionList& list) {
  size_t count = 0;
  if (!document.EnterElement()) return count;
  while (document.FindNextElement("ACTION")) {
    EventActionKind kind;
    // An ACTION with an unknown or missing type is skipped without being counted, so it neither
    // takes a place nor pushes the event over capacity.
    if (!CEventAction::GetKindOf(document.GetAttribute("type"), kind)) continue;
    // Those past the capacity are only counted.
    if (++count > CEventActionList::kMaxActions) continue;
    std::unique_ptr<CEventAction> action;
    // Kinds without data never enter. For the other kinds, short-circuiting means EnterElement is
    // tried only here, and an ACTION without children is read with empty texts.
    const bool bEntered = kind != EventActionKind::Close && kind != EventActionKind::SkipNextTask &&
                          kind != EventActionKind::StartNextTask && document.EnterElement();
    switch (kind) {
      case EventActionKind::Run: {
        // PARAMETERS counts only after LOCATION (or anywhere without one).
        std::string location;
        std::string parameters;
        if (bEntered && document.FindNextElement("LOCATION")) location = document.GetElementText();
        if (bEntered && document.FindNextElement("PARAMETERS"))
          parameters = document.GetElementText();
        // Variables are expanded before the URL test, so a variable holding a URL is still seen as
        // one; only a location that is not a URL goes through ToLocalPath.
        location = m_paths.ExpandPathVariables(location);
        if (!m_functions.IsUrl(location)) location = ToLocalPath(location);
        action = std::make_unique<CRunAction>(location, m_paths.ExpandPathVariables(parameters));
        break;
      }
      case EventActionKind::SetMode:
        action = std::make_unique<CSetModeAction>(bEntered ? ChildText(document, "MODE") : "");
        break;
      case EventActionKind::CloseApplication: {
        const std::string title = bEntered ? ChildText(document, "TITLE") : "";
        const std::string fileName = bEntered ? ChildText(document, "FILENAME") : "";
        // Asking is the default: only an ASKUSER of "false", in any case, turns it off, and an
        // ACTION without children always asks.
        const bool askUser =
            !bEntered || platform::AsciiLower(ChildText(document, "ASKUSER")) != "false";
        action = std::make_unique<CCloseApplicationAction>(title, fileName, askUser);
        break;
      }
      case EventActionKind::ShowNotifier: {
        const std::string title = bEntered ? ChildText(document, "TITLE") : "";
        const std::string description = bEntered ? ChildText(document, "DESCRIPTION") : "";
        action = std::make_unique<CShowNotifierAction>(title, description);
        break;
      }
      default:
        action = std::make_unique<CEventAction>(kind);
        break;
    }
    // Leaving puts the cursor back among the ACTION siblings, so the next
    // FindNextElement("ACTION") continues after this one.
    if (bEntered) document.LeaveElement();
    list.Add(std::move(action));
  }
  // Leaves the event element entered above, returning to the level where Read searches.
  document.LeaveElement();
  return count;
}

void CEventActionTable::Free() {
  for (CEventActionList& list : m_events) list.Clear();
}
