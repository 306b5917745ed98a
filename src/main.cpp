// quire's entry point: takes no arguments, opens the terminal, and runs the
// dispatcher from start-up until the program ends. Every way out restores
// the terminal (the host's destructor, or its signal handlers).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/program.hpp"
#include "console/terminal_host.hpp"
#include "errors/error_trap.hpp"
#include "files/output_file.hpp"
#include "printer/cups_printer.hpp"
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

int Run(quire::console::TerminalHost& host) {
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

int main() {
  if (!quire::console::TerminalHost::StandardStreamsAreTerminals()) {
    Complain("standard input and output must be a terminal");
    return 1;
  }
  std::unique_ptr<quire::console::TerminalHost> host;
  try {
    host = quire::console::TerminalHost::Open();
    return Run(*host);
  } catch (const quire::console::ProgramBreak&) {
    return BreakStatus;
  } catch (const quire::console::TerminalLost&) {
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
