// Reading the command line, and the texts it answers with: the usage line,
// the --help text (what quire is for, how to start it, its options and a
// pointer to the manual page) and the --version line. Pure: the caller
// prints the answer and ends with its status, answers the query, or starts
// the program.
#include "top/command_line.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/utf8.hpp"
#include "top/version.hpp"

namespace quire::top {
namespace {

constexpr std::string_view UsageLine = "Usage: quire [FILE | DIRECTORY | --help | --version]\n";

constexpr std::string_view HelpBody =
    "  or:  quire --query TEXT [--format=mutt|text] [FILE]\n"
    "Browse a free-form card file (*.DB, code page 437) on an 80 x 25 screen.\n"
    "\n"
    "With FILE, quire starts in the file's directory and loads it. Otherwise it\n"
    "starts in DIRECTORY (or the current one), lists the data files there and\n"
    "asks which one to load: Enter loads ADDR.DB. F1 shows the keys; Esc at the\n"
    "command prompt ends the program, and Ctrl+C ends it at any time. The\n"
    "terminal must be at least 80 columns by 24 rows.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         end of options: the next argument is a name, even if it\n"
    "             starts with a dash\n"
    "  -q, --query=TEXT\n"
    "             print the e-mail addresses in the records of FILE (ADDR.DB\n"
    "             without one) that F3 finds with TEXT, for mutt, neomutt and\n"
    "             aerc, and exit; no terminal is needed\n"
    "  --format=text\n"
    "             with --query: print those records as text instead\n"
    "\n"
    "See quire(1) for the keys, the data-file format, printing and the shell.\n";

// --- --query --------------------------------------------------------------

CommandLineAnswer UsageError(const std::string& message) {
  CommandLineAnswer answer;
  answer.standardError = "quire: " + message + "\n" + std::string{TryHelpLine};
  answer.status = UsageStatus;
  return answer;
}

// Built a piece at a time: g++ 12 warns falsely, about restrict, when a
// short literal is put in front of a temporary string.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  quoted += text::EscapedForMessage(argument);
  quoted += '\'';
  return quoted;
}

// Whether an option of the query stands among the options (before "--").
// The scan may take an option's value for an option ("-q --format"); either
// way the line is a query line.
bool IsQueryLine(std::span<const std::string_view> arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "--") {
      return false;
    }
    if (argument == "--query" || argument.starts_with("--query=") || argument.starts_with("-q") ||
        argument == "--format" || argument.starts_with("--format=")) {
      return true;
    }
  }
  return false;
}

std::optional<query::Format> FormatNamed(std::string_view name) {
  if (name == "mutt") {
    return query::Format::Mutt;
  }
  if (name == "text") {
    return query::Format::Text;
  }
  return std::nullopt;
}

// A query line, its options and operands in any order: an option's value
// follows it as the next argument or, for the long ones, after "=", or for
// -q glued to it (-qsmith); the next argument is the value whatever it looks
// like (-q --help searches for "--help"). --help and --version answer as
// they do alone, where they stand; an unknown option too.
CommandLineAnswer ReadQueryLine(std::span<const std::string_view> arguments) {
  std::optional<std::string> text;
  std::optional<std::string_view> format;
  std::vector<std::string_view> operands;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool hasNext = i + 1 < arguments.size();
    if (endOfOptions || argument == "-" || !argument.starts_with('-')) {
      operands.push_back(argument);
    } else if (argument == "--") {
      endOfOptions = true;
    } else if (argument == "--query" || argument == "-q") {
      if (!hasNext) {
        return UsageError(argument == "-q" ? "option requires an argument -- 'q'"
                                           : "option '--query' requires an argument");
      }
      text = std::string{arguments[++i]};
    } else if (argument.starts_with("--query=")) {
      text = std::string{argument.substr(std::string_view{"--query="}.size())};
    } else if (argument.starts_with("-q")) {
      text = std::string{argument.substr(2)};
    } else if (argument == "--format") {
      if (!hasNext) {
        return UsageError("option '--format' requires an argument");
      }
      format = arguments[++i];
    } else if (argument.starts_with("--format=")) {
      format = argument.substr(std::string_view{"--format="}.size());
    } else {
      return ReadCommandLine(arguments.subspan(i, 1));  // --help, --version, or unknown
    }
  }
  if (!text) {
    return UsageError("option '--format' needs '--query TEXT'");
  }
  if (std::string why = query::WhyNoSearchText(*text); !why.empty()) {
    return UsageError(why);
  }
  const std::optional<query::Format> formatted = FormatNamed(format.value_or("mutt"));
  if (!formatted) {
    return UsageError("invalid argument " + Quoted(*format) +
                      " for '--format'\nValid arguments are: 'mutt', 'text'");
  }
  if (operands.size() > 1) {
    return UsageError("extra operand " + Quoted(operands[1]));
  }
  CommandLineAnswer answer;
  answer.query = QueryRequest{.text = std::move(*text), .format = *formatted, .file = std::nullopt};
  if (!operands.empty()) {
    answer.query->file = std::string{operands.front()};
  }
  return answer;
}

}  // namespace

CommandLineAnswer ReadCommandLine(std::span<const std::string_view> arguments) {
  if (IsQueryLine(arguments)) {
    return ReadQueryLine(arguments);
  }
  CommandLineAnswer answer;
  const bool endOfOptions = !arguments.empty() && arguments.front() == "--";
  const auto operands = endOfOptions ? arguments.subspan(1) : arguments;
  if (operands.empty()) {
    answer.startProgram = true;
  } else if (!endOfOptions && arguments.size() == 1 && arguments.front() == "--help") {
    answer.standardOutput = std::string{UsageLine} + std::string{HelpBody};
  } else if (!endOfOptions && arguments.size() == 1 && arguments.front() == "--version") {
    answer.standardOutput = "quire " + std::string{Version} + "\n";
  } else if (operands.size() == 1 && !operands.front().empty() &&
             (endOfOptions || !operands.front().starts_with('-'))) {
    answer.startProgram = true;
    answer.operand = std::string{operands.front()};
  } else {
    answer.standardError = UsageLine;
    answer.status = UsageStatus;
  }
  return answer;
}

}  // namespace quire::top
