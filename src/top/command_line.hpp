// The command line: quire runs with no argument, or with one file or
// directory to start at (`--` ends the options, so a name may start with a
// dash); `--help` and `--version` answer and end, as every program on the
// system does; `--query TEXT [FILE]` (`-q TEXT`, with `--format=mutt` or
// `--format=text`) answers a mail client without the terminal, its options
// and FILE in any order, as GNU programs take them; anything else is a usage
// error, named on standard error as the GNU tools name theirs. Read before
// the terminal is touched, so that an answer goes to a pipe or a file as
// well as to a terminal.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "query/query.hpp"

namespace quire::top {

// Exit status for a command line quire does not take.
inline constexpr int UsageStatus = 2;
// The line after a usage error's message.
inline constexpr std::string_view TryHelpLine = "Try 'quire --help' for more information.\n";

// `quire --query TEXT [FILE]`: what to look for, where, and how to print it.
struct QueryRequest {
  std::string text;  // as given
  query::Format format = query::Format::Mutt;
  std::optional<std::string> file;  // as given; nothing for the default file
};

// What the command line asks for: start the program, or print and end.
struct CommandLineAnswer {
  bool startProgram = false;
  // The FILE or DIRECTORY operand, exactly as given; nothing without one.
  std::optional<std::string> operand;
  // A query to answer instead (startProgram is then false).
  std::optional<QueryRequest> query;
  std::string standardOutput;
  std::string standardError;
  int status = 0;
};

// `arguments` are those after the program name.
CommandLineAnswer ReadCommandLine(std::span<const std::string_view> arguments);

// The standard error of a usage error: "quire: " and what is wrong, then the
// pointer to --help.
std::string UsageError(std::string_view complaint);

}  // namespace quire::top
