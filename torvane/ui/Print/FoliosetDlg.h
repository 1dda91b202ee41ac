// The report setup dialog of one document: the eight texts of the title
// block, the logo picture, the page-bottom file, and whether the report holds
// a table of contents and which glossary. It edits a copy of the document's
// report settings and gives the copy back only on OK; Save stores the copy as
// the user's default settings ("Folioset.INI"), Recall Saved and Reset All
// load those or the defaults into the dialog.
//
// Controls carry their numbers as object names ("edit2301", "check2318",
// "radio2327", "button2329" ...), the way the rest of the program names them.
#pragma once

#include "Print/ReportSpecs.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class IFileChooser;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CFoliosetDlg : public QDialog {
  Q_OBJECT

 public:
  // pDocSpecs (not null, not owned) is written only by OK. The Browse
  // buttons ask chooser (not owned), or the program's file dialogs when it is
  // null.
  CFoliosetDlg(const std::string& docTitle, CReportSpecs* pDocSpecs, QWidget* pParent = nullptr,
               IFileChooser* pChooser = nullptr);
  ~CFoliosetDlg() override;

  // Answers the Save question (Yes: true); a message box unless replaced.
  void SetQuestionHandler(std::function<bool(const QString&)> ask) { m_ask = std::move(ask); }

  const CReportSpecs& GetWorkingCopy() const { return m_specs; }

  void accept() override;  // OK: validate, give the copy to the document

 private:
  void OnInitDialog();
  void UpdateControls();
  // Every field's text into its member (a field's text is taken over when it
  // loses the focus, and again before OK and Save).
  void TakeOverFields();
  void TakeOverField(int nId);
  void OnBrowse(bool bLogo);
  void OnSave();
  void OnResetAll();
  void OnRecallSaved();

  QLineEdit* Edit(int nId) const;
  std::string* Member(int nId);

  CReportSpecs* m_pDocSpecs;
  CReportSpecs m_specs;
  std::string m_strDocTitle;
  IFileChooser* m_pChooser;
  std::unique_ptr<IFileChooser> m_pOwnChooser;
  std::function<bool(const QString&)> m_ask;

  std::map<int, QLineEdit*> m_edits;
  QCheckBox* m_pLogo = nullptr;
  QCheckBox* m_pPageBottom = nullptr;
  QCheckBox* m_pToc = nullptr;
  QCheckBox* m_pGlossary = nullptr;
  QRadioButton* m_pFull = nullptr;
  QRadioButton* m_pMini = nullptr;
  QPushButton* m_pLogoBrowse = nullptr;
  QPushButton* m_pPageBottomBrowse = nullptr;
};
