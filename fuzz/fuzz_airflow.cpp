// An airflow file (.pfw, .kfw or .flw, by AIRFLOW_EXTENSION) through
// CCylHeadFlow::ReadFile. A damaged file ends in its message and false; an
// assertion is a finding. A record that was read whole is validated and
// written back, as the airflow editor would.
#include "CoreSupport.h"
#include "Sim/CylHeadFlow.h"

#ifndef AIRFLOW_EXTENSION
#error "AIRFLOW_EXTENSION names the format"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  const std::string path = fuzz::ScratchFile("input" AIRFLOW_EXTENSION, data, size);
  CCylHeadFlow flow;
  if (flow.ReadFile(path)) {
    uint16_t code = 0;
    if (flow.Validate(code)) flow.WriteFile((fuzz::ScratchFolder() / "out.pfw").string());
    (void)flow.GetIntakeValvesPerPort();
    (void)flow.GetExhaustValvesPerPort();
  }
  return 0;
}
