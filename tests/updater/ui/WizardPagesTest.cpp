// The wizard's pages: what each shows from the update description and the
// process's reports, and what the user's choices store.
#include "ui/WizardPages.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>
#include <memory>

#include "ui/CheckTreeCtrl.h"
#include "ui/HyperLink.h"
#include "ui/WebBrowser.h"
#include "updater/ui/WizardFixture.h"

namespace {

using Pages = WizardTest;

// Stands in for the page's browser. It records each URL it is told to open and loads nothing, so
// the test sees what the page asks for.
class RecordingBrowser : public IWebBrowser {
 public:
  void Navigate(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

TEST_F(Pages, TheWelcomeAndCheckPagesShowTheirTextsAndTheResult) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make();
  auto* title = static_cast<QLabel*>(sheet.GetPage(TASK_INIT)->GetControl(1009));
  EXPECT_EQ(title->text(), "Welcome to Auto-Updater!");
  EXPECT_EQ(title->font().pixelSize(), 19);
  EXPECT_TRUE(title->font().bold());
  EXPECT_TRUE(LabelText(TASK_INIT, 1001)
                  .startsWith("Brackwell Auto-Updater will now check for "
                              "updates for App.\n\n"));
  // The check page's texts are set as the step is shown, before any report from the process.
  sheet.OnShowStep(TASK_CHECKVERSION);
  EXPECT_EQ(sheet.GetPage(TASK_CHECKVERSION)->title(), "Check for new version");
  EXPECT_EQ(LabelText(TASK_CHECKVERSION, 1002), "Connecting to server...");
  EXPECT_TRUE(LabelText(TASK_CHECKVERSION, 1001)
                  .startsWith("Auto-Updater is checking if there is a new version available for "
                              "App."));
}

// Five features give five links under the label; none leave it hidden.
TEST_F(Pages, TheCheckPageListsTheNewFeatures) {
  // Runs with no features and with five, the number of link controls checked below (1051 to 1055).
  for (int count : {0, 5}) {
    SCOPED_TRACE(count);
    std::string features = "<FEATURES>";
    for (int i = 1; i <= count; ++i) {
      features += "<FEATURE><TEXT>Feature " + std::to_string(i) +
                  "</TEXT><LINK>https://example.org/f" + std::to_string(i) + "</LINK></FEATURE>";
    }
    ASSERT_TRUE(Read(Description("", features + "</FEATURES>")));
    CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
    // Delivers WM_TASK_DONE for the check step, as the process would after the check, so the page
    // shows the result and the feature list.
    sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_CHECKVERSION));
    CModeFullPage* page = sheet.GetPage(TASK_CHECKVERSION);
    EXPECT_EQ(LabelText(TASK_CHECKVERSION, 1002), "New version (2.0) available!");
    // The heading above the links shows only when there is at least one feature.
    EXPECT_EQ(page->GetControl(1017)->isVisible(), count > 0);
    if (count > 0) {
      EXPECT_EQ(LabelText(TASK_CHECKVERSION, 1017), "New features in this version:\n");
    }
    // With no features every link stays hidden; with five, link i shows feature i+1 and its URL.
    // The colour is LINKCOLORLINK from kWizardSettings.
    for (int i = 0; i < 5; ++i) {
      auto* link = static_cast<CHyperLink*>(page->GetControl(1051 + i));
      EXPECT_EQ(link->isVisible(), i < count);
      if (i >= count) continue;
      EXPECT_EQ(link->GetText(), QString("  \u00BB Feature %1").arg(i + 1));
      EXPECT_EQ(link->GetUrl(), QString("https://example.org/f%1").arg(i + 1));
      EXPECT_EQ(link->GetCurrentColor(), MakeColorRef(10, 20, 30));
    }
  }
}

// Next counts down from TIME, a second apart, then comes alone and usable;
// without TIME it is usable at once.
TEST_F(Pages, TheHtmlMessageCountsDownBeforeNext) {
  // TIME 3 exercises the countdown; TIME 0 shows that no timer runs and Next is usable at once.
  for (int time : {3, 0}) {
    SCOPED_TRACE(time);
    ASSERT_TRUE(Read(Description("", "<HTMLMESSAGE><URL>https://example.org/news</URL><TIME>" +
                                         std::to_string(time) + "</TIME></HTMLMESSAGE>")));
    CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
    auto* page = static_cast<CModeFullPropHtmlMessage*>(sheet.GetPage(TASK_HTMLMESSAGE));
    RecordingBrowser browser;
    // The recording browser must be set before the step is shown, since showing the step
    // navigates.
    page->SetBrowser(&browser);
    sheet.OnShowStep(TASK_HTMLMESSAGE);
    EXPECT_EQ(browser.urls, std::vector<std::string>{"https://example.org/news"});
    EXPECT_EQ(page->title(), "Important Information");
    EXPECT_EQ(page->subTitle(), "Please take your time to read the information");
    if (time == 0) {
      EXPECT_FALSE(page->GetTimer().isActive());
      EXPECT_TRUE(NextUsable());
      EXPECT_EQ(Button(QWizard::NextButton)->text(), "Next");
      continue;
    }
    EXPECT_TRUE(page->GetTimer().isActive());
    EXPECT_EQ(page->GetTimer().interval(), 1000);
    // Each OnTimer call stands for one tick of the 1000 ms timer. Three calls take the button from
    // "Next (3)" to plain "Next" and stop the timer.
    for (const char* text : {"Next (3)", "Next (2)", "Next (1)"}) {
      EXPECT_EQ(Button(QWizard::NextButton)->text(), text);
      EXPECT_FALSE(NextUsable());
      page->OnTimer();
    }
    EXPECT_EQ(Button(QWizard::NextButton)->text(), "Next");
    EXPECT_TRUE(NextUsable());
    EXPECT_FALSE(page->GetTimer().isActive());
    // Next on this page posts WM_TASK_CONTROL with TASKCTL_NEXT_TASK, not a WM_TASK_DONE for the
    // step.
    Button(QWizard::NextButton)->click();
    const SMessage post = OnePost();
    EXPECT_EQ(post.m_id, WM_TASK_CONTROL);
    EXPECT_EQ(post.m_wParam, TASKCTL_NEXT_TASK);
  }
}

TEST_F(Pages, TheLicenceNeedsItsAcceptance) {
  // The licence has an indented line and escaped angle brackets. Comparing the text box with
  // GetLicense checks that the page shows what the parser produced.
  ASSERT_TRUE(Read(Description("<LICENSE>Line one\n  Line &lt;two&gt;</LICENSE>")));
  CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
  sheet.OnShowStep(TASK_LICENSE);
  CModeFullPage* page = sheet.GetPage(TASK_LICENSE);
  auto* accept = static_cast<QRadioButton*>(page->GetControl(1037));
  auto* decline = static_cast<QRadioButton*>(page->GetControl(1038));
  EXPECT_EQ(static_cast<QPlainTextEdit*>(page->GetControl(1036))->toPlainText(),
            QString::fromStdString(m_info.GetLicense()));
  EXPECT_EQ(accept->text(), "I accept the terms in the license agreement");
  // Decline starts checked and focused, so Next stays unusable until accept is clicked, and
  // clicking decline again disables it.
  EXPECT_TRUE(decline->isChecked());
  EXPECT_EQ(sheet.focusWidget(), decline);
  EXPECT_FALSE(NextUsable());
  accept->click();
  EXPECT_TRUE(NextUsable());
  decline->click();
  EXPECT_FALSE(NextUsable());
  accept->click();
  // After acceptance, Next posts WM_TASK_DONE for the licence step.
  Button(QWizard::NextButton)->click();
  const SMessage post = OnePost();
  EXPECT_EQ(post.m_id, WM_TASK_DONE);
  EXPECT_EQ(post.m_wParam, TASK_LICENSE);
}

// The tree lists the newer top-level sections, once per name as its last
// section says; a click shows a section, and Next stores the boxes in every
// section of the item's title.
TEST_F(Pages, TheSectionChoiceListsNewerSectionsAndStoresTheBoxes) {
  // The sections are "tools" with a nested "toolsdoc" of the same title, "same" at the installed
  // version, two "dup" at 2.0 and 2.1, and "locked", unchecked and disabled.
  ASSERT_TRUE(Read(Description(
      "",
      "<SECTIONS>"
      "<SECTION name=\"tools\" title=\"Tools\" version=\"2.0\" description=\"All tools\" "
      "url=\"https://example.org/tools\">"
      "<SECTION name=\"toolsdoc\" title=\"Tools\" version=\"2.0\" description=\"Docs\"/>"
      "</SECTION>"
      "<SECTION name=\"same\" title=\"Same\" version=\"1.5\"/>"
      "<SECTION name=\"dup\" title=\"Dup old\" version=\"2.0\"/>"
      "<SECTION name=\"locked\" title=\"Locked\" version=\"3.0\" check=\"false\" "
      "enabled=\"false\"/>"
      "<SECTION name=\"dup\" title=\"Dup new\" version=\"2.1\" description=\"Newer\"/>"
      "</SECTIONS>")));
  // Marks "same" as installed at 1.5, so its 1.5 offer is not newer and stays out of the tree.
  m_sections.SetVersion("same", "1.5");
  CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
  // Drains the posts made while the sheet was created, so the later empty check covers only what
  // showing the step posts.
  Posts();
  sheet.OnShowStep(TASK_SELECTUPDATE);
  auto* page = static_cast<CModeFullPropSelectUpdate*>(sheet.GetPage(TASK_SELECTUPDATE));
  CCheckTreeCtrl* tree = page->GetTree();
  QStringList items;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) items << tree->topLevelItem(i)->text(0);
  // "dup" appears once, at its first section's place but with its last section's title, ahead of
  // "Locked". "Same" is absent, and "toolsdoc" is not a top-level item.
  EXPECT_EQ(items, (QStringList{"Tools", "Dup new", "Locked"}));
  // Tools is checked by default; Locked, from check="false" and enabled="false", is unchecked and
  // disabled.
  EXPECT_TRUE(CCheckTreeCtrl::IsChecked(tree->topLevelItem(0)));
  EXPECT_FALSE(CCheckTreeCtrl::IsChecked(tree->topLevelItem(2)));
  EXPECT_FALSE(CCheckTreeCtrl::IsItemEnabled(tree->topLevelItem(2)));
  EXPECT_TRUE(tree->IsKeepExpanded());
  EXPECT_TRUE(Posts().empty());
  // The first section shows at first.
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1034), "Tools");
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1035), "All tools");
  auto* link = static_cast<CHyperLink*>(page->GetControl(1052));
  EXPECT_EQ(link->GetText(), "More information...");
  EXPECT_EQ(link->GetUrl(), "https://example.org/tools");
  EXPECT_TRUE(link->isVisible());

  // A click on an item shows the last section of its title; one on nothing,
  // with nothing selected, empties the texts and leaves the link.
  tree->setCurrentItem(nullptr);
  // Clicks a point near the viewport's bottom edge, where no row lies here. With no current item,
  // both texts empty, but the link keeps its visibility.
  page->OnTreeClick(QPoint(5, tree->viewport()->height() - 2));
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1034), "");
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1035), "");
  EXPECT_TRUE(link->isVisible());
  const QRect dup = tree->visualItemRect(tree->topLevelItem(1));
  // A real mouse click on Dup new's row shows the 2.1 section's title and description. That
  // section has no url, so the link hides, and the row becomes current.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, dup.center());
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1034), "Dup new");
  EXPECT_EQ(LabelText(TASK_SELECTUPDATE, 1035), "Newer");
  EXPECT_FALSE(link->isVisible());
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));

  // Clearing "Tools" clears both sections of that title.
  tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // Next stores the boxes and posts one WM_TASK_DONE for the selection step.
  Button(QWizard::NextButton)->click();
  const SMessage post = OnePost();
  EXPECT_EQ(post.m_id, WM_TASK_DONE);
  EXPECT_EQ(post.m_wParam, TASK_SELECTUPDATE);
  // Only the Tools title repeats, so the map is unambiguous for the others, and the two Tools
  // sections are checked by index below.
  std::map<std::string, bool> selected;
  for (int i = 0; i < m_info.GetSectionCount(); ++i)
    selected[m_info.GetSection(i)->GetTitle()] = m_info.GetSection(i)->IsSelected();
  EXPECT_FALSE(m_info.GetSection(0)->IsSelected());  // tools
  EXPECT_FALSE(m_info.GetSection(1)->IsSelected());  // toolsdoc, the same title
  EXPECT_TRUE(selected["Dup new"]);
  EXPECT_FALSE(selected["Locked"]);
}

// A section the description marks enabled="false" shows its box greyed,
// checked or not, in every widget style there is: its row differs from an
// enabled one of the same text and box only there.
TEST_F(Pages, ASectionThatIsNotEnabledShowsItsBoxGreyedInEveryStyle) {
  // The four sections cover checked and unchecked, each enabled and disabled: a and b checked, c
  // and d not, b and d disabled.
  ASSERT_TRUE(Read(Description("",
                               "<SECTIONS>"
                               "<SECTION name=\"a\" title=\"A\" version=\"2.0\"/>"
                               "<SECTION name=\"b\" title=\"B\" version=\"2.0\" enabled=\"false\"/>"
                               "<SECTION name=\"c\" title=\"C\" version=\"2.0\" check=\"false\"/>"
                               "<SECTION name=\"d\" title=\"D\" version=\"2.0\" check=\"false\" "
                               "enabled=\"false\"/>"
                               "</SECTIONS>")));
  CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
  Posts();
  sheet.OnShowStep(TASK_SELECTUPDATE);
  CCheckTreeCtrl* tree =
      static_cast<CModeFullPropSelectUpdate*>(sheet.GetPage(TASK_SELECTUPDATE))->GetTree();
  ASSERT_EQ(tree->topLevelItemCount(), 4);
  // Grabbing a row's pixels needs the tree to be shown.
  ASSERT_TRUE(tree->isVisible());
  // One text for all, so that two rows differ only by their boxes.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) tree->topLevelItem(i)->setText(0, "Section");
  // Without a current or selected item, no row is highlighted, and the highlight cannot make rows
  // differ.
  tree->setCurrentItem(nullptr);
  tree->clearSelection();
  const auto row = [&](int i) {
    return tree->viewport()->grab(tree->visualItemRect(tree->topLevelItem(i))).toImage();
  };
  const QStringList styles = QStyleFactory::keys();
  ASSERT_FALSE(styles.isEmpty());
  for (const QString& name : styles) {
    SCOPED_TRACE(name.toStdString());
    // The unique_ptr owns the style. setStyle(nullptr) at the end of each pass detaches it before
    // it is destroyed.
    const std::unique_ptr<QStyle> style(QStyleFactory::create(name));
    ASSERT_TRUE(style);
    tree->setStyle(style.get());
    // Lets the tree lay out and repaint in the new style before its rows are grabbed.
    QApplication::processEvents();
    // Index 0 pairs a with b (checked); index 2 pairs c with d (unchecked). Each enabled row is
    // followed by its disabled twin.
    for (int enabled : {0, 2}) {  // checked, then not
      SCOPED_TRACE(enabled == 0 ? "checked" : "not checked");
      ASSERT_TRUE(CCheckTreeCtrl::IsItemEnabled(tree->topLevelItem(enabled)));
      ASSERT_FALSE(CCheckTreeCtrl::IsItemEnabled(tree->topLevelItem(enabled + 1)));
      const QImage open = row(enabled);
      const QImage greyed = row(enabled + 1);
      ASSERT_EQ(open.size(), greyed.size());
      // Where the two differ: the box at the start of the row, not its text.
      int right = -1;
      for (int y = 0; y < open.height(); ++y)
        for (int x = 0; x < open.width(); ++x)
          if (open.pixel(x, y) != greyed.pixel(x, y)) right = std::max(right, x);
      EXPECT_GE(right, 0) << "the box is drawn as an enabled one";
      // Differences must lie within twice the row height from the left: with 20 px rows, every
      // differing pixel must be left of x 40.
      EXPECT_LT(right, open.height() * 2) << "more than the box differs";
    }
    tree->setStyle(nullptr);
  }
}

// The item label is rewritten only for a new item; the totals replace the
// first label.
TEST_F(Pages, TheProgressPagesShowTheItemAndTheTotal) {
  ASSERT_TRUE(Read(Description("")));
  CModeFullSheet& sheet = Make(TASK_CHECKVERSION);
  struct SCase {
    int32_t step;
    const char* firstLabel;
  };
  // The download and install pages share one layout; each case also gives the first label text
  // shown before any progress.
  for (const SCase& c :
       {SCase{TASK_DOWNLOAD, "Connecting to server..."}, SCase{TASK_INSTALL, "Initialising..."}}) {
    SCOPED_TRACE(c.step);
    sheet.OnShowStep(c.step);
    CModeFullPage* page = sheet.GetPage(c.step);
    // Before any progress, both the item label and the total label show the first text, and the
    // item percentage reads 0%.
    EXPECT_EQ(LabelText(c.step, 1010), c.firstLabel);
    EXPECT_EQ(LabelText(c.step, 1013), c.firstLabel);
    EXPECT_EQ(LabelText(c.step, 1012), "0%");
    // File progress sets the item label to the file's name, its percentage text and its bar.
    page->OnFileProgress(30, "app.bin");
    EXPECT_EQ(LabelText(c.step, 1010), "File progress: app.bin");
    EXPECT_EQ(LabelText(c.step, 1012), "30%");
    EXPECT_EQ(static_cast<QProgressBar*>(page->GetControl(1011))->value(), 30);
    // Total progress replaces the first text with "Total progress:" and sets the total percentage
    // and bar.
    page->OnTotalProgress(12);
    EXPECT_EQ(LabelText(c.step, 1013), "Total progress:");
    EXPECT_EQ(LabelText(c.step, 1015), "12%");
    EXPECT_EQ(static_cast<QProgressBar*>(page->GetControl(1014))->value(), 12);
  }
  EXPECT_EQ(sheet.GetPage(TASK_INSTALL)->subTitle(), "Performing actions to update App");
}

// The finish page's box: shown only when the user is asked and there is a
// shortcut; Finish, and closing the page, store it.
TEST_F(Pages, TheFinishPageStoresTheShortcutChoice) {
  const std::string shortcut =
      "<SHORTCUT><TARGETFILE>%app%app</TARGETFILE><LINKFILE>%app%app.desktop</LINKFILE>"
      "</SHORTCUT>";
  struct SCase {
    const char* askUser;
    bool withShortcut;
    bool userClears;
    bool byClosing;
    bool shown;
    bool choice;
  };
  // The cases: asked, with a shortcut, kept; asked, cleared, then Finish; asked, cleared, then
  // close; not asked, so the box is hidden and stays true; asked without a shortcut, hidden and
  // closed.
  const SCase cases[] = {
      {"true", true, false, false, true, true},  {"true", true, true, false, true, false},
      {"true", true, true, true, true, false},   {"false", true, false, false, false, true},
      {"true", false, false, true, false, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.askUser) + (c.withShortcut ? " shortcut" : "") +
                 (c.userClears ? " cleared" : "") + (c.byClosing ? " closed" : ""));
    ASSERT_TRUE(Read(Description("", std::string("<SHORTCUTS askuser=\"") + c.askUser + "\">" +
                                         (c.withShortcut ? shortcut : "") + "</SHORTCUTS>")));
    // Starts the stored value at the opposite of the expected choice, so the check passes only if
    // Finish or closing stores the box.
    m_info.SetCreateShortcuts(!c.choice);
    CModeFullSheet& sheet = Make(TASK_INSTALL);
    // Reporting the install step done and clicking Next moves the sheet to the finish page.
    sheet.OnWindowMessage(SMessage::Make(WM_TASK_DONE, TASK_INSTALL));
    Button(QWizard::NextButton)->click();
    auto* box =
        static_cast<QCheckBox*>(sheet.GetPage(CModeFullSheet::kFinishPage)->GetControl(1060));
    EXPECT_EQ(box->isVisible(), c.shown);
    // The box starts checked in every case, whatever was stored. Where it is hidden, that checked
    // state is what gets stored.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), "Create shortcuts for App");
    if (c.userClears) box->click();
    if (c.byClosing) {
      // Closing the sheet stores the box and posts just as Finish does: one WM_TASK_CONTROL with
      // TASKCTL_FINISH.
      sheet.close();
    } else {
      Button(QWizard::FinishButton)->click();
    }
    EXPECT_EQ(m_info.GetCreateShortcuts(), c.choice);
    const SMessage post = OnePost();
    EXPECT_EQ(post.m_id, WM_TASK_CONTROL);
    EXPECT_EQ(post.m_wParam, TASKCTL_FINISH);
  }
}

}  // namespace
