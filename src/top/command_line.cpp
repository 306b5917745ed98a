// Reading the command line, and the texts it answers with: the usage line,
// the --help text (what quire is for, how to start it, its two options and a
// pointer to the manual page) and the --version line. Pure: the caller
// prints the answer and ends with its status, or starts the program.
#include "top/command_line.hpp"

#include "top/version.hpp"

namespace quire::top {
namespace {

constexpr std::string_view UsageLine = "Usage: quire [--help | --version]\n";

constexpr std::string_view HelpBody =
    "Browse a free-form card file (*.DB, code page 437) on an 80 x 25 screen.\n"
    "\n"
    "Start quire in the directory that holds the data files: it lists them and\n"
    "asks which one to load. F1 shows the keys; Esc at the command prompt ends\n"
    "the program. The terminal must be at least 80 columns by 25 rows.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See quire(1) for the keys, the data-file format, printing and the shell.\n";

}  // namespace

CommandLineAnswer ReadCommandLine(std::span<const std::string_view> arguments) {
  CommandLineAnswer answer;
  if (arguments.empty()) {
    answer.startProgram = true;
  } else if (arguments.size() == 1 && arguments.front() == "--help") {
    answer.standardOutput = std::string{UsageLine} + std::string{HelpBody};
  } else if (arguments.size() == 1 && arguments.front() == "--version") {
    answer.standardOutput = "quire " + std::string{Version} + "\n";
  } else {
    answer.standardError = UsageLine;
    answer.status = UsageStatus;
  }
  return answer;
}

}  // namespace quire::top
