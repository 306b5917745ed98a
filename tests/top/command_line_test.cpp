// The command line: no argument, or one FILE or DIRECTORY, starts the
// program; --help and --version answer on standard output and end with 0;
// --query TEXT [FILE] asks for a query, its options and FILE in any order;
// anything else is a usage error on standard error and status 2.
#include "top/command_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::top {
namespace {

constexpr std::string_view Usage = "Usage: quire [FILE | DIRECTORY | --help | --version]\n";

struct Case {
  std::vector<std::string_view> arguments;
  const char* why;
};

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
    const std::string given = c.arguments.empty() ? "" : std::string{c.arguments.back()};
    EXPECT_TRUE(answer.startProgram) << given;
    EXPECT_EQ(answer.operand, c.operand) << given;
    EXPECT_EQ(answer.standardOutput, "") << given;
    EXPECT_EQ(answer.standardError, "") << given;
  }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  const std::vector<std::string_view> arguments = {"--version"};
  const CommandLineAnswer answer = ReadCommandLine(arguments);
  EXPECT_FALSE(answer.startProgram);
  EXPECT_EQ(answer.standardOutput, std::string{"quire "} + QUIRE_PROJECT_VERSION + "\n");
  EXPECT_EQ(answer.standardError, "");
  EXPECT_EQ(answer.status, 0);
}

TEST(CommandLine, HelpStartsWithTheUsageAndNamesTheOptions) {
  const std::vector<std::string_view> arguments = {"--help"};
  const CommandLineAnswer answer = ReadCommandLine(arguments);
  EXPECT_FALSE(answer.startProgram);
  EXPECT_TRUE(answer.standardOutput.starts_with(Usage)) << answer.standardOutput;
  EXPECT_NE(answer.standardOutput.find("\n  --help "), std::string::npos);
  EXPECT_NE(answer.standardOutput.find("\n  --version "), std::string::npos);
  EXPECT_NE(answer.standardOutput.find("\n  -q, --query=TEXT\n"), std::string::npos);
  EXPECT_NE(answer.standardOutput.find("\n  --format=text\n"), std::string::npos);
  EXPECT_TRUE(answer.standardOutput.ends_with("\n"));
  EXPECT_EQ(answer.standardError, "");
  EXPECT_EQ(answer.status, 0);
}

TEST(CommandLine, AnythingElseIsAUsageError) {
  const std::vector<Case> cases = {
      {{"-h"}, "a short option"},
      {{"-V"}, "a short option"},
      {{"--versions"}, "a near miss"},
      {{"--HELP"}, "options are case-sensitive"},
      {{"--help=yes"}, "an option with a value"},
      {{""}, "an empty argument"},
      {{"--", ""}, "an empty name after the end of options"},
      {{"--help", "--version"}, "two options"},
      {{"--version", "ADDR.DB"}, "an option and an operand"},
      {{"ADDR.DB", "--version"}, "an operand and an option"},
      {{"ADDR.DB", "NOTES.DB"}, "a second name"},
      {{"--", "ADDR.DB", "NOTES.DB"}, "a second name after the end of options"},
      {{"-ADDR.DB"}, "a name like an option, without --"},
      {{"-"}, "a lone dash (standard input is the terminal, not a file)"},
  };
  for (const Case& c : cases) {
    const CommandLineAnswer answer = ReadCommandLine(c.arguments);
    EXPECT_FALSE(answer.startProgram) << c.why;
    EXPECT_EQ(answer.standardOutput, "") << c.why;
    EXPECT_EQ(answer.standardError, Usage) << c.why;
    EXPECT_EQ(answer.status, 2) << c.why;
  }
}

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
    ASSERT_TRUE(answer.query) << given;
    EXPECT_EQ(answer.query->text, c.text) << given;
    EXPECT_EQ(answer.query->format, c.format) << given;
    EXPECT_EQ(answer.query->file, c.file) << given;
    EXPECT_FALSE(answer.startProgram) << given;
    EXPECT_EQ(answer.standardError, "") << given;
  }
}

TEST(CommandLine, AQueryLineQuireCannotTakeIsAUsageError) {
  struct Refusal {
    std::vector<std::string_view> arguments;
    std::string message;
  };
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
    const std::vector<std::string_view> inQuery = {"-q", "smith", option, "CARDS.DB"};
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
