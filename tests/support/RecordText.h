// The text lines a record (or value spec) writes, and the file error that
// reading a text into one raises.
#pragma once

#include <cstdio>
#include <string>

#include "Misc/FileError.h"
#include "support/TempTextFile.h"

template <class Record>
std::string Written(Record& record) {
  FilePtr fp(std::tmpfile());
  record.Write(fp.get());
  return TextOf(fp.get());
}

// The message number of the file error that read(fp) raises on a file
// holding text, or 0.
template <class Reader>
int ReadErrorWith(const std::string& text, Reader read) {
  FilePtr fp = FileWithText(text);
  try {
    read(fp.get());
  } catch (const CFileError& e) {
    return e.GetMessageNumber();
  }
  return 0;
}

// The message number of the file error that Read raises, or 0.
template <class Record>
int ReadError(Record& record, const std::string& text) {
  return ReadErrorWith(text, [&record](FILE* fp) { record.Read(fp); });
}
