// The input view's content: field texts and modes, the blower and nitrous
// rules, the lights, the chart, the painted groups and hot groups, checked
// on the real view rendered offscreen.
#include "InputFormFixture.h"

#include <QLabel>

#include <cstdlib>

#include "Chart/ChartCtrl.h"
#include "Chart/ChartMemDC.h"
#include "StatusLight.h"
#include "Views/InputFormTables.h"

namespace {

QRgb At(const QImage& image, QPoint p) {
  return image.pixel(p) & 0xFFFFFF;
}
QRgb Rgb(const QColor& color) {
  return color.rgb() & 0xFFFFFF;
}
QRgb AppRgb(uint8_t n) {
  return Rgb(GetAppColor(n));
}

}  // namespace

TEST_F(InputFormTest, ANewDocumentShowsStarsAnIncompleteEngineAndAnEmptyChart) {
  for (const input_form::FieldBinding& binding : input_form::kFieldBindings) {
    if (binding.spec(Doc()).HasValue()) continue;
    EXPECT_EQ(Text(binding.nId).substr(0, 3), "***") << binding.nId;
  }
  EXPECT_EQ(Text(1093), "*** lb");  // a value a new engine never has
  EXPECT_FALSE(View().GetLight(7)->IsOk());
  EXPECT_FALSE(View().GetLight(1)->IsOk());
  EXPECT_EQ(View().GetChart()->SeriesList().GetSeriesCount(), 0);
  for (int nId : {2561, 2562, 2563}) EXPECT_EQ(View().GetLimitLightBitmap(nId), 206) << nId;
}

TEST_F(InputFormTest, TheBlowerKindEnablesItsFields) {
  const struct {
    int nKind;
    bool bTurbine, bInternal, bBelt, bBoost, bDrop;
  } rows[] = {
      {kBlowerNone, false, false, false, false, false},
      {kBlowerTurbo, true, false, false, true, true},
      {kBlowerCentrifugal, false, true, true, true, true},
      {kBlowerRoots, false, false, true, true, true},
      {kBlowerScrew, false, false, true, true, true},
  };
  for (const auto& row : rows) {
    Doc().m_nBlowerKind = row.nKind;
    View().OnUpdate();
    const std::pair<int, bool> expected[] = {
        {1070, true},         {1094, row.bTurbine},  {1095, row.bTurbine},
        {1096, row.bTurbine}, {1088, row.bInternal}, {1090, row.bBelt},
        {1086, row.bBoost},   {1072, row.bBoost},    {1074, row.bDrop}};
    for (const auto& [nId, bEnabled] : expected)
      EXPECT_EQ(Field(nId)->isEnabled(), bEnabled) << "kind " << row.nKind << " field " << nId;
  }
}

TEST_F(InputFormTest, SelectionNeededNoneAndTheNitrousField) {
  // Forced induction on, but no blower chosen yet.
  Doc().m_bForcedInduction = true;
  View().OnUpdate();
  EXPECT_EQ(Text(1070), "Selection Needed");
  for (int nId : {1094, 1095, 1096, 1088, 1090, 1086, 1072, 1074})
    EXPECT_FALSE(Field(nId)->isEnabled()) << nId;
  Doc().m_bForcedInduction = false;
  View().OnUpdate();
  EXPECT_EQ(Text(1070), Doc().m_forcedInductionType.GetValueString());

  Doc().m_intercoolerEfficiency.SetValue(0.0f);
  View().OnUpdate();
  EXPECT_EQ(Text(1072), "None");
  EXPECT_EQ(Text(1074), "None");
  Doc().m_intercoolerEfficiency.SetValue(0.7f);
  View().OnUpdate();
  EXPECT_NE(Text(1072), "None");

  const struct {
    const char* pszFuel;
    bool bNitrousField;
  } fuels[] = {{"PN_FUEL_GAS_N20_4LBPMIN", true}, {"PN_FUEL_METH_UNKNOWN", true},
               {"PN_FUEL_GASOLINE", false},       {"PN_FUEL_METHANOL", false},
               {"PN_FUEL_ETHANOL", false},        {"PN_FUEL_LNG", false}};
  for (const auto& fuel : fuels) {
    ChooseMenuItem(Doc(), Doc().m_fuelType, kMenuFuelType, fuel.pszFuel);
    View().OnUpdate();
    EXPECT_EQ(Field(1052)->isEnabled(), fuel.bNitrousField) << fuel.pszFuel;
  }
}

TEST_F(InputFormTest, ValveFieldsAreChosenFromTheMenuWhileSizedAutomatically) {
  auto* pAuto = dynamic_cast<QLabel*>(View().GetControl(1062));
  ASSERT_NE(pAuto, nullptr);
  for (bool bAuto : {true, false}) {
    Doc().SetAutoValveSize(bAuto);
    View().OnUpdate();
    const int nMode = bAuto ? CSimSpecEditCtrl::kModeSelect : CSimSpecEditCtrl::kModeTyped;
    EXPECT_EQ(Field(1038)->GetMode(), nMode);
    EXPECT_EQ(Field(1040)->GetMode(), nMode);
    EXPECT_EQ(pAuto->text(), bAuto ? "(Auto)" : " ");
  }
}

TEST_F(InputFormTest, EngineOutputAndLimitLights) {
  Build350();
  EXPECT_TRUE(View().GetLight(7)->IsOk());
  for (int g = 0; g < 7; ++g) EXPECT_TRUE(View().GetLight(g)->IsOk()) << g;

  // No power yet, but the file opened complete: green once, the flag gone.
  Doc().ResetPeaks();
  Doc().m_bOpenedComplete = true;
  View().OnUpdate();
  EXPECT_TRUE(View().GetLight(7)->IsOk());
  EXPECT_FALSE(Doc().m_bOpenedComplete);
  View().OnUpdate();
  EXPECT_FALSE(View().GetLight(7)->IsOk());

  const struct {
    int32_t nState;
    int nSurge, nChoke, nOverspeed;
  } rows[] = {{0, 206, 206, 206}, {1, 207, 207, 207}, {2, 205, 207, 205}};
  for (const auto& row : rows) {
    Doc().m_results.m_limitStates = {row.nState, row.nState, row.nState};
    View().OnUpdate();
    EXPECT_EQ(View().GetLimitLightBitmap(2561), row.nSurge) << row.nState;
    EXPECT_EQ(View().GetLimitLightBitmap(2562), row.nChoke) << row.nState;
    EXPECT_EQ(View().GetLimitLightBitmap(2563), row.nOverspeed) << row.nState;
  }
}

TEST_F(InputFormTest, TheChartEndsAtTheLastSpeedNotAbove8500) {
  Build350();
  const CChartSeriesList& series = View().GetChart()->SeriesList();
  ASSERT_EQ(series.GetSeriesCount(), 2);
  int nExpected = 0;
  while (Doc().GetRpmAt(nExpected) <= 8500.0f) ++nExpected;
  ASSERT_GT(nExpected, 10);
  ASSERT_GT(Doc().GetRpmAt(nExpected), 8500.0f);  // the run went on beyond it
  for (int s = 0; s < 2; ++s) {
    ASSERT_EQ(series.GetPointCount(s), nExpected) << s;
    const auto& points = series.GetSeries(s)->m_points;
    for (int i = 0; i < nExpected; ++i) {
      const CChartPoint& point = *points[static_cast<size_t>(i)];
      EXPECT_EQ(point.x, Doc().GetRpmAt(i));
      EXPECT_FLOAT_EQ(static_cast<float>(point.y),
                      s == 0 ? Doc().GetHorsepowerAt(i) : Doc().GetTorqueAt(i));
    }
  }
  EXPECT_EQ(Text(1189), Doc().m_maxHorsepower.GetValueStringWithUnits());
  EXPECT_EQ(Text(1194), Doc().m_averageTorque.GetValueStringWithUnits());

  // Peaks cleared: the chart empties.
  Doc().ResetPeaks();
  EXPECT_EQ(series.GetSeriesCount(), 0);
  EXPECT_EQ(Text(1189), "*** HP");
}

TEST_F(InputFormTest, HotGroupsFollowTheMouse) {
  GrabPage();  // measures the tabs
  int nPaints = 0;
  struct PaintCounter : QObject {
    int* pCount;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*pCount;
      return false;
    }
  } counter;
  counter.pCount = &nPaints;
  View().GetPage()->installEventFilter(&counter);

  MoveMouse(InsideBody(3));
  EXPECT_TRUE(View().IsGroupHot(3));
  EXPECT_TRUE(View().GetLight(3)->IsHighlighted());
  QApplication::processEvents();
  EXPECT_GT(nPaints, 0);

  // Moving within the group repaints nothing.
  nPaints = 0;
  MoveMouse(InsideBody(3) - QPoint(30, 0));
  QApplication::processEvents();
  EXPECT_EQ(nPaints, 0);

  // The strip below a group belongs to it; the tab of the next one does not.
  const QRect group3 = View().GetGroupRect(3);
  const CInputForm::TabMetrics tabs = CInputForm::GetGroupTabMetrics();
  ASSERT_GT(tabs.nHeight, 0);
  MoveMouse(QPoint(group3.right() - 2, group3.bottom() + tabs.nHeight / 2));
  EXPECT_TRUE(View().IsGroupHot(3));
  MoveMouse(QPoint(group3.left() + 4, group3.bottom() + 1 + tabs.nHeight / 2));
  EXPECT_FALSE(View().IsGroupHot(3));
  EXPECT_TRUE(View().IsGroupHot(4));

  // A focused field of another group gives up the focus.
  Field(1042)->setFocus();
  ASSERT_TRUE(Field(1042)->hasFocus());
  MoveMouse(InsideBody(5));
  EXPECT_FALSE(View().IsGroupHot(4));
  EXPECT_TRUE(View().IsGroupHot(5));
  EXPECT_FALSE(View().GetLight(4)->IsHighlighted());
  EXPECT_FALSE(Field(1042)->hasFocus());

  const QImage page = GrabPage();
  EXPECT_EQ(At(page, InsideBody(5)), AppRgb(4));
  EXPECT_EQ(At(page, InsideBody(4)), AppRgb(5));
  // The hot group's fields take their alternate background.
  const QRect fuel = Field(1050)->geometry(), exhaust = Field(1060)->geometry();
  EXPECT_EQ(At(page, fuel.topLeft() + QPoint(1, 1)), AppRgb(4));
  EXPECT_EQ(At(page, exhaust.topLeft() + QPoint(1, 1)), AppRgb(5));
}

// The view of a simulated engine with the mouse over the short block, as
// the note's picture shows it (TORVANE_SCREENSHOT=<path> writes it).
TEST_F(InputFormTest, PictureOfASimulatedEngine) {
  Build350();
  GrabPage();
  MoveMouse(InsideBody(1));
  const QImage page = GrabPage();
  if (const char* pszPath = std::getenv("TORVANE_SCREENSHOT"))
    page.save(QString::fromUtf8(pszPath));

  // Lights: complete, and highlighted (the same colour in this scheme).
  for (int g = 0; g < CInputForm::kGroupCount; ++g) {
    const QRect light = View().GetLight(g)->geometry();
    EXPECT_EQ(At(page, light.center()), AppRgb(26)) << g;
    EXPECT_EQ(At(page, light.topLeft()), 0u) << g;  // its black outline
  }
  // No blower: every limit light green, its magenta corners left out.
  for (int nId : {2561, 2562, 2563}) {
    const QRect limit = View().GetControl(nId)->geometry();
    EXPECT_EQ(At(page, limit.center()), 0x00DC00u) << nId;
    EXPECT_NE(At(page, limit.topLeft()), 0xFF00FFu) << nId;
  }
  EXPECT_EQ(At(page, InsideBody(1)), AppRgb(4));
  EXPECT_EQ(At(page, InsideBody(0)), AppRgb(5));
  EXPECT_EQ(At(page, InsideBody(2)), AppRgb(5));

  // The chart: its background, and both curves somewhere on its plot.
  const QRect chart = View().GetChart()->geometry();
  EXPECT_EQ(At(page, chart.topLeft() + QPoint(3, 3)), Rgb(QColor(118, 157, 234)));
  bool bRed = false, bGreen = false;
  for (int y = chart.top(); y < chart.bottom(); ++y)
    for (int x = chart.left(); x < chart.right(); ++x) {
      bRed = bRed || At(page, {x, y}) == 0xFF0000;
      bGreen = bGreen || At(page, {x, y}) == 0x00FF00;
    }
  EXPECT_TRUE(bRed);
  EXPECT_TRUE(bGreen);

  // An incomplete engine shows colour 28 in its first group.
  Doc().m_typeOfUse.ClearValue();
  View().OnUpdate();
  const QImage after = GrabPage();
  EXPECT_EQ(At(after, View().GetLight(0)->geometry().center()), AppRgb(28));
}
