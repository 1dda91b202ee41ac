/*
 * Tests the main window's handling of document windows through the shared ShellTest fixture. Each
 * test builds a frame with MakeFrame, opens documents that WriteDoc writes with one line of text,
 * or makes new ones, then checks the tab bar, titles, menus, recent files, close questions and
 * layout. Answers are queued beforehand in fixture members: m_chooser.m_answers for file choosers
 * and m_saveAnswers for save questions. Tests then read back what was asked from
 * m_chooser.m_requests and m_questions. Closing a window takes effect only once events are
 * processed, so tests poll with WaitFor or flush events before checking.
 */
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>

#include "MDITabBar.h"
#include "RecentFileList.h"
#include "ShellFixture.h"

namespace {

// Collects the captions in tab order so one assertion checks the whole bar, e.g. {"first.tvn",
// "second.tvn"} after two opens.
QStringList TabTexts(const CMDITabBar& bar) {
  QStringList texts;
  for (int n = 0; n < bar.count(); ++n) texts << bar.tabText(n);
  return texts;
}

}  // namespace

TEST_F(ShellTest, TabsFollowTheDocumentWindows) {
  auto pFrame = MakeFrame();
  CMDITabBar& bar = *pFrame->GetTabBar();
  EXPECT_TRUE(bar.isHidden());  // no document

  const std::string first = WriteDoc("first.tvn", "one");
  const std::string second = WriteDoc("second.tvn", "two");
  CChildFrame* pFirst = pFrame->OpenDocumentFile(first);
  CChildFrame* pSecond = pFrame->OpenDocumentFile(second);
  ASSERT_TRUE(pFirst && pSecond);
  // Tabs carry the file name only, in opening order; the later document is current (index 1), so
  // opening activates its window.
  EXPECT_EQ(TabTexts(bar), QStringList({"first.tvn", "second.tvn"}));
  EXPECT_EQ(bar.currentIndex(), 1);
  EXPECT_FALSE(bar.isHidden());
  EXPECT_EQ(bar.height(), CMDITabBar::kHeight);
  // The document was read from its file: its line is the text WriteDoc wrote.
  EXPECT_EQ(static_cast<CLineDoc&>(pSecond->GetDocument()).m_line, "two");

  // Clicking the first tab activates its window.
  bar.setCurrentIndex(0);
  EXPECT_EQ(pFrame->GetActiveChild(), pFirst);
  // The title is "Torvane6 - " plus the active document's name; with no document it is "Torvane6"
  // alone.
  EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Torvane6 - first.tvn"));

  // Save As retitles the tab at once.
  m_chooser.m_answers.push_back(m_home / "renamed.tvn");
  // SaveDocumentAs takes its path from the queued chooser answer.
  ASSERT_TRUE(pFrame->SaveDocumentAs(*pFirst));
  EXPECT_EQ(TabTexts(bar), QStringList({"renamed.tvn", "second.tvn"}));
  EXPECT_EQ(pFirst->GetDocument().GetPathName(), m_home / "renamed.tvn");

  // Closing the active window drops its tab; the remaining one is selected.
  pFirst->close();
  // The tab goes only once events run, so the count is polled rather than checked at once.
  ASSERT_TRUE(WaitFor([&] { return bar.count() == 1; }));
  EXPECT_EQ(TabTexts(bar), QStringList({"second.tvn"}));
  EXPECT_EQ(bar.currentIndex(), 0);
  EXPECT_EQ(pFrame->GetActiveChild(), pSecond);

  pSecond->close();
  ASSERT_TRUE(WaitFor([&] { return bar.count() == 0; }));
  // With the last window gone the bar hides again and the title drops the document name.
  EXPECT_TRUE(bar.isHidden());
  EXPECT_EQ(pFrame->windowTitle(), QStringLiteral("Torvane6"));
}

TEST_F(ShellTest, NewDocumentsAreNumberedAndAFailedOpenOpensNoWindow) {
  auto pFrame = MakeFrame();
  // Untitled documents are numbered from 1 in creation order: Torvane1, then Torvane2.
  ASSERT_TRUE(pFrame->OnFileNew());
  ASSERT_TRUE(pFrame->OnFileNew());
  EXPECT_EQ(TabTexts(*pFrame->GetTabBar()), QStringList({"Torvane1", "Torvane2"}));
  // A path with no file gives nullptr and leaves the two windows as they were.
  EXPECT_EQ(pFrame->OpenDocumentFile(m_home / "missing.tvn"), nullptr);
  EXPECT_EQ(pFrame->GetChildren().size(), 2);
}

TEST_F(ShellTest, AnOpenFileIsActivatedNotOpenedAgain) {
  auto pFrame = MakeFrame();
  const std::string path = WriteDoc("engine.tvn", "v8");
  CChildFrame* pFirst = pFrame->OpenDocumentFile(path);
  pFrame->OnFileNew();
  ASSERT_NE(pFrame->GetActiveChild(), pFirst);
  // The same file by another spelling of its path.
  EXPECT_EQ(pFrame->OpenDocumentFile((m_home.Path() / "." / "engine.tvn").string()), pFirst);
  EXPECT_EQ(pFrame->GetActiveChild(), pFirst);
  EXPECT_EQ(pFrame->GetChildren().size(), 2);
}

TEST_F(ShellTest, DocumentWindowsStayMaximisedAndHaveNoSizeItem) {
  auto pFrame = MakeFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  ASSERT_TRUE(pChild);
  // Each of showNormal, showMinimized and tiling is undone, which happens only after events run,
  // hence WaitFor each time.
  EXPECT_TRUE(pChild->isMaximized());
  pChild->showNormal();
  EXPECT_TRUE(WaitFor([&] { return pChild->isMaximized(); }));
  pChild->showMinimized();
  EXPECT_TRUE(WaitFor([&] { return pChild->isMaximized(); }));
  pFrame->GetMdiArea()->tileSubWindows();
  EXPECT_TRUE(WaitFor([&] { return pChild->isMaximized(); }));

  QStringList items;
  // Mnemonic ampersands are stripped so "&Close" compares as "Close".
  for (QAction* pAction : pChild->systemMenu()->actions())
    items << pAction->text().remove(QLatin1Char('&'));
  EXPECT_FALSE(items.contains(QStringLiteral("Size"))) << items.join(",").toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("Close")));

  // The input view keeps its 450 pixels when the window grows.
  pFrame->resize(1300, 800);
  QApplication::processEvents();
  // Only the output pane takes the extra width of the resize.
  EXPECT_EQ(pChild->GetPane(0)->width(), CChildFrame::kInputPaneWidth);
  EXPECT_GT(pChild->GetPane(1)->width(), 500);
}

TEST_F(ShellTest, RightClickOnATabOpensThatWindowsSystemMenu) {
  auto pFrame = MakeFrame();
  CChildFrame* pFirst = pFrame->OnFileNew();
  pFrame->OnFileNew();
  CMDITabBar& bar = *pFrame->GetTabBar();
  QApplication::processEvents();

  // Beside the tabs: nothing.
  QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(bar.width() - 2, 5),
                            bar.mapToGlobal(QPoint(bar.width() - 2, 5)));
  // A point 2 pixels from the bar's right edge, where no tab lies, opens no menu.
  QApplication::sendEvent(&bar, &outside);
  EXPECT_EQ(bar.GetOpenMenu(), nullptr);

  const QPoint onFirst = bar.tabRect(0).center();
  // A context event at the centre of tab 0 makes that tab current, activates its window and shows
  // that window's own system menu.
  QContextMenuEvent event(QContextMenuEvent::Mouse, onFirst, bar.mapToGlobal(onFirst));
  QApplication::sendEvent(&bar, &event);
  EXPECT_EQ(bar.currentIndex(), 0);
  EXPECT_EQ(pFrame->GetActiveChild(), pFirst);
  ASSERT_EQ(bar.GetOpenMenu(), pFirst->systemMenu());
  EXPECT_TRUE(bar.GetOpenMenu()->isVisible());
  // Closed here so no popup stays open after the test.
  bar.GetOpenMenu()->close();
}

TEST_F(ShellTest, ClosingAModifiedDocumentAsksFirst) {
  // One close route, the answer given to the save question, and whether the window should be gone
  // and the file rewritten.
  struct Case {
    const char* pszPath;  // how the window is closed
    ESaveAnswer answer;
    bool bClosed;
    bool bSaved;
  };
  // Cancel keeps the window and the old file in every route; Save closes and writes "changed";
  // Discard closes and writes nothing.
  const Case cases[] = {
      {"sub-window", ESaveAnswer::Cancel, false, false},
      {"sub-window", ESaveAnswer::Discard, true, false},
      {"File Close", ESaveAnswer::Save, true, true},
      {"File Close", ESaveAnswer::Cancel, false, false},
      {"main window", ESaveAnswer::Cancel, false, false},
      {"main window", ESaveAnswer::Save, true, true},
      {"Exit", ESaveAnswer::Discard, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszPath) + " " + std::to_string(int(c.answer)));
    // A fresh frame and a file rewritten as "old" for each case keep the cases apart.
    auto pFrame = MakeFrame();
    const std::string path = WriteDoc("doc.tvn", "old");
    CChildFrame* pChild = pFrame->OpenDocumentFile(path);
    ASSERT_TRUE(pChild);
    // The guarded pointer turns null once the child is deleted, which shows whether the close went
    // through.
    QPointer<CChildFrame> pWatch(pChild);
    static_cast<CLineDoc&>(pChild->GetDocument()).m_line = "changed";
    pChild->GetDocument().SetModifiedFlag();
    m_questions.clear();
    // One queued answer for the one question each route should ask.
    m_saveAnswers = {c.answer};

    const std::string how = c.pszPath;
    if (how == "sub-window") pChild->close();
    if (how == "File Close") pFrame->GetAction(CMainFrame::ID_FILE_CLOSE)->trigger();
    if (how == "main window") pFrame->close();
    if (how == "Exit") pFrame->GetAction(CMainFrame::ID_APP_EXIT)->trigger();
    QApplication::processEvents();
    // Deferred deletes are flushed so a closed window is really deleted before pWatch is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Exactly one question, naming the file, whatever the route.
    EXPECT_EQ(m_questions, std::vector<std::string>{"doc.tvn"});
    EXPECT_EQ(pWatch.isNull(), c.bClosed);
    // The file's first line shows whether the save happened.
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, c.bSaved ? "changed" : "old");
  }
}

TEST_F(ShellTest, MenusFollowWhetherADocumentIsOpen) {
  auto pFrame = MakeFrame();
  // Without a document the bar has only File, View and Help, and Save and Print are disabled; a
  // document adds Units and Window and enables Save.
  EXPECT_EQ(pFrame->GetMenuTitles(), QStringList({"&File", "&View", "&Help"}));
  EXPECT_FALSE(pFrame->GetAction(CMainFrame::ID_FILE_SAVE)->isEnabled());
  EXPECT_FALSE(pFrame->GetAction(CMainFrame::ID_FILE_PRINT)->isEnabled());
  CChildFrame* pChild = pFrame->OnFileNew();
  EXPECT_EQ(pFrame->GetMenuTitles(), QStringList({"&File", "&View", "&Units", "&Window", "&Help"}));
  EXPECT_TRUE(pFrame->GetAction(CMainFrame::ID_FILE_SAVE)->isEnabled());
  const QList<QKeySequence> copyKeys = pFrame->GetAction(57634)->shortcuts();
  // An action can hold several shortcuts; Ctrl+Insert need only be among them.
  EXPECT_TRUE(copyKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Insert)));
  pChild->close();
  // The menus return to the document-less set once the close is processed.
  QApplication::processEvents();
  EXPECT_EQ(pFrame->GetMenuTitles(), QStringList({"&File", "&View", "&Help"}));
}

TEST_F(ShellTest, SaveWithoutANameAsksForOneInTheDocumentFolder) {
  auto pFrame = MakeFrame();
  pFrame->SetDocManager(CDocManagerExt(m_home / "docs"));
  CChildFrame* pChild = pFrame->OnFileNew();
  // An empty answer is a cancelled chooser: the save fails and the title stays untitled.
  m_chooser.m_answers = {""};  // cancelled
  EXPECT_FALSE(pFrame->SaveDocument(*pChild));
  ASSERT_EQ(m_chooser.m_requests.size(), 1u);
  // The one request records how the chooser was asked: a save dialog with an overwrite prompt,
  // opened in the document manager's folder, proposing the untitled name.
  const FileChooserRequest& request = m_chooser.m_requests[0];
  EXPECT_TRUE(request.bSave);
  EXPECT_TRUE(request.bOverwritePrompt);
  EXPECT_EQ(request.defaultExtension, "tvn");
  EXPECT_EQ(request.initialFolder, m_home / "docs");
  EXPECT_EQ(request.proposedName, "Torvane1");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "Torvane Files (*.tvn)");
  // The second filter matches every file.
  EXPECT_EQ(request.filters[1].patterns, "*.*");
  EXPECT_EQ(pChild->GetDocument().GetTitle(), "Torvane1");
}

TEST_F(ShellTest, RecentFilesKeepTheLatestFourInTheProfile) {
  auto pFrame = MakeFrame();
  // After a to e the list is e, d, c, b, a having dropped past four; opening b.tvn again leaves
  // that order as it was.
  for (const char* pszName : {"a.tvn", "b.tvn", "c.tvn", "d.tvn", "e.tvn", "b.tvn"})
    pFrame->OpenDocumentFile(WriteDoc(pszName, pszName));
  // A separate list object reads the stored list back, so what is checked is what was written, not
  // the menu.
  CRecentFileList list;
  list.ReadList();
  EXPECT_EQ(list.GetFiles(), (std::vector<std::string>{m_home / "e.tvn", m_home / "d.tvn",
                                                       m_home / "c.tvn", m_home / "b.tvn"}));
}

// A long path takes a bounded width of the File menu, elided in the middle so
// that its start and the file's name show; the whole path is the item's tip.
// A short one shows whole, an ampersand in it as itself.
TEST_F(ShellTest, RecentFilesShowLongPathsElidedWithTheWholePathAsTip) {
  auto pFrame = MakeFrame();
  std::string folder;
  // Eight nested folders make a path wider than the recent-file width (asserted below), with
  // spaces and an ampersand in it.
  for (int n = 0; n < 8; ++n)
    folder += "engines of the street and strip " + std::to_string(n) + "/";
  const std::string longPath = WriteDoc(folder + "street 350 & friends.tvn", "long");
  const std::string shortPath = WriteDoc("a&b.tvn", "short");
  pFrame->OpenDocumentFile(longPath);
  pFrame->OpenDocumentFile(shortPath);
  QMenu* pFile = MenuTitled(*pFrame, QStringLiteral("&File"));
  ASSERT_TRUE(pFile);
  // Emitting aboutToShow by hand fills the recent items without showing the menu.
  emit pFile->aboutToShow();
  std::vector<QAction*> recent;
  for (QAction* pAction : pFile->actions())
    if (pAction->property("recent").toBool()) recent.push_back(pAction);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_TRUE(pFile->toolTipsVisible());
  const QFontMetrics metrics(pFile->font());
  const QString whole = QString::fromStdString(longPath);
  ASSERT_GT(metrics.horizontalAdvance(whole), RecentFileTextWidth(metrics));
  // "&2 " and the path, its ampersands doubled.
  ASSERT_TRUE(recent[1]->text().startsWith(QStringLiteral("&2 ")));
  // Dropping "&2 " and undoing doubled ampersands gives the text as drawn, which is what gets
  // measured.
  const QString shown = recent[1]->text().mid(3).replace(QStringLiteral("&&"), QStringLiteral("&"));
  EXPECT_LE(metrics.horizontalAdvance(shown), RecentFileTextWidth(metrics)) << shown.toStdString();
  // The ellipsis splits the text: what precedes it is a prefix of the whole path and what follows
  // a suffix, so the cut is in the middle.
  const qsizetype nEllipsis = shown.indexOf(QChar(0x2026));
  ASSERT_GT(nEllipsis, 0) << shown.toStdString();
  EXPECT_TRUE(whole.startsWith(shown.left(nEllipsis))) << shown.toStdString();
  EXPECT_TRUE(whole.endsWith(shown.mid(nEllipsis + 1))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("& friends.tvn"))) << shown.toStdString();
  EXPECT_EQ(recent[1]->toolTip(), whole);
  // The short path shows whole after "&1 ", each ampersand doubled so the menu draws it rather
  // than taking it as a mnemonic.
  EXPECT_EQ(recent[0]->text(),
            QStringLiteral("&1 ") + QString::fromStdString(shortPath).replace(
                                        QStringLiteral("&"), QStringLiteral("&&")));
  EXPECT_EQ(recent[0]->toolTip(), QString::fromStdString(shortPath));
}

TEST_F(ShellTest, StatusTextShowsAtOnce) {
  auto pFrame = MakeFrame();
  EXPECT_EQ(pFrame->GetStatusText(), QStringLiteral("Ready"));
  pFrame->SetStatusText(QStringLiteral("Bore diameter"));
  // Read back without processing events: the text is there at once.
  EXPECT_EQ(pFrame->GetStatusText(), QStringLiteral("Bore diameter"));
}

TEST_F(ShellTest, PostedCallsRunInOrderAfterTheOpenEditWindow) {
  auto pFrame = MakeFrame();
  CChildFrame* pChild = pFrame->OnFileNew();
  std::vector<int> order;
  // A modal dialog stands in for an open edit window; calls posted while it runs must wait for
  // exec to return, checked 50 ms in, just before accept.
  QDialog edit(pFrame.get());
  edit.setModal(true);
  QTimer::singleShot(0, [&] {
    pChild->GetHost().Post([&] { order.push_back(1); });
    pChild->GetHost().Post([&] { order.push_back(2); });
    QTimer::singleShot(50, [&] {
      EXPECT_TRUE(order.empty());  // the edit window is still open
      edit.accept();
    });
  });
  edit.exec();
  // Once exec returns both calls run, in the order they were posted.
  ASSERT_TRUE(WaitFor([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The main window with one document, checked by its pixels. With
// TORVANE_SCREENSHOT set, the picture is saved there.
TEST_F(ShellTest, MainWindowPicture) {
  auto pFrame = MakeFrame();
  pFrame->resize(1200, 800);
  CChildFrame* pChild = pFrame->OnFileNew();
  QApplication::processEvents();
  const QImage image = pFrame->grab().toImage();
  // The picture is written only when the variable names a path.
  if (const char* pszPath = getenv("TORVANE_SCREENSHOT")) image.save(QString::fromUtf8(pszPath));

  // The logo's background is colour 100 of the blue scheme.
  // It sits at the right end of the menu bar, before the maximised
  // window's buttons.
  QWidget* pLogo = pFrame->GetLogo();
  // The logo's right edge meets the left edge of the caption buttons.
  EXPECT_EQ(pLogo->mapTo(pFrame.get(), QPoint(pLogo->width(), 0)).x(),
            pFrame->GetCaptionButtons()->mapTo(pFrame.get(), QPoint(0, 0)).x());
  const QPoint logoCorner = pLogo->mapTo(pFrame.get(), QPoint(0, 0));
  // The logo's top-left pixel carries its background colour.
  EXPECT_EQ(image.pixel(logoCorner), GetAppColor(100).rgb());
  // The tab bar's 28 rows, at the bottom of the workspace.
  CMDITabBar* pBar = pFrame->GetTabBar();
  const QRect bar(pBar->mapTo(pFrame.get(), QPoint(0, 0)), pBar->size());
  EXPECT_EQ(bar.height(), 28);
  // The bar's top row is the first row below the workspace.
  EXPECT_EQ(bar.top(), pFrame->GetMdiArea()->mapTo(pFrame.get(), QPoint(0, 0)).y() +
                           pFrame->GetMdiArea()->height());
  // The left pane is 450 pixels of colour 5, the right one colour 4.
  QWidget* pLeft = pChild->GetPane(0);
  const QPoint left = pLeft->mapTo(pFrame.get(), QPoint(0, 0));
  // Sampled 20 pixels into the panes, at the left pane's first and last columns, 0 and 449.
  const int y = left.y() + 20;
  EXPECT_EQ(pLeft->width(), 450);
  EXPECT_EQ(image.pixel(left.x(), y), GetAppColor(5).rgb());
  EXPECT_EQ(image.pixel(left.x() + 449, y), GetAppColor(5).rgb());
  const QPoint right = pChild->GetPane(1)->mapTo(pFrame.get(), QPoint(0, 0));
  EXPECT_GE(right.x(), left.x() + 450);
  // Five pixels into the right pane, clear of its edge.
  EXPECT_EQ(image.pixel(right.x() + 5, y), GetAppColor(4).rgb());
}

TEST_F(ShellTest, EndingTheSessionAsksAsExitDoes) {
  // The answer to the one question, whether the session may end, and the file's first line
  // afterwards.
  struct Case {
    ESaveAnswer answer;
    bool bEnds;
    const char* pszSaved;  // the first document's file afterwards
  };
  const Case cases[] = {{ESaveAnswer::Cancel, false, "old"},
                        {ESaveAnswer::Save, true, "changed"},
                        {ESaveAnswer::Discard, true, "old"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    auto pFrame = MakeFrame();
    const std::string path = WriteDoc("doc.tvn", "old");
    CChildFrame* pChild = pFrame->OpenDocumentFile(path);
    ASSERT_TRUE(pChild);
    // The new document is unmodified, so only doc.tvn is asked about.
    pFrame->OnFileNew();  // not modified: no question
    static_cast<CLineDoc&>(pChild->GetDocument()).m_line = "changed";
    pChild->GetDocument().SetModifiedFlag();
    m_questions.clear();
    m_saveAnswers = {c.answer};
    // Only Cancel stops the session's end.
    EXPECT_EQ(pFrame->QueryEndSession(), c.bEnds);
    EXPECT_EQ(m_questions, std::vector<std::string>{"doc.tvn"});
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, c.pszSaved);
    // The windows stay for the session's own end; a cancelled end keeps
    // the edits to be asked about again.
    EXPECT_EQ(pFrame->GetChildren().size(), 2);
    EXPECT_EQ(pChild->GetDocument().IsModified(), !c.bEnds);
  }
}
