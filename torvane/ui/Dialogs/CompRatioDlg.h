// The compression-ratio calculator: works the ratio out from the head's
// chamber volume, the head gasket (bore and compressed thickness) and the
// volume above the piston at top dead centre, found by one of two methods:
//   2  from the piston's dome and valve-relief volumes and its deck clearance;
//   1  from a liquid volume measured with a burette, the piston a known
//      distance down the bore.
// The dialog edits copies of the document's calculator inputs; Apply checks
// them, writes them with the results into the document and closes with OK
// (the document's command then recalculates the engine). Cancel leaves the
// document as it was.
//
// Controls carry their ids as object names ("edit2616", "text2624",
// "radio2614", "button1" ...).
#pragma once

#include "Controls/SimSpec.h"
#include "Dialogs/FieldDialog.h"

#include <QPixmap>

class CTorvaneDoc;
class QLabel;
class QRadioButton;

class CCompRatioDlg : public CFieldDialog {
 public:
  // The document's bore must have a value (the command opens the calculator
  // only for a complete short block).
  explicit CCompRatioDlg(CTorvaneDoc& doc, QWidget* pParent = nullptr);

  // Apply: takes the field being edited, checks, writes the document, closes.
  void accept() override;

  // 2: dome, deck and reliefs known; 1: measured with a burette.
  int GetMethod() const { return m_nMethod; }
  // The last recalculation's results (without a value when they could not
  // be formed) and whether the ratio came out infinite (a total of 0).
  const CSimSpecFloat& GetHeadGasketVolume() const { return m_headGasketVolume; }
  const CSimSpecFloat& GetDeckVolume() const { return m_deckVolume; }
  const CSimSpecFloat& GetTotalVolume() const { return m_totalVolume; }
  const CSimSpecFloat& GetNewRatio() const { return m_newRatio; }
  bool IsRatioInfinite() const { return m_bInfiniteRatio; }

 protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void OnItemFocus(int nId) override;
  void OnItemKillFocus(int nId, QWidget* pNewFocus) override;
  void CommitField(int nId) override;

 private:
  struct Field;
  void BuildControls();
  void OnInitDialog();
  void ShowMethod();
  void OnMethod(int nMethod);
  void Recalculate();
  void ShowResults();
  const Field& FindField(int nId) const;
  void SetMethodGroupVisible(int nMethod, bool bVisible);

  bool m_bApplyAllowed = true;
  QPixmap m_method2Bitmap;
  QPixmap m_method1Bitmap;
  int m_nShownBitmap = 0;
  CTorvaneDoc& m_doc;
  CSimSpecFloat m_bore;
  int m_nMethod;
  CSimSpecFloat m_chamberVolume;
  CSimSpecFloat m_gasketBore;
  CSimSpecFloat m_gasketThickness;
  CSimSpecFloat m_domeVolume;
  CSimSpecFloat m_reliefsVolume;
  CSimSpecFloat m_deckClearance;
  CSimSpecFloat m_downBoreDistance;
  CSimSpecFloat m_measuredVolume;
  CSimSpecFloat m_headGasketVolume;
  CSimSpecFloat m_deckVolume;
  CSimSpecFloat m_totalVolume;
  CSimSpecFloat m_newRatio;
  bool m_bInfiniteRatio = false;
};
