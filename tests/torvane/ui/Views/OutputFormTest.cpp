// The output view in a document window of the real main frame, with the
// shipped catalogue: the cam list, choosing a cam, the kept cam, the blink,
// "View All Cams" and the report's row query.
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>

#include "../Shell/ShellFixture.h"
#include "Controls/ColorButton.h"
#include "Controls/SkinListCtrl.h"
#include "Controls/TipEdit.h"
#include "Dialogs/AllCamsDlg.h"
#include "Resources.h"
#include "TorvaneDoc.h"
#include "Views/OutputForm.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"
#include "support/ReadOnlyBoxEdits.h"

class OutputFormTest : public ShellTest {
 protected:
  OutputFormTest() : m_folder(TORVANE_BIN_DIR) {
    m_pFrame = MakeFrame();
    SDocumentType type;
    type.create = [] { return std::make_unique<CTorvaneDoc>(); };
    m_pFrame->SetDocumentType(type);
    m_pFrame->SetDocManager(CDocManagerExt(m_home / "documents"));
    m_pFrame->resize(1400, 950);
    m_pChild = m_pFrame->OnFileNew();
    m_pDoc = &static_cast<CTorvaneDoc&>(m_pChild->GetDocument());
    m_pView = m_pChild->GetOutputView();
  }

  // The 350 V8 searched as the input view searches after a choice.
  void BuildEngine() {
    Build350V8(*m_pDoc);
    m_pDoc->SearchAndSimulate(false);
    ASSERT_GT(m_pDoc->m_search.m_nResultCount, 2);
  }
  std::string CamKey() const { return m_pDoc->m_camSet.m_lowSpeed.m_camType.GetPN(); }
  CSkinListCtrl& List() const { return m_pView->GetCamList(); }
  void ClickRow(int nRow) {
    const QRect rect = List().visualItemRect(List().topLevelItem(nRow));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(40, rect.center().y()));
  }

  AppDirectoryOverride m_folder;
  std::unique_ptr<CMainFrame> m_pFrame;
  CChildFrame* m_pChild = nullptr;
  CTorvaneDoc* m_pDoc = nullptr;
  COutputForm* m_pView = nullptr;
};

TEST_F(OutputFormTest, WithoutAMatchTheListSaysWhoToCallAndTheButtonFollowsTheEngine) {
  ASSERT_TRUE(m_pView);
  EXPECT_EQ(m_pChild->GetPane(1), m_pView);
  ASSERT_EQ(List().topLevelItemCount(), 3);
  const char* const texts[] = {"No Catalog Cam Found", "Call Grindline at"};
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 6; ++c) {
      if (c != 4) EXPECT_TRUE(List().topLevelItem(i)->text(c).isEmpty()) << i << " " << c;
    }
    if (i < 2) EXPECT_EQ(List().topLevelItem(i)->text(4).toStdString(), texts[i]);
  }
  // A new engine is incomplete: the button is off and the blink stays.
  EXPECT_EQ(m_pView->GetButtonBitmap(), COutputForm::kInactiveBitmap);
  EXPECT_FALSE(m_pView->HasCams());
  m_pView->m_bNoMatch = true;
  m_pView->OnTimer();
  EXPECT_EQ(m_pView->GetButtonBitmap(), COutputForm::kInactiveBitmap);
  m_pView->OnViewAllCams();  // opens nothing
  EXPECT_EQ(m_pView->GetDetails().m_places.count(1146), 0u);
  // The list selects its first row whatever it shows; the report checks it
  // against the result count.
  EXPECT_EQ(m_pChild->GetHost().GetSelectedCamRow(*m_pDoc), List().GetFirstSelectedRow());

  // A complete engine without a match of its lifter type blinks.
  BuildEngine();
  m_pDoc->m_search.m_nResultCount = 0;
  m_pView->FillCamList();
  EXPECT_EQ(m_pView->GetButtonBitmap(), COutputForm::kActiveBitmap);
  EXPECT_TRUE(m_pView->HasCams());
  for (const bool bNoMatch : {false, true}) {
    m_pView->m_bNoMatch = bNoMatch;
    m_pView->OnTimer();
    EXPECT_EQ(m_pView->GetButtonBitmap(), COutputForm::kActiveBitmap);
    m_pView->OnTimer();
    EXPECT_EQ(m_pView->GetButtonBitmap(),
              bNoMatch ? COutputForm::kBlinkBitmap : COutputForm::kActiveBitmap);
  }
}

TEST_F(OutputFormTest, ASearchListsTheCamsByFitAndAppliesTheFirstOnce) {
  BuildEngine();
  const SearchResults& search = m_pDoc->m_search;
  ASSERT_EQ(List().topLevelItemCount(), search.m_nResultCount);
  for (int i = 0; i < search.m_nResultCount; ++i) {
    EXPECT_EQ(List().topLevelItem(i)->text(0).toInt(), i + 1);
    EXPECT_EQ(List().topLevelItem(i)->text(1).toStdString(),
              FitText(search.m_results[static_cast<size_t>(i)].m_fScore));
  }
  EXPECT_EQ(List().GetFirstSelectedRow(), 0);
  EXPECT_FALSE(List().currentIndex().isValid());  // selected, not focused
  EXPECT_EQ(CamKey(), ResultCamKey(*m_pDoc, 0));
  EXPECT_EQ(m_pDoc->m_search.m_nSelectedRow, 0);
  EXPECT_EQ(m_pChild->GetHost().GetSelectedCamRow(*m_pDoc), 0);
  EXPECT_EQ(m_pView->GetDetails().m_places.at(1098), ResultCamKey(*m_pDoc, 0).substr(3));
  EXPECT_FALSE(m_pView->GetFamilyEdit().text().isEmpty());

  // Selecting in code never applies a cam through the list's notification.
  m_pDoc->m_camSet.m_lowSpeed.m_camType.SetSelection("PN_MINE", "mine", false);
  m_pView->SelectFirstCam();
  EXPECT_EQ(CamKey(), "PN_MINE");

  // The user's click applies the row's cam.
  ClickRow(2);
  EXPECT_EQ(CamKey(), ResultCamKey(*m_pDoc, 2));
  EXPECT_EQ(m_pDoc->m_search.m_nSelectedRow, 2);
  EXPECT_EQ(m_pChild->GetHost().GetSelectedCamRow(*m_pDoc), 2);
  EXPECT_EQ(m_pView->GetDetails().m_places.at(1098), ResultCamKey(*m_pDoc, 2).substr(3));

  // A refresh after a search keeps the cam the document kept, unapplied.
  m_pDoc->m_camSet.m_lowSpeed.m_lobeCenter.ClearValue();
  m_pDoc->m_search.m_nSelectedRow = 1;
  m_pDoc->m_bCamKept = true;
  m_pView->Refresh();
  EXPECT_EQ(List().GetFirstSelectedRow(), 1);
  EXPECT_FALSE(m_pDoc->m_camSet.m_lowSpeed.m_lobeCenter.IsValid());
  EXPECT_FALSE(m_pDoc->m_bCamKept);
  // Without it, row 0 is applied.
  m_pView->Refresh();
  EXPECT_EQ(List().GetFirstSelectedRow(), 0);
  EXPECT_EQ(CamKey(), ResultCamKey(*m_pDoc, 0));
  EXPECT_TRUE(m_pDoc->m_camSet.m_lowSpeed.m_lobeCenter.IsValid());
}

TEST_F(OutputFormTest, ViewAllCamsKeepsTheChosenCamWhenCancelled) {
  BuildEngine();
  ClickRow(1);
  const std::string key = ResultCamKey(*m_pDoc, 1);
  ASSERT_EQ(CamKey(), key);
  WhenModal<CAllCamsDlg>([](CAllCamsDlg* pDialog) { pDialog->reject(); });
  QTest::mouseClick(&m_pView->GetViewAllButton(), Qt::LeftButton);
  EXPECT_EQ(CamKey(), key);
  EXPECT_EQ(List().GetFirstSelectedRow(), 1);
  EXPECT_EQ(m_pDoc->m_search.m_nSelectedRow, 1);
  EXPECT_FALSE(m_pView->m_bNoMatch);
}

TEST_F(OutputFormTest, WindowPicture) {
  BuildEngine();
  m_pFrame->show();
  QApplication::processEvents();
  const QImage window = m_pFrame->grab().toImage();
  const QImage view = m_pView->GetForm()->grab().toImage();
  // The value boxes are yellow, the notes of the first cam are shown.
  const QRect place = COutputForm::PlaceRect(1092);
  EXPECT_EQ(view.pixelColor(place.right() - 3, place.bottom() - 2), QColor(255, 255, 0));
  EXPECT_EQ(view.pixelColor(10, 300), QColor(0, 0, 128));  // the navy frame
  if (const char* pszPath = std::getenv("TORVANE_SCREENSHOT")) {
    window.save(QString::fromUtf8(pszPath));
    view.save(
        QString::fromUtf8(pszPath).replace(QStringLiteral(".png"), QStringLiteral("-view.png")));
  }
}

// In a window larger than the form (maximised on a 1920 x 1080 screen) the
// background tiles run on to the pane's edges, right of and below the form,
// as in the input view: no plain window grey beyond it.
TEST_F(OutputFormTest, TheTilesCoverThePaneBeyondTheForm) {
  BuildEngine();
  m_pFrame->resize(1920, 1080);
  const QSize form = m_pView->GetFormSize();
  ASSERT_TRUE(WaitFor([&] {
    return m_pView->viewport()->width() > form.width() + 20 &&
           m_pView->viewport()->height() > form.height() + 20;
  })) << m_pView->viewport()->width()
      << " x " << m_pView->viewport()->height();
  QApplication::processEvents();
  const QImage window = m_pFrame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage tile = LoadResourceBitmap(199).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(tile.isNull());
  const QWidget* pSurface = m_pView->GetForm();
  const QSize pane = m_pView->viewport()->size();
  const QPoint beyond[] = {
      {form.width() + 5, 10},
      {pane.width() - 3, form.height() / 2},
      {10, form.height() + 5},
      {form.width() + 7, pane.height() - 3},
      {pane.width() - 3, pane.height() - 3},
  };
  for (const QPoint& at : beyond) {
    const QPoint inWindow = pSurface->mapTo(m_pFrame.get(), at);
    ASSERT_TRUE(window.rect().contains(inWindow)) << at.x() << ", " << at.y();
    EXPECT_EQ(window.pixelColor(inWindow),
              tile.pixelColor(at.x() % tile.width(), at.y() % tile.height()))
        << at.x() << ", " << at.y();
  }
}

// The cam list shows what it holds: every cell whole, in columns no
// narrower than the list was made with, and every heading whole, drawn
// without the blanks that pad it. Without a match, with the cams of the 350
// and with those of a turbo four on overhead cams (long grind names).
TEST_F(OutputFormTest, TheCamListShowsEveryCellAndHeadingWhole) {
  const int least[] = {20, 85, 100, 75, 150, 150};
  const char* const headings[] = {"#", "Fit", "Part Number", "Grind", "Lifter", "Rpm Range"};
  const std::pair<const char*, std::function<void()>> engines[] = {
      {"no match", [] {}},
      {"the 350", [this] { BuildEngine(); }},
      {"the turbo four",
       [this] {
         m_pDoc->OnNewDocument();
         m_pDoc->m_bForcedInduction = true;
         BuildMetricTurboFour(*m_pDoc, "PN_FI_TURBO_50", "PN_INDUCT_EFI_600");
         m_pDoc->SearchAndSimulate(false);
       }},
  };
  for (const auto& [pszEngine, build] : engines) {
    SCOPED_TRACE(pszEngine);
    build();
    ASSERT_EQ(List().columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
      EXPECT_GE(List().columnWidth(c), least[c]) << c;
      EXPECT_EQ(List().GetSkinHeader()->GetShownText(c).toStdString(), headings[c]);
    }
    for (int r = 0; r < List().topLevelItemCount(); ++r)
      for (int c = 0; c < 6; ++c)
        EXPECT_EQ(List().GetShownText(r, c), List().topLevelItem(r)->text(c))
            << "row " << r << ", column " << c;
  }
}

// Long texts: the cam description shows its start, and a value longer than
// its box shows cut short with the whole text as the box's tip.
TEST_F(OutputFormTest, LongTextsShowTheirStartAndTheWholeAsTip) {
  BuildEngine();
  CTipEdit& description = m_pView->GetDescriptionEdit();
  ASSERT_FALSE(description.text().isEmpty());
  EXPECT_EQ(description.cursorPosition(), 0);

  const std::string use(
      "Street and strip: weekend bracket racing with a heavy car, towing and the long highway "
      "drive home afterwards");
  ASSERT_TRUE(m_pDoc->m_typeOfUse.SetSelection("PN_USAGE_LONG", use.c_str(), false));
  m_pView->OnUpdate();
  const QRect place = COutputForm::PlaceRect(1092);
  QWidget* pForm = m_pView->GetForm();
  QHelpEvent tip(QEvent::ToolTip, place.center(), pForm->mapToGlobal(place.center()));
  QApplication::sendEvent(pForm, &tip);
  EXPECT_EQ(QToolTip::text().toStdString(), use);
  QToolTip::hideText();
  const QString shown = m_pView->GetShownText(1092);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(QString::fromStdString(use).startsWith(shown.chopped(1)));
  // A value that fits shows whole, without a tip.
  const QRect cylinders = COutputForm::PlaceRect(1089);
  EXPECT_EQ(m_pView->GetShownText(1089).toStdString(), m_pView->GetDetails().m_places.at(1089));
  EXPECT_TRUE(m_pView->GetTipAt(cylinders.center()).isEmpty());
}

// Tab and Shift+Tab go round the view's controls in reading order: the cam
// list, "View All Cams", the two description boxes and the notes, and from
// the view itself (as F6 leaves it) to the first or the last.
TEST_F(OutputFormTest, TabKeysGoRoundTheViewInReadingOrder) {
  BuildEngine();
  QApplication::setActiveWindow(m_pFrame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
  const std::vector<QWidget*> order = {&List(), &m_pView->GetViewAllButton(),
                                       &m_pView->GetFamilyEdit(), &m_pView->GetDescriptionEdit(),
                                       &m_pView->GetNotesEdit()};
  const auto press = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key,
                    key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
  };
  m_pView->setFocus();
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), order.front());
  for (size_t k = 1; k <= order.size(); ++k) {
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[k % order.size()]) << "Tab " << k;
  }
  for (size_t k = order.size(); k > 0; --k) {
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), order[k - 1]) << "Shift+Tab " << k;
  }
  m_pView->setFocus();
  press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), order.back());
  // Enter on the focused button opens the overview of all matching cams.
  bool bShown = false;
  WhenModal<CAllCamsDlg>([&](CAllCamsDlg* pDialog) {
    bShown = true;
    pDialog->reject();
  });
  m_pView->GetViewAllButton().setFocus();
  QTest::keyClick(&m_pView->GetViewAllButton(), Qt::Key_Return);
  EXPECT_TRUE(bShown);
}

// The read-only description boxes keep the text as it is but pass on the
// keys they have no use for: Tab and Shift+Tab move on, and the window's
// own keys (F6, the menu's Alt+F, Ctrl+N, Ctrl+S) do what they do anywhere.
TEST_F(OutputFormTest, TheReadOnlyBoxesPassTabAndTheWindowsKeysOn) {
  BuildEngine();
  CTipEdit& family = m_pView->GetFamilyEdit();
  CTipEdit& description = m_pView->GetDescriptionEdit();
  QWidget& button = m_pView->GetViewAllButton();
  const QString familyText = family.text();
  QApplication::setActiveWindow(m_pFrame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
  const auto focusOn = [](QWidget& widget) {
    widget.setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([&] { return widget.hasFocus(); });
  };

  // From the cam list, Tab goes by the button to the family box.
  ASSERT_TRUE(focusOn(List()));
  QTest::keyClick(&List(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &button);
  QTest::keyClick(&button, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), &family);

  QMenu* pFileMenu = MenuTitled(*m_pFrame, QStringLiteral("&File"));
  ASSERT_NE(pFileMenu, nullptr);
  size_t nRequests = 0;
  qsizetype nChildren = 0;
  const auto focusIs = [](QWidget& widget) {
    return [&widget] { return QApplication::focusWidget() == &widget; };
  };
  const auto inInputView = [this] {
    QWidget* pPane = m_pChild->GetPane(0);
    return pPane == QApplication::focusWidget() || pPane->isAncestorOf(QApplication::focusWidget());
  };
  const struct {
    const char* pszName;
    CTipEdit* pBox;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::function<bool()> done;
  } rows[] = {
      {"Tab", &family, Qt::Key_Tab, {}, focusIs(description)},
      {"Shift+Tab", &description, Qt::Key_Backtab, Qt::ShiftModifier, focusIs(family)},
      {"Shift+Tab to the button", &family, Qt::Key_Backtab, Qt::ShiftModifier, focusIs(button)},
      {"F6: the input view", &family, Qt::Key_F6, {}, inInputView},
      {"Alt+F: the File menu", &family, Qt::Key_F, Qt::AltModifier,
       [&] { return QTest::qWaitFor([&] { return pFileMenu->isVisible(); }); }},
      // The untitled engine asks for its file name first.
      {"Ctrl+S: saved", &description, Qt::Key_S, Qt::ControlModifier,
       [&] {
         return m_chooser.m_requests.size() == nRequests + 1 && m_chooser.m_requests.back().bSave;
       }},
      {"Ctrl+N: a new engine window", &family, Qt::Key_N, Qt::ControlModifier,
       [&] { return m_pFrame->GetChildren().size() == nChildren + 1; }},
  };
  for (const auto& row : rows) {
    QApplication::setActiveWindow(m_pFrame.get());
    ASSERT_TRUE(focusOn(*row.pBox)) << row.pszName;
    nRequests = m_chooser.m_requests.size();
    nChildren = m_pFrame->GetChildren().size();
    QTest::keyClick(row.pBox, row.key, row.modifiers);
    EXPECT_TRUE(row.done()) << row.pszName;
    if (pFileMenu->isVisible()) {
      pFileMenu->close();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !pFileMenu->isVisible(); }));
    }
  }
  // None of it changed the box's text.
  EXPECT_EQ(family.text(), familyText);
}

// The three read-only boxes copy and select, and nothing else changes their
// text: no edit key, typed text, drop, menu item, nor the main window's own
// edit commands, which go to the box with the focus.
TEST_F(OutputFormTest, TheReadOnlyBoxesRefuseEveryEditAndStillCopy) {
  BuildEngine();
  m_pView->GetForm()->repaint();
  QApplication::setActiveWindow(m_pFrame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
  std::vector<SBoxEdit> rows = ReadOnlyBoxEdits();
  rows.push_back({"Enter", [](QWidget& box) { QTest::keyClick(&box, Qt::Key_Return); }});
  const struct {
    const char* pszName;
    int nId;
  } commands[] = {{"the main window's Undo", 57643},
                  {"the main window's Cut", 57635},
                  {"the main window's Paste", 57637}};
  for (const auto& command : commands) {
    QAction* pAction = m_pFrame->GetAction(command.nId);
    ASSERT_NE(pAction, nullptr) << command.pszName;
    rows.push_back({command.pszName, [pAction](QWidget&) { pAction->trigger(); }});
  }
  const struct {
    const char* pszName;
    QWidget* pBox;
  } boxes[] = {{"Camshaft Family", &m_pView->GetFamilyEdit()},
               {"Cam Description", &m_pView->GetDescriptionEdit()},
               {"notes", &m_pView->GetNotesEdit()}};
  for (const auto& box : boxes) {
    QWidget& target = BoxMouseTarget(*box.pBox);
    const auto focusBox = [&] {
      QApplication::setActiveWindow(m_pFrame.get());
      if (!box.pBox->hasFocus())
        QTest::mouseClick(&target, Qt::LeftButton, {}, target.rect().center());
      ASSERT_TRUE(QTest::qWaitFor([&] { return box.pBox->hasFocus(); })) << box.pszName;
    };
    ExpectEachEditLeavesTheBox(*box.pBox, box.pszName, rows, focusBox);
    // Copying still works, by key and by the main window's command.
    focusBox();
    SelectAllOfBox(*box.pBox);
    QApplication::clipboard()->clear();
    QTest::keyClick(box.pBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), BoxText(*box.pBox)) << box.pszName;
    QApplication::clipboard()->clear();
    m_pFrame->GetAction(57634)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), BoxText(*box.pBox)) << box.pszName;
  }
}
