/*
 * Builds the caption, explanation and More text of the error dialog for an update error code, plus
 * the notice text for refusals. A refusal, found from the error and its number, is looked up in a
 * table and takes precedence. Every other error picks three language strings by consecutive ids,
 * formatted with the file name, the application name or the detail.
 */
#include "ui/UpdateErrorTexts.h"

#include <charconv>
#include <cstdint>
#include <iterator>

#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/Language.h"
#include "foundation/Paths.h"

namespace {

// The texts of each refusal, by FileRefusal: the dialog's explanation and
// more text, and the notice.
struct SRefusalTexts {
  // Language string ids, not texts; a row is read only through FindRefusalTexts.
  int explanation;
  int more;
  int notice;
};

// By FileRefusal, from REFUSAL_UNSIGNED on.
constexpr SRefusalTexts kRefusalTexts[] = {
    {10202, 10209, 10211},  // REFUSAL_UNSIGNED
    {10203, 10209, 10212},  // REFUSAL_SIGNATURE
    {10204, 10210, 10213},  // REFUSAL_NO_KEY
    {10205, 10209, 10214},  // REFUSAL_REPLAY
    {10206, 10209, 10215},  // REFUSAL_SIZE
    {10207, 10209, 10216},  // REFUSAL_HASH
    {10208, 10209, 10217},  // REFUSAL_NO_HASH
    {10240, 10242, 10243},  // REFUSAL_NO_SCRAMBLE_KEY
    {10241, 10242, 10244},  // REFUSAL_SCRAMBLE_KEY
};
// Ties the table's length to the refusal range, so adding a refusal without a row fails to
// compile.
static_assert(std::size(kRefusalTexts) == REFUSAL_SCRAMBLE_KEY - REFUSAL_UNSIGNED + 1);

// None for an error that is no refusal (a damaged file among them).
std::optional<SRefusalTexts> FindRefusalTexts(int error, int64_t refusal) {
  if (!IsFileRefusal(error, refusal)) return std::nullopt;
  // Reached only for a pair that IsFileRefusal accepts; the row is the refusal's distance from
  // REFUSAL_UNSIGNED.
  return kRefusalTexts[refusal - REFUSAL_UNSIGNED];
}

}  // namespace

SUpdateErrorTexts GetUpdateErrorTexts(int error, const std::string& detail, int64_t number,
                                      const std::string& application, const CFunctions& functions) {
  // Most errors name only this cut-down form of the detail; the close-application error uses the
  // whole detail instead.
  const std::string file = functions.StripParenthesisSuffix(GetTextAfterLast(detail));
  // An error's three texts have consecutive ids: caption, explanation, More. For example, 10099
  // takes 10099, 10100 and 10101.
  auto texts = [](int first, std::initializer_list<CFormatArg> explanation,
                  std::initializer_list<CFormatArg> more) {
    return SUpdateErrorTexts{LoadLanguageString(first),
                             FormatLanguageString(first + 1, explanation),
                             FormatLanguageString(first + 2, more)};
  };
  // For a refusal, number holds the refusal, so the error code alone does not choose its texts.
  if (const std::optional<SRefusalTexts> refusal = FindRefusalTexts(error, number)) {
    return {LoadLanguageString(10201), FormatLanguageString(refusal->explanation, {file}),
            FormatLanguageString(refusal->more, {application, application})};
  }
  switch (error) {
    case UPDATE_ERROR_NO_CONNECTION:
      return texts(10099, {}, {});
    case UPDATE_ERROR_SERVER:
      return texts(10102, {}, {});
    case UPDATE_ERROR_NO_DISK_SPACE: {
      int64_t bytes = number;
      // When number is 0 the size is read from the detail; if the detail does not parse, bytes
      // stays 0.
      if (bytes == 0) std::from_chars(detail.data(), detail.data() + detail.size(), bytes);
      // Shown in whole MiB by integer division. For example, 5000000 bytes gives 4.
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
      // An unknown error gets a generic caption and explanation and an empty More text.
      return {LoadLanguageString(10097), LoadLanguageString(10098), {}};
  }
}

void UseRefusalReason(SUpdateErrorTexts& texts, const std::string& reason) {
  if (reason.empty()) return;
  // A given reason replaces the explanation, and More is cleared because it no longer matches.
  texts.explanation = reason;
  texts.more.clear();
}

std::optional<std::string> GetRefusalNoticeText(int error, int64_t number,
                                                const std::string& file) {
  const std::optional<SRefusalTexts> refusal = FindRefusalTexts(error, number);
  // A notice exists only for refusals; any other error gives none.
  if (!refusal) return std::nullopt;
  return FormatLanguageString(refusal->notice, {file});
}
