// Updater's start-up boxes answered silently for the foundation harnesses.
#pragma once

#include "FuzzSupport.h"
#include "foundation/MessageBox.h"

#include <string>

namespace fuzz {

class SilentBoxes final : public IMessageBoxPresenter {
 public:
  void ShowErrorBox(const std::string&) override { ++m_count; }
  int m_count = 0;
};

// Also points the user's config folder (the data protection key, the
// registry store) into the scratch folder, so no input touches the real one.
inline void InstallFoundationHandlers() {
  static const bool once = [] {
    const std::filesystem::path config = ScratchFolder() / "config";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return true;
  }();
  (void)once;
  static SilentBoxes boxes;
  SetMessageBoxPresenter(&boxes);
}

}  // namespace fuzz
