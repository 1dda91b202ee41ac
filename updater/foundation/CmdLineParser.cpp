#include "foundation/CmdLineParser.h"

#include <algorithm>

#include "foundation/Numbers.h"
#include "platform/AsciiText.h"
#include "platform/Shell.h"

namespace {

// Only the space counts as a blank here; a tab belongs to the word.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view StripQuotes(std::string_view text) {
  const size_t first = text.find_first_not_of('"');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of('"') - first + 1);
}

// The text up to its first blank, after leading blanks.
std::string_view Token(std::string_view text) {
  text = Trim(text);
  return text.substr(0, text.find(' '));
}

// A value in double quotes at the start of text (the opening quote at 0):
// inside, 2n backslashes before a quote stand for n backslashes and the
// quote closes the value, 2n + 1 backslashes before a quote for n and a
// quote that belongs to the value; other backslashes are themselves. With
// no closing quote the value runs to the end. consumed counts the bytes read.
std::string ReadQuotedValue(std::string_view text, size_t& consumed) {
  std::string value;
  size_t pos = 1;
  while (pos < text.size()) {
    size_t backslashes = 0;
    while (pos < text.size() && text[pos] == '\\') ++backslashes, ++pos;
    if (pos < text.size() && text[pos] == '"') {
      value.append(backslashes / 2, '\\');
      ++pos;
      if (backslashes % 2 == 0) break;
      value += '"';
    } else {
      value.append(backslashes, '\\');
      if (pos < text.size()) value += text[pos++];
    }
  }
  consumed = pos;
  return value;
}

// An option word, up to the first blank outside double quotes: quotes group
// (and are removed), and backslashes before a quote follow the rules of
// ReadQuotedValue, so that a word JoinArguments quoted as a whole (an option
// with its value attached) reads back as it was. An unclosed quote runs to
// the end. consumed counts the bytes read.
std::string ReadWord(std::string_view text, size_t& consumed) {
  std::string word;
  bool quoted = false;
  size_t pos = 0;
  while (pos < text.size() && (quoted || text[pos] != ' ')) {
    if (text[pos] == '"') {
      quoted = !quoted;
      ++pos;
      continue;
    }
    size_t backslashes = 0;
    while (pos < text.size() && text[pos] == '\\') ++backslashes, ++pos;
    if (pos < text.size() && text[pos] == '"') {
      word.append(backslashes / 2, '\\');
      // An even run leaves the quote to group.
      if (backslashes % 2 == 1) word += text[pos++];
    } else if (backslashes > 0) {
      word.append(backslashes, '\\');
    } else {
      word += text[pos++];
    }
  }
  consumed = pos;
  return word;
}

bool TypeMatches(int type, std::string_view value) {
  switch (type) {
    case CCmdLineParam::TYPE_INTEGER:
      return Trim(value) == "0" || AtolSaturated(value) != 0;
    case CCmdLineParam::TYPE_BOOLEAN: {
      const std::string word = platform::AsciiLower(Trim(value));
      return word == "yes" || word == "no" || word == "true" || word == "false" || value == "1" ||
             value == "0";
    }
    default:
      return true;
  }
}

}  // namespace

std::string CCmdLineParser::JoinArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    // An empty argument is quoted too, or its option would take the next
    // word; one with a quote is quoted and escaped, so that a quote in a
    // value can never end it and let the rest pass for options.
    if (arguments[i].empty() || arguments[i].find_first_of(" \"") != std::string::npos) {
      text += platform::QuoteArgument(arguments[i]);
    } else {
      text += arguments[i];
    }
  }
  return text;
}

std::string CCmdLineParser::JoinArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return JoinArguments(arguments);
}

void CCmdLineParser::AddParameter(const std::string& name, bool valueExpected, int type) {
  if (m_defined.size() >= kMaxParameters) return;
  m_defined.push_back(CCmdLineParam{name, {}, valueExpected, type});
}

const CCmdLineParam* CCmdLineParser::FindDefinition(const std::string& word) const {
  const std::string lowerWord = platform::AsciiLower(word);
  for (const CCmdLineParam& param : m_defined) {
    if (platform::AsciiLower(param.m_name) == lowerWord) return &param;
  }
  // By prefix, the option defined last wins.
  const CCmdLineParam* found = nullptr;
  for (const CCmdLineParam& param : m_defined) {
    const std::string name = platform::AsciiLower(param.m_name);
    if (!name.empty() && lowerWord.compare(0, name.size(), name) == 0) found = &param;
  }
  return found;
}

void CCmdLineParser::Parse(std::string_view commandLine) {
  m_parsed.clear();
  std::string_view rest = commandLine;
  while (!rest.empty()) {
    rest = Trim(rest);
    size_t wordLength = 0;
    const std::string word = ReadWord(rest, wordLength);
    rest.remove_prefix(std::min(rest.size(), wordLength + 1));
    rest = Trim(rest);

    const CCmdLineParam* definition = FindDefinition(word);
    if (definition == nullptr) throw UnknownParameterException();
    const std::string_view attached = std::string_view(word).substr(definition->m_name.size());

    std::string value;
    if (definition->m_valueExpected) {
      if (!attached.empty()) {
        value = attached;
      } else if (!rest.empty() && rest.front() == '"') {
        size_t consumed = 0;
        value = ReadQuotedValue(rest, consumed);
        rest.remove_prefix(consumed);
      } else {
        const std::string_view raw = Token(rest);
        rest.remove_prefix(raw.size());
        value = StripQuotes(raw);
      }
      if (value.empty()) throw ValueExpectedException();
      if (!TypeMatches(definition->m_type, value)) throw WrongTypeException();
    } else if (!attached.empty()) {
      throw UnknownParameterException();
    }

    const std::string name = platform::AsciiLower(definition->m_name);
    for (const CCmdLineParam& parsed : m_parsed) {
      if (platform::AsciiLower(parsed.m_name) == name) throw DoubleParametersException();
    }
    CCmdLineParam record = *definition;
    record.m_value = std::move(value);
    m_parsed.push_back(std::move(record));
  }
}

CCmdLineParam CCmdLineParser::GetParsed(int index) const {
  if (index < 0 || index >= GetParsedCount()) return {};
  return m_parsed[static_cast<size_t>(index)];
}
