// The input view: the left pane of every document window. It shows the whole
// engine of its document as 36 value fields in eight painted groups, with a
// status light per group, the carburettor/injection choice, the nitrous and
// forced-induction switches, the three limit lights of the blower model and
// the power and torque chart. Finishing an edit, Tab, the switches and the
// buttons change the document, which then searches, recalculates and redraws
// its views.
//
// The form is built in code from one table of controls (InputFormLayout.h),
// 447 x 889 pixels, and scrolls when the pane is smaller. The view lives as
// long as its document window; the document must be an engine document and
// outlive the view. Broken invariants end in AssertFailure ("InputForm").
#pragma once

#include <QScrollArea>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Controls/SimSpecEditCtrl.h"

class CChartCtrl;
class CColorButton;
class CStatusLight;
class CTorvaneDoc;
class QAbstractButton;
class QLabel;

// The view's own posted messages (wParam and lParam 0).
constexpr unsigned WM_BORE_CHANGED = 0x477;
constexpr unsigned WM_STROKE_CHANGED = 0x478;

class CInputForm : public QScrollArea, public ISpecEditView {
 public:
  static constexpr int kGroupCount = 8;

  explicit CInputForm(CTorvaneDoc& doc, QWidget* parent = nullptr);
  ~CInputForm() override;

  // Binds the fields and lights, makes the chart and shows the document.
  // Before it the view shows nothing of the document and OnUpdate does
  // nothing.
  void OnInitialUpdate();
  // Every field's text, modes and enabling, the lights and the chart.
  void OnUpdate();
  // The chart from the document's results: empty while the peak power is
  // 0, else power and torque up to the last speed at or below 8500 rpm; then
  // the six engine-output fields.
  void UpdateChart();
  // The radio buttons and check boxes from the document's flags.
  void SyncRadioChecks();
  // Tab (forward) or Shift+Tab from a field: the next (previous) field,
  // switch or button in reading order, round the whole form. After a
  // confirmed edit the focus goes on to the next field.
  void MoveFocus(CSimSpecEditCtrl* pField, bool bForward);
  // The chart as a BMP picture; false when it could not be written.
  bool SaveChartPicture(const std::string& path);

  // A message posted to the view (through the document's host).
  void OnInputViewMessage(unsigned nMessage, uintptr_t wParam, intptr_t lParam);

  // The form's commands.
  void OnCarburetors();
  void OnInjection();
  void OnForcedInduction();
  void OnNitrous();
  void OnPortFlow();
  void OnCalculator();

  // ISpecEditView.
  void OnSpecEditDone(CSimSpecEditCtrl* pField, bool bOk) override;
  void OnSpecEditTab(CSimSpecEditCtrl* pField, bool bForward) override;
  CTorvaneDoc* GetDocument() override { return &m_doc; }
  void SetStatusText(const QString& text) override;

  // The control of a form id (fields, lights, buttons, labels with ids,
  // group boxes); null for an id the form does not have.
  QWidget* GetControl(int nId) const;
  CSimSpecEditCtrl* GetField(int nId) const;
  CStatusLight* GetLight(int nGroup) const { return m_pLights[Index(nGroup)]; }
  CChartCtrl* GetChart() const { return m_pChart; }
  // The surface the form is drawn on (inside the scroll area).
  QWidget* GetPage() const { return m_pPage; }
  bool IsGroupHot(int nGroup) const { return m_bGroupHot[Index(nGroup)]; }
  // A group's rectangle on the page; its tab height, width and slant once
  // the form has been painted (0 before).
  QRect GetGroupRect(int nGroup) const { return m_groupRects[Index(nGroup)]; }
  struct TabMetrics {
    int nHeight = 0;
    int nWidth = 0;
    int nSlant = 0;
  };
  static TabMetrics GetGroupTabMetrics();
  // The limit light bitmap now shown by 2561, 2562 or 2563 (205 red, 206
  // green, 207 yellow; 0 before the first update).
  int GetLimitLightBitmap(int nId) const;

 protected:
  bool eventFilter(QObject* pWatched, QEvent* event) override;
  bool focusNextPrevChild(bool bNext) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CInputFormPage;
  static size_t Index(int nGroup);

  // The field of an id; a missing one is a broken invariant.
  CSimSpecEditCtrl& FieldOf(int nId) const;
  void BuildControls();
  void BindFields();
  void OnDraw(QPainter& painter);
  void DrawGroup(QPainter& painter, int nGroup);
  void DrawFrame(QPainter& painter, int nFrame);
  void DrawSeparators(QPainter& painter);
  void OnPageMouseMove(QPoint at);
  void SetGroupHot(int nGroup, bool bHot);
  void ColorControls();
  void UpdateStatusLights();
  void SetFieldsWhy(int nGroup, const QString& why);
  void UpdateLimitLights();
  // The bore or stroke after its edit: cleared without a short block,
  // kept within 1.5 inches of the block's stock value.
  void CheckStockDimension(bool bBore);
  void AfterSwitch(bool bChanged);
  void PostToSelf(unsigned nMessage);
  // The tab stops in form order that can take the focus now.
  std::vector<QWidget*> TabStops() const;
  // The next (previous) tab stop from pFrom, or the next value field.
  void FocusTabStop(QWidget* pFrom, bool bNext, bool bFieldsOnly = false);

  CTorvaneDoc& m_doc;
  QWidget* m_pPage = nullptr;
  std::vector<std::pair<int, QWidget*>> m_controls;  // form order
  std::array<CStatusLight*, kGroupCount> m_pLights{};
  std::array<QWidget*, kGroupCount> m_pGroupBoxes{};
  std::array<QRect, kGroupCount> m_groupRects{};
  std::array<QRect, 2> m_frameRects{};
  std::array<QRect, 3> m_separatorRects{};
  std::array<bool, kGroupCount> m_bGroupHot{};
  std::array<int, 3> m_nLimitBitmaps{};
  CColorButton* m_pPortFlow = nullptr;
  CColorButton* m_pCalculator = nullptr;
  CChartCtrl* m_pChart = nullptr;
  bool m_bInitialUpdateDone = false;
};
