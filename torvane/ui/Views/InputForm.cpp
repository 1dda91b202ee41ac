// The input view's controls, refresh, chart, painting and hot groups. Its
// actions are in InputFormActions.cpp.
#include "Views/InputForm.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>

#include <optional>

#include "AppColors.h"
#include "Chart/ChartCtrl.h"
#include "Chart/PowerTorqueChart.h"
#include "ComponentData.h"
#include "Controls/ColorButton.h"
#include "Misc/ErrCode.h"
#include "Resources.h"
#include "Sim/SimInterface.h"
#include "StatusLight.h"
#include "TorvaneDoc.h"
#include "Views/InputFormLayout.h"
#include "Views/InputFormTables.h"

using namespace input_form;

namespace {

constexpr const char* kSource = "InputForm";
constexpr int kTileBitmap = 199;
constexpr int kLimitRed = 205, kLimitGreen = 206, kLimitYellow = 207;
constexpr int kChartId = 1;
// Fill colours of the two frames' tabs, indexed by frame number: dark red for the first, dark
// green for the second.
constexpr QRgb kFrameColors[2] = {qRgb(128, 0, 0), qRgb(0, 128, 0)};

// Black-weight italic Arial sized in pixels, so the caption size does not change with the screen's
// dpi setting.
QFont CaptionFont(int nPixels) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(nPixels);
  font.setWeight(QFont::Black);
  font.setItalic(true);
  return font;
}
// Arial 11 and 14 point on a 96 dpi display.
const QFont& GroupCaptionFont() {
  static const QFont font = CaptionFont(15);
  return font;
}
const QFont& FrameCaptionFont() {
  static const QFont font = CaptionFont(19);
  return font;
}

// Kept for the rest of the run once measured.
std::optional<CInputForm::TabMetrics> g_groupTabs;
// Both metrics are measured at the first paint and shared by every input form for the rest of the
// run; DrawGroup, DrawFrame and SetGroupHot read them as already measured.
std::optional<CInputForm::TabMetrics> g_frameTabs;

// The tab is as wide as the widest caption plus two light widths and 70 percent as tall as a text
// line, and the slant is 1.75 times that height. For a line height of 20, the height is 14 and the
// slant is 14 + 10 = 24. An empty caption list leaves the height at 0 and fails the check.
CInputForm::TabMetrics MeasureTabs(const QFont& font, const std::vector<QString>& captions,
                                   int nLightWidth) {
  const QFontMetrics metrics(font);
  int nWidest = 0, nTallest = 0;
  for (const QString& caption : captions) {
    nWidest = std::max(nWidest, metrics.horizontalAdvance(caption));
    nTallest = std::max(nTallest, metrics.height());
  }
  CInputForm::TabMetrics tabs;
  tabs.nWidth = nWidest + 2 * nLightWidth;
  tabs.nHeight = 7 * nTallest / 10;
  tabs.nSlant = tabs.nHeight + 3 * tabs.nHeight / 4;
  TORVANE_VERIFY(tabs.nWidth > 0 && tabs.nHeight > 0 && tabs.nSlant > 0, kSource);
  return tabs;
}

// Left, top, right, bottom of a rectangle (right and bottom exclusive).
struct Edges {
  int L, T, R, B;
};
// QRect::right() is one less than left plus width, so the edges are computed from the width to get
// an exclusive right and bottom; Span turns them back into a rectangle.
Edges EdgesOf(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QRect Span(int L, int T, int R, int B) {
  return QRect(L, T, R - L, B - T);
}

void FillTriangle(QPainter& painter, QPoint a, QPoint b, QPoint c) {
  const QPoint points[3] = {a, b, c};
  painter.drawPolygon(points, 3);
}

// The page the form is drawn on: it paints and tracks the mouse for the view.
}  // namespace

class CInputFormPage : public QWidget {
 public:
  CInputFormPage(CInputForm& form, QWidget* parent) : QWidget(parent), m_form(form) {
    // Mouse tracking delivers moves with no button held, which the hot groups need; the page
    // itself never takes the focus.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_form.OnDraw(painter);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QWidget::mouseMoveEvent(event);
    m_form.OnPageMouseMove(event->position().toPoint());
  }

 private:
  CInputForm& m_form;
};

// Every group index passes through here, so an index outside the groups fails the check before any
// array is read.
size_t CInputForm::Index(int nGroup) {
  TORVANE_VERIFY(nGroup >= 0 && nGroup < kGroupCount, kSource);
  return static_cast<size_t>(nGroup);
}

CInputForm::CInputForm(CTorvaneDoc& doc, QWidget* parent) : QScrollArea(parent), m_doc(doc) {
  setFrameShape(QFrame::NoFrame);
  // The page keeps the size set here and in resizeEvent instead of being fitted to the viewport,
  // so the scroll bars appear when the pane is smaller than the form.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_pPage = new CInputFormPage(*this, this);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  m_pPage->setFont(font);
  m_pPage->resize(kPageWidth, kPageHeight);
  setWidget(m_pPage);
  // The tile and the three limit-light bitmaps are checked once, when the form is built.
  TORVANE_VERIFY(!LoadResourceBitmap(kTileBitmap).isNull(), kSource);
  for (int nBitmap : {kLimitRed, kLimitGreen, kLimitYellow})
    TORVANE_VERIFY(!LoadResourceBitmap(nBitmap).isNull(), kSource);
  BuildControls();
}

CInputForm::~CInputForm() = default;

void CInputForm::BuildControls() {
  // kControls is walked in order, and nGroup tracks the most recent Group entry, so a light
  // belongs to the group listed before it; a light listed before any group fails Index.
  int nFrame = 0, nGroup = -1, nSeparator = 0;
  for (const FormControl& c : kControls) {
    const QRect rect(c.x, c.y, c.w, c.h);
    const QString text = c.pszText ? QString::fromLatin1(c.pszText) : QString();
    QWidget* pWidget = nullptr;
    switch (c.kind) {
      case FormKind::Frame:
        m_frameRects[static_cast<size_t>(nFrame++)] = rect;
        // Frames, separators and the chart only record their places and skip the widget set-up
        // after the switch.
        continue;
      case FormKind::Separator:
        m_separatorRects[static_cast<size_t>(nSeparator++)] = rect;
        continue;
      case FormKind::Chart:
        continue;  // made at the initial update
      case FormKind::Group: {
        ++nGroup;
        m_groupRects[Index(nGroup)] = rect;
        // Only a place for the focus when the mouse enters the group.
        pWidget = new QWidget(m_pPage);
        pWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
        pWidget->setFocusPolicy(Qt::NoFocus);
        pWidget->setAccessibleName(text);
        m_pGroupBoxes[Index(nGroup)] = pWidget;
        break;
      }
      case FormKind::Label: {
        auto* pLabel = new QLabel(text, m_pPage);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pWidget = pLabel;
        break;
      }
      case FormKind::Field: {
        const FieldBinding& binding = FindFieldBinding(c.nId);
        pWidget = new CSimSpecEditCtrl(m_pPage, binding.bNotify);
        break;
      }
      case FormKind::Light: {
        auto* pLight = new CStatusLight(m_pPage);
        pLight->setAccessibleName(m_pGroupBoxes[Index(nGroup)]->accessibleName());
        m_pLights[Index(nGroup)] = pLight;
        pWidget = pLight;
        break;
      }
      case FormKind::LimitLight:
        pWidget = new QLabel(m_pPage);
        break;
      case FormKind::Radio: {
        auto* pRadio = new QRadioButton(text, m_pPage);
        pRadio->setAutoExclusive(false);  // the document decides which is on
        pRadio->setFocusPolicy(Qt::StrongFocus);
        // Only the two radio ids are told apart: any id other than kIdCarburetors runs
        // OnInjection.
        QObject::connect(pRadio, &QAbstractButton::clicked, this, [this, nId = c.nId] {
          nId == kIdCarburetors ? OnCarburetors() : OnInjection();
        });
        pWidget = pRadio;
        break;
      }
      case FormKind::Check: {
        auto* pCheck = new QCheckBox(text, m_pPage);
        pCheck->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(pCheck, &QAbstractButton::clicked, this, [this, nId = c.nId] {
          nId == kIdNitrous ? OnNitrous() : OnForcedInduction();
        });
        pWidget = pCheck;
        break;
      }
      // Any button id other than kIdPortFlow is stored as the calculator.
      case FormKind::Button: {
        auto* pButton = new CColorButton(m_pPage);
        pButton->setText(text);
        pButton->setFocusPolicy(Qt::StrongFocus);
        pButton->setAutoDefault(false);
        (c.nId == kIdPortFlow ? m_pPortFlow : m_pCalculator) = pButton;
        pWidget = pButton;
        break;
      }
    }
    pWidget->setObjectName(QString::number(c.nId));
    pWidget->setGeometry(rect);
    // Every control gets the form's event filter, so arrow keys pressed in any of them reach
    // eventFilter first.
    pWidget->installEventFilter(this);
    m_controls.emplace_back(c.nId, pWidget);
  }
  // The counts found must match the layout: all groups, two frames and three separators, with a
  // light for every group and the port-flow button present.
  TORVANE_VERIFY(nGroup == kGroupCount - 1 && nFrame == 2 && nSeparator == 3, kSource);
  for (QWidget* pLight : m_pLights) TORVANE_VERIFY(pLight != nullptr, kSource);
  TORVANE_VERIFY(m_pPortFlow != nullptr, kSource);
  m_pPage->installEventFilter(this);
  ColorControls();
}

QWidget* CInputForm::GetControl(int nId) const {
  if (nId < 0) return nullptr;
  // The chart has its own id and is null until OnInitialUpdate has made it.
  if (nId == kChartId) return m_pChart;
  for (const auto& [nControl, pWidget] : m_controls)
    if (nControl == nId) return pWidget;
  return nullptr;
}

CSimSpecEditCtrl* CInputForm::GetField(int nId) const {
  // Null both for an unknown id and for a control that is not an edit; FieldOf turns either case
  // into a failed check.
  return dynamic_cast<CSimSpecEditCtrl*>(GetControl(nId));
}

CSimSpecEditCtrl& CInputForm::FieldOf(int nId) const {
  CSimSpecEditCtrl* pField = GetField(nId);
  TORVANE_VERIFY(pField != nullptr, kSource);
  return *pField;
}

void CInputForm::OnInitialUpdate() {
  // The colour buttons: framed with their gradient face at all times.
  for (CColorButton* pButton : {m_pPortFlow, m_pCalculator}) {
    if (!pButton) continue;
    pButton->SetButtonStyle(2);
    pButton->m_bGradient = true;
    pButton->update();
  }
  QObject::connect(m_pPortFlow, &QPushButton::clicked, this, [this] { OnPortFlow(); });
  if (m_pCalculator)
    QObject::connect(m_pCalculator, &QPushButton::clicked, this, [this] { OnCalculator(); });

  // Each light runs down the left edge of its group.
  for (int g = 0; g < kGroupCount; ++g) {
    const QRect group = m_groupRects[Index(g)];
    TORVANE_VERIFY(!group.isEmpty(), kSource);
    CStatusLight* pLight = m_pLights[Index(g)];
    // The light keeps its own width and spans the group's height less five pixels, starting one
    // pixel in and two down.
    pLight->setGeometry(group.left() + 1, group.top() + 2, pLight->width(), group.height() - 5);
  }

  BindFields();
  SyncRadioChecks();

  const FormControl* pPlace = nullptr;
  // The loop keeps the last Chart entry of the layout.
  for (const FormControl& c : kControls)
    if (c.kind == FormKind::Chart) pPlace = &c;
  TORVANE_VERIFY(pPlace != nullptr && pPlace->w > 0 && pPlace->h > 0, kSource);
  m_pChart = new CChartCtrl(m_pPage);
  m_pChart->setObjectName(QString::number(kChartId));
  m_pChart->setGeometry(pPlace->x, pPlace->y, pPlace->w, pPlace->h);
  ConfigurePowerTorqueChart(*m_pChart);
  // The chart's child widgets get the filter too, so keys pressed in any part of the chart reach
  // eventFilter.
  for (QWidget* pChild : m_pChart->findChildren<QWidget*>()) pChild->installEventFilter(this);
  m_pChart->installEventFilter(this);

  // OnUpdate returns at once until this flag is set, so updates that come before the chart and the
  // bindings exist do nothing.
  m_bInitialUpdateDone = true;
  OnUpdate();
}

void CInputForm::BindFields() {
  const ComponentData& data = GetComponentData();
  for (const FieldBinding& binding : kFieldBindings) {
    // A negative menu number means the field has no menu.
    const CComponentMenu* pMenu = binding.nMenu >= 0 ? &data.GetMenu(binding.nMenu) : nullptr;
    FieldOf(binding.nId).Setup(binding.nGroupBox, &binding.spec(m_doc), binding.nMode, pMenu);
  }
}

void CInputForm::SyncRadioChecks() {
  auto* pCarbs = dynamic_cast<QAbstractButton*>(GetControl(kIdCarburetors));
  auto* pEfi = dynamic_cast<QAbstractButton*>(GetControl(kIdInjection));
  auto* pNitrous = dynamic_cast<QAbstractButton*>(GetControl(kIdNitrous));
  auto* pForced = dynamic_cast<QAbstractButton*>(GetControl(kIdForcedInduction));
  TORVANE_VERIFY(pCarbs && pEfi && pNitrous && pForced, kSource);
  // The radios are not auto-exclusive, so both are cleared before the one the document names is
  // set.
  pCarbs->setChecked(false);
  pEfi->setChecked(false);
  (m_doc.m_bEfi ? pEfi : pCarbs)->setChecked(true);
  pNitrous->setChecked(m_doc.m_bNitrous);
  pForced->setChecked(m_doc.m_bForcedInduction);
}

void CInputForm::OnUpdate() {
  if (!m_bInitialUpdateDone) return;
  auto refresh = [this](std::initializer_list<int> ids) {
    for (int nId : ids) FieldOf(nId).RefreshText(true);
  };
  auto field = [this](int nId) { return &FieldOf(nId); };

  refresh({1015, 1093, 1207, 1014, 1021, 1024, 1017, 1028, 1055, 1036, 1056, 1068, 1038, 1040});
  // With automatic valve sizes, the two valve fields become menu selections and their labels read
  // "(Auto)"; otherwise they are typed, and the labels hold a single space.
  const bool bAuto = m_doc.IsAutoValveSize();
  for (int nId : {1038, 1040})
    field(nId)->SetMode(bAuto ? CSimSpecEditCtrl::kModeSelect : CSimSpecEditCtrl::kModeTyped);
  const QString autoText = bAuto ? QStringLiteral("(Auto)") : QStringLiteral(" ");
  for (int nId : {1062, 1063}) {
    auto* pLabel = dynamic_cast<QLabel*>(GetControl(nId));
    TORVANE_VERIFY(pLabel != nullptr, kSource);
    if (pLabel->text() != autoText) pLabel->setText(autoText);
  }

  refresh({1042, 1044, 1046, 1048});
  // When forced induction is on but no unit is chosen, the field shows a prompt in place of the
  // unit's value.
  if (m_doc.m_bForcedInduction && m_doc.m_forcedInductionType.GetPN() == kPnForcedInductionNone)
    field(1070)->SetText(QStringLiteral("Selection Needed"));
  else
    field(1070)->RefreshText(true);
  refresh({1094, 1095, 1096, 1088, 1090, 1086});
  const CSimSpecFloat& efficiency = m_doc.m_intercoolerEfficiency;
  // An efficiency of exactly zero shows None in both intercooler fields instead of their values.
  if (efficiency.IsValid() && efficiency.GetValue() == 0.0f) {
    for (int nId : {1072, 1074}) field(nId)->SetText(QStringLiteral("None"));
  } else {
    refresh({1072, 1074});
  }

  // The blower kind decides which fields can be edited: the unit field always, and the turbine,
  // ratio, boost and pressure-drop fields only where its states allow.
  const BlowerFieldStates& states = BlowerStatesOf(m_doc.m_nBlowerKind);
  field(1070)->Enable(true);
  for (int nId : {1094, 1095, 1096}) field(nId)->Enable(states.bTurbine);
  field(1088)->Enable(states.bInternalRatio);
  field(1090)->Enable(states.bBeltRatio);
  for (int nId : {1086, 1072}) field(nId)->Enable(states.bBoost);
  field(1074)->Enable(states.bPressureDrop);

  field(1052)->Enable(IsNitrousFuel(m_doc.m_fuelType));
  refresh({1050, 1052, 1060});

  // The lights and the chart come last, after every field shows the document's current values.
  UpdateStatusLights();
  UpdateLimitLights();
  UpdateChart();
}

void CInputForm::UpdateStatusLights() {
  using Check = bool (CTorvaneDoc::*)(uint16_t&) const;
  // The checks are in group order, so check g sets light g; the last light is set from the run
  // below.
  static constexpr Check kChecks[7] = {
      &CTorvaneDoc::ValidateUsage,         &CTorvaneDoc::ValidateShortBlock,
      &CTorvaneDoc::ValidateCylinderHeads, &CTorvaneDoc::ValidateCompression,
      &CTorvaneDoc::ValidateInduction,     &CTorvaneDoc::ValidateFuel,
      &CTorvaneDoc::ValidateExhaust};
  // What a group lacks, as its check's message names it.
  const auto why = [](bool bOk, uint16_t nCode) {
    return bOk ? QString() : QString::fromStdString(ErrorMessageText(nCode));
  };
  for (int g = 0; g < 7; ++g) {
    uint16_t nCode = 0;
    // nCode is reset for each group, so one check's code never carries into the next.
    const bool bOk = (m_doc.*kChecks[g])(nCode);
    if (bOk)
      m_pLights[Index(g)]->SetOk();
    else
      m_pLights[Index(g)]->ClearOk(why(bOk, nCode));
    SetFieldsWhy(g, why(bOk, nCode));
  }
  // A run with power, or a file whose engine was complete when it opened.
  // Without power, what keeps the dyno from running; a run that failed
  // said why in its own box.
  const CSimSpecFloat& average = m_doc.m_averageHorsepower;
  // m_bOpenedComplete is used only once: it is cleared here, so the next update without power
  // falls through to ValidateAll.
  if ((average.IsValid() && average.GetValue() != 0.0f) || m_doc.m_bOpenedComplete) {
    m_doc.m_bOpenedComplete = false;
    m_pLights[7]->SetOk();
    SetFieldsWhy(7, QString());
  } else {
    uint16_t nCode = 0;
    const bool bValid = m_doc.ValidateAll(nCode);
    // Even when ValidateAll passes, the light stays out with an empty reason, shown as Incomplete,
    // until a run produces power.
    m_pLights[7]->ClearOk(why(bValid, nCode));
    SetFieldsWhy(7, why(bValid, nCode));
  }
}

// The fields of a group whose light is out say why to the keyboard too:
// Shift+F1 on a field shows it, and a screen reader reads it with the field.
void CInputForm::SetFieldsWhy(int nGroup, const QString& why) {
  for (const FieldBinding& binding : kFieldBindings) {
    // Fields are matched to the group by their group-box id, the same id BindFields gave them.
    if (binding.nGroupBox != kGroupBoxIds[Index(nGroup)]) continue;
    CSimSpecEditCtrl* pField = GetField(binding.nId);
    pField->setWhatsThis(why);
    pField->setAccessibleDescription(why);
  }
}

void CInputForm::UpdateLimitLights() {
  const auto& states = m_doc.m_results.m_limitStates;
  // For the first and third lights, a state of 2 is red, 1 is yellow and anything else is green;
  // for example, states {1, 2, 0} give yellow, yellow, green.
  const int bitmaps[3] = {
      states[0] == 2   ? kLimitRed
      : states[0] == 1 ? kLimitYellow
                       : kLimitGreen,
      // The choke limit is a warning, never a stop.
      states[1] != 0 ? kLimitYellow : kLimitGreen,
      states[2] == 2   ? kLimitRed
      : states[2] == 1 ? kLimitYellow
                       : kLimitGreen,
  };
  const int ids[3] = {2561, 2562, 2563};
  for (size_t k = 0; k < 3; ++k) {
    auto* pLight = dynamic_cast<QLabel*>(GetControl(ids[k]));
    TORVANE_VERIFY(pLight != nullptr, kSource);
    // The pixmap is reloaded only when the bitmap number differs from the one cached for that
    // light.
    if (m_nLimitBitmaps[k] == bitmaps[k]) continue;
    m_nLimitBitmaps[k] = bitmaps[k];
    pLight->setPixmap(LoadTransparentPixmap(bitmaps[k]));
  }
}

int CInputForm::GetLimitLightBitmap(int nId) const {
  // Ids 2561 to 2563 map to the three cached bitmap numbers; any other id gives 0.
  const int k = nId - 2561;
  return k >= 0 && k < 3 ? m_nLimitBitmaps[static_cast<size_t>(k)] : 0;
}

void CInputForm::UpdateChart() {
  if (!m_pChart) return;
  std::vector<PowerTorqueSample> samples;
  const CSimSpecFloat& peak = m_doc.m_maxHorsepower;
  // Without a valid, non-zero peak, the sample list stays empty and the chart gets no curve.
  if (peak.IsValid() && peak.GetValue() != 0.0f) {
    CSimInterface* pSim = GetSimInterface();
    TORVANE_VERIFY(pSim != nullptr, kSource);
    float fMin = 0.0f, fMax = 0.0f;
    int nPoints = 0;
    pSim->GetRPMRange(&m_doc, &fMin, &fMax, &nPoints);
    for (int i = 0; i < nPoints; ++i) {
      const float fRpm = m_doc.GetRpmAt(i);
      samples.push_back({fRpm, m_doc.GetHorsepowerAt(i), m_doc.GetTorqueAt(i)});
      // The sample that first passes 8500 rpm is kept before the loop stops.
      if (fRpm > 8500.0f) break;  // the chart ends before it
    }
  }
  UpdatePowerTorqueChart(*m_pChart, samples);
  for (int nId : {1189, 1190, 1192, 1193, 1191, 1194}) FieldOf(nId).RefreshText(true);
}

bool CInputForm::SaveChartPicture(const std::string& path) {
  // True only when the chart exists and SaveAsBitmap returns 0.
  return m_pChart != nullptr && m_pChart->SaveAsBitmap(QString::fromStdString(path)) == 0;
}

// Painting.

CInputForm::TabMetrics CInputForm::GetGroupTabMetrics() {
  // Before the first paint, this gives a default TabMetrics, since nothing has been measured.
  return g_groupTabs.value_or(TabMetrics{});
}

void CInputForm::OnDraw(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The tiles cover the whole page, which resizeEvent keeps at least as large as the viewport.
  painter.drawTiledPixmap(m_pPage->rect(), QPixmap::fromImage(LoadResourceBitmap(kTileBitmap)));
  // The second light's width is used for every tab width.
  const int nLightWidth = m_pLights[1]->width();
  if (!g_groupTabs) {
    std::vector<QString> captions;
    for (QWidget* pBox : m_pGroupBoxes) captions.push_back(pBox->accessibleName());
    g_groupTabs = MeasureTabs(GroupCaptionFont(), captions, nLightWidth);
  }
  if (!g_frameTabs) {
    std::vector<QString> captions;
    for (const FormControl& c : kControls)
      if (c.kind == FormKind::Frame) captions.push_back(QString::fromLatin1(c.pszText));
    g_frameTabs = MeasureTabs(FrameCaptionFont(), captions, nLightWidth);
  }
  // Shapes are painted in this order, each over the earlier ones where they overlap: frame 0,
  // groups 0 and 1, frame 1, the remaining groups, then the separators.
  DrawFrame(painter, 0);
  DrawGroup(painter, 0);
  DrawGroup(painter, 1);
  DrawFrame(painter, 1);
  for (int g = 2; g < kGroupCount; ++g) DrawGroup(painter, g);
  DrawSeparators(painter);
}

namespace {

struct TabShape {
  QRect rect;
  CInputForm::TabMetrics tabs;
  QColor fill;
  QColor caption;
  QString text;
  const QFont* pFont;
  int nOutlineWidth;
  bool bLowerStrip;
  int nUpperEnd;  // how far short of the right edge the upper outline stops
};

void DrawTabShape(QPainter& painter, const TabShape& shape) {
  const auto [L, T, R, B] = EdgesOf(shape.rect);
  const int h = shape.tabs.nHeight, w = shape.tabs.nWidth, s = shape.tabs.nSlant;
  painter.setPen(QPen(shape.fill, 1));
  painter.setBrush(shape.fill);
  // The body below the tab strip, the tab itself and the slanted triangle after it are filled
  // first, then outlined.
  painter.fillRect(Span(L, T + h, R, B), shape.fill);
  painter.fillRect(Span(L, T, L + w, T + h), shape.fill);
  FillTriangle(painter, {L + w, T}, {L + w, T + h}, {L + w + s, T + h});
  const QPen outline(GetAppColor(6), shape.nOutlineWidth, Qt::SolidLine, Qt::FlatCap,
                     Qt::MiterJoin);
  // The lower strip repeats the tab's step h pixels below the bottom edge, filled and outlined
  // from the end of the slant to the right edge.
  if (shape.bLowerStrip) {
    painter.fillRect(Span(L + w + s, B, R, B + h), shape.fill);
    FillTriangle(painter, {L + w, B}, {L + w + s, B}, {L + w + s, B + h});
    painter.setPen(outline);
    const QPoint lower[4] = {{L, B}, {L + w, B}, {L + w + s, B + h}, {R, B + h}};
    painter.drawPolyline(lower, 4);
  }
  painter.setPen(outline);
  // nUpperEnd stops the upper outline that many pixels short of the right edge; frames use 1,
  // groups use 0.
  const QPoint upper[4] = {{L, T}, {L + w, T}, {L + w + s, T + h}, {R - shape.nUpperEnd, T + h}};
  painter.drawPolyline(upper, 4);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(shape.caption);
  painter.setFont(*shape.pFont);
  // The caption starts 15 pixels in and 2 pixels down from the shape's top-left corner, inside the
  // tab.
  painter.drawText(QRect(L + 15, T + 2, R - L, B - T), Qt::AlignLeft | Qt::AlignTop, shape.text);
}

}  // namespace

void CInputForm::DrawGroup(QPainter& painter, int nGroup) {
  const bool bHot = m_bGroupHot[Index(nGroup)];
  // A hot group uses colours 4 and 2 for fill and caption, otherwise 5 and 3; the last group has
  // no lower strip.
  DrawTabShape(painter, {m_groupRects[Index(nGroup)], *g_groupTabs, GetAppColor(bHot ? 4 : 5),
                         GetAppColor(bHot ? 2 : 3), m_pGroupBoxes[Index(nGroup)]->accessibleName(),
                         &GroupCaptionFont(), 1, nGroup != kGroupCount - 1, 0});
}

void CInputForm::DrawFrame(QPainter& painter, int nFrame) {
  const FormControl* pFrame = nullptr;
  int k = 0;
  // The frame's caption comes from the nFrame-th Frame entry of the layout, counting from 0.
  for (const FormControl& c : kControls)
    if (c.kind == FormKind::Frame && k++ == nFrame) pFrame = &c;
  TORVANE_VERIFY(pFrame != nullptr, kSource);
  // Only the first frame has a lower strip; frames are outlined with a width of 2.
  DrawTabShape(painter,
               {m_frameRects[static_cast<size_t>(nFrame)], *g_frameTabs,
                QColor(kFrameColors[nFrame]), GetAppColor(2), QString::fromLatin1(pFrame->pszText),
                &FrameCaptionFont(), 2, nFrame == 0, 1});
}

void CInputForm::DrawSeparators(QPainter& painter) {
  for (const QRect& r : m_separatorRects) {
    bool bHot = false;
    // A separator is hot when its top-left corner lies inside a hot group's rectangle.
    for (int g = 0; g < kGroupCount; ++g)
      bHot = bHot || (m_bGroupHot[Index(g)] && m_groupRects[Index(g)].contains(r.topLeft()));
    const QColor first = GetAppColor(bHot ? 19 : 20), second = GetAppColor(bHot ? 21 : 22);
    const auto [L, T, R, B] = EdgesOf(r);
    // A separator taller than 4 pixels is a vertical line down its left edge, starting below the
    // top pixel; a shorter one is two horizontal lines, the second colour on top and the first
    // just below it.
    if (r.height() > 4) {
      painter.setPen(first);
      painter.drawLine(L, T + 1, L, B);
    } else {
      painter.setPen(second);
      painter.drawLine(L, T, R - 1, T);
      painter.setPen(first);
      painter.drawLine(L, T + 1, R - 1, T + 1);
    }
  }
}

void CInputForm::ColorControls() {
  for (const auto& [nId, pWidget] : m_controls) {
    // Only plain labels and buttons take these palettes; edits and lights are left alone.
    if (!dynamic_cast<QLabel*>(pWidget) && !dynamic_cast<QAbstractButton*>(pWidget)) continue;
    if (dynamic_cast<CColorButton*>(pWidget)) continue;  // paints itself
    bool bHot = false;
    // A control counts as hot by its top-left position, not by its whole rectangle.
    for (int g = 0; g < kGroupCount; ++g)
      bHot = bHot || (m_bGroupHot[Index(g)] && m_groupRects[Index(g)].contains(pWidget->pos()));
    const QColor text = GetAppColor(bHot ? 7 : 8), back = GetAppColor(bHot ? 4 : 5);
    QPalette palette = pWidget->palette();
    // A palette already in the wanted colours is not set again.
    if (palette.color(QPalette::WindowText) == text && palette.color(QPalette::Window) == back)
      continue;
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Window, back);
    pWidget->setPalette(palette);
  }
}

// Hot groups.

namespace {

// The parts of a group that count as under the mouse.
std::array<QRect, 3> HotZone(const QRect& group, const CInputForm::TabMetrics& tabs) {
  const auto [L, T, R, B] = EdgesOf(group);
  const int h = tabs.nHeight, w = tabs.nWidth, s = tabs.nSlant;
  // The three zones are the body below the tab strip, the tab with its slant, and the strip below
  // the bottom edge; SetGroupHot relies on the body coming first.
  return {Span(L, T + h, R, B), Span(L, T, L + w + s, T + h), Span(L + w, B, R, B + h)};
}

}  // namespace

void CInputForm::OnPageMouseMove(QPoint at) {
  if (!g_groupTabs) return;  // nothing painted yet
  for (int g = 0; g < kGroupCount; ++g) {
    bool bInside = false;
    // Only groups whose state changes go on to SetGroupHot, so moving within one group repaints
    // nothing.
    for (const QRect& r : HotZone(m_groupRects[Index(g)], *g_groupTabs))
      bInside = bInside || r.contains(at);
    if (bInside != m_bGroupHot[Index(g)]) SetGroupHot(g, bInside);
  }
}

void CInputForm::SetGroupHot(int nGroup, bool bHot) {
  m_bGroupHot[Index(nGroup)] = bHot;
  const std::array<QRect, 3> zone = HotZone(m_groupRects[Index(nGroup)], *g_groupTabs);
  // Only the three zones are repainted, not the whole page.
  for (const QRect& r : zone) m_pPage->update(r);
  CStatusLight* pLight = m_pLights[Index(nGroup)];
  bHot ? pLight->SetHighlight() : pLight->ClearHighlight();
  const int nGroupBox = kGroupBoxIds[Index(nGroup)];
  // The last group's fields keep their normal look while it is hot.
  if (nGroup != kGroupCount - 1) {
    for (const FieldBinding& binding : kFieldBindings)
      if (binding.nGroupBox == nGroupBox) FieldOf(binding.nId).SetAlternate(bHot);
  }
  ColorControls();
  if (!bHot) return;
  // A field of another group gives up the focus when the mouse enters here.
  auto* pFocused = dynamic_cast<CSimSpecEditCtrl*>(QApplication::focusWidget());
  // The focus moves only from an edit on this page that lies outside the entered group's body, and
  // it goes to the group's placeholder widget.
  if (pFocused && pFocused->parentWidget() == m_pPage && !zone[0].contains(pFocused->pos()))
    m_pGroupBoxes[Index(nGroup)]->setFocus(Qt::MouseFocusReason);
}

// Keys.

bool CInputForm::eventFilter(QObject* pWatched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Alt+Down and Alt+Up open a field's menu; the plain arrows do nothing.
    const auto* pKey = static_cast<QKeyEvent*>(event);
    const int nKey = pKey->key();
    // Returning true stops the event, so no control sees the plain arrows.
    if ((nKey == Qt::Key_Up || nKey == Qt::Key_Down) && !(pKey->modifiers() & Qt::AltModifier))
      return true;
  }
  return QScrollArea::eventFilter(pWatched, event);
}

void CInputForm::keyPressEvent(QKeyEvent* event) {
  // Arrows that reach the scroll area itself are accepted without scrolling.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    event->accept();
    return;
  }
  QScrollArea::keyPressEvent(event);
}

void CInputForm::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The page covers the whole pane, so the tiles run on past the form.
  const QSize view = viewport()->size();
  // The page never shrinks below the form's size, so the scroll bars return when the pane is
  // smaller than the form.
  m_pPage->resize(std::max(kPageWidth, view.width()), std::max(kPageHeight, view.height()));
}
