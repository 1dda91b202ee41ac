// A compressor map file through CSupercharger::LoadMap, from a program folder
// in the scratch folder; a map that loads is looked up across its grid.
#include "CoreSupport.h"
#include "Misc/AppDirectory.h"
#include "Sim/Blower/Supercharger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InstallCoreHandlers(false);
  static const std::filesystem::path mapFolder = [] {
    const std::filesystem::path program = fuzz::ScratchFolder() / "program";
    SetAppDirectory(program.string() + "/");
    const std::filesystem::path folder = CompressorMapFolder(GetAppDirectory());
    std::filesystem::create_directories(folder);
    return folder;
  }();
  fuzz::WriteFile(mapFolder / "FUZZ.MAP", fuzz::AsText(data, size));
  CSupercharger blower;
  if (blower.LoadMap("FUZZ.MAP")) {
    for (float speed = 0.0f; speed <= 200000.0f; speed += 25000.0f)
      for (float flow = 0.0f; flow <= 120.0f; flow += 15.0f) (void)blower.MapLookup(speed, flow);
  }
  return 0;
}
