// Reading the command line, and the texts it answers with: the usage line,
// the --help text (what quire is for, how to start it, its two options and a
// pointer to the manual page) and the --version line. Pure: the caller
// prints the answer and ends with its status, or starts the program.
#include "top/command_line.hpp"

#include "top/version.hpp"

namespace quire::top {
namespace {

constexpr std::string_view UsageLine = "Usage: quire [FILE | DIRECTORY | --help | --version]\n";

constexpr std::string_view HelpBody =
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
    "\n"
    "See quire(1) for the keys, the data-file format, printing and the shell.\n";

}  // namespace

CommandLineAnswer ReadCommandLine(std::span<const std::string_view> arguments) {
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
