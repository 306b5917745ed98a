// The command line: no argument, or one FILE or DIRECTORY, starts the
// program; --help and --version answer on standard output and end with 0;
// anything else is a one-line usage on standard error and status 2.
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

TEST(CommandLine, HelpStartsWithTheUsageAndNamesBothOptions) {
  const std::vector<std::string_view> arguments = {"--help"};
  const CommandLineAnswer answer = ReadCommandLine(arguments);
  EXPECT_FALSE(answer.startProgram);
  EXPECT_TRUE(answer.standardOutput.starts_with(Usage)) << answer.standardOutput;
  EXPECT_NE(answer.standardOutput.find("\n  --help "), std::string::npos);
  EXPECT_NE(answer.standardOutput.find("\n  --version "), std::string::npos);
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

}  // namespace
}  // namespace quire::top
