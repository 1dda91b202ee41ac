// A selector plug-in for the version check's tests: it names the location
// that the test put into the environment.
#include <cstdlib>

extern "C" const char* SelectUpdate() {
  const char* location = std::getenv("TORVANE_TEST_SELECTED_LOCATION");
  return location != nullptr ? location : "";
}
