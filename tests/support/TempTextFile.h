// Real temporary files holding a given text, for the line readers and the
// record readers and writers.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "Misc/TextFile.h"

// A file opened for reading and writing that holds text, positioned at its start.
inline FilePtr FileWithText(std::string_view text) {
  FilePtr fp(std::tmpfile());
  if (fp) {
    std::fwrite(text.data(), 1, text.size(), fp.get());
    std::rewind(fp.get());
  }
  return fp;
}

// Everything the file holds, from its start; leaves the file at its start.
inline std::string TextOf(FILE* fp) {
  std::fflush(fp);
  std::rewind(fp);
  std::string text;
  for (int c; (c = std::getc(fp)) != EOF;) text.push_back(static_cast<char>(c));
  std::rewind(fp);
  return text;
}
