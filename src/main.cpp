// quire's entry point: answers --help and --version, or, with no argument,
// opens the terminal and runs the dispatcher from start-up until the program
// ends. Every way out restores the terminal (the host's destructor, or its
// signal handlers).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/program.hpp"
#include "errors/error_trap.hpp"
#include "files/output_file.hpp"
#include "printer/cups_printer.hpp"
#include "terminal/terminal_host.hpp"
#include "top/command_line.hpp"
#include "top/routines.hpp"

namespace {

// Exit status after Ctrl+C ended a typed answer, as a shell reports an
// interrupted program.
constexpr int BreakStatus = 130;

// One line on standard error; nothing more can be done if even that fails.
void Complain(const std::string& message) {
  const std::string line = "quire: " + message + "\n";
  (void)std::fputs(line.c_str(), stderr);
}

// Prints the command line's answer; a failed write to standard output (a
// full disk) is an error, as for every program that prints.
int Answer(const quire::top::CommandLineAnswer& answer) {
  (void)std::fputs(answer.standardError.c_str(), stderr);
  if (std::fputs(answer.standardOutput.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    const char* reason = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): one thread
    Complain(std::string{"standard output: "} + reason);
    return 1;
  }
  return answer.status;
}

int Run(quire::terminal::TerminalHost& host) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) {
    throw std::system_error(error, "current directory");
  }
  quire::printer::CupsPrinter printer;
  quire::files::PosixOutputFiles files;
  std::unique_ptr<quire::Program> program;
  return quire::top::RunProgram(program, [&] {
    return std::make_unique<quire::Program>(host, directory, quire::top::Routines(),
                                            quire::Devices{printer, files});
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  if (argc > 1) {
    const std::span<char*> given(argv, static_cast<std::size_t>(argc));
    arguments.assign(given.begin() + 1, given.end());
  }
  const quire::top::CommandLineAnswer commandLine = quire::top::ReadCommandLine(arguments);
  if (!commandLine.startProgram) {
    return Answer(commandLine);
  }
  if (!quire::terminal::TerminalHost::StandardStreamsAreTerminals()) {
    Complain("standard input and output must be a terminal");
    return 1;
  }
  std::unique_ptr<quire::terminal::TerminalHost> host;
  try {
    host = quire::terminal::TerminalHost::Open();
    return Run(*host);
  } catch (const quire::console::ProgramBreak&) {
    return BreakStatus;
  } catch (const quire::terminal::TerminalLost&) {
    return 1;
  } catch (const quire::errors::FatalFailure& failure) {
    host.reset();
    Complain("failure at place " + std::to_string(failure.place) + " with no way back");
    return 1;
  } catch (const std::exception& e) {
    host.reset();
    Complain(e.what());
    return 1;
  }
}
