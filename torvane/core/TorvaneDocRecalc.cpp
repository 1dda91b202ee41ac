// The document's derived values and the full recalculation after a change.
#include "TorvaneDoc.h"

#include "Controls/SimUnits.h"
#include "DocumentHost.h"
#include "Misc/ErrCode.h"
#include "Misc/NumParse.h"
#include "Sim/EngineGeometry.h"
#include "Sim/ValveSizes.h"

namespace {

constexpr const char* kSource = "TorvaneDocRecalc";

constexpr float kCubicInchesPerCc = 0.061023757f;

// Lifter ramp rate by "Lifter Value" 1..5; it replaces the computed one.
constexpr float kRampRateByLifter[] = {5.5f, 4.5f, 3.5f, 2.5f, 3.5f};

void ToEnglish(CSimSpecFloat& spec, int nEnglishUnits) {
  spec.ToEnglishUnits();
  TORVANE_VERIFY(spec.GetUnits() == nEnglishUnits, kSource);
}

}  // namespace

bool CTorvaneDoc::HasInputView() const {
  return GetHost() != nullptr && GetHost()->HasInputView(*this);
}

bool CTorvaneDoc::HasOutputView() const {
  return GetHost() != nullptr && GetHost()->HasOutputView(*this);
}

void CTorvaneDoc::PostToInputView(unsigned nMessage, uintptr_t wParam) {
  if (HasInputView()) GetHost()->PostInputViewMessage(*this, nMessage, wParam, 0);
}

void CTorvaneDoc::UpdateDisplacement() {
  ToEnglish(m_bore, UNITS_IN);
  ToEnglish(m_stroke, UNITS_IN);
  const float fCc = CalcCylinderVolume(m_bore.GetValue(), m_stroke.GetValue());
  ToEnglish(m_cylinderVolume, UNITS_CC);
  m_cylinderVolume.SetValueRounded(fCc, 2);
  // The stored volume (rounded) times the cylinders, with or without a value.
  const float fCi = m_cylinderVolume.GetValue() * kCubicInchesPerCc *
                    static_cast<float>(m_numCylinders.GetValue());
  ToEnglish(m_totalBlockVolume, UNITS_CI);
  m_totalBlockVolume.SetValue(fCi);
}

void CTorvaneDoc::Recalculate() {
  // Rod geometry, derived in inches whatever the units shown: an engine
  // shown in metric holds (and saves) the numbers it holds in English units.
  ToEnglish(m_stroke, UNITS_IN);
  ToEnglish(m_rodLength, UNITS_IN);
  if (m_bRodRatioIsInput) {
    if (m_stroke.IsValid() && m_rodRatio.IsValid()) {
      const float fLength = m_stroke.GetValue() * m_rodRatio.GetValue();
      if (m_rodLength.IsInRange(fLength)) {
        m_rodLength.SetValue(fLength);
      } else {
        // The length refused, in the units shown.
        SetUnits(m_nUnits);
        const std::string extra =
            FormatNumber("%.3f", m_stroke.GetValue() * m_rodRatio.GetValue()) + " " +
            m_rodLength.GetUnitsName();
        ShowErrorMessage(170, false, extra.c_str());
        m_rodLength.ClearValue();
        m_rodRatio.ClearValue();
      }
    }
  } else if (m_stroke.IsValid() && m_rodLength.IsValid()) {
    const float fRatio = m_rodLength.GetValue() / m_stroke.GetValue();
    if (m_rodRatio.IsInRange(fRatio)) {
      m_rodRatio.SetValue(fRatio);
    } else {
      ShowErrorMessage(169, false, FormatNumber("%.3f", fRatio).c_str());
      m_rodLength.ClearValue();
      m_rodRatio.ClearValue();
    }
  }

  // Volumes and combustion space.
  uint16_t nCode = 0;
  if (ValidateShortBlock(nCode)) {
    UpdateDisplacement();
    if (!m_bCalculatorUsed && m_compressionRatio.IsValid()) {
      ToEnglish(m_compressionRatio, UNITS_NONE);
      ToEnglish(m_combustionSpace, UNITS_CC);
      m_combustionSpace.SetValueRounded(
          CalcClearanceVolume(m_cylinderVolume.GetValue(), m_compressionRatio.GetValue()), 2);
    }
  }

  // Automatic valve sizes; heads the table does not know keep theirs.
  if (m_bAutoValveSize && m_cylinderHeadType.IsValid() && m_cylinderHeadType.GetPN() != kPnNone &&
      m_bore.IsValid()) {
    ToEnglish(m_bore, UNITS_IN);
    float fIntake = 0.0f, fExhaust = 0.0f;
    if (CalcValveSizesForHead(m_cylinderHeadType.GetPN(), m_bore.GetValue(), fIntake, fExhaust)) {
      m_intakeValveDiameter.SetValueInUnits(fIntake, true);
      m_exhaustValveDiameter.SetValueInUnits(fExhaust, true);
    }
  }

  // Automatic valve lifts (the low-speed set's switch decides for both);
  // catalogue cams ("PN_" + part number) are not in the table and keep theirs.
  CCam& low = m_camSet.m_lowSpeed;
  CCam& high = m_camSet.m_highSpeed;
  if (low.m_bAutoLift && m_intakeValveDiameter.IsValid()) {
    ToEnglish(m_intakeValveDiameter, UNITS_IN);
    const float fDiameter = m_intakeValveDiameter.GetValue();
    auto setLifts = [fDiameter](CCam& cam) {
      float fIntake = 0.0f, fExhaust = 0.0f;
      if (CalcValveLiftsForCam(cam.m_camType.GetPN(), fDiameter, fIntake, fExhaust)) {
        cam.m_intakeLift.SetValueInUnits(fIntake, true);
        cam.m_exhaustLift.SetValueInUnits(fExhaust, true);
      }
    };
    if (low.m_camType.IsValid()) setLifts(low);
    if (m_camSet.IsDualProfile() && high.m_camType.IsValid()) setLifts(high);
  }

  // Cam figures and ramp rates.
  low.CalcFromEvents();
  high.CalcFromEvents();
  for (CCam* pCam : {&low, &high}) {
    if (!pCam->m_bAutoRampRate) continue;
    if (pCam->IsComplete()) {
      pCam->CalcLifterRampRate();
      const int nLifter = m_lifterValue.GetValue();
      TORVANE_VERIFY(nLifter >= 1 && nLifter <= 5, kSource);
      pCam->m_rampRate.SetValue(kRampRateByLifter[nLifter - 1]);
    } else {
      pCam->m_rampRate.ClearValue();
    }
  }

  if (m_inductionFlow.IsValid() && m_pressureDrop.IsValid()) UpdateInductionFactor();

  if (m_bSimulate) {
    RunSimulation(false, true);
    if (HasInputView()) GetHost()->UpdateChart(*this);
    if (HasOutputView()) GetHost()->FocusCamList(*this);
  }

  SetUnits(m_nUnits);
}

bool CTorvaneDoc::ConfirmSpecChange(const CSimSpec* pSpec) {
  TORVANE_VERIFY(pSpec != nullptr, kSource);
  if (!m_bCalculatorUsed) return true;
  uint16_t nWarning = 0;
  if (pSpec == &m_bore || pSpec == &m_stroke) {
    nWarning = 203;
  } else if (pSpec == &m_compressionRatio) {
    nWarning = 202;
  } else {
    return true;
  }
  if (ShowWarningMessage(nWarning) != kMsgOk) return false;
  ResetCompressionCalculator();
  return true;
}
