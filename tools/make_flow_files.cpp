// Writes the sample airflow files that ship in the program folder's
// "FlowFiles (.PFW)" folder, one per chosen built-in head, named as the save
// dialog would propose it.
//
//   make_flow_files <folder>     (usually "data/program/FlowFiles (.PFW)")
#include <cstdio>
#include <filesystem>
#include <string>

#include "Misc/Util.h"
#include "Sim/CylHeadFlow.h"

namespace {
// One head of each kind in the cylinder-head menu.
const char* const kSampleHeads[] = {
    "PN_CYLHD_LOWPER_STOCK",
    "PN_CYLHD_WEDGE_FULLPORT_LRGVAL",
    "PN_CYLHD_CANTRECT_PROSTOCK",
    "PN_CYLHD_4VAL_RACEPORT",
    "PN_CYLHD_CANTOVL_STOCK_PORT_VAL_PR",
    "PN_CYLHD_4VAL_STOCK_PORT_VAL_PR",
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_flow_files <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const char* key : kSampleHeads) {
    CCylHeadFlow flow;
    flow.SetHeadTypeDefaults(key);
    std::string name = flow.GetDescription();
    MakeValidFileName(name);
    const std::filesystem::path path = folder / (name + ".pfw");
    if (!flow.WriteFile(path.string())) return 1;
    std::printf("%s\n", path.string().c_str());
  }
  return 0;
}
