// The command line: no argument, or one FILE or DIRECTORY, starts the
// program; --help and --version answer on standard output and end with 0;
// --query TEXT [FILE] asks for a query, its options and FILE in any order;
// anything else names what is wrong on standard error, with a pointer to
// --help, and ends with 2.
#include "top/command_line.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quire::top {
namespace {

// Starting the program means startProgram is set, the operand is passed through and both streams
// stay empty. A leading "--" ends option parsing, so "--help" and "-notes.db" after it are names,
// and "--" alone starts with no operand.
TEST(CommandLine, NoArgumentOrOneNameStartsTheProgram) {
  struct Start {
    std::vector<std::string_view> arguments;
    std::optional<std::string> operand;
  };
  const std::vector<Start> cases = {
      {{}, std::nullopt},
      {{"--"}, std::nullopt},
      {{"ADDR.DB"}, "ADDR.DB"},
      {{"cards/"}, "cards/"},
      {{"--", "ADDR.DB"}, "ADDR.DB"},
      {{"--", "-notes.db"}, "-notes.db"},
      {{"--", "--help"}, "--help"},
  };
  for (const Start& c : cases) {
    const CommandLineAnswer answer = ReadCommandLine(c.arguments);
    // Failures are labelled with the last argument, or an empty string when there are none, so
    // {"--", "-notes.db"} is reported as "-notes.db".
    const std::string given = c.arguments.empty() ? "" : std::string{c.arguments.back()};
    EXPECT_TRUE(answer.startProgram) << given;
    EXPECT_EQ(answer.operand, c.operand) << given;
    EXPECT_EQ(answer.standardOutput, "") << given;
    EXPECT_EQ(answer.standardError, "") << given;
  }
}

TEST(CommandLine, VersionNamesTheVersionTheCopyrightAndTheLicence) {
  const std::vector<std::string_view> arguments = {"--version"};
  const CommandLineAnswer answer = ReadCommandLine(arguments);
  EXPECT_FALSE(answer.startProgram);
  EXPECT_EQ(answer.standardOutput, std::string{"quire "} + QUIRE_PROJECT_VERSION +
                                       "\n"
                                       "Copyright (C) 2026 The quire authors\n"
                                       "Licence MIT: <https://opensource.org/licenses/MIT>\n");
  EXPECT_EQ(answer.standardError, "");
  EXPECT_EQ(answer.status, 0);
}

TEST(CommandLine, HelpGivesTheUsageTheOptionsTheKeysAndTheManual) {
  const std::vector<std::string_view> arguments = {"--help"};
  const CommandLineAnswer answer = ReadCommandLine(arguments);
  EXPECT_FALSE(answer.startProgram);
  EXPECT_EQ(answer.standardError, "");
  EXPECT_EQ(answer.status, 0);
  const std::string& help = answer.standardOutput;
  // The usage line must come first, so this check pins its exact text and position.
  EXPECT_TRUE(help.starts_with("Usage: quire [FILE | DIRECTORY]\n")) << help;
  // Each fragment only has to appear somewhere in the help. The leading "\n  " pins an option or
  // key to the start of a line indented by two spaces.
  const std::vector<std::string_view> wanted = {
      "\n  --help ",
      "\n  --version ",
      "\n  -- ",
      "\nKeys:\n",
      "\n  F1 ",
      " F10 ",
      "PgUp",
      "\n  Esc ",
      "man quire.",
      "man quire-data.",
      "\n  or:  quire --query TEXT [--format=mutt|text] [FILE]\n",
      "\n  -q, --query=TEXT\n",
      "\n  --format=text\n",
  };
  for (const std::string_view text : wanted) {
    EXPECT_NE(help.find(text), std::string::npos) << "no \"" << text << "\" in\n" << help;
  }
  // Every line is under 80 columns, as in the help of the GNU tools.
  EXPECT_TRUE(help.ends_with(".\n"));
  std::istringstream lines(help);
  // getline drops the newline, so size() counts only the visible bytes of each line. A multi-byte
  // character would count as more than one column here.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), std::size_t{79}) << line;
  }
}

// Every refusal prints "quire: " and the complaint on standard error, then the pointer to --help,
// and exits with 2. For example, "-ADDR.DB" is read as short options and the first letter is
// reported. A control byte in an argument is shown as hex (\x1B). "--" after a name, and --help or
// --version next to any other argument in either order, are refused.
TEST(CommandLine, AnythingElseNamesWhatIsWrongAndPointsToHelp) {
  struct Refusal {
    std::vector<std::string_view> arguments;
    std::string_view complaint;
  };
  const std::vector<Refusal> cases = {
      {{"--foo"}, "unrecognized option '--foo'"},
      {{"--versions"}, "unrecognized option '--versions'"},
      {{"--HELP"}, "unrecognized option '--HELP'"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"--version="}, "option '--version' doesn't allow an argument"},
      {{"-h"}, "invalid option -- 'h'"},
      {{"-ADDR.DB"}, "invalid option -- 'A'"},
      {{"ADDR.DB", "--x\x1b[2J"}, "unrecognized option '--x\\x1B[2J'"},
      {{"-"}, "'-' is standard input, the terminal: name a data file"},
      {{""}, "an empty name is no file or directory"},
      {{"--", ""}, "an empty name is no file or directory"},
      {{"ADDR.DB", "NOTES.DB"}, "extra operand 'NOTES.DB'"},
      {{"--", "ADDR.DB", "NOTES.DB"}, "extra operand 'NOTES.DB'"},
      {{"ADDR.DB", "--"}, "'--' goes first, before the name"},
      {{"--help", "--version"}, "option '--help' cannot be combined with other arguments"},
      {{"--version", "ADDR.DB"}, "option '--version' cannot be combined with other arguments"},
      {{"ADDR.DB", "--version"}, "option '--version' cannot be combined with other arguments"},
  };
  for (const Refusal& c : cases) {
    const CommandLineAnswer answer = ReadCommandLine(c.arguments);
    EXPECT_FALSE(answer.startProgram) << c.complaint;
    EXPECT_EQ(answer.standardOutput, "") << c.complaint;
    EXPECT_EQ(answer.standardError, "quire: " + std::string{c.complaint} +
                                        "\nTry 'quire --help' for more information.\n");
    EXPECT_EQ(answer.status, 2) << c.complaint;
  }
}

// The format defaults to Mutt. When -q or --format is repeated, the last one wins, so
// {"-q","a","-q","b","--format=text","--format=mutt"} gives "b" with Mutt. -q takes the next
// argument as its text even if it looks like an option or is "-". The text is kept verbatim,
// quotes and trailing space included.
TEST(CommandLine, AQueryTakesItsOptionsAndFileInAnyOrder) {
  struct Query {
    std::vector<std::string_view> arguments;
    std::string text;
    query::Format format;
    std::optional<std::string> file;
  };
  using enum query::Format;
  const std::vector<Query> cases = {
      {{"--query", "smith"}, "smith", Mutt, std::nullopt},
      {{"-q", "smith", "--format=text", "CARDS.DB"}, "smith", Text, "CARDS.DB"},
      {{"CARDS.DB", "--format", "text", "-q", "smith"}, "smith", Text, "CARDS.DB"},
      {{"--format=mutt", "-qsmith", "CARDS.DB"}, "smith", Mutt, "CARDS.DB"},
      {{"--query=\"smith, anna\" "}, "\"smith, anna\" ", Mutt, std::nullopt},
      {{"-q", "--help"}, "--help", Mutt, std::nullopt},
      {{"-q", "-"}, "-", Mutt, std::nullopt},
      {{"-q", "a", "-q", "b", "--format=text", "--format=mutt"}, "b", Mutt, std::nullopt},
      {{"-q", "a", "--", "-odd.db"}, "a", Mutt, "-odd.db"},
  };
  for (const Query& c : cases) {
    const CommandLineAnswer answer = ReadCommandLine(c.arguments);
    const std::string given = std::string{c.arguments.front()} + " ...";
    // ASSERT rather than EXPECT, because the lines below dereference answer.query.
    ASSERT_TRUE(answer.query) << given;
    EXPECT_EQ(answer.query->text, c.text) << given;
    EXPECT_EQ(answer.query->format, c.format) << given;
    EXPECT_EQ(answer.query->file, c.file) << given;
    EXPECT_FALSE(answer.startProgram) << given;
    EXPECT_EQ(answer.standardError, "") << given;
  }
}

// Query refusals share the same stderr shape and exit status as other usage errors. The check for
// an invalid format puts the list of valid arguments on a second line. --format without --query is
// an error, not a plain start.
TEST(CommandLine, AQueryLineQuireCannotTakeIsAUsageError) {
  struct Refusal {
    std::vector<std::string_view> arguments;
    std::string message;
  };
  // 256 bytes is one more than the 255-character limit, so this is the shortest text that is
  // refused.
  const std::string tooLong(256, 'a');
  const std::vector<Refusal> cases = {
      {{"--query"}, "option '--query' requires an argument"},
      {{"CARDS.DB", "-q"}, "option requires an argument -- 'q'"},
      {{"-q", "a", "--format"}, "option '--format' requires an argument"},
      {{"--format=text", "CARDS.DB"}, "option '--format' needs '--query TEXT'"},
      {{"-q", "a", "--format=xml"},
       "invalid argument 'xml' for '--format'\nValid arguments are: 'mutt', 'text'"},
      {{"-q", "a", "A.DB", "B\x1b.DB"}, "extra operand 'B\\x1B.DB'"},
      {{"-q", ""}, "the search text is empty"},
      {{"-q", tooLong}, "the search text is longer than 255 characters"},
      {{"-q", "a\tb"}, "the search text holds a control character (\\x09)"},
  };
  for (const Refusal& c : cases) {
    const CommandLineAnswer answer = ReadCommandLine(c.arguments);
    EXPECT_FALSE(answer.query) << c.message;
    EXPECT_FALSE(answer.startProgram) << c.message;
    EXPECT_EQ(answer.standardOutput, "") << c.message;
    EXPECT_EQ(answer.standardError,
              "quire: " + c.message + "\nTry 'quire --help' for more information.\n");
    EXPECT_EQ(answer.status, 2) << c.message;
  }
}

TEST(CommandLine, InAQueryLineOtherOptionsAnswerAsTheyDoAlone) {
  for (const std::string_view option : {"--help", "--version", "--bogus", "-x"}) {
    const std::vector<std::string_view> alone = {option};
    // The other option sits between the query text and the file, so it is read after -q has
    // already taken "smith".
    const std::vector<std::string_view> inQuery = {"-q", "smith", option, "CARDS.DB"};
    // The expected answer comes from running the option alone instead of being written out here.
    // This test therefore keeps agreeing with the stand-alone answers if they change, and checks
    // only that the query is dropped and the output matches.
    const CommandLineAnswer expected = ReadCommandLine(alone);
    const CommandLineAnswer answer = ReadCommandLine(inQuery);
    EXPECT_FALSE(answer.query) << option;
    EXPECT_EQ(answer.standardOutput, expected.standardOutput) << option;
    EXPECT_EQ(answer.standardError, expected.standardError) << option;
    EXPECT_EQ(answer.status, expected.status) << option;
  }
}

}  // namespace
}  // namespace quire::top
