// Makes assertion failures testable: while a ScopedThrowingAssert lives, a
// broken invariant throws AssertionFailed instead of ending the process.
#pragma once

#include <stdexcept>
#include <string>

#include "Misc/ErrCode.h"

struct AssertionFailed : std::runtime_error {
  AssertionFailed(std::string source, int line, const std::string& text)
      : std::runtime_error(text), source(std::move(source)), line(line) {}
  std::string source;
  int line;
};

class ScopedThrowingAssert {
 public:
  ScopedThrowingAssert() { SetAssertHandler(&Throw); }
  ~ScopedThrowingAssert() { SetAssertHandler(nullptr); }
  ScopedThrowingAssert(const ScopedThrowingAssert&) = delete;
  ScopedThrowingAssert& operator=(const ScopedThrowingAssert&) = delete;

 private:
  static void Throw(const char* pszSource, int nLine, const std::string& text) {
    throw AssertionFailed(pszSource, nLine, text);
  }
};
