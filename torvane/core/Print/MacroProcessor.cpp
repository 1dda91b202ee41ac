/*
 * Streams a text file through a byte-level tokenizer. Each byte that is not part of a macro token
 * goes straight to a buffered output text, and each completed token goes through ExpandMacro.
 * Input is read in 8 KB blocks. The output is flushed at the end of a block once it holds 8 KB,
 * and once more at the end. Each failure is thrown as a CFileError carrying a message number, then
 * shown and turned into a false result in one place.
 */
#include "Print/MacroProcessor.h"

#include "Misc/ErrCode.h"
#include "Misc/FileError.h"
#include "Misc/TextFile.h"

#include <cstdio>

namespace {

constexpr const char* kSource = "MacroProcessor";

constexpr uint16_t kMsgInputOpen = 123;
constexpr uint16_t kMsgInputClose = 125;
constexpr uint16_t kMsgOutputOpen = 126;
constexpr uint16_t kMsgOutputWrite = 127;
constexpr uint16_t kMsgOutputClose = 128;

bool IsTokenByte(int c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool CMacroProcessor::ExpandMacro(const std::string& token, std::string& expansion) {
  (void)token;
  (void)expansion;
  AssertFailure(kSource, __LINE__);
}

bool CMacroProcessor::ProcessFile(const std::string& inputPath, const std::string& outputPath) {
  TORVANE_VERIFY(!inputPath.empty() && !outputPath.empty(), kSource);
  try {
    FilePtr in = OpenFileForReading(inputPath);
    if (!in) throw CFileError(kMsgInputOpen);
    CSafeFileWriter out;
    if (!out.Open(outputPath)) throw CFileError(kMsgOutputOpen);

    std::string text;  // what goes out, flushed in blocks
    text.reserve(8192);
    std::string token;
    token.reserve(80);
    bool bInToken = false;
    auto flush = [&] {
      if (!out.Write(text)) throw CFileError(kMsgOutputWrite);
      text.clear();
    };
    auto endToken = [&] {
      std::string expansion;
      expansion.reserve(80);
      text += ExpandMacro(token, expansion) ? expansion : token;
      token.clear();
      bInToken = false;
    };

    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
      for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        // "_" both starts and continues a token, so "_A_B" is one token. A token can span two read
        // blocks because bInToken and token outlive each block.
        if (c == '_' || (bInToken && IsTokenByte(c))) {
          bInToken = true;
          token += static_cast<char>(c);
          continue;
        }
        if (bInToken) endToken();
        text += static_cast<char>(c);
      }
      // The size check runs once per block, so text can grow past 8192 bytes before it is written.
      if (text.size() >= 8192) flush();
    }
    // fread returns 0 both at end of file and on a read error, so the error flag tells them apart.
    if (std::ferror(in.get())) throw CFileError(kMsgInputClose);
    if (bInToken) endToken();
    flush();
    // release hands the handle to fclose, so FilePtr does not close it a second time, and the
    // close result is checked.
    if (std::fclose(in.release()) != 0) throw CFileError(kMsgInputClose);
    // Commit comes last, so an exception at any earlier step leaves the output path as it was.
    if (!out.Commit()) throw CFileError(kMsgOutputClose);
  } catch (const CFileError& e) {
    ShowErrorMessage(e.GetMessageNumber());
    return false;
  }
  return true;
}
