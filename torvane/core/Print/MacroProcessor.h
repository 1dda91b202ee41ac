// The macro text filter: copies a text file into another one byte by byte and
// replaces every macro token on the way by the text a derived class supplies.
//
// A token is a run that starts with "_" and goes on with "_", "0"-"9" and
// "A"-"Z"; any other byte ends it (small letters, blanks, punctuation and
// every byte above 127, so UTF-8 text passes through untouched). Whether a
// token is a macro, and what it stands for, is ExpandMacro's business. An
// expansion is written as it is and not searched again in the same run.
#pragma once

#include <string>

class CMacroProcessor {
 public:
  CMacroProcessor() = default;
  virtual ~CMacroProcessor() = default;
  CMacroProcessor(const CMacroProcessor&) = delete;
  CMacroProcessor& operator=(const CMacroProcessor&) = delete;

  // Filters inputPath into outputPath. The output is written through a
  // temporary file that replaces it only when the whole input was copied, so
  // a failed run leaves the previous output whole. False after a shown
  // message: 123 the input cannot be opened (the output is not touched), 125
  // the input cannot be read to its end, 126 the output cannot be created,
  // 127 a write fails, 128 the output cannot be put in place. Empty paths are
  // assertion failures.
  bool ProcessFile(const std::string& inputPath, const std::string& outputPath);

 protected:
  // True when token is a macro; expansion (empty on entry) then holds its
  // text. The base knows no macros: calling it is an assertion failure.
  virtual bool ExpandMacro(const std::string& token, std::string& expansion);
};
