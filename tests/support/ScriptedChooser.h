// Test helper: a file chooser that answers each request with the next
// scripted path (empty: cancel) and keeps the requests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Misc/FileChooser.h"

class ScriptedChooser final : public IFileChooser {
 public:
  bool Choose(const FileChooserRequest& request, std::string& fileName,
              std::string& pathName) override {
    m_requests.push_back(request);
    if (m_answers.empty() || m_answers.front().empty()) {
      if (!m_answers.empty()) m_answers.pop_front();
      return false;
    }
    pathName = m_answers.front();
    m_answers.pop_front();
    fileName = pathName.substr(pathName.find_last_of('/') + 1);
    return true;
  }
  std::deque<std::string> m_answers;
  std::vector<FileChooserRequest> m_requests;
};
