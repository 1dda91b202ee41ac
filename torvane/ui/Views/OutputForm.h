// The right-hand pane of a document window: the cams of the last search
// ranked by fit, and below them the engine's application summary, the
// specifications of its cam, the recommended converter stall range and, for
// the cam selected in the list, its catalogue data, components and notes.
// Choosing a cam in the list makes it the engine's cam. "View All Cams"
// opens the overview of all matching cams and blinks while the engine is
// complete but no cam of its lifter type matches.
//
// The form is laid out from a table of control ids; the value places are
// rectangles the view paints into. The panel's texts are computed after
// every update, search, refresh and selection (ComputeCamDetails) and only
// painted from that map.
#pragma once

#include <QRect>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <map>

#include "Views/CamDetails.h"

class CColorButton;
class CSkinListCtrl;
class CTipEdit;
class CTorvaneDoc;
class IDocumentHost;
class QPainter;
class QPlainTextEdit;

class COutputForm : public QScrollArea {
 public:
  // Control ids of the form.
  static constexpr int kCamList = 1006;
  static constexpr int kViewAllButton = 2900;
  static constexpr int kFamilyEdit = 1021;
  static constexpr int kDescriptionEdit = 1026;
  static constexpr int kNotesEdit = 1085;
  static constexpr int kOuterGroup = 1200;
  static constexpr int kInnerGroup = 1023;
  // The button's bitmaps: active, its blink phase, inactive.
  static constexpr int kActiveBitmap = 222;
  static constexpr int kBlinkBitmap = 223;
  static constexpr int kInactiveBitmap = 224;

  COutputForm(CTorvaneDoc& doc, QWidget* parent = nullptr);
  ~COutputForm() override;

  // Registers the view with the document's host, sets up the list, the
  // edits and the button and runs the first update (which fills the list).
  void OnInitialUpdate();
  // After any change of the document: the first one fills the list; every
  // one recomputes the details panel and repaints.
  void OnUpdate();
  // After a search: the list again, then the row of the cam the document
  // kept (selected without applying it again), else row 0, applied.
  void Refresh();
  void FillCamList();
  // Row 0 selected (not current), scrolled into view; selected result 0.
  void SelectFirstCam();
  // The list's first selected cam becomes the document's cam set.
  void ApplySelectedCam();
  // The "View All Cams" command.
  void OnViewAllCams();
  // One step of the button's blink.
  void OnTimer();
  // Computes the stall range and the panel's texts (no painting).
  void ShowCamDetails();
  // The view of another window on the same document, after a search: the
  // list again, the document's selected row selected (not applied again).
  void FollowDocumentSearch();
  // Whether the document's selected row is one of its last search's results.
  bool IsSelectedRowAResult() const;

  CSkinListCtrl& GetCamList() const { return *m_pCamList; }
  CColorButton& GetViewAllButton() const { return *m_pViewAllButton; }
  int GetButtonBitmap() const { return m_nButtonBitmap; }
  bool HasCams() const { return m_bHasCams; }
  const CamDetailsTexts& GetDetails() const { return m_details; }
  CTipEdit& GetFamilyEdit() const { return *m_pFamilyEdit; }
  CTipEdit& GetDescriptionEdit() const { return *m_pDescriptionEdit; }
  QPlainTextEdit& GetNotesEdit() const { return *m_pNotesEdit; }
  // Where a place of the form lies, in form coordinates.
  static QRect PlaceRect(int nId);
  // A place's text as it shows: cut short with an ellipsis when it runs
  // past its box. The tip at a point of the form: the whole text of a place
  // shown cut short there, else empty.
  QString GetShownText(int nId) const;
  QString GetTipAt(QPoint at) const;
  QWidget* GetForm() const { return widget(); }
  // The size of the form itself; its surface fills the pane beyond it.
  QSize GetFormSize() const { return m_formSize; }

  // Set by the document's searches: the last one found no cam of the
  // engine's lifter type.
  bool m_bNoMatch = false;
  // Sets the input view's fuel-system and power-adder switches from the
  // document (after "View All Cams" may have changed them).
  std::function<void()> m_syncInputView;

  // Paints the form's own drawing (called by the form widget).
  void OnDraw(QPainter& painter);

 protected:
  // Tab and Shift+Tab go round the view's controls in reading order.
  bool focusNextPrevChild(bool bNext) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class CFormSurface;
  void OnCamListItemChanged();
  void RefillCamList();
  void SetButtonBitmap(int nBitmap);
  bool IsEngineComplete() const;
  // Selects nRow without a change notification applying it.
  void SelectRow(int nRow, bool bCurrent);
  void DrawBanner(QPainter& painter, const QRect& group, int w, int h, int slant, QColor fill,
                  bool bTitle);
  void DrawSeparators(QPainter& painter);
  void DrawCaptions(QPainter& painter);
  void DrawValueBoxes(QPainter& painter);
  void DrawDetails(QPainter& painter);
  void DrawValueText(QPainter& painter, int nId, const std::string& text);

  CTorvaneDoc& m_doc;
  CFormSurface* m_pForm;
  QSize m_formSize;  // the form's own size; the surface is at least as large
  CColorButton* m_pViewAllButton;
  CTipEdit* m_pFamilyEdit;
  CTipEdit* m_pDescriptionEdit;
  QPlainTextEdit* m_pNotesEdit;
  CSkinListCtrl* m_pCamList;
  QTimer m_blinkTimer;
  bool m_bFirstUpdatePending = false;
  bool m_bHasCams = false;
  bool m_bBlinkPhase = false;
  int m_nButtonBitmap = 0;
  int m_nSelectingInCode = 0;
  CamDetailsTexts m_details;
};
