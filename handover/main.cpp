// Handover: replaces Updater's program with the staged new one once Updater
// has ended.
#include <string>
#include <vector>

#include "HandoverApp.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  CHandoverApp app;
  return app.Main(arguments);
}
