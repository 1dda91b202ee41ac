/*
 * Drives CTorvaneDoc's menu commands against a ScriptedDocumentHost. Its flags and callbacks
 * decide how each dialog ends, and its counters record the dialogs shown and the view and tab
 * updates. A MessageCapture collects message boxes, so refusals can be matched to ErrorText
 * numbers. Each test starts from a new document with the host attached and detaches the host at
 * the end. Unit switching, the compression calculator, the airflow editor, the report commands and
 * Save As are each run through their cancel, success and refusal paths.
 */
#include "TorvaneDoc.h"

#include "DocumentHost.h"
#include "Misc/FileChooser.h"
#include "support/EngineDocument.h"
#include "support/MessageCapture.h"
#include "support/ScriptedDocumentHost.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

const std::filesystem::path kProgramFolder = TORVANE_BIN_DIR;

// Answers every request with one path and keeps the request.
class FixedChooser final : public IFileChooser {
 public:
  // The request is kept before answering, so a cancelled choice still shows what was asked; on
  // success the file name is the last component of the path.
  bool Choose(const FileChooserRequest& request, std::string& fileName,
              std::string& pathName) override {
    m_requests.push_back(request);
    if (m_path.empty()) return false;
    pathName = m_path;
    fileName = std::filesystem::path(m_path).filename().string();
    return true;
  }
  std::string m_path;  // empty: cancelled
  std::vector<FileChooserRequest> m_requests;
};

// Records the calls a report command makes.
class RecordingReport final : public IReportGenerator {
 public:
  // calls refers to the test's vector, which must outlive the report.
  RecordingReport(std::vector<std::string>& calls, bool bGenerates)
      : m_calls(calls), m_bGenerates(bGenerates) {}
  bool GenerateReport() override {
    m_calls.push_back("generate");
    return m_bGenerates;
  }
  void PrintReport() override { m_calls.push_back("print"); }
  void ViewReport() override { m_calls.push_back("view"); }

 private:
  std::vector<std::string>& m_calls;
  bool m_bGenerates;
};

class DocumentCommandsTest : public testing::Test {
 protected:
  DocumentCommandsTest() {
    EXPECT_TRUE(m_doc.OnNewDocument());
    m_doc.SetHost(&m_host);
  }
  ~DocumentCommandsTest() override { m_doc.SetHost(nullptr); }

  MessageCapture m_capture;
  ScriptedDocumentHost m_host;
  // Declared last, so it is constructed after the capture and the host and destroyed before them.
  CTorvaneDoc m_doc{kProgramFolder};
};

TEST_F(DocumentCommandsTest, UnitCommandsSwitchOnlyWhatIsNotCheckedAndNeverModify) {
  m_doc.m_bore.SetValue(4.0f);
  m_doc.OnUnitsEnglish();  // already English
  EXPECT_EQ(m_doc.m_bore.GetValue(), 4.0f);
  EXPECT_TRUE(m_doc.IsUnitsEnglishChecked());
  m_doc.OnUnitsMetric();
  EXPECT_TRUE(m_doc.IsUnitsMetricChecked());
  EXPECT_FALSE(m_doc.IsUnitsEnglishChecked());
  // 4.0 x 25.4 = 101.6; a second Metric leaves the value alone, and English brings back 4.0.
  EXPECT_NEAR(m_doc.m_bore.GetValue(), 101.6f, 0.001f);
  m_doc.OnUnitsMetric();
  EXPECT_NEAR(m_doc.m_bore.GetValue(), 101.6f, 0.001f);
  m_doc.OnUnitsEnglish();
  EXPECT_NEAR(m_doc.m_bore.GetValue(), 4.0f, 1e-5f);
  EXPECT_FALSE(m_doc.IsModified());
  // Four commands give four updates: the views update even when the unit was already checked.
  EXPECT_EQ(m_host.m_nViewUpdates, 4);
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(DocumentCommandsTest, TheCalculatorNeedsTheShortBlockAndChangesOnlyOnOk) {
  m_doc.OnCompressionCalculator();
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(88));
  EXPECT_EQ(m_host.m_nCalculatorShown, 0);

  m_capture.m_boxes.clear();
  // The short block is the precondition; clearing the flag afterwards makes IsModified reflect
  // only the calculator.
  ChooseMenuItem(m_doc, m_doc.m_shortBlockType, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350");
  m_doc.SetModifiedFlag(false);
  m_host.m_bDialogOk = false;
  m_doc.OnCompressionCalculator();
  EXPECT_EQ(m_host.m_nCalculatorShown, 1);
  EXPECT_FALSE(m_doc.m_bCalculatorUsed);
  EXPECT_FALSE(m_doc.IsModified());

  // OK: the dialog has set the ratio; the document recalculates around it.
  m_host.m_bDialogOk = true;
  m_host.m_onCalculator = [](CDocument& doc) {
    auto& engine = static_cast<CTorvaneDoc&>(doc);
    engine.m_compressionRatio.SetValue(10.25f);
    engine.m_combustionSpace.SetValue(77.0f);
  };
  m_doc.OnCompressionCalculator();
  EXPECT_TRUE(m_doc.m_bCalculatorUsed);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_doc.m_combustionSpace.GetValue(), 77.0f);  // not recomputed from the ratio
  // The volume comes from the recalculation after the dialog, not from the callback.
  EXPECT_EQ(m_doc.m_cylinderVolume.GetValueString(), "716.62");
  EXPECT_TRUE(m_capture.m_boxes.empty());
}

TEST_F(DocumentCommandsTest, TheAirflowEditorMakesTheHeadTheUsersOwn) {
  ChooseMenuItem(m_doc, m_doc.m_cylinderHeadType, kMenuCylinderHeads,
                 "PN_CYLHD_WEDGE_STOCK_PORT_VAL");
  m_doc.SetAutoValveSize(true);
  m_doc.SetModifiedFlag(false);
  m_host.m_bDialogOk = false;
  // Cancelled, the editor leaves automatic sizes on and the document unchanged.
  m_doc.OnPortFlow();
  EXPECT_TRUE(m_doc.IsAutoValveSize());
  EXPECT_FALSE(m_doc.IsModified());

  m_host.m_bDialogOk = true;
  m_host.m_onAirflow = [](CDocument& doc) {
    auto& engine = static_cast<CTorvaneDoc&>(doc);
    engine.m_cylHeadFlow.SetDescription("  Ported by me  ");
    engine.m_cylHeadFlow.m_intake.m_valvesPerPort.SetValue(2);
    engine.m_cylHeadFlow.m_exhaust.m_valvesPerPort.SetValue(2);
  };
  m_doc.OnPortFlow();
  // On OK the head becomes the user-specified part, named by the trimmed description, and the
  // valve counts follow the per-port counts set in the editor.
  EXPECT_EQ(m_doc.m_cylinderHeadType.GetPN(), "PN_CYLHD_USER_SPECIFIED");
  EXPECT_EQ(m_doc.m_cylinderHeadType.GetText(), "Ported by me");
  EXPECT_FALSE(m_doc.IsAutoValveSize());
  EXPECT_EQ(m_doc.m_numIntakeValves.GetValue(), 2);
  EXPECT_EQ(m_doc.m_numExhaustValves.GetValue(), 2);
  EXPECT_TRUE(m_doc.IsModified());

  // An empty description keeps the choice but still ends automatic sizes.
  m_doc.SetAutoValveSize(true);
  m_host.m_onAirflow = [](CDocument& doc) {
    static_cast<CTorvaneDoc&>(doc).m_cylHeadFlow.SetDescription("");
  };
  m_doc.OnPortFlow();
  EXPECT_EQ(m_doc.m_cylinderHeadType.GetText(), "Ported by me");
  EXPECT_FALSE(m_doc.IsAutoValveSize());
}

TEST_F(DocumentCommandsTest, ReportCommandsGenerateThenHandOverAndSetupModifiesOnOk) {
  std::vector<std::string> calls;
  bool bGenerates = true;
  m_host.m_makeReport = [&](CDocument& doc, CReportSpecs& specs) {
    EXPECT_EQ(&doc, &m_doc);
    EXPECT_EQ(&specs, &m_doc.m_reportSpecs);
    return std::make_unique<RecordingReport>(calls, bGenerates);
  };
  // Each command generates the report first, then prints or views it.
  m_doc.OnFoliosetPrint();
  m_doc.OnFoliosetPreview();
  EXPECT_EQ(calls, (std::vector<std::string>{"generate", "print", "generate", "view"}));
  // A report that was not generated is neither printed nor shown.
  calls.clear();
  bGenerates = false;
  m_doc.OnFoliosetPrint();
  m_doc.OnFoliosetPreview();
  EXPECT_EQ(calls, (std::vector<std::string>{"generate", "generate"}));
  // Neither printing nor previewing marks the document modified.
  EXPECT_FALSE(m_doc.IsModified());

  m_host.m_bDialogOk = false;
  m_doc.OnFoliosetSetup();
  EXPECT_FALSE(m_doc.IsModified());
  m_host.m_bDialogOk = true;
  m_doc.OnFoliosetSetup();
  EXPECT_TRUE(m_doc.IsModified());
  // The setup dialog is shown on both calls, but only OK modifies the document.
  EXPECT_EQ(m_host.m_nReportSetupShown, 2);
}

TEST_F(DocumentCommandsTest, SaveAsAsksForATorvaneFileAndRenamesOnlyWhatWasSaved) {
  TempFolder folder;
  FixedChooser chooser;
  m_host.m_pChooser = &chooser;
  m_doc.SetTitle("Torvane1");

  // Without a short block the save is refused and the name stays.
  chooser.m_path = folder / "engine.tvn";
  m_doc.OnFileSaveAs();
  ASSERT_EQ(chooser.m_requests.size(), 1u);
  const FileChooserRequest& request = chooser.m_requests[0];
  EXPECT_TRUE(request.bSave);
  EXPECT_TRUE(request.bOverwritePrompt);
  EXPECT_EQ(request.defaultExtension, "tvn");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "Torvane Files (*.tvn)");
  EXPECT_EQ(request.filters[1].patterns, "*.*");
  EXPECT_EQ(request.proposedName, "Torvane1");
  ASSERT_EQ(m_capture.m_boxes.size(), 1u);
  // The refusal comes after the chooser has been asked once, and no file is written.
  EXPECT_EQ(m_capture.Last().m_text, ErrorText(241));
  EXPECT_EQ(m_doc.GetTitle(), "Torvane1");
  EXPECT_FALSE(std::filesystem::exists(chooser.m_path));
  EXPECT_EQ(m_host.m_nTabUpdates, 0);

  Build350V8(m_doc);
  // Once saved, the path and title take the chosen file, the modified flag clears and the tabs
  // update once.
  m_doc.OnFileSaveAs();
  EXPECT_TRUE(std::filesystem::exists(chooser.m_path));
  EXPECT_EQ(m_doc.GetPathName(), chooser.m_path);
  EXPECT_EQ(m_doc.GetTitle(), "engine.tvn");
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_EQ(m_host.m_nTabUpdates, 1);

  // Cancelled: nothing changes.
  chooser.m_path.clear();
  m_doc.SetModifiedFlag();
  // A cancelled chooser returns false, so the flag and the tab count stay as they were.
  m_doc.OnFileSaveAs();
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_host.m_nTabUpdates, 1);
}

}  // namespace
