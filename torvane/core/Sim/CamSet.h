// The camshaft of an engine description.
#pragma once

#include <cstdio>

#include "Controls/SimSpec.h"
#include "Sim/Cam.h"

// The camshaft of an engine: a low-speed lobe set that is always used and a
// high-speed one that takes over at the activation speed while dual-profile.
class CCamSet {
 public:
  CCamSet();

  void Clear();
  bool IsDualProfile() const { return m_bDualProfile; }
  void SetDualProfile(bool bDual) { m_bDualProfile = bDual; }

  // The cam set block of the document file (file errors as CFileError).
  void Write(FILE* fp);
  void Read(FILE* fp);

  bool m_bDualProfile = false;
  CSimSpecFloat m_activationRpm;
  bool m_bReservedFlag = false;  // carried through the file only
  CCam m_lowSpeed;
  CCam m_highSpeed;
};
