// The value field: a hover-to-focus field bound to one engine value of the
// document, edited in place. A click (whether the field had the focus or
// not), a double click or Enter opens the edit window over it, where the user types a new value or
// picks one from the field's component menu. The field tells its view when
// the edit window has closed and when Tab or Shift+Tab was pressed on it.
// Alt+Down, Alt+Up and F4, and Space, open the edit window with the menu
// shown at once on a field that has one; in the edit window the same keys
// (Space only where nothing can be typed) show the menu.
#pragma once

#include <QDialog>

#include "Controls/ColorButton.h"
#include "Controls/PopUpStatic.h"

class CComponentMenu;
class CSimSpec;
class CSimSpecEditCtrl;
class CTorvaneDoc;
class QKeyEvent;
class QMouseEvent;
class QLineEdit;

// What the field needs of the view that holds it (one of its ancestors).
// The view's side of the two messages runs from the event loop, after the
// field's own handling.
class ISpecEditView {
 public:
  virtual ~ISpecEditView() = default;
  // WM_SPECEDIT_DONE: bOk is true when the edit window closed with OK.
  virtual void OnSpecEditDone(CSimSpecEditCtrl* pField, bool bOk) = 0;
  // WM_SPECEDIT_TAB: bForward is true for Tab, false for Shift+Tab.
  virtual void OnSpecEditTab(CSimSpecEditCtrl* pField, bool bForward) = 0;
  virtual CTorvaneDoc* GetDocument() = 0;
  // The main frame's prompt pane.
  virtual void SetStatusText(const QString& text) = 0;
};

class CSimSpecEditDlg;

class CSimSpecEditCtrl : public CPopUpStatic {
 public:
  enum Mode : int { kModeTyped = 0, kModeSelect = 1, kModeDisplay = 2 };
  enum ApplyResult : int { kApplyStored = 0, kApplyRejected = 1, kApplyDeclined = 2 };

  static constexpr const char* kEditPrompt = "Press Enter or Left Click to edit this parameter";
  static constexpr const char* kReadyPrompt = "Ready";

  explicit CSimSpecEditCtrl(QWidget* parent, bool bNotify = true);
  ~CSimSpecEditCtrl() override;

  // Binds the field. Modes 0 and 1 need the notify style; a null value is a
  // broken invariant. pMenu is the shared component menu or null.
  void Setup(int nGroupId, CSimSpec* pSpec, int nMode, const CComponentMenu* pMenu);
  void SetMode(int nMode) { m_nMode = nMode; }
  int GetMode() const { return m_nMode; }
  CSimSpec* GetSpec() const { return m_pSpec; }
  int GetGroupId() const { return m_nGroupId; }
  const CComponentMenu* GetMenu() const { return m_pMenu; }

  // Shows the value's text (with or without units) when it differs from the
  // shown one, both trimmed.
  void RefreshText(bool bWithUnits);
  // Mode 0 only: checks the text, asks the document, then stores it.
  int ApplyText(const QString& text);

  // The view that holds the field; none is a broken invariant.
  ISpecEditView& GetView() const;
  // The open edit window, or null.
  CSimSpecEditDlg* GetEditDlg() const { return m_pEditDlg; }
  // WM_SPECEDIT_START: posts the start unless an edit is open or pending;
  // with bShowMenu the edit window shows the field's menu once it is open.
  void PostStart(bool bShowMenu = false);
  bool IsStartPending() const { return m_bStartPending; }
  // An edit has closed and the view has not yet been told (WM_SPECEDIT_DONE
  // is posted).
  bool IsDonePending() const { return m_bDonePending; }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void OnSpecEditStart();
  // A left click or double click: the focus, and the edit started.
  bool OpenOnClick(QMouseEvent& event);
  ISpecEditView* FindView() const;

  int m_nGroupId = 0;
  CSimSpec* m_pSpec = nullptr;
  int m_nMode = kModeTyped;
  const CComponentMenu* m_pMenu = nullptr;
  CSimSpecEditDlg* m_pEditDlg = nullptr;
  bool m_bStartPending = false;
  bool m_bMenuOnStart = false;
  bool m_bDonePending = false;
  bool m_bWithUnits = true;
};

// The in-place edit window: a frameless modal dialog over the field with an
// edit box (1667) and the drop-down button (2911). Only one is open at a time.
class CSimSpecEditDlg : public QDialog {
 public:
  enum : int { kEditId = 1667, kDropButtonId = 2911 };
  static constexpr uint8_t kBackgroundColor = 61;
  static constexpr int kDropArrowBitmap = 172;

  CSimSpecEditDlg(CSimSpecEditCtrl* pField, const CComponentMenu* pMenu);
  ~CSimSpecEditDlg() override;

  QLineEdit* GetEdit() const { return m_pEdit; }
  CColorButton* GetDropButton() const { return m_pDrop; }
  // Enter (and a commit after losing activation); Escape rejects.
  void OnOK();
  // A click on the drop-down button.
  void OnDropDown();
  // WM_SPECEDIT_COMMIT.
  void OnCommit();
  // The menu as shown by the drop-down (tests choose from it).
  QMenu* GetShownMenu() const { return m_pShownMenu; }
  // Whether the key shows the menu of the field (in the field itself, or in
  // an edit box that takes typing or not).
  static bool IsMenuKey(const QKeyEvent& event, bool bSpaceOpens);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* pWatched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Place();

  CSimSpecEditCtrl* m_pField;
  const CComponentMenu* m_pMenu;
  QLineEdit* m_pEdit = nullptr;
  CColorButton* m_pDrop = nullptr;
  QMenu* m_pShownMenu = nullptr;
  bool m_bClosing = false;
  bool m_bDeactivated = false;
  bool m_bIgnoreDeactivate = false;
};
