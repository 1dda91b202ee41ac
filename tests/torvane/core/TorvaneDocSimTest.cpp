#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

using Post = ScriptedDocumentHost::Post;

class SimulationResultsTest : public testing::Test {
 protected:
  SimulationResultsTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    Build350V8(m_doc);
    m_host.m_bInputView = true;
    m_doc.SetHost(&m_host);
  }
  ~SimulationResultsTest() override { m_doc.SetHost(nullptr); }

  // Curves of 28 points from 1000 rpm in 500 rpm steps.
  void SetCurves(const std::vector<float>& hp, const std::vector<float>& torque) {
    m_doc.m_results.Reset();
    m_doc.m_results.m_nPointCount = 28;
    for (int i = 0; i < 28; ++i) {
      m_doc.m_results.m_curves[kCurveRpm][i] = 1000.0f + 500.0f * i;
      m_doc.m_results.m_curves[kCurveHorsepower][i] = i < int(hp.size()) ? hp[i] : 0.0f;
      m_doc.m_results.m_curves[kCurveTorque][i] = i < int(torque.size()) ? torque[i] : 0.0f;
    }
  }

  MessageCapture m_capture;
  ScriptedDocumentHost m_host;
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(SimulationResultsTest, TheEngineRunsInEnglishUnitsAndKeepsItsResults) {
  ASSERT_TRUE(m_doc.RunSimulation(false, true));
  const float fHp = m_doc.m_maxHorsepower.GetValue();
  EXPECT_GT(fHp, 300.0f);
  EXPECT_LT(fHp, 420.0f);
  EXPECT_GE(m_doc.m_maxHorsepowerRpm.GetValue(), 4500);
  EXPECT_LE(m_doc.m_maxHorsepowerRpm.GetValue(), 5500);
  EXPECT_LT(m_doc.m_maxTorqueRpm.GetValue(), m_doc.m_maxHorsepowerRpm.GetValue());
  EXPECT_EQ(m_doc.m_results.m_nPointCount, 28);
  EXPECT_EQ(m_doc.GetRpmAt(0), 1000.0f);
  EXPECT_EQ(m_doc.GetRpmAt(27), 14500.0f);
  EXPECT_FLOAT_EQ(m_doc.m_results.m_curves[kCurveHorsepower85][10],
                  0.85f * m_doc.GetHorsepowerAt(10));
  EXPECT_FLOAT_EQ(m_doc.GetRecommendedInductionFlowAt(8), 1.3f * m_doc.GetInductionFlowAt(8));
  EXPECT_THROW(m_doc.GetTorqueAt(68), AssertionFailed);
  EXPECT_THROW(m_doc.GetTorqueAt(-1), AssertionFailed);

  // A metric document runs the same engine and stays metric.
  m_doc.SetUnits(1);
  ASSERT_TRUE(m_doc.RunSimulation(false, true));
  EXPECT_EQ(m_doc.GetUnits(), 1);
  EXPECT_FALSE(m_doc.m_bore.IsEnglish());
  EXPECT_NEAR(m_doc.m_maxHorsepower.GetValue(), fHp, 0.01f * fHp);
  EXPECT_TRUE(m_host.m_posts.empty());
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(SimulationResultsTest, PeaksKeepTheLowerSpeedOfATieAndAveragesAreMeansOfWhatTheyTake) {
  // Power peaks twice at 300 hp (2000 and 3000 rpm), torque at 1500 rpm.
  SetCurves({100, 200, 300, 250, 300, 150, 50, 40}, {400, 500, 450, 400, 350, 300, 200, 100});
  m_doc.ComputePeaks();
  EXPECT_EQ(m_doc.m_maxHorsepower.GetValue(), 300.0f);
  EXPECT_EQ(m_doc.m_maxHorsepowerRpm.GetValue(), 2000);
  EXPECT_EQ(m_doc.m_maxTorque.GetValue(), 500.0f);
  EXPECT_EQ(m_doc.m_maxTorqueRpm.GetValue(), 1500);
  // The points from 1000 rpm up to 1000 rpm beyond the power peak: 1000,
  // 1500, 2000, 2500 and 3000 rpm.
  EXPECT_FLOAT_EQ(m_doc.m_averageHorsepower.GetValue(), (100 + 200 + 300 + 250 + 300) / 5.0f);
  EXPECT_FLOAT_EQ(m_doc.m_averageTorque.GetValue(), (400 + 500 + 450 + 400 + 350) / 5.0f);

  // Figures beyond their range are held at its ends; curves that never
  // rise leave 0 at 1000 rpm.
  SetCurves({20000, 15000}, {-50, -60});
  m_doc.ComputePeaks();
  EXPECT_EQ(m_doc.m_maxHorsepower.GetValue(), 10000.0f);
  EXPECT_EQ(m_doc.m_maxTorque.GetValue(), 0.0f);
  EXPECT_EQ(m_doc.m_maxTorqueRpm.GetValue(), 1000);
  EXPECT_EQ(m_doc.m_averageHorsepower.GetValue(), 10000.0f);
  EXPECT_EQ(m_doc.m_averageTorque.GetValue(), 0.0f);
}

TEST_F(SimulationResultsTest, AFailedValidationClearsEverythingAndReportsOnlyWhenAsked) {
  ASSERT_TRUE(m_doc.RunSimulation(false, true));
  for (bool bReport : {false, true}) {
    SCOPED_TRACE(bReport);
    m_host.m_posts.clear();
    m_host.m_nChartUpdates = 0;
    m_doc.m_compressionRatio.ClearValue();
    EXPECT_FALSE(m_doc.RunSimulation(bReport, true));
    const std::vector<Post> expected =
        bReport ? std::vector<Post>{{WM_SHOW_ERROR_MESSAGE, 10, 0}} : std::vector<Post>{};
    EXPECT_EQ(m_host.m_posts, expected);
    EXPECT_EQ(m_host.m_nChartUpdates, 1);
    EXPECT_EQ(m_doc.m_results.m_nPointCount, 0);
    for (const CSimSpec* pSpec : {static_cast<const CSimSpec*>(&m_doc.m_maxHorsepower),
                                  static_cast<const CSimSpec*>(&m_doc.m_averageHorsepower),
                                  static_cast<const CSimSpec*>(&m_doc.m_averageTorque)})
      EXPECT_FALSE(pSpec->HasValue()) << pSpec->GetName();
    EXPECT_EQ(m_doc.m_maxHorsepower.GetValue(), 0.0f);
    EXPECT_EQ(m_doc.m_maxHorsepowerRpm.GetValue(), 1000);
    EXPECT_EQ(m_doc.m_averageTorque.GetValue(), 0.0f);
    m_doc.m_compressionRatio.SetValue(9.5f);
  }
}

// No figure stays of a run that did not happen: the peaks, the averages and
// the chart go as after a failed validation.
TEST_F(SimulationResultsTest, AFailedRunClearsThePeaksTheAveragesAndTheChart) {
  ASSERT_TRUE(m_doc.RunSimulation(false, true));
  ASSERT_TRUE(m_doc.m_averageTorque.HasValue());
  // A manifold the model does not know passes validation but not the run.
  m_doc.m_manifoldType.SetSelection("PN_MANIFOLD_FROM_ELSEWHERE", "Elsewhere", false);
  for (bool bReport : {false, true}) {
    SCOPED_TRACE(bReport);
    m_host.m_posts.clear();
    m_host.m_nChartUpdates = 0;
    EXPECT_FALSE(m_doc.RunSimulation(false, bReport));
    const std::vector<Post> expected =
        bReport ? std::vector<Post>{{WM_SHOW_ERROR_MESSAGE, 13, 0}} : std::vector<Post>{};
    EXPECT_EQ(m_host.m_posts, expected);
    EXPECT_EQ(m_host.m_nChartUpdates, 1);
    EXPECT_EQ(m_doc.m_results.m_nPointCount, 0);
    for (const CSimSpec* pSpec : {static_cast<const CSimSpec*>(&m_doc.m_maxHorsepower),
                                  static_cast<const CSimSpec*>(&m_doc.m_maxTorque),
                                  static_cast<const CSimSpec*>(&m_doc.m_averageHorsepower),
                                  static_cast<const CSimSpec*>(&m_doc.m_averageTorque)})
      EXPECT_FALSE(pSpec->HasValue()) << pSpec->GetName();
  }
}

class SearchAfterChangeTest : public SimulationResultsTest {};

TEST_F(SearchAfterChangeTest, ASearchWithoutAMatchClearsTheCamAndThePeaks) {
  m_host.m_bOutputView = true;
  ASSERT_TRUE(m_doc.RunSimulation(false, true));
  // An incomplete short block: nothing at all happens.
  m_doc.m_bore.ClearValue();
  m_doc.SearchAndSimulate(true);
  EXPECT_EQ(m_host.m_nOutputRefreshes, 0);
  EXPECT_EQ(m_host.m_nProgressDialogs, 0);
  EXPECT_TRUE(m_doc.m_maxHorsepower.HasValue());
  m_doc.m_bore.SetValue(4.0f);

  // With progress: the dialog, then a recalculation that simulates again.
  m_doc.m_maxHorsepower.ClearValue();
  m_doc.SearchAndSimulate(true);
  EXPECT_EQ(m_host.m_nProgressDialogs, 1);
  EXPECT_EQ(m_host.m_nOutputRefreshes, 1);
  EXPECT_TRUE(m_doc.m_maxHorsepower.HasValue());
  EXPECT_TRUE(m_doc.m_camSet.m_lowSpeed.m_camType.IsValid());

  // Without progress no recalculation; a search that finds nothing drops the
  // cam and the peaks, with or without views.
  for (bool bViews : {true, false}) {
    SCOPED_TRACE(bViews);
    m_host.m_bInputView = m_host.m_bOutputView = bViews;
    ASSERT_TRUE(m_doc.RunSimulation(false, true));
    m_doc.m_lifterValue.SetValue(5);  // no overhead-cam grind for this block
    m_doc.SearchAndSimulate(false);
    EXPECT_EQ(m_doc.m_search.m_nResultCount, 0);
    EXPECT_FALSE(m_doc.m_camSet.m_lowSpeed.m_camType.IsValid());
    EXPECT_FALSE(m_doc.m_maxHorsepower.HasValue());
    EXPECT_EQ(m_doc.m_averageHorsepower.GetValue(), 0.0f);
    Build350V8(m_doc);
  }
}

}  // namespace
