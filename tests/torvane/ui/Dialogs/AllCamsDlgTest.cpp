// The overview of all matching cams on the 350 V8: counts per lifter type
// equal the searches', recounts on a toggle, and only OK or a lifter button
// write the document.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "../Shell/ShellFixture.h"
#include "Dialogs/AllCamsDlg.h"
#include "TorvaneDoc.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"

namespace {

// The counts a search of the document gives for these inputs (the
// document's results are put back).
CAllCamsDlg::Counts SearchCounts(CTorvaneDoc& doc, int nUsage, int nUseType, bool bNitrous,
                                 int nLifter) {
  // A copy of the document's results, put back at the end, so that each call leaves the document's
  // own search untouched for the next one.
  const SearchResults saved = doc.m_search;
  // The weight is a copy, so converting it to English units leaves the document's own weight in
  // the units it had.
  CSimSpecFloat weight = doc.m_vehicleWeight;
  weight.ToEnglishUnits();
  doc.SearchCatalog(nUsage, weight.GetValue(), doc.FindShortBlockIndex(), nUseType, doc.m_bEfi,
                    doc.m_bForcedInduction, bNitrous, nLifter);
  CAllCamsDlg::Counts counts;
  // Every result lands in exactly one bin: a score at or above kGreatFitScore counts as great, and
  // any other score counts as good, so great plus good equals the number of results.
  for (const SearchEntry& entry : doc.m_search.m_results)
    (entry.m_fScore >= kGreatFitScore ? counts.m_nGreat : counts.m_nGood)++;
  doc.m_search = saved;
  return counts;
}

}  // namespace

// Builds a main frame with a Torvane document type and opens a new document on the 350 V8. It then
// clears the modified flag, so IsModified afterwards shows only what a dialog wrote.
class AllCamsDlgTest : public ShellTest {
 protected:
  AllCamsDlgTest() : m_folder(TORVANE_BIN_DIR) {
    m_pFrame = MakeFrame();
    SDocumentType type;
    type.create = [] { return std::make_unique<CTorvaneDoc>(); };
    m_pFrame->SetDocumentType(type);
    m_pFrame->SetDocManager(CDocManagerExt(m_home / "documents"));
    CChildFrame* pChild = m_pFrame->OnFileNew();
    m_pDoc = &static_cast<CTorvaneDoc&>(pChild->GetDocument());
    Build350V8(*m_pDoc);
    m_pDoc->SetModifiedFlag(false);
  }

  // Declared first, so the directory override is in place before the constructor body makes the
  // frame, and it is destroyed after the frame.
  AppDirectoryOverride m_folder;
  std::unique_ptr<CMainFrame> m_pFrame;
  CTorvaneDoc* m_pDoc = nullptr;
};

// Only a count of exactly one is singular; zero takes the plural, like two.
TEST(AllCamsCountText, OneCamIsSingular) {
  EXPECT_EQ(CamCountText(0).toStdString(), "0 Cams");
  EXPECT_EQ(CamCountText(1).toStdString(), "1 Cam");
  EXPECT_EQ(CamCountText(2).toStdString(), "2 Cams");
}

// Each lifter owns three item ids starting at kFirstCountLabel: great at the first, good at the
// next. Lifter 3, for example, shows its great count at kFirstCountLabel + 6 and its good count at
// + 7.
TEST_F(AllCamsDlgTest, CountsEqualTheSearchesAndCancelWritesNothing) {
  const SearchResults before = m_pDoc->m_search;
  const int nUsage = m_pDoc->m_usageValue.GetValue(), nUseType = m_pDoc->m_useTypeValue.GetValue();
  CAllCamsDlg dialog(*m_pDoc);
  int nAll = 0;
  for (const bool bNitrous : {false, true}) {
    // The checkbox starts unchecked, so it is clicked only on the nitrous pass, and the dialog
    // must recount for that state.
    if (bNitrous) static_cast<QCheckBox*>(dialog.GetItem(CAllCamsDlg::kNitrousCheck))->click();
    EXPECT_EQ(dialog.IsNitrous(), bNitrous);
    EXPECT_EQ(static_cast<QCheckBox*>(dialog.GetItem(CAllCamsDlg::kNitrousCheck))->isChecked(),
              bNitrous);
    for (int nLifter = 1; nLifter <= 5; ++nLifter) {
      const CAllCamsDlg::Counts expected =
          SearchCounts(*m_pDoc, nUsage, nUseType, bNitrous, nLifter);
      EXPECT_EQ(dialog.GetCounts(nLifter).m_nGreat, expected.m_nGreat) << nLifter;
      EXPECT_EQ(dialog.GetCounts(nLifter).m_nGood, expected.m_nGood) << nLifter;
      const int nLabel = CAllCamsDlg::kFirstCountLabel + 3 * (nLifter - 1);
      EXPECT_EQ(static_cast<QLabel*>(dialog.GetItem(nLabel))->text(),
                CamCountText(expected.m_nGreat));
      EXPECT_EQ(static_cast<QLabel*>(dialog.GetItem(nLabel + 1))->text(),
                CamCountText(expected.m_nGood));
      nAll += expected.m_nGreat + expected.m_nGood;
    }
  }
  // Guards against an empty comparison: if every search found nothing, the counts would match
  // trivially.
  EXPECT_GT(nAll, 0);
  // Cancelling must drop the nitrous click and must not mark the document modified. The result
  // rows must stay in the same order as before.
  dialog.reject();
  EXPECT_FALSE(m_pDoc->m_bNitrous);
  EXPECT_FALSE(m_pDoc->IsModified());
  EXPECT_EQ(m_pDoc->m_search.m_nResultCount, before.m_nResultCount);
  ASSERT_EQ(m_pDoc->m_search.m_results.size(), before.m_results.size());
  for (size_t i = 0; i < before.m_results.size(); ++i)
    EXPECT_EQ(m_pDoc->m_search.m_results[i].m_nRow, before.m_results[i].m_nRow);
}

// The document starts with the opposite nitrous state, so the one click sets the case's choice. OK
// then swaps the fuel between a nitrous variant and its base fuel, and the flow is valid
// afterwards only when nitrous is off.
TEST_F(AllCamsDlgTest, OkSetsTheFuelByTheNitrousChoice) {
  struct Case {
    const char* m_pszFuel;
    bool m_bNitrous;
    const char* m_pszFuelAfter;
  };
  const Case cases[] = {{"PN_FUEL_METH_N20_4LBPMIN", false, "PN_FUEL_METHANOL"},
                        {"PN_FUEL_GAS_N20_8LBPMIN", false, "PN_FUEL_GASOLINE"},
                        {"PN_FUEL_GASOLINE", true, "PN_FUEL_GAS_N20_1LBPMIN"}};
  for (const Case& c : cases) {
    m_pDoc->m_fuelType.SetSelection(c.m_pszFuel, "fuel", false);
    m_pDoc->m_bNitrous = !c.m_bNitrous;
    CAllCamsDlg dialog(*m_pDoc);
    static_cast<QCheckBox*>(dialog.GetItem(CAllCamsDlg::kNitrousCheck))->click();
    dialog.accept();
    EXPECT_EQ(m_pDoc->m_bNitrous, c.m_bNitrous);
    EXPECT_EQ(m_pDoc->m_fuelType.GetPN(), c.m_pszFuelAfter) << c.m_pszFuel;
    EXPECT_EQ(m_pDoc->m_fuel.m_nitrousFlow.IsValid(), !c.m_bNitrous) << c.m_pszFuel;
    EXPECT_TRUE(m_pDoc->IsModified());
  }
}

TEST_F(AllCamsDlgTest, WithTheNitrousChoiceUntouchedTheFuelStays) {
  struct Case {
    const char* m_pszFuel;
    bool m_bNitrous;
    float m_fFlow;
  };
  const Case cases[] = {{"PN_FUEL_METHANOL", false, 0.0f},
                        {"PN_FUEL_ETHANOL", false, 0.0f},
                        {"PN_FUEL_PROPANE", false, 0.0f},
                        {"PN_FUEL_METH_N20_8LBPMIN", true, 8.0f}};
  for (const Case& c : cases) {
    for (const bool bLifterButton : {false, true}) {
      m_pDoc->m_fuelType.SetSelection(c.m_pszFuel, "fuel", false);
      m_pDoc->m_bNitrous = c.m_bNitrous;
      m_pDoc->m_fuel.m_nitrousFlow.SetValue(c.m_fFlow);
      CAllCamsDlg dialog(*m_pDoc);
      // 2901 is the button for lifter entry 2. Like OK, it must not touch the fuel, nitrous flag
      // or flow when the checkbox was never clicked.
      if (bLifterButton)
        static_cast<QPushButton*>(dialog.GetItem(2901))->click();
      else
        dialog.accept();
      EXPECT_EQ(m_pDoc->m_fuelType.GetPN(), c.m_pszFuel) << bLifterButton;
      EXPECT_EQ(m_pDoc->m_bNitrous, c.m_bNitrous) << c.m_pszFuel;
      ASSERT_TRUE(m_pDoc->m_fuel.m_nitrousFlow.IsValid()) << c.m_pszFuel;
      EXPECT_EQ(m_pDoc->m_fuel.m_nitrousFlow.GetValue(), c.m_fFlow) << c.m_pszFuel;
    }
  }
}

TEST_F(AllCamsDlgTest, ALifterButtonTakesItsTypeAndTheWorkingApplication) {
  const ComponentMenuTable& lifters = GetComponentData().GetTable(kMenuLifterType);
  const ComponentMenuTable& applications = GetComponentData().GetTable(kMenuApplication);
  // FindKey's index plus one is the item index the menu command uses. A key that is not found
  // gives zero, which the assert stops.
  const int nApplication = applications.FindKey("PN_APP_AUTO_03") + 1;
  ASSERT_GT(nApplication, 0);
  CAllCamsDlg dialog(*m_pDoc);
  std::vector<int> replayed;
  // Records each replayed search's result count, so the test can check that exactly one replay
  // happened and which search it was.
  dialog.m_replaySearch = [&](const SearchResults& search) {
    replayed.push_back(search.m_nResultCount);
  };
  dialog.ApplyApplication(kFirstMenuCommandId + nApplication);
  const ComponentMenuItem& item = applications.GetItem(nApplication);
  ASSERT_EQ(replayed.size(), 1u);
  // The replay is the search for the document's own lifter type.
  const CAllCamsDlg::Counts counts =
      SearchCounts(*m_pDoc, std::atoi(item.m_values[1].c_str()),
                   std::atoi(item.m_values[0].c_str()), false, m_pDoc->m_lifterValue.GetValue());
  EXPECT_EQ(replayed[0], counts.m_nGreat + counts.m_nGood);
  EXPECT_EQ(dialog.GetUseTypeSelection().GetPN(), item.m_key);
  EXPECT_EQ(static_cast<QPushButton*>(dialog.GetItem(CAllCamsDlg::kApplicationButton))->text(),
            QString::fromStdString(item.m_text));
  // Picking an application changes only the dialog's selection; the document gets it when the
  // lifter button accepts.
  EXPECT_NE(m_pDoc->m_typeOfUse.GetPN(), item.m_key);        // not written yet
  static_cast<QPushButton*>(dialog.GetItem(2901))->click();  // lifter entry 2
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(m_pDoc->m_lifterType.GetPN(), lifters.GetItem(2).m_key);
  EXPECT_EQ(m_pDoc->m_lifterValue.GetValue(), std::atoi(lifters.GetItem(2).m_values[0].c_str()));
  EXPECT_EQ(m_pDoc->m_typeOfUse.GetPN(), item.m_key);
}

// Processing events after show lets the dialog lay out and paint before the grab. The image is
// saved only when the screenshot folder variable is set.
TEST_F(AllCamsDlgTest, Picture) {
  CAllCamsDlg dialog(*m_pDoc);
  dialog.show();
  QApplication::processEvents();
  const QImage image = dialog.grab().toImage();
  EXPECT_FALSE(image.isNull());
  if (const char* pszFolder = std::getenv("TORVANE_DIALOG_SCREENSHOTS"))
    image.save(QString::fromUtf8(pszFolder) + QStringLiteral("/issue-25-all-cams.png"));
}
