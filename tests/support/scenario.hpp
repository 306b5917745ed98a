// A whole run of the program on the scripted host, in a temporary directory
// of its own: write fixture files, script keys, run from start-up until the
// script runs dry or the program ends, then look at the screen and the state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "files/output_file.hpp"
#include "support/fake_printer.hpp"
#include "support/faulty_calls.hpp"
#include "support/files.hpp"
#include "support/scripted_host.hpp"

namespace quire::testing {

class Scenario {
 public:
  Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;
  Scenario(Scenario&&) = delete;
  Scenario& operator=(Scenario&&) = delete;
  ~Scenario();

  // A file of the run's directory with exactly these bytes.
  void file(const std::string& name, std::string_view bytes) const;
  [[nodiscard]] const std::filesystem::path& directory() const { return directory_.path(); }

  // Runs from start-up. Returns the exit status when the program ended, or
  // nothing when it was left waiting for a key the script does not have.
  // Script items (keys or checks) still queued when the run ends fail the
  // test: a key gated on a condition that never came true would otherwise
  // drop every check queued behind it without a word.
  std::optional<int> run();
  // The run is meant to end with items still queued (the test looks at how
  // many itself).
  void expectLeftovers() { expectLeftovers_ = true; }

  // The screen as the model holds it now.
  [[nodiscard]] std::string row(int r) const;
  [[nodiscard]] std::string text(int r, int first, int last) const;
  [[nodiscard]] const console::Cell& cell(int r, int c) const;
  // A condition on the program's own screen model, which changes between
  // the screens shown: true once `row` holds `text`. `seen`, when given,
  // keeps a copy of the model at that moment.
  [[nodiscard]] ScriptedHost::Condition modelShows(int row, std::string text,
                                                   console::Grid* seen = nullptr) const;
  // How many program runs were started (restarts add one each).
  [[nodiscard]] int starts() const { return starts_; }

  ScriptedHost host;
  // The devices every run of the scenario gets: a recording printer, and
  // output files whose system calls can fail on cue. The files are the
  // program's own, buffered as it ships (main.cpp): only the system calls
  // beneath them are the test's.
  FakePrinter printer;
  // The printer runs get instead of the recording one (a real one, say).
  void usePrinter(printer::Printer& other) { printerInUse_ = &other; }
  // A file of the run's directory named on the command line (quire FILE).
  std::optional<std::string> commandLineFile;
  FaultyCalls calls;
  files::PosixOutputFiles outputFiles{calls};
  std::unique_ptr<Program> program;

 private:
  ScratchDirectory directory_{"quire-scenario"};
  printer::Printer* printerInUse_ = &printer;
  int starts_ = 0;
  bool expectLeftovers_ = false;
};

// Devices for a program made outside a scenario.
struct TestDevices {
  FakePrinter printer;
  files::PosixOutputFiles files;
  Devices Get() { return Devices{printer, files}; }
};

// Key presses as the terminal gives them.
inline constexpr console::KeyPress Enter = console::CharKey(13, console::scan::Enter);
inline constexpr console::KeyPress PgUp = console::ScanKey(console::scan::PgUp);
inline constexpr console::KeyPress PgDn = console::ScanKey(console::scan::PgDn);
inline constexpr console::KeyPress Esc = console::EscKey();
inline constexpr console::KeyPress CapsEsc = console::EscKey(console::shift::CapsLock);
inline constexpr console::KeyPress F(int n) {
  return console::FunctionKey(n);
}

// Makes `hits` the hit list as a search that counted them would leave it,
// with `after` in the slot behind the last hit.
void SetHits(Program& p, const std::vector<std::int16_t>& hits, std::int16_t after = 0);

// Card-file text from lines: each line closed by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines);

}  // namespace quire::testing
