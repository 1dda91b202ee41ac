// Test helper: points the program folder somewhere known for one test and
// puts the old one back when it ends.
#pragma once

#include "Misc/AppDirectory.h"

#include <string>

class AppDirectoryOverride {
 public:
  explicit AppDirectoryOverride(const std::string& folder) : m_saved(GetAppDirectory()) {
    SetAppDirectory(folder);
  }
  ~AppDirectoryOverride() { SetAppDirectory(m_saved); }
  AppDirectoryOverride(const AppDirectoryOverride&) = delete;
  AppDirectoryOverride& operator=(const AppDirectoryOverride&) = delete;

 private:
  std::string m_saved;
};
