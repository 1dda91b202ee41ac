// The pages of the wizard: welcome, check, HTML message, licence, section
// choice, download, install, finish and rollback. A page shows what the
// update description and the process's reports say; its Next and Finish go
// to the sheet, and it never changes the page by itself.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWizardPage>

#include <array>

class CCheckTreeCtrl;
class CHyperLink;
class CModeFullSheet;
class CReadOnlyEdit;
class CWebBrowser;
class IWebBrowser;
class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTreeWidgetItem;
struct SUpdateProcessContext;

class CModeFullPage : public QWizardPage {
 public:
  CModeFullPage(CModeFullSheet& sheet, int headerTitle, int headerSubtitle,
                bool subtitleHasName = false);

  // The sheet has made the page active (before it sets the buttons of the
  // step), and it has set the buttons.
  virtual void OnSetActive() {}
  virtual void OnStepShown() {}
  // Another page is about to become active.
  virtual void OnKillActive() {}
  virtual void OnWizardNext();
  virtual void OnWizardFinish();
  virtual void OnFileProgress(int percent, const QString& item);
  virtual void OnTotalProgress(int percent);

  // A control by its id, or null.
  QWidget* GetControl(int id) const;

 protected:
  // The sheet activates its pages itself.
  void initializePage() override {}
  // A page passes only while the sheet changes the page; a press of Next by
  // the user is handed to the sheet instead.
  bool validatePage() override;
  void cleanupPage() override {}

  // A page without header, with the watermark at its left.
  void UseWatermark();
  // The application name of the settings.
  QString AppName() const;
  const SUpdateProcessContext& Context() const;
  QLabel* AddLabel(int id, QWidget* parent = nullptr);
  // A label over a bar from 0 to 100 with its percent beside it.
  void AddProgressRow(int labelId, int barId, int percentId, QLabel*& label, QProgressBar*& bar,
                      QLabel*& percent);

  CModeFullSheet& m_sheet;
};

class CModeFullPropWelcome : public CModeFullPage {
 public:
  explicit CModeFullPropWelcome(CModeFullSheet& sheet);
  void OnSetActive() override;
};

class CModeFullPropCheck : public CModeFullPage {
 public:
  static constexpr int kFirstFeatureId = 1051;
  explicit CModeFullPropCheck(CModeFullSheet& sheet);
  void OnSetActive() override;
  void ShowResult(bool newVersion);

 private:
  QLabel* m_explanation;
  QLabel* m_status;
  QLabel* m_featuresLabel;
  std::array<CHyperLink*, 5> m_features{};
};

class CModeFullPropHtmlMessage : public CModeFullPage {
 public:
  static constexpr int kTickMilliseconds = 1000;
  explicit CModeFullPropHtmlMessage(CModeFullSheet& sheet);
  void OnSetActive() override;
  void OnStepShown() override;
  void OnKillActive() override;
  // One second of the countdown.
  void OnTimer();
  const QTimer& GetTimer() const { return m_timer; }
  int GetRemaining() const { return m_remaining; }
  // The browser the page navigates; the tests give their own.
  void SetBrowser(IWebBrowser* browser) { m_browser = browser; }

 private:
  CWebBrowser* m_view;
  IWebBrowser* m_browser;
  QTimer m_timer;
  int m_remaining = 0;
};

class CModeFullPropLicense : public CModeFullPage {
 public:
  explicit CModeFullPropLicense(CModeFullSheet& sheet);
  void OnSetActive() override;

 private:
  CReadOnlyEdit* m_text;
  QRadioButton* m_accept;
  QRadioButton* m_decline;
};

class CModeFullPropSelectUpdate : public CModeFullPage {
 public:
  explicit CModeFullPropSelectUpdate(CModeFullSheet& sheet);
  void OnSetActive() override;
  void OnWizardNext() override;
  // A click in the tree at this point of its viewport.
  void OnTreeClick(const QPoint& position);
  CCheckTreeCtrl* GetTree() const { return m_tree; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSection(const QString& title, const QString& description, const QString& url);
  void StoreChoice(QTreeWidgetItem* item);

  QLabel* m_explanation;
  CCheckTreeCtrl* m_tree;
  QLabel* m_title;
  QLabel* m_description;
  CHyperLink* m_link;
};

// The download and install pages: the progress of the item and the total.
class CModeFullPropProgress : public CModeFullPage {
 public:
  CModeFullPropProgress(CModeFullSheet& sheet, int explanation, int startLabel, int headerTitle,
                        int headerSubtitle, bool subtitleHasName);
  void OnSetActive() override;
  void OnFileProgress(int percent, const QString& item) override;
  void OnTotalProgress(int percent) override;

 private:
  int m_explanationText;
  int m_startLabel;
  QLabel* m_explanation;
  QLabel* m_itemLabel;
  QProgressBar* m_itemBar;
  QLabel* m_itemPercent;
  QLabel* m_totalLabel;
  QProgressBar* m_totalBar;
  QLabel* m_totalPercent;
};

class CModeFullPropDownload : public CModeFullPropProgress {
 public:
  explicit CModeFullPropDownload(CModeFullSheet& sheet);
};

class CModeFullPropInstall : public CModeFullPropProgress {
 public:
  explicit CModeFullPropInstall(CModeFullSheet& sheet);
};

class CModeFullPropFinish : public CModeFullPage {
 public:
  explicit CModeFullPropFinish(CModeFullSheet& sheet);
  void OnSetActive() override;
  void OnWizardFinish() override;
  // Hands the create-shortcuts box to the update description.
  void StoreShortcutChoice();

 private:
  QLabel* m_explanation;
  QCheckBox* m_shortcuts;
};

class CModeFullPropRollback : public CModeFullPage {
 public:
  explicit CModeFullPropRollback(CModeFullSheet& sheet);
  // A run that failed before its install began has nothing to roll back:
  // the page then says that the update failed and nothing was changed, and
  // shows no progress. Set before the page becomes active.
  void SetNothingChanged(bool nothingChanged);
  bool IsNothingChanged() const { return m_nothingChanged; }
  void OnSetActive() override;
  void OnTotalProgress(int percent) override;

 private:
  bool m_nothingChanged = false;
  QLabel* m_explanation;
  QLabel* m_totalLabel;
  QProgressBar* m_totalBar;
  QLabel* m_totalPercent;
};
