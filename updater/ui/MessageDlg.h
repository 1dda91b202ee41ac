// Updater's four message dialogs: a confirmation (Yes / No), an error with a
// more text that the More button shows and hides, an information and a
// warning. They look alike: a title bitmap with a bold title on it, a line,
// the explanation and the buttons, and they fit their height to the texts.
// Every text comes from the caller. All are modal and have no parent.
#pragma once

#include <QDialog>
#include <QString>

#include "engine/UpdaterPresenter.h"

class QFrame;
class QLabel;
class QPushButton;
class CTransparentStatic;

class CMessageDlg : public QDialog {
 public:
  // Control ids, as the callers and tests name the controls.
  static constexpr int kTitleId = 1009;
  static constexpr int kExplanationId = 1001;
  static constexpr int kOkId = 1020;
  static constexpr int kYesId = 1054;
  static constexpr int kNoId = 1055;
  static constexpr int kLineId = 1056;
  static constexpr int kBitmapId = 1057;
  static constexpr int kMoreId = 1058;
  static constexpr int kMoreTextId = 1059;
  static constexpr int kMoreLineId = 1060;

  // The pixels of the fitting.
  static constexpr int kGap = 13;
  static constexpr int kMoreTextGap = 27;

  // Runs the dialog: IDYES, IDNO, IDOK, or IDCANCEL for the close box and
  // Escape.
  int DoModal();
  void reject() override { done(IDCANCEL); }

  // A control by its id, or null.
  QWidget* GetControl(int id) const;

 protected:
  CMessageDlg(int titleBitmap, const QString& caption, const QString& title,
              const QString& explanation);
  QPushButton* AddButton(int id, const QString& text, int left, bool isDefault);
  // Fits the explanation, then moves the buttons and the bottom edge.
  virtual void Fit();
  // The height a text needs in the dialog's font, word-wrapped at the width.
  int NeededHeight(const QString& text, int width) const;
  int FitButtons();

  QLabel* m_explanation = nullptr;
  std::vector<QPushButton*> m_buttons;

 private:
  CTransparentStatic* m_title = nullptr;
};

class CConfirmDlg : public CMessageDlg {
 public:
  CConfirmDlg(const QString& caption, const QString& title, const QString& explanation,
              const QString& yes, const QString& no);
};

class CErrorDlg : public CMessageDlg {
 public:
  CErrorDlg(const QString& caption, const QString& title, const QString& explanation,
            const QString& more, const QString& ok, const QString& moreButton);

  void OnMore();
  bool IsMoreShown() const { return m_moreShown; }

 protected:
  void Fit() override;

 private:
  QString m_moreButtonText;
  QPushButton* m_more = nullptr;
  QLabel* m_moreText = nullptr;
  QFrame* m_moreLine = nullptr;
  bool m_moreShown = false;
};

class CInfoDlg : public CMessageDlg {
 public:
  CInfoDlg(const QString& caption, const QString& title, const QString& explanation,
           const QString& ok);

 protected:
  CInfoDlg(int titleBitmap, const QString& caption, const QString& title,
           const QString& explanation, const QString& ok);
};

class CWarningDlg : public CInfoDlg {
 public:
  CWarningDlg(const QString& caption, const QString& title, const QString& explanation,
              const QString& ok);
};
