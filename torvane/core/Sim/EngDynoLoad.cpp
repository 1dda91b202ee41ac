// The engine document turned into the dyno model's input records.
#include "Misc/ErrCode.h"
#include "Sim/EngDyno.h"

namespace {
constexpr const char* kSource = "Sim\\EngDyno";
}  // namespace

void CEngDyno::LoadInputs(const CTorvaneDoc* pDoc) {
  if (pDoc == nullptr) AssertFailure(kSource, 4549);
  ClearInputs();
  // The document's records land with the document model.
}
