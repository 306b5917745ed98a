// quire's entry point: answers --help and --version, or a query (which
// never touches the terminal), or checks the file or directory named (if
// any) and goes there, then opens the terminal and runs the dispatcher from
// start-up until the program ends. Every way out restores the terminal (the
// host's destructor, or its signal handlers).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/program.hpp"
#include "errors/error_trap.hpp"
#include "files/output_file.hpp"
#include "printer/cups_printer.hpp"
#include "terminal/terminal_host.hpp"
#include "top/command_line.hpp"
#include "top/query_command.hpp"
#include "top/routines.hpp"
#include "top/starting_place.hpp"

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

// A query's answer, its output written as it comes.
int AnswerQuery(const quire::top::QueryRequest& request) {
  bool written = true;
  const quire::top::CommandLineAnswer answer =
      quire::top::AnswerQuery(request, [&written](std::string_view piece) {
        written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
      });
  if (!written) {
    const char* reason = std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): one thread
    Complain(std::string{"standard output: "} + reason);
    return 1;
  }
  return Answer(answer);
}

int Run(quire::terminal::TerminalHost& host, std::optional<std::filesystem::path> namedFile) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) {
    throw std::system_error(error, "current directory");
  }
  quire::printer::CupsPrinter printer;
  quire::files::PosixOutputFiles files;
  std::unique_ptr<quire::Program> program;
  // The named file belongs to the first run only: a restart (a file that
  // could not be opened after all) starts over at the question.
  return quire::top::RunProgram(program, [&] {
    auto run = std::make_unique<quire::Program>(host, directory, quire::top::Routines(),
                                                quire::Devices{printer, files});
    run->loader.namedFile = std::exchange(namedFile, std::nullopt);
    return run;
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
  if (commandLine.query) {
    return AnswerQuery(*commandLine.query);
  }
  if (!commandLine.startProgram) {
    return Answer(commandLine);
  }
  quire::top::StartingPlace start;
  if (commandLine.operand) {
    start = quire::top::EnterStartingPlace(*commandLine.operand);
    if (!start.failure.empty()) {
      Complain(start.failure);
      return 1;
    }
  }
  if (!quire::terminal::TerminalHost::StandardStreamsAreTerminals()) {
    Complain("standard input and output must be a terminal");
    return 1;
  }
  std::unique_ptr<quire::terminal::TerminalHost> host;
  try {
    host = quire::terminal::TerminalHost::Open();
    return Run(*host, start.file);
  } catch (const quire::console::ProgramBreak&) {
    return BreakStatus;
  } catch (const quire::terminal::TerminalLost& lost) {
    host.reset();
    if (lost.signal != 0) {
      // Asked to end by a signal: now that all has unwound (a half-written
      // file dropped, a print job cancelled), end by it, so that whoever
      // sent it sees it did.
      (void)std::signal(lost.signal, SIG_DFL);
      (void)std::raise(lost.signal);
    }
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
