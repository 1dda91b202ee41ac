// "Overview Of All Matching Cams": for the document's engine, how many
// catalogue cams match each of the five lifter types, as great and good
// fits. The user may try another application, fuel system or power adder
// (recounted at once) or switch the engine to another lifter type. The
// dialog works on its own copies of those values and on search results of
// its own: the document changes only through OK or a lifter button, and its
// search results never.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "Controls/SimSpec.h"
#include "DlgItems.h"
#include "SearchResults.h"

class CColorButton;
class CTorvaneDoc;
class QCheckBox;
class QLabel;
class QRadioButton;

// "%d Cam", with "s" unless the count is 1.
QString CamCountText(int nCount);

class CAllCamsDlg : public QDialog {
 public:
  static constexpr int kApplicationButton = 1230;
  static constexpr int kCarbRadio = 1203;
  static constexpr int kEfiRadio = 1204;
  static constexpr int kNitrousCheck = 1208;
  static constexpr int kForcedInductionCheck = 1209;
  // The lifter buttons in the order of the lifter menu's first five items.
  static constexpr std::array<int, 5> kLifterButtons = {2900, 2902, 2901, 2903, 2904};
  // Great, good and acceptable count labels of lifter value L start at
  // kFirstCountLabel + 3 (L - 1).
  static constexpr int kFirstCountLabel = 1215;

  explicit CAllCamsDlg(CTorvaneDoc& doc, QWidget* parent = nullptr);

  // One search per lifter value, counted by fit class.
  void CountMatches();
  void ShowCounts();
  void UpdateInductionButtons();

  void OnEfi();
  void OnCarb();
  void OnForcedInduction();
  void OnNitrous();
  // The application menu below its button (a chosen command id, or 0: the
  // menu shown to the user).
  void OnChooseApplication();
  void ApplyApplication(int nCommandId);
  // Lifter entry 0..4: the engine takes it and the dialog closes as with OK.
  void ChangeLifter(int nEntry);
  void accept() override;

  struct Counts {
    int m_nGreat = 0;
    int m_nGood = 0;
    int m_nAcceptable = 0;
  };
  const Counts& GetCounts(int nLifter) const { return m_counts[static_cast<size_t>(nLifter - 1)]; }
  QWidget* GetItem(int nId) const { return GetDlgItem(m_items, nId); }
  bool IsEfi() const { return m_bEfi; }
  bool IsForcedInduction() const { return m_bForcedInduction; }
  bool IsNitrous() const { return m_bNitrous; }
  const CSimSpecPopUp& GetUseTypeSelection() const { return m_useTypeSelection; }
  // The dialog's own results of its last search.
  const SearchResults& GetSearch() const { return m_search; }

  // Replays a search of the dialog in the progress dialog (tests replace it).
  std::function<void(const SearchResults&)> m_replaySearch;

 private:
  // A search of the catalogue into the dialog's own results.
  void Search(int nLifter);
  void Recount();

  CTorvaneDoc& m_doc;
  CSimSpecPopUp m_useTypeSelection;
  CSimSpecInt m_usage;
  CSimSpecInt m_useType;
  CSimSpecPopUp m_lifterSelection;
  CSimSpecInt m_lifterValue;
  std::array<Counts, SearchResults::kLifterKinds> m_counts{};
  bool m_bEfi;
  bool m_bForcedInduction;
  bool m_bNitrous;
  SearchResults m_search;
  DlgItemMap m_items;
  CColorButton* m_pApplicationButton;
};
