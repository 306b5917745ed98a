// quire's entry point: takes no arguments, opens the terminal, and runs the
// dispatcher from start-up until the program ends. Every way out restores
// the terminal (the host's destructor, or its signal handlers).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/flow.hpp"
#include "app/program.hpp"
#include "app/startup.hpp"
#include "console/terminal_host.hpp"
#include "errors/error_trap.hpp"

namespace {

// Exit status after Ctrl+C ended a typed answer, as a shell reports an
// interrupted program.
constexpr int BreakStatus = 130;

int Run(quire::console::TerminalHost& host) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) {
    throw std::system_error(error, "current directory");
  }
  std::unique_ptr<quire::Program> program;
  return quire::app::dispatch<quire::Program>(
      program, [&] { return std::make_unique<quire::Program>(host, directory); },
      &quire::app::Startup);
}

}  // namespace

int main() {
  if (!quire::console::TerminalHost::standardStreamsAreTerminals()) {
    std::fputs("quire: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  std::unique_ptr<quire::console::TerminalHost> host;
  try {
    host = quire::console::TerminalHost::open();
    return Run(*host);
  } catch (const quire::console::ProgramBreak&) {
    return BreakStatus;
  } catch (const quire::console::TerminalLost&) {
    return 1;
  } catch (const quire::errors::FatalFailure& failure) {
    host.reset();
    std::fprintf(stderr, "quire: failure at place %d with no way back\n", failure.place);
    return 1;
  } catch (const std::exception& e) {
    host.reset();
    std::fprintf(stderr, "quire: %s\n", e.what());
    return 1;
  }
}
