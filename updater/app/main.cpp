// The updater program: everything happens in CUpdaterApp.
#include <clocale>
#include <string>
#include <vector>

#include "engine/UpdaterApp.h"

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CUpdaterApp app;
  return app.Run(arguments);
}
