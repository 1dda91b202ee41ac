/*
 * Tests for the command-line parser and for JoinArguments, which builds a command line back from
 * separate arguments. Every parse goes through a fresh parser that defines the same six options
 * and is read back as name and value pairs. Most cases sit in one table that pairs a command line
 * with the outcome and the records the parser holds afterwards, including records kept when it
 * throws. Further tests join argument vectors, some fixed and some drawn from a seeded generator,
 * and require that parsing the joined text gives back exactly those arguments.
 */
#include "foundation/CmdLineParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

// Parsed means Parse returned normally; each other value names the exception that ParseWith
// caught.
enum class Outcome { Parsed, Unknown, ValueExpected, WrongType, Double };

// The first four options expect a value and check it by type; -restore and -log are switches that
// must stand alone.
CCmdLineParser MakeParser() {
  CCmdLineParser parser;
  parser.AddParameter("-language", true, CCmdLineParam::TYPE_TEXT);
  parser.AddParameter("-updatefile", true, CCmdLineParam::TYPE_TEXT);
  parser.AddParameter("-timeout", true, CCmdLineParam::TYPE_INTEGER);
  parser.AddParameter("-checkconnection", true, CCmdLineParam::TYPE_BOOLEAN);
  parser.AddParameter("-restore", false, CCmdLineParam::TYPE_TEXT);
  parser.AddParameter("-log", false, CCmdLineParam::TYPE_TEXT);
  return parser;
}

// Only the four parser exceptions are mapped to outcomes; any other exception leaves this function
// and fails the test that called it.
Outcome ParseWith(CCmdLineParser& parser, const std::string& commandLine) {
  try {
    parser.Parse(commandLine);
    return Outcome::Parsed;
  } catch (const UnknownParameterException&) {
    return Outcome::Unknown;
  } catch (const ValueExpectedException&) {
    return Outcome::ValueExpected;
  } catch (const WrongTypeException&) {
    return Outcome::WrongType;
  } catch (const DoubleParametersException&) {
    return Outcome::Double;
  }
}

// Reads records by index up to GetParsedCount, so the pairs come out in parse order and include
// those stored before a failure.
Records RecordsOf(const CCmdLineParser& parser) {
  Records records;
  for (int i = 0; i < parser.GetParsedCount(); ++i) {
    records.emplace_back(parser.GetParsed(i).m_name, parser.GetParsed(i).m_value);
  }
  return records;
}

struct Case {
  const char* commandLine;
  Outcome outcome;
  Records records;  // what stands in the list afterwards
};

// Rows show that names match without regard to case and are stored as defined, that a value may be
// attached to its option, that tabs are kept as part of a value, and that an unclosed quote runs
// to the end of the line. Also, "" parses but blanks alone give Unknown, "00" fails the integer
// check while "12abc" passes, and an escaped quote inside quotes stays literal.
const Case kCases[] = {
    {"", Outcome::Parsed, {}},
    {"-LANGUAGE german", Outcome::Parsed, {{"-language", "german"}}},
    {"   -language   German  ", Outcome::Parsed, {{"-language", "German"}}},
    {"-updatefile \"/srv/my updates/u.xml\" -log",
     Outcome::Parsed,
     {{"-updatefile", "/srv/my updates/u.xml"}, {"-log", ""}}},
    {"-updatefile \"/srv/open ended -log",
     Outcome::Parsed,
     {{"-updatefile", "/srv/open ended -log"}}},
    {"-timeout5000", Outcome::Parsed, {{"-timeout", "5000"}}},
    {"-languagegerman -restore", Outcome::Parsed, {{"-language", "german"}, {"-restore", ""}}},
    {"-timeout 0", Outcome::Parsed, {{"-timeout", "0"}}},
    {"-timeout -7", Outcome::Parsed, {{"-timeout", "-7"}}},
    {"-timeout 12abc", Outcome::Parsed, {{"-timeout", "12abc"}}},
    {"-timeout abc", Outcome::WrongType, {}},
    {"-timeout 00", Outcome::WrongType, {}},
    {"-checkconnection YES", Outcome::Parsed, {{"-checkconnection", "YES"}}},
    {"-checkconnection 1", Outcome::Parsed, {{"-checkconnection", "1"}}},
    {"-checkconnection maybe", Outcome::WrongType, {}},
    {"-checkconnection 2", Outcome::WrongType, {}},
    {"-language\tgerman", Outcome::Parsed, {{"-language", "\tgerman"}}},
    {"-language", Outcome::ValueExpected, {}},
    {"-log -language \"\"", Outcome::ValueExpected, {{"-log", ""}}},
    {"-log -restore -log", Outcome::Double, {{"-log", ""}, {"-restore", ""}}},
    {"-LOG -log", Outcome::Double, {{"-log", ""}}},
    {"-logx", Outcome::Unknown, {}},
    {"-restore german", Outcome::Unknown, {{"-restore", ""}}},
    {"german", Outcome::Unknown, {}},
    {"-language german extra", Outcome::Unknown, {{"-language", "german"}}},
    {"   ", Outcome::Unknown, {}},
    {"-language \"a \\\" -log\" -restore",
     Outcome::Parsed,
     {{"-language", "a \" -log"}, {"-restore", ""}}},
    {"-language \"a\\\\\" -log", Outcome::Parsed, {{"-language", "a\\"}, {"-log", ""}}},
    {"-language \"a\\\\\\\"b\"", Outcome::Parsed, {{"-language", "a\\\"b"}}},
    {"-language \"C:\\dir\\x y\"", Outcome::Parsed, {{"-language", "C:\\dir\\x y"}}},
    {"-language C:\\dir\\", Outcome::Parsed, {{"-language", "C:\\dir\\"}}},
    {"-language \"open \\\" -log", Outcome::Parsed, {{"-language", "open \" -log"}}},
};

// A new parser per row keeps records from earlier rows out of the comparison.
TEST(CmdLineParser, ParsesOrRaisesAsTheTableSays) {
  for (const Case& c : kCases) {
    CCmdLineParser parser = MakeParser();
    EXPECT_EQ(ParseWith(parser, c.commandLine), c.outcome) << c.commandLine;
    EXPECT_EQ(RecordsOf(parser), c.records) << c.commandLine;
  }
}

// Both -app and -appname are prefixes of "-appnameTorvane"; the expected records show -appname,
// defined after -app, taking the text. -apple, defined last of all, does not match.
TEST(CmdLineParser, PrefixMatchTakesTheOptionDefinedLast) {
  CCmdLineParser parser;
  parser.AddParameter("-app", true, CCmdLineParam::TYPE_TEXT);
  parser.AddParameter("-appname", true, CCmdLineParam::TYPE_TEXT);
  parser.AddParameter("-apple", true, CCmdLineParam::TYPE_TEXT);
  ASSERT_EQ(ParseWith(parser, "-appnameTorvane -app x"), Outcome::Parsed);
  EXPECT_EQ(RecordsOf(parser), (Records{{"-appname", "Torvane"}, {"-app", "x"}}));
}

// Parsing "-log" twice without a Double error shows the list is cleared on each Parse; index 1 is
// then one past the single record.
TEST(CmdLineParser, ParseStartsAfreshAndOutOfRangeRecordsAreEmpty) {
  CCmdLineParser parser = MakeParser();
  ASSERT_EQ(ParseWith(parser, "-log"), Outcome::Parsed);
  ASSERT_EQ(ParseWith(parser, "-log"), Outcome::Parsed);
  for (int index : {-1, 1}) {
    const CCmdLineParam empty = parser.GetParsed(index);
    EXPECT_EQ(empty.m_name, "");
    EXPECT_EQ(empty.m_value, "");
    // An out-of-range record is a default parameter: it expects a value and has text type.
    EXPECT_TRUE(empty.m_valueExpected);
    EXPECT_EQ(empty.m_type, CCmdLineParam::TYPE_TEXT);
  }
}

TEST(CmdLineParser, ExceptionsCarryTheirTexts) {
  EXPECT_STREQ(UnknownParameterException().what(), "Unknown parameters are used");
  EXPECT_STREQ(ValueExpectedException().what(), "Value was expected, but none was given");
  EXPECT_STREQ(WrongTypeException().what(), "Wrong parameter type is used");
  EXPECT_STREQ(DoubleParametersException().what(), "Parameters are used twice");
  // Start-up catches them all as standard exceptions.
  CCmdLineParser parser = MakeParser();
  // "-bogus" raises UnknownParameterException, which must be catchable through the std::exception
  // base.
  EXPECT_THROW(parser.Parse("-bogus"), std::exception);
}

TEST(CmdLineParser, JoinedArgumentsParseBackToThemselves) {
  const std::vector<std::string> arguments = {"-updatefile", "/srv/my updates/u.xml", "-log",
                                              "-language", "german"};
  const std::string text = CCmdLineParser::JoinArguments(arguments);
  EXPECT_EQ(text, "-updatefile \"/srv/my updates/u.xml\" -log -language german");

  // The count-and-array overload skips the first element, so "/opt/updater" is absent from the
  // result.
  const char* argv[] = {"/opt/updater", "-timeout", "700", "-language", "de fr"};
  EXPECT_EQ(CCmdLineParser::JoinArguments(5, argv), "-timeout 700 -language \"de fr\"");

  // An empty argument stays an empty value instead of taking the next word.
  const std::string empty = CCmdLineParser::JoinArguments({"-language", "", "-log"});
  EXPECT_EQ(empty, "-language \"\" -log");
  CCmdLineParser emptyValue = MakeParser();
  // "" is passed to -language as an empty value, which the parser rejects instead of moving on to
  // -log as the value.
  EXPECT_EQ(ParseWith(emptyValue, empty), Outcome::ValueExpected);

  CCmdLineParser parser = MakeParser();
  ASSERT_EQ(ParseWith(parser, text), Outcome::Parsed);
  EXPECT_EQ(
      RecordsOf(parser),
      (Records{{"-updatefile", "/srv/my updates/u.xml"}, {"-log", ""}, {"-language", "german"}}));

  // An option with its value attached, the value holding blanks or quotes.
  const struct {
    std::vector<std::string> arguments;
    Records records;
  } attached[] = {
      {{"-updatefile/srv/a b.xml"}, {{"-updatefile", "/srv/a b.xml"}}},
      {{"-languagede \"x\" fr", "-log"}, {{"-language", "de \"x\" fr"}, {"-log", ""}}},
      {{"-updatefile\"q\"", "-restore"}, {{"-updatefile", "\"q\""}, {"-restore", ""}}},
      {{"-updatefileC:\\a b\\", "-languagex\\\""},
       {{"-updatefile", "C:\\a b\\"}, {"-language", "x\\\""}}},
  };
  for (const auto& c : attached) {
    const std::string joined = CCmdLineParser::JoinArguments(c.arguments);
    CCmdLineParser again = MakeParser();
    EXPECT_EQ(ParseWith(again, joined), Outcome::Parsed) << joined;
    EXPECT_EQ(RecordsOf(again), c.records) << joined;
  }
  // A switch with text attached stays unknown, quoted or not.
  CCmdLineParser switchWithText = MakeParser();
  // The whole text "-log x" is one argument and so is quoted, yet it still names no defined
  // option.
  EXPECT_EQ(ParseWith(switchWithText, CCmdLineParser::JoinArguments({"-log x"})), Outcome::Unknown);
}

TEST(CmdLineParser, QuotesInsideAJoinedValueCannotStartOptions) {
  const std::vector<std::string> arguments = {"-updatefile", "a\" -restore -log \"b"};
  const std::string text = CCmdLineParser::JoinArguments(arguments);
  // The quotes inside the value are escaped as \" and the value is wrapped in quotes, so neither
  // -restore nor -log stands on its own as an option.
  EXPECT_EQ(text, "-updatefile \"a\\\" -restore -log \\\"b\"");
  CCmdLineParser parser = MakeParser();
  ASSERT_EQ(ParseWith(parser, text), Outcome::Parsed);
  EXPECT_EQ(RecordsOf(parser), (Records{{"-updatefile", arguments[1]}}));
  // Backslashes are doubled only where a quote follows them.
  EXPECT_EQ(CCmdLineParser::JoinArguments({"C:\\a b\\", "x\\y", "q\\\"", "\"\""}),
            "\"C:\\a b\\\\\" x\\y \"q\\\\\\\"\" \"\\\"\\\"\"");
}

// Random argument vectors of options and values made of the characters that
// matter to the parser parse back to exactly themselves.
TEST(CmdLineParser, RandomJoinedArgumentsParseBackExactly) {
  // The fixed seed makes every round the same on each run, so a failing text can be reproduced.
  std::mt19937 random(5102);
  // Quote, blank, backslash, tab, dash, a letter and an apostrophe are the characters drawn for
  // values.
  const std::string alphabet = "\" \\\t-a'";
  const std::vector<std::pair<std::string, bool>> options = {
      {"-language", true}, {"-updatefile", true}, {"-restore", false}, {"-log", false}};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::pair<std::string, bool>> order = options;
    std::shuffle(order.begin(), order.end(), random);
    // Shuffling and then cutting to between zero and four options uses each option at most once,
    // so the Double error never arises.
    order.resize(std::uniform_int_distribution<size_t>(0, order.size())(random));
    std::vector<std::string> arguments;
    Records expected;
    for (const auto& [name, takesValue] : order) {
      std::string value;
      if (takesValue) {
        // Values are one to eight characters long, never empty, because an empty value raises
        // ValueExpected.
        for (int n = std::uniform_int_distribution<int>(1, 8)(random); n > 0; --n) {
          value += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
        }
      }
      // A value is its own argument or attached to its option.
      if (takesValue && random() % 2 == 0) {
        arguments.push_back(name + value);
      } else {
        arguments.push_back(name);
        if (takesValue) arguments.push_back(value);
      }
      expected.emplace_back(name, value);
    }
    const std::string text = CCmdLineParser::JoinArguments(arguments);
    CCmdLineParser parser = MakeParser();
    // ASSERT stops at the first mismatch, and streaming the text into the message shows which
    // joined line failed.
    ASSERT_EQ(ParseWith(parser, text), Outcome::Parsed) << text;
    ASSERT_EQ(RecordsOf(parser), expected) << text;
  }
}

}  // namespace
