// One engine built, searched, run, checked and printed with the keyboard
// alone, in the program's own main window: every key goes where a keyboard
// sends it (the open menu, else the widget with the focus), and no mouse
// button is ever pressed.
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComponentData.h"
#include "Controls/ColorButton.h"
#include "Controls/ComponentPopupMenu.h"
#include "Controls/SimSpecEditCtrl.h"
#include "Controls/SkinListCtrl.h"
#include "Dialogs/AllCamsDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "ShellFixture.h"
#include "StepScript.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "Views/OutputForm.h"
#include "support/AppDirectoryOverride.h"

namespace {

// Counts the mouse buttons pressed anywhere.
class MouseButtons : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick)
      ++m_nCount;
    return false;
  }
  int m_nCount = 0;
};

class KeyboardJourneyTest : public ShellTest {
 protected:
  KeyboardJourneyTest() : m_folder(TORVANE_BIN_DIR) {
    // A word typed into a menu is one search however slowly the machine
    // delivers its letters.
    m_nInterval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
    qApp->installEventFilter(&m_mouse);
  }
  ~KeyboardJourneyTest() override {
    qApp->removeEventFilter(&m_mouse);
    QApplication::setKeyboardInputInterval(m_nInterval);
  }

  // The active engine window once it is whole: both of its views are set
  // (the output view comes after the input view is set up, and both go
  // before the window does). The steps reach the views only through it.
  CChildFrame* Frame() const {
    CChildFrame* pChild = m_pFrame ? m_pFrame->GetActiveChild() : nullptr;
    return pChild && pChild->GetInputView() && pChild->GetOutputView() ? pChild : nullptr;
  }
  CInputForm* InputView() const { return Frame() ? Frame()->GetInputView() : nullptr; }
  COutputForm* OutputView() const { return Frame() ? Frame()->GetOutputView() : nullptr; }
  CTorvaneDoc* Doc() const {
    return Frame() ? dynamic_cast<CTorvaneDoc*>(&Frame()->GetDocument()) : nullptr;
  }
  QWidget* Control(int nId) const { return InputView() ? InputView()->GetControl(nId) : nullptr; }
  QWidget* ViewAllButton() const {
    return OutputView() ? &OutputView()->GetViewAllButton() : nullptr;
  }
  // Nothing open over the main window, and the control has the focus.
  bool Settled(QWidget* pFocus) const {
    return QApplication::activePopupWidget() == nullptr &&
           QApplication::activeModalWidget() == nullptr && pFocus != nullptr &&
           QApplication::focusWidget() == pFocus;
  }
  bool FieldSettled(int nId) const {
    auto* pField = InputView() ? InputView()->GetField(nId) : nullptr;
    return pField && Settled(pField) && !pField->GetEditDlg() && !pField->IsStartPending() &&
           !pField->IsDonePending();
  }

  // A key and its modifiers.
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };

  // The steps that choose item `key` of the field's menu, once the field
  // has the focus: the keys that reach the menu (pressed on the field, then
  // in its edit window once it is open), then each entry on the way typed
  // as it is shown, a sub-menu opened with `subMenuKey` (Enter or Right),
  // and the item taken with Enter.
  void Choose(int nField, int nMenu, const char* pszKey, std::vector<Key> opens,
              Qt::Key subMenuKey = Qt::Key_Return) {
    const int k = GetComponentData().GetTable(nMenu).FindKey(pszKey);
    ASSERT_GE(k, 0) << pszKey;
    std::vector<QString> path;
    ASSERT_TRUE(MenuPath(GetComponentData().GetMenu(nMenu), kFirstMenuCommandId + k, path))
        << pszKey;
    const std::string name = std::to_string(nField) + " " + pszKey;
    for (size_t n = 0; n < opens.size(); ++n) {
      const Key key = opens[n];
      const bool bAfterTab = n > 0 && opens[n - 1].key == Qt::Key_Tab;
      const auto ready = [this, nField, n, bAfterTab] {
        if (n == 0) return FieldSettled(nField);
        CSimSpecEditCtrl* pField = InputView() ? InputView()->GetField(nField) : nullptr;
        CSimSpecEditDlg* pDlg = pField ? pField->GetEditDlg() : nullptr;
        QWidget* pFocus = QApplication::focusWidget();
        return pDlg && pDlg->isVisible() && pFocus &&
               (bAfterTab ? pFocus == pDlg->GetDropButton() : pFocus == pDlg->GetEdit());
      };
      m_script.Then(name + ": key " + std::to_string(n), ready, [this, key] {
        m_script.Press(key.key, key.modifiers);
        return true;
      });
    }
    WalkMenu(m_script, name, path, subMenuKey);
    // The menu closes before its edit window applies the choice.
    m_script.Then(
        name + ": taken",
        [this, nMenu] {
          const CSimSpec* pSpec = Doc() ? Doc()->GetValueOfMenu(nMenu) : nullptr;
          return QApplication::activePopupWidget() == nullptr && pSpec && pSpec->IsValid();
        },
        [] { return true; });
  }

  // Tab (Shift+Tab) until the control has the focus.
  void TabTo(std::function<QWidget*()> target, bool bForward = true) {
    m_script.Then(
        "Tab to a control",
        [target] {
          return QApplication::activePopupWidget() == nullptr &&
                 QApplication::activeModalWidget() == nullptr && target() != nullptr;
        },
        [this, target, bForward, pFrom = std::make_shared<QWidget*>(nullptr)] {
          QWidget* pFocus = QApplication::focusWidget();
          if (pFocus == target()) return true;
          // A field hands its Tab to the view: once per move of the focus.
          if (pFocus == *pFrom) return false;
          *pFrom = pFocus;
          m_script.Press(bForward ? Qt::Key_Tab : Qt::Key_Backtab,
                         bForward ? Qt::NoModifier : Qt::ShiftModifier);
          return false;
        });
  }

  AppDirectoryOverride m_folder;
  // Keeps the shared menus loaded while the steps are written.
  CTorvaneDoc m_menus{TORVANE_BIN_DIR};
  MouseButtons m_mouse;
  int m_nInterval = 0;
  StepScript m_script;
  std::unique_ptr<CMainFrame> m_pFrame;
};

// How long the journey may take before the test gives up; each step goes
// on as soon as its state comes, however busy the machine is.
constexpr int kGiveUpMs = 5 * 60000;

template <typename T>
T* ShownModal() {
  return dynamic_cast<T*>(QApplication::activeModalWidget());
}

}  // namespace

// A step whose state shows while the program still works in a loop of its
// own (as a search goes on in its progress dialog's loop once the dialog has
// closed) waits for that loop to return.
TEST(StepScript, AStepWaitsForALoopWithoutAWindowToReturn) {
  QWidget main;
  main.show();
  StepScript script;
  bool bWorking = false, bDone = false, bActedInside = false, bSawDone = false;
  script.Then(
      "the work started", [] { return true; },
      [&] {
        QTimer::singleShot(0, &main, [&] {
          bWorking = true;
          QEventLoop loop;
          QTimer tick;
          tick.setInterval(2);
          int nTicks = 0;
          QObject::connect(&tick, &QTimer::timeout, [&] {
            if (bActedInside || ++nTicks >= 50) loop.quit();
          });
          tick.start();
          loop.exec();
          bWorking = false;
          bDone = true;
        });
        return true;
      });
  script.Then(
      "the work's state", [&] { return bWorking || bDone; },
      [&] {
        bActedInside = bWorking;
        bSawDone = bDone;
        return true;
      });
  ASSERT_TRUE(script.Run(&main, kGiveUpMs)) << "stuck at: " << script.Stuck();
  EXPECT_FALSE(bActedInside);
  EXPECT_TRUE(bSawDone);
}

TEST_F(KeyboardJourneyTest, AnEngineIsBuiltSearchedRunAndPrintedWithTheKeyboardAlone) {
  m_pFrame = MakeFrame();
  SDocumentType type;
  type.create = [] { return std::make_unique<CTorvaneDoc>(); };
  m_pFrame->SetDocumentType(type);
  m_pFrame->SetDocManager(CDocManagerExt(m_home / "documents"));
  m_pFrame->resize(1400, 950);
  QApplication::setActiveWindow(m_pFrame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
  const std::string pdf = (m_home.Path() / "report.pdf").string();

  // A new engine; the first Tab reaches the first field.
  m_script.Then(
      "the main window", [this] { return QApplication::activeWindow() == m_pFrame.get(); },
      [this] {
        m_script.Press(Qt::Key_N, Qt::ControlModifier);
        return true;
      });
  m_script.Then(
      "a new engine window",
      [this] {
        return Frame() != nullptr && InputView()->isVisible() && OutputView()->isVisible();
      },
      [] { return true; });
  TabTo([this] { return Control(1015); });

  // Each component menu opened another way: keys on the field, keys in its
  // edit window, the drop-down button reached by Tab.
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  Choose(1015, kMenuApplication, "PN_APP_AUTO_03", {{Qt::Key_F4}});
  Choose(1207, kMenuLifterType, "PN_LIFTER_HYDRAULIC", {{Qt::Key_Down, alt}});
  Choose(1093, kMenuWeight, "PN_WEIGHT_3000", {{Qt::Key_Space}}, Qt::Key_Right);
  Choose(1014, kMenuShortBlock, "PN_SHORTBLOCK_CHEV_350", {{Qt::Key_Up, alt}});
  // The block gives the bore and the stroke; on to the heads.
  TabTo([this] { return Control(1036); });
  Choose(1036, kMenuCylinderHeads, "PN_CYLHD_WEDGE_STOCK_PORT_VAL",
         {{Qt::Key_Return}, {Qt::Key_F4}}, Qt::Key_Right);
  Choose(1038, kMenuIntakeValveDiam, "PN_INT_VALVE_AUTO",
         {{Qt::Key_Return}, {Qt::Key_Tab}, {Qt::Key_Space}});
  TabTo([this] { return Control(1042); });
  Choose(1042, kMenuCompRatio, "PN_CR_9_5", {{Qt::Key_Return}, {Qt::Key_Down, alt}});
  Choose(1048, kMenuIntakeManifold, "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW",
         {{Qt::Key_Return}, {Qt::Key_Space}});
  Choose(1046, kMenuInductAirflow, "PN_INDUCT_4BBL_750", {{Qt::Key_F4}});
  Choose(1070, kMenuForcedInduction, "PN_FORCED_INDUC_NONE", {{Qt::Key_Space}});
  // Right shows the sub-menu's first entry, "Gasoline", which its letters keep.
  Choose(1050, kMenuFuelType, "PN_FUEL_GASOLINE", {{Qt::Key_Down, alt}}, Qt::Key_Right);
  Choose(1060, kMenuExhaustType, "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT",
         {{Qt::Key_Return}, {Qt::Key_Tab}, {Qt::Key_Return}});

  // Searched and run: the cams are listed, the dyno's figures shown.
  m_script.Then(
      "the engine searched and run", [this] { return FieldSettled(1015) && OutputView(); },
      [this] {
        EXPECT_GT(Doc()->m_search.m_nResultCount, 0);
        EXPECT_GT(OutputView()->GetCamList().topLevelItemCount(), 0);
        EXPECT_TRUE(Doc()->m_maxHorsepower.IsValid());
        EXPECT_GT(Doc()->m_maxHorsepower.GetValue(), 0.0f);
        EXPECT_NE(InputView()->GetField(1189)->GetText().toStdString(), "***");
        return true;
      });

  // The calculator: its button, Enter, then Escape.
  TabTo([this] { return Control(2128); });
  bool bCalculator = false;
  m_script.Then(
      "the calculator's button", [this] { return Settled(Control(2128)); },
      [this] {
        m_script.Press(Qt::Key_Return);
        return true;
      });
  m_script.Then(
      "the calculator", [] { return ShownModal<CCompRatioDlg>() != nullptr; },
      [this, &bCalculator] {
        bCalculator = true;
        m_script.Press(Qt::Key_Escape);
        return true;
      });

  // The output view: F6, the cam list, Tab to "View All Cams", Enter; the
  // overview closed with Escape.
  bool bAllCams = false;
  m_script.Then(
      "back in the input view", [this] { return Settled(Control(2128)); },
      [this] {
        m_script.Press(Qt::Key_F6);
        return true;
      });
  m_script.Then(
      "in the output view",
      [this] {
        QWidget* pFocus = QApplication::focusWidget();
        COutputForm* pView = OutputView();
        return pFocus && pView && (pFocus == pView || pView->isAncestorOf(pFocus));
      },
      [] { return true; });
  TabTo([this] { return ViewAllButton(); });
  m_script.Then(
      "View All Cams", [this] { return Settled(ViewAllButton()); },
      [this] {
        m_script.Press(Qt::Key_Return);
        return true;
      });
  m_script.Then(
      "the overview of all matching cams", [] { return ShownModal<CAllCamsDlg>() != nullptr; },
      [this, &bAllCams] {
        bAllCams = true;
        m_script.Press(Qt::Key_Escape);
        return true;
      });

  // The report: File, Folioset..., printed to a PDF file.
  m_script.Then(
      "the overview closed",
      [] {
        return QApplication::activeModalWidget() == nullptr &&
               QApplication::activePopupWidget() == nullptr;
      },
      [this] {
        m_script.Press(Qt::Key_F, Qt::AltModifier);
        return true;
      });
  m_script.Then(
      "Folioset... in the File menu",
      [] { return dynamic_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
      [this] {
        auto* pMenu = static_cast<QMenu*>(QApplication::activePopupWidget());
        if (ShownText(pMenu->activeAction()) == QStringLiteral("Folioset...")) {
          m_script.Press(Qt::Key_Return);
          return true;
        }
        m_script.Press(Qt::Key_Down);
        return false;
      });
  m_script.Then(
      "the print dialog", [] { return ShownModal<QPrintDialog>() != nullptr; },
      [this] {
        m_script.Press(Qt::Key_F, Qt::AltModifier);
        return true;
      });
  m_script.Then(
      "its output file",
      [] {
        auto* pEdit = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
        return pEdit && ShownModal<QPrintDialog>() &&
               ShownModal<QPrintDialog>()->isAncestorOf(pEdit);
      },
      [this, pdf] {
        m_script.Press(Qt::Key_A, Qt::ControlModifier);
        m_script.Type(QString::fromStdString(pdf));
        return true;
      });
  m_script.Then(
      "printed",
      [pdf] {
        auto* pEdit = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
        return !ShownModal<QPrintDialog>() ||
               (pEdit && pEdit->text() == QString::fromStdString(pdf));
      },
      [this] {
        // The file name completes as it is typed: a Return may first close
        // the list of names.
        if (!ShownModal<QPrintDialog>()) return true;
        m_script.Press(Qt::Key_Return);
        return false;
      });

  const bool bDone = m_script.Run(m_pFrame.get(), kGiveUpMs);
  EXPECT_TRUE(bDone) << "stuck at: " << m_script.Stuck();
  EXPECT_TRUE(bCalculator);
  EXPECT_TRUE(bAllCams);
  std::ifstream in(pdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.substr(0, 5), "%PDF-");
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
  EXPECT_GT(text.size(), 10000u);  // the pages of the report, not an empty file
  EXPECT_EQ(m_mouse.m_nCount, 0);
  for (const auto& box : m_capture.m_boxes) ADD_FAILURE() << "a message: " << box.m_text;
  if (CTorvaneDoc* pDoc = Doc()) pDoc->SetModifiedFlag(false);
}
