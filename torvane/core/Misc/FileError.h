// The error that the file routines raise: the bare number of the message to
// show. Readers and writers throw it from deep inside; the routine that opened
// the file catches it, shows the message, closes the file and reports failure.
#pragma once

#include <cstdint>
#include <exception>

// Message numbers of the file errors.
constexpr uint16_t kMsgFileOpen = 43;
constexpr uint16_t kMsgFileWrite = 44;
constexpr uint16_t kMsgFileRead = 45;
constexpr uint16_t kMsgFileClose = 46;
constexpr uint16_t kMsgFileInvalidValue = 47;

class CFileError : public std::exception {
 public:
  explicit CFileError(uint16_t nMessage) noexcept : m_nMessage(nMessage) {}
  uint16_t GetMessageNumber() const noexcept { return m_nMessage; }
  const char* what() const noexcept override { return "file error"; }

 private:
  uint16_t m_nMessage;
};
