// Updater's command-line parser: options matched without case, exactly or by
// prefix (a value may be attached to its option), values with blanks in
// double quotes, and every misuse reported as one of four exceptions.
//
// Inside a quoted value a backslash escapes a double quote, and backslashes
// before a quote are doubled (2n + 1 backslashes and a quote give n and the
// quote; 2n and the closing quote give n); JoinArguments writes by the same
// rules, so the joined arguments parse back to exactly themselves. An option
// word follows the same rules (quotes group, backslashes escape them), so an
// option whose value is attached and holds blanks or quotes ("-updatefile/a
// b.xml" as one argument), which JoinArguments quotes as a whole, reads back
// as that option with that value.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

struct CCmdLineParam {
  enum Type { TYPE_TEXT = 0, TYPE_INTEGER = 1, TYPE_BOOLEAN = 2 };

  std::string m_name;  // with its leading "-"
  std::string m_value;
  bool m_valueExpected = true;
  int m_type = TYPE_TEXT;
};

class UnknownParameterException : public std::exception {
 public:
  const char* what() const noexcept override { return "Unknown parameters are used"; }
};

class ValueExpectedException : public std::exception {
 public:
  const char* what() const noexcept override { return "Value was expected, but none was given"; }
};

class WrongTypeException : public std::exception {
 public:
  const char* what() const noexcept override { return "Wrong parameter type is used"; }
};

class DoubleParametersException : public std::exception {
 public:
  const char* what() const noexcept override { return "Parameters are used twice"; }
};

class CCmdLineParser {
 public:
  static constexpr size_t kMaxParameters = 256;

  CCmdLineParser() = default;
  ~CCmdLineParser() = default;

  // The one text that the parser and the tool selection read: the arguments
  // after the program name joined by blanks, those that hold a blank or a
  // double quote (and empty ones) quoted and escaped.
  static std::string JoinArguments(const std::vector<std::string>& arguments);
  static std::string JoinArguments(int argc, const char* const* argv);

  // Definitions beyond kMaxParameters are ignored.
  void AddParameter(const std::string& name, bool valueExpected, int type);

  // Empties the parsed list and parses; throws at the first misuse, keeping
  // the records parsed before it.
  void Parse(std::string_view commandLine);

  int GetParsedCount() const { return static_cast<int>(m_parsed.size()); }
  // An empty record for an index outside the list.
  CCmdLineParam GetParsed(int index) const;

  // The definition an option word is read as (its value may be attached),
  // as Parse reads it; none for a word that is no option.
  const CCmdLineParam* FindDefinition(const std::string& word) const;

 private:
  std::vector<CCmdLineParam> m_defined;
  std::vector<CCmdLineParam> m_parsed;
};
