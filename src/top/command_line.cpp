// Reading the command line, and the texts it answers with: the --help text
// (the usage, what quire is for, its options, the keys and where the manual
// is), the --version text (name and version, copyright, licence) and the
// usage errors, which name what is wrong and point to --help. Pure: the
// caller prints the answer and ends with its status, answers the query, or
// starts the program.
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

// Lines under 80 columns, for a terminal of any width quire runs in.
constexpr std::string_view HelpText =
    "Usage: quire [FILE | DIRECTORY]\n"
    "  or:  quire --query TEXT [--format=mutt|text] [FILE]\n"
    "  or:  quire --help | --version\n"
    "Browse a free-form card file (*.DB, UTF-8 or code page 437) on one 80 x 25\n"
    "screen driven by function keys.\n"
    "\n"
    "With FILE, quire starts in the file's directory and loads it. Otherwise it\n"
    "starts in DIRECTORY (or the current one), lists the data files there and\n"
    "asks which one to load: Enter loads ADDR.DB. Ctrl+C at a question ends it.\n"
    "The terminal must be at least 80 columns by 24 rows.\n"
    "\n"
    "Options:\n"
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
    "Keys:\n"
    "  F1   help                       F6   remove the record shown from the hits\n"
    "  F2   load another data file     F7   write the hits to a new data file\n"
    "  F3   search all records         F8   print the hits\n"
    "  F4   search within the hits     F9   find records by keyword\n"
    "  F5   the hits, or all records   F10  a shell (exit comes back)\n"
    "  PgUp, PgDn  the previous, the next record\n"
    "  Esc  back to the command prompt; at the command prompt, end quire\n"
    "\n"
    "The manual: man quire. The data-file format: man quire-data.\n";

constexpr std::string_view Copyright = "Copyright (C) 2026 The quire authors\n";
constexpr std::string_view Licence = "Licence MIT: <https://opensource.org/licenses/MIT>\n";

bool IsOption(std::string_view argument) {
  return argument == "--help" || argument == "--version";
}

// Built a piece at a time: g++ 12 warns falsely, about restrict, when a
// short literal is put in front of a temporary string.
std::string Quoted(std::string_view argument) {
  std::string quoted = "'";
  quoted += text::EscapedForMessage(argument);
  quoted += '\'';
  return quoted;
}

// What is wrong with arguments that ReadCommandLine does not take: the first
// argument that is wrong in itself, else a second name, else an option that
// came with something else.
std::string Complaint(std::span<const std::string_view> arguments) {
  const bool endOfOptions = !arguments.empty() && arguments.front() == "--";
  std::string_view option;
  bool named = false;
  for (std::size_t i = endOfOptions ? 1 : 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool asOption = !endOfOptions && argument.size() > 1 && argument.starts_with('-');
    if (asOption && IsOption(argument)) {
      option = option.empty() ? argument : option;
    } else if (asOption && argument == "--") {
      return "'--' goes first, before the name";
    } else if (asOption && argument.starts_with("--")) {
      const std::string_view name = argument.substr(0, argument.find('='));
      if (IsOption(name)) {
        return "option " + Quoted(name) + " doesn't allow an argument";
      }
      return "unrecognized option " + Quoted(argument);
    } else if (asOption) {
      return "invalid option -- " + Quoted(argument.substr(1, 1));
    } else if (argument.empty()) {
      return "an empty name is no file or directory";
    } else if (argument == "-") {
      return "'-' is standard input, the terminal: name a data file";
    } else if (named) {
      return "extra operand " + Quoted(argument);
    } else {
      named = true;
    }
  }
  return "option " + Quoted(option) + " cannot be combined with other arguments";
}

// --- --query --------------------------------------------------------------

CommandLineAnswer Refused(std::string_view complaint) {
  CommandLineAnswer answer;
  answer.standardError = UsageError(complaint);
  answer.status = UsageStatus;
  return answer;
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
        return Refused(argument == "-q" ? "option requires an argument -- 'q'"
                                        : "option '--query' requires an argument");
      }
      text = std::string{arguments[++i]};
    } else if (argument.starts_with("--query=")) {
      text = std::string{argument.substr(std::string_view{"--query="}.size())};
    } else if (argument.starts_with("-q")) {
      text = std::string{argument.substr(2)};
    } else if (argument == "--format") {
      if (!hasNext) {
        return Refused("option '--format' requires an argument");
      }
      format = arguments[++i];
    } else if (argument.starts_with("--format=")) {
      format = argument.substr(std::string_view{"--format="}.size());
    } else {
      return ReadCommandLine(arguments.subspan(i, 1));  // --help, --version, or unknown
    }
  }
  if (!text) {
    return Refused("option '--format' needs '--query TEXT'");
  }
  if (std::string why = query::WhyNoSearchText(*text); !why.empty()) {
    return Refused(why);
  }
  const std::optional<query::Format> formatted = FormatNamed(format.value_or("mutt"));
  if (!formatted) {
    return Refused("invalid argument " + Quoted(*format) +
                   " for '--format'\nValid arguments are: 'mutt', 'text'");
  }
  if (operands.size() > 1) {
    return Refused("extra operand " + Quoted(operands[1]));
  }
  CommandLineAnswer answer;
  answer.query = QueryRequest{.text = std::move(*text), .format = *formatted, .file = std::nullopt};
  if (!operands.empty()) {
    answer.query->file = std::string{operands.front()};
  }
  return answer;
}

}  // namespace

std::string UsageError(std::string_view complaint) {
  std::string error = "quire: ";
  error += complaint;
  error += '\n';
  error += TryHelpLine;
  return error;
}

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
    answer.standardOutput = HelpText;
  } else if (!endOfOptions && arguments.size() == 1 && arguments.front() == "--version") {
    answer.standardOutput =
        "quire " + std::string{Version} + "\n" + std::string{Copyright} + std::string{Licence};
  } else if (operands.size() == 1 && !operands.front().empty() &&
             (endOfOptions || !operands.front().starts_with('-'))) {
    answer.startProgram = true;
    answer.operand = std::string{operands.front()};
  } else {
    answer.standardError = UsageError(Complaint(arguments));
    answer.status = UsageStatus;
  }
  return answer;
}

}  // namespace quire::top
