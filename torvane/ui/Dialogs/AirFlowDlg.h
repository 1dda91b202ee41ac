// The airflow editor: the cylinder head's port-flow data of a document (the
// description, each side's test diameter, test pressure drop, valves per
// port, 4 to 10 points of lift and airflow, and a note). It edits a copy of
// the document's record; OK validates the copy and gives it to the document
// together with the airflow file the data still matches. It also opens and
// saves airflow files, resets the data to defaults and continues a lift
// series from a typed point ("Calc Others").
//
// Controls carry their ids as object names ("edit1264", "spin1289",
// "combo2279", "button1612" ...).
#pragma once

#include "Controls/SimSpec.h"
#include "Dialogs/FieldDialog.h"
#include "Sim/CylHeadFlow.h"

#include <memory>

class IFileChooser;

class CAirFlowDlg : public CFieldDialog {
 public:
  // pFlow and pFile (the document's "Airflow File", not owned) are written
  // only by OK. When the file has a value the record must not be marked
  // modified. Open and Save As ask pChooser (not owned), or the program's
  // file dialogs when it is null.
  CAirFlowDlg(CCylHeadFlow* pFlow, CSimSpecFile* pFile, QWidget* pParent = nullptr,
              IFileChooser* pChooser = nullptr);
  ~CAirFlowDlg() override;

  // OK: takes the field being edited, validates, asks 108 when the named
  // file no longer matches, gives the copy to the document.
  void accept() override;

  // The count steps of the up-down controls: p is the position, d the
  // requested change. 0 lets the control move, 1 keeps it where it is.
  int OnIntakePointsDeltaPos(int p, int d);
  int OnExhaustPointsDeltaPos(int p, int d);
  void OnCalcOthers();
  void OnResetAll();
  void OnSaveAs();
  void OnOpen();

  const CCylHeadFlow& GetWorkingCopy() const { return m_work; }
  const CSimSpecFile& GetWorkingFile() const { return m_workFile; }

 protected:
  void OnItemFocus(int nId) override;
  void OnItemKillFocus(int nId, QWidget* pNewFocus) override;
  void CommitField(int nId) override;

 private:
  void BuildControls();
  void OnInitDialog();
  void UpdateControls();
  void EnableGridFields();
  int OnPointsDeltaPos(bool bIntake, int p, int d);
  void OnFieldKillFocus(int nId, CSimSpecFloat& spec);
  void OnTextKillFocus(int nId);
  void OnValvesSelected(bool bIntake, int nIndex);
  void SelectValves(int nId, const CSimSpecInt& spec);
  // The spec a number field edits; null for any other control.
  CSimSpecFloat* NumberSpec(int nId);
  void SetHelp(const std::string& text);

  bool m_bOkAllowed = true;
  CCylHeadFlow* m_pDocFlow;
  CCylHeadFlow m_work;
  CSimSpecFile* m_pDocFile;
  CSimSpecFile m_workFile;
  int m_nFocusedLift = 0;
  bool m_bFieldsAccepted = true;
  IFileChooser* m_pChooser;
  std::unique_ptr<IFileChooser> m_pOwnChooser;
};
