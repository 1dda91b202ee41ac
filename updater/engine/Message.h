// One message between Updater's threads: its number, two whole numbers and
// the values it carries. A message owns its texts and records, so a sender
// never has to keep anything alive for the receiver.
#pragma once

#include <any>
#include <cstdint>
#include <string>

struct SMessage {
  uint32_t m_id = 0;
  int64_t m_wParam = 0;
  int64_t m_lParam = 0;
  // Texts: the error detail, the progress item, the file of a registration,
  // a question's text, the notifier's title (m_text) and description (m_text2),
  // the text of a refusal that says why (m_text2 of an error).
  std::string m_text;
  std::string m_text2;
  // Any other value: the owner of WM_SET_OWNER, a record of a question.
  std::any m_value;

  // Filled by the kernel when the message is posted: the id of the posting
  // thread (0 when posted from outside the kernel's threads).
  uint64_t m_sender = 0;
  // For a window message: the id of the window it was posted to (0: the
  // thread itself).
  uint64_t m_window = 0;

  static SMessage Make(uint32_t id, int64_t wParam = 0, int64_t lParam = 0) {
    SMessage message;
    message.m_id = id;
    message.m_wParam = wParam;
    message.m_lParam = lParam;
    return message;
  }
  static SMessage WithText(uint32_t id, int64_t wParam, std::string text, std::string text2 = {}) {
    SMessage message = Make(id, wParam);
    message.m_text = std::move(text);
    message.m_text2 = std::move(text2);
    return message;
  }
};
