// The actions that an update description attaches to the steps of a run:
// one list per event (UpdateEvent), filled from the EVENTS element while the
// description is read (and by the self-update, which appends a run action to
// ONCLOSE), carried out by the update process when the event occurs.
//
// One table per process (CEventActionTable::GetInstance). It is filled by the
// version check thread and afterwards only read; Free empties it in place
// when a process thread ends.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

class CFunctions;
class CPaths;
class CXmlDocument;

// The slot of an event in the table; slots 6 and 7 have no event and stay
// empty.
enum UpdateEvent : int {
  ONNEWVERSION = 0,
  ONNONEWVERSION = 1,
  BEFOREHTMLMESSAGE = 2,
  AFTERHTMLMESSAGE = 3,
  BEFORELICENSE = 4,
  AFTERLICENSE = 5,
  BEFORESELECTUPDATE = 8,
  AFTERSELECTUPDATE = 9,
  BEFOREDOWNLOAD = 10,
  AFTERDOWNLOAD = 11,
  BEFOREINSTALL = 12,
  AFTERINSTALL = 13,
  BEFOREROLLBACK = 14,
  AFTERROLLBACK = 15,
  ONCLOSE = 16,
};
constexpr int kUpdateEventCount = 17;

// The kinds of event actions, each with its type text.
enum class EventActionKind {
  Run,               // "run"
  Close,             // "close"
  SetMode,           // "setmode"
  SkipNextTask,      // "skipnexttask"
  StartNextTask,     // "startnexttask"
  CloseApplication,  // "closeapplication"
  ShowNotifier,      // "shownotifier"
};

// An action without data of its own ("close", "skipnexttask",
// "startnexttask"), and the beginning of the others.
class CEventAction {
 public:
  explicit CEventAction(EventActionKind kind) : m_type(GetTypeText(kind)), m_kind(kind) {}
  virtual ~CEventAction() = default;
  const std::string& GetType() const { return m_type; }
  EventActionKind GetKind() const { return m_kind; }

  static const char* GetTypeText(EventActionKind kind);
  // False for any text but the seven (compared exactly, so "Run" is none).
  static bool GetKindOf(const std::string& type, EventActionKind& kind);

 private:
  std::string m_type;
  EventActionKind m_kind;
};

// Starts a program or document with parameters.
class CRunAction : public CEventAction {
 public:
  // With waitForAnswer the run waits for the program's exit status (a
  // program that answers at once and goes on in a process of its own).
  CRunAction(std::string location, std::string parameters, bool waitForAnswer = false)
      : CEventAction(EventActionKind::Run),
        m_location(std::move(location)),
        m_parameters(std::move(parameters)),
        m_waitForAnswer(waitForAnswer) {}
  const std::string& GetLocation() const { return m_location; }
  const std::string& GetParameters() const { return m_parameters; }
  bool GetWaitForAnswer() const { return m_waitForAnswer; }

 private:
  std::string m_location;
  std::string m_parameters;
  bool m_waitForAnswer = false;
};

// Switches the run to another run mode (its name as written).
class CSetModeAction : public CEventAction {
 public:
  explicit CSetModeAction(std::string mode)
      : CEventAction(EventActionKind::SetMode), m_mode(std::move(mode)) {}
  const std::string& GetMode() const { return m_mode; }

 private:
  std::string m_mode;
};

// Closes the running application named by the file name, asking first (with
// the title as the application's name) when ask user is set.
class CCloseApplicationAction : public CEventAction {
 public:
  CCloseApplicationAction(std::string title, std::string fileName, bool askUser)
      : CEventAction(EventActionKind::CloseApplication),
        m_title(std::move(title)),
        m_fileName(std::move(fileName)),
        m_askUser(askUser) {}
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetFileName() const { return m_fileName; }
  bool GetAskUser() const { return m_askUser; }

 private:
  std::string m_title;
  std::string m_fileName;
  bool m_askUser;
};

// Shows a title and a description in the notifier of the silent mode.
class CShowNotifierAction : public CEventAction {
 public:
  CShowNotifierAction(std::string title, std::string description)
      : CEventAction(EventActionKind::ShowNotifier),
        m_title(std::move(title)),
        m_description(std::move(description)) {}
  const std::string& GetTitle() const { return m_title; }
  const std::string& GetDescription() const { return m_description; }

 private:
  std::string m_title;
  std::string m_description;
};

// The actions of one event, in the order they were added.
class CEventActionList {
 public:
  // The most ACTIONs one event of a description may hold (the reader keeps
  // to it; the self-update's run comes on top).
  static constexpr size_t kMaxActions = 1024;
  virtual ~CEventActionList() = default;
  void Add(std::unique_ptr<CEventAction> action);
  int GetCount() const { return static_cast<int>(m_actions.size()); }
  const CEventAction* GetAt(int index) const { return m_actions[static_cast<size_t>(index)].get(); }
  void Clear() { m_actions.clear(); }

 private:
  std::vector<std::unique_ptr<CEventAction>> m_actions;
};

class CEventActionTable {
 public:
  static CEventActionTable& GetInstance();
  // A table of its own (the process uses GetInstance).
  CEventActionTable(CPaths& paths, CFunctions& functions);

  // The list of slot 0 to 16.
  CEventActionList& GetEvent(int slot) { return m_events[static_cast<size_t>(slot)]; }
  const CEventActionList& GetEvent(int slot) const { return m_events[static_cast<size_t>(slot)]; }
  // The element name of a slot inside EVENTS; empty for slots 6 and 7.
  static const char* GetEventName(int slot);

  // An event whose ACTIONs are more than kMaxActions, and how many.
  struct SOverCapacity {
    int slot;
    size_t count;
  };
  // Reads the EVENTS element that is the document's current element and
  // leaves the cursor on it again. Only appends. An event holding more
  // ACTIONs than kMaxActions keeps none past it and is returned: such a
  // description is damaged.
  std::vector<SOverCapacity> Read(CXmlDocument& document);
  // Empties every list; the table stays usable.
  void Free();

 private:
  // The number of ACTIONs the event holds, kept or not.
  size_t ReadActions(CXmlDocument& document, CEventActionList& list);

  std::array<CEventActionList, kUpdateEventCount> m_events;
  CPaths& m_paths;
  CFunctions& m_functions;
};
