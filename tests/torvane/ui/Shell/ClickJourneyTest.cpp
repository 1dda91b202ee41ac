// Fields edited with the mouse in the program's own main window and in its
// dialogs, as a person does: the pointer brought to a field, a click, the
// edit, Enter; then a click on the same field where the pointer still rests,
// and the next value typed. Every click opens the field, the first after an
// edit too, so what is typed goes into it.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "ComponentData.h"
#include "Controls/SimSpecEditCtrl.h"
#include "Dialogs/AirFlowDlg.h"
#include "Dialogs/CompRatioDlg.h"
#include "ShellFixture.h"
#include "StepScript.h"
#include "TorvaneDoc.h"
#include "Views/InputForm.h"
#include "support/AppDirectoryOverride.h"
#include "support/EngineDocument.h"

namespace {

// How long the journey may take before the test gives up; each step goes
// on as soon as its state comes, however busy the machine is.
constexpr int kGiveUpMs = 5 * 60000;

// One edit in a field's edit window: a text typed key by key and Enter, or
// an item of the field's menu, shown with F4.
struct Edit {
  const char* pszTyped;
  const char* pszItem;
};
Edit Typed(const char* pszText) {
  return {pszText, nullptr};
}
Edit Item(const char* pszKey) {
  return {nullptr, pszKey};
}

// A field of the input view, edited twice.
struct FieldRow {
  const char* pszWhat;
  int nField;
  int nMenu;  // the field's menu (for an item)
  Edit first, second;
  float fValue;  // what a typed second edit stores
};

// A control of a dialog, edited twice.
struct DialogRow {
  const char* pszWhat;
  int nItem;
  const char* pszFirst;   // typed over the whole text; a list: null, and
  const char* pszSecond;  // each edit takes the next entry
};

template <typename T>
T* ShownModal() {
  return dynamic_cast<T*>(QApplication::activeModalWidget());
}

class ClickJourneyTest : public ShellTest {
 protected:
  ClickJourneyTest() : m_folder(TORVANE_BIN_DIR) {
    // A word typed into a menu is one search however slowly the machine
    // delivers its letters.
    m_nInterval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
  }
  ~ClickJourneyTest() override { QApplication::setKeyboardInputInterval(m_nInterval); }

  CTorvaneDoc& Doc() const { return static_cast<CTorvaneDoc&>(m_pChild->GetDocument()); }
  CInputForm& View() const { return *m_pChild->GetInputView(); }
  CSimSpecEditCtrl* Field(int nId) const { return View().GetField(nId); }

  // Nothing open over the main window.
  static bool NothingOpen() {
    return QApplication::activePopupWidget() == nullptr &&
           QApplication::activeModalWidget() == nullptr;
  }
  // The field's edit has ended and the view has been told.
  bool EditDone(int nId) const {
    CSimSpecEditCtrl* pField = Field(nId);
    return NothingOpen() && !pField->GetEditDlg() && !pField->IsStartPending() &&
           !pField->IsDonePending();
  }
  // The field's edit window is up, the keys going to its edit box.
  CSimSpecEditDlg* OpenEditWindow(int nId) const {
    CSimSpecEditDlg* pDlg = Field(nId)->GetEditDlg();
    return pDlg && pDlg->isVisible() && QApplication::focusWidget() == pDlg->GetEdit() ? pDlg
                                                                                       : nullptr;
  }

  // The keys of one edit, given once the edit window is up (or, where the
  // click did not open it, as soon as nothing more comes of the click:
  // the keys go where a person's keys would).
  void MakeEdit(const FieldRow& row, const Edit& edit, const std::string& name) {
    const int nId = row.nField;
    m_script.Then(
        name + ": the edit window, or nothing coming of the click",
        [this, nId] {
          CSimSpecEditCtrl* pField = Field(nId);
          return OpenEditWindow(nId) || (!pField->IsStartPending() && !pField->GetEditDlg());
        },
        [this, edit] {
          if (edit.pszTyped) {
            m_script.TypeKeys(QString::fromLatin1(edit.pszTyped));
            m_script.Press(Qt::Key_Return);
          } else {
            m_script.Press(Qt::Key_F4);
          }
          return true;
        });
    if (edit.pszItem) {
      const int k = GetComponentData().GetTable(row.nMenu).FindKey(edit.pszItem);
      ASSERT_GE(k, 0) << edit.pszItem;
      std::vector<QString> path;
      ASSERT_TRUE(MenuPath(GetComponentData().GetMenu(row.nMenu), kFirstMenuCommandId + k, path));
      WalkMenu(m_script, name, path);
    }
    // An edit window (or its menu) that the keys left open is closed, so that
    // the next rows go on.
    m_script.Then(
        name + ": done", [this, nId] { return EditDone(nId) || Field(nId)->GetEditDlg(); },
        [this, nId, name] {
          CSimSpecEditDlg* pDlg = Field(nId)->GetEditDlg();
          if (!pDlg) return true;
          ADD_FAILURE() << name << ": the keys left the edit window open with \""
                        << pDlg->GetEdit()->text().toStdString() << "\""
                        << (QApplication::activePopupWidget() ? " and its menu" : "");
          if (QWidget* pPopup = QApplication::activePopupWidget()) pPopup->close();
          pDlg->reject();
          return false;
        });
  }

  void FieldJourney(const FieldRow& row) {
    const int nId = row.nField;
    const std::string what = row.pszWhat;
    m_script.Then(
        what + ": the pointer brought to the field", [] { return NothingOpen(); },
        [this, nId] {
          EXPECT_TRUE(Field(nId)->isEnabled());
          m_script.Point(Field(nId));
          return true;
        });
    m_script.Then(
        what + ": the field takes the focus under the pointer",
        [this, nId] { return QApplication::focusWidget() == Field(nId); },
        [this, nId] {
          m_script.Click(Field(nId));
          return true;
        });
    MakeEdit(row, row.first, what + ": first edit");
    m_script.Then(
        what + ": clicked again where the pointer rests", [this, nId] { return EditDone(nId); },
        [this, nId] {
          // The edit took the focus on to the next field.
          EXPECT_NE(QApplication::focusWidget(), Field(nId));
          m_script.Click(Field(nId));
          return true;
        });
    m_script.Then(
        what + ": the click opens the field", [] { return true; },
        [this, nId, what] {
          CSimSpecEditCtrl* pField = Field(nId);
          EXPECT_TRUE(pField->IsStartPending() || pField->GetEditDlg() != nullptr)
              << what << ": the click did not open the field's edit window";
          return true;
        });
    MakeEdit(row, row.second, what + ": second edit");
    m_script.Then(
        what + ": the value", [] { return true; },
        [this, row, what] {
          const CSimSpec& spec = *Field(row.nField)->GetSpec();
          if (row.second.pszItem) {
            EXPECT_EQ(dynamic_cast<const CSimSpecPopUp&>(spec).GetPN(), row.second.pszItem) << what;
          } else {
            EXPECT_TRUE(spec.IsValid()) << what;
            EXPECT_FLOAT_EQ(static_cast<const CSimSpecFloat&>(spec).GetValue(), row.fValue)
                << what << " shows " << Field(row.nField)->GetText().toStdString();
          }
          return true;
        });
  }

  // The dialog's control clicked, edited, left with Tab; clicked again
  // where the pointer rests and edited once more.
  template <typename T>
  void DialogJourney(const DialogRow& row) {
    const std::string what = row.pszWhat;
    const int nItem = row.nItem;
    const auto item = [nItem]() -> QWidget* {
      T* pDialog = ShownModal<T>();
      return pDialog ? pDialog->GetItem(nItem) : nullptr;
    };
    auto pIndex = std::make_shared<int>(-1);  // the list's entry before the edits
    for (const int nEdit : {1, 2}) {
      const std::string name = what + (nEdit == 1 ? ": first edit" : ": second edit");
      const char* pszText = nEdit == 1 ? row.pszFirst : row.pszSecond;
      m_script.Then(
          name + ": clicked",
          [item, nEdit] {
            return QApplication::activePopupWidget() == nullptr && item() != nullptr &&
                   (nEdit == 1 || QApplication::focusWidget() != item());
          },
          [this, item, pIndex, nEdit] {
            if (auto* pList = qobject_cast<QComboBox*>(item()); pList && nEdit == 1)
              *pIndex = pList->currentIndex();
            m_script.Click(item());
            return true;
          });
      m_script.Then(
          name + ": the control opens",
          [item] {
            return qobject_cast<QComboBox*>(item()) ? QApplication::activePopupWidget() != nullptr
                                                    : QApplication::focusWidget() == item();
          },
          [this, item, pszText] {
            if (qobject_cast<QComboBox*>(item())) {
              m_script.Press(Qt::Key_Down);
              m_script.Press(Qt::Key_Return);
            } else {
              m_script.Press(Qt::Key_A, Qt::ControlModifier);
              m_script.TypeKeys(QString::fromLatin1(pszText));
            }
            m_script.Press(Qt::Key_Tab);
            return true;
          });
    }
    m_script.Then(
        what + ": what the edits left", [] { return true; },
        [item, pIndex, row, what] {
          QWidget* pItem = item();
          if (auto* pList = qobject_cast<QComboBox*>(pItem)) {
            EXPECT_EQ(pList->currentIndex(), *pIndex + 2) << what;
          } else if (auto* pEdit = qobject_cast<QLineEdit*>(pItem)) {
            EXPECT_EQ(pEdit->text().toDouble(), QString::fromLatin1(row.pszSecond).toDouble())
                << what << ": " << pEdit->text().toStdString();
          } else if (auto* pNote = qobject_cast<QPlainTextEdit*>(pItem)) {
            EXPECT_EQ(pNote->toPlainText().toStdString(), row.pszSecond) << what;
          } else {
            ADD_FAILURE() << what << ": no such control";
          }
          return true;
        });
  }

  // The dialog that the button opens, its rows edited, closed with Escape.
  template <typename T>
  void DialogJourneys(const std::string& name, int nButton, const std::vector<DialogRow>& rows) {
    m_script.Then(
        name + ": its button clicked", [] { return NothingOpen(); },
        [this, nButton] {
          m_script.Click(View().GetControl(nButton));
          return true;
        });
    m_script.Then(
        name + ": shown", [] { return ShownModal<T>() != nullptr && ShownModal<T>()->isVisible(); },
        [] { return true; });
    for (const DialogRow& row : rows) DialogJourney<T>(row);
    m_script.Then(
        name + ": closed", [] { return true; },
        [this] {
          m_script.Press(Qt::Key_Escape);
          return true;
        });
  }

  AppDirectoryOverride m_folder;
  // Keeps the shared menus loaded while the steps are written.
  CTorvaneDoc m_menus{TORVANE_BIN_DIR};
  int m_nInterval = 0;
  StepScript m_script;
  std::unique_ptr<CMainFrame> m_pFrame;
  CChildFrame* m_pChild = nullptr;
};

}  // namespace

TEST_F(ClickJourneyTest, EveryClickOpensTheFieldTheFirstAfterAnEditToo) {
  m_pFrame = MakeFrame();
  SDocumentType type;
  type.create = [] { return std::make_unique<CTorvaneDoc>(); };
  m_pFrame->SetDocumentType(type);
  m_pFrame->resize(1400, 950);
  QApplication::setActiveWindow(m_pFrame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_pFrame.get()));
  m_pChild = m_pFrame->OnFileNew();
  ASSERT_NE(m_pChild, nullptr);
  // A small-block with a turbocharger, whose boost limit the view offers.
  CTorvaneDoc& doc = Doc();
  Build350V8(doc);
  doc.m_bForcedInduction = true;
  ChooseMenuItem(doc, doc.m_forcedInductionType, kMenuForcedInduction, "PN_FI_TURBO_50");
  doc.Recalculate();
  doc.UpdateAllViews();

  const FieldRow fields[] = {
      {"a typed value with a component menu (Boost Limit)", 1086, kMenuBoostLimit, Typed("20 psi"),
       Typed("5 psi"), 5.0f},
      {"a typed value (Bore)", 1021, 0, Typed("4.030"), Typed("4.060"), 4.06f},
      {"a typed value with a component menu (Compression Ratio)", 1042, kMenuCompRatio,
       Item("PN_CR_10_0"), Typed("9.8"), 9.8f},
      {"a value of its menu only (Exhaust Model)", 1060, kMenuExhaustType,
       Item("PN_EXHAUST_L_HDRS_OPEN"), Item("PN_EXHAUST_HP_MUFFLER"), 0.0f},
      {"a value of its menu only (Manifold Type)", 1048, kMenuIntakeManifold,
       Item("PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW"), Item("PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW"), 0.0f},
  };
  for (const FieldRow& row : fields) FieldJourney(row);
  DialogJourneys<CCompRatioDlg>("the calculator", 2128,
                                {
                                    {"the calculator's chamber volume", 2616, "58.5", "61"},
                                    {"the calculator's gasket bore", 2626, "4.1", "4.15"},
                                });
  DialogJourneys<CAirFlowDlg>("the airflow editor", 2126,
                              {
                                  {"the airflow's first intake lift", 1264, "0.1", "0.15"},
                                  {"the airflow's intake test pressure", 1259, "28", "25"},
                                  {"the airflow's intake note", 1470, "ported", "stock"},
                                  {"the airflow's intake valves per port", 2279, nullptr, nullptr},
                              });

  const bool bDone = m_script.Run(m_pFrame.get(), kGiveUpMs);
  EXPECT_TRUE(bDone) << "stuck at: " << m_script.Stuck();
  for (const auto& box : m_capture.m_boxes) ADD_FAILURE() << "a message: " << box.m_text;
  doc.SetModifiedFlag(false);
}
