#include "ui/UpdateErrorTexts.h"

#include <charconv>
#include <cstdint>

#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"

SUpdateErrorTexts GetUpdateErrorTexts(int error, const std::string& detail, int64_t neededBytes,
                                      const std::string& application, const CFunctions& functions) {
  const std::string file = functions.StripParenthesisSuffix(GetTextAfterLast(detail));
  auto texts = [](int first, std::initializer_list<CFormatArg> explanation,
                  std::initializer_list<CFormatArg> more) {
    return SUpdateErrorTexts{LoadLanguageString(first),
                             FormatLanguageString(first + 1, explanation),
                             FormatLanguageString(first + 2, more)};
  };
  switch (error) {
    case UPDATE_ERROR_NO_CONNECTION:
      return texts(10099, {}, {});
    case UPDATE_ERROR_SERVER:
      return texts(10102, {}, {});
    case UPDATE_ERROR_NO_DISK_SPACE: {
      int64_t bytes = neededBytes;
      if (bytes == 0) std::from_chars(detail.data(), detail.data() + detail.size(), bytes);
      return texts(10105, {bytes / 1024 / 1024}, {});
    }
    case UPDATE_ERROR_FILE_NOT_FOUND:
      return texts(10108, {file}, {application});
    case UPDATE_ERROR_COPY_FILE:
      return texts(10111, {file}, {});
    case UPDATE_ERROR_DELETE_FILE:
      return texts(10114, {file}, {});
    case UPDATE_ERROR_RUN_FILE:
      return texts(10117, {file}, {});
    case UPDATE_ERROR_CLOSE_APP:
      return texts(10120, {detail}, {detail});
    case UPDATE_ERROR_FILE_CORRUPT:
      return texts(10123, {file}, {application});
    case UPDATE_ERROR_WRITE_FILE:
      return texts(10126, {file}, {});
    case UPDATE_ERROR_UNZIP_FILE:
      return texts(10129, {file}, {application});
    default:
      return {LoadLanguageString(10097), LoadLanguageString(10098), {}};
  }
}
