// The load benchmark. Writes the largest data file the format allows (100
// records of 23 lines of 255 characters) into a temporary directory as
// ADDR.DB, then compares two figures, each the median of several runs:
//   (a) `cat ADDR.DB > /dev/null`, spawned as a process: the floor for
//       "reading the file";
//   (b) quire starting up on it: the real start-up through the dispatcher,
//       on a host that answers the file question with Enter and renders every
//       screen it is shown into terminal bytes, until the first viewer page is
//       complete and the program waits for a key.
// It prints both medians, their ratio, the terminal bytes of one start-up
// and the peak resident set size. Speed is reported, never asserted; the
// program fails only when a run does not reach the first page as expected.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/host.hpp"
#include "figures.hpp"
#include "store/record_store.hpp"
#include "support/files.hpp"
#include "terminal/renderer.hpp"
#include "top/routines.hpp"

namespace {

namespace fs = std::filesystem;
using quire::bench::BenchClock;
using quire::bench::Milliseconds;
using quire::bench::Seconds;
using quire::console::CursorView;
using quire::console::Grid;
using quire::console::KeyPress;
using quire::console::TimePoint;

constexpr int Repeats = 50;

// --- (a) cat ------------------------------------------------------------------

double TimeCat(const fs::path& file) {
  return quire::bench::TimeProcess({"/bin/cat", file.string()}, "/dev/null");
}

// --- (b) quire's start-up ------------------------------------------------------

// Thrown by the host when the program waits for a key a second time: the
// first page is on the screen and the run is over.
struct FirstPageShown {};

// Answers the file question with Enter, renders every screen into terminal
// bytes (counted, then dropped) and keeps the real time.
class BenchHost final : public quire::console::Host {
 public:
  explicit BenchHost(bool render) : render_(render) {}

  void Present(const Grid& grid, CursorView cursor) override {
    ++presents_;
    if (render_) {
      bytes_ += renderer_.Render(grid, cursor).size();
    }
  }
  std::optional<KeyPress> NextKey(TimePoint deadline) override {
    if (deadline != TimePoint::max()) {
      return std::nullopt;  // nothing typed ahead
    }
    if (!answered_) {
      answered_ = true;
      return quire::console::CharKey('\r', quire::console::scan::Enter);
    }
    throw FirstPageShown{};
  }
  [[nodiscard]] TimePoint Now() const override { return BenchClock::now(); }
  void Bell() override { ++bells_; }
  quire::console::ChildOutcome RunChild(const std::string& /*program*/) override {
    return quire::console::ChildOutcome::Ran;
  }

  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] int presents() const { return presents_; }
  [[nodiscard]] int bells() const { return bells_; }

 private:
  bool render_;
  quire::terminal::ScreenRenderer renderer_;
  bool answered_ = false;
  std::size_t bytes_ = 0;
  int presents_ = 0;
  int bells_ = 0;
};

struct StartupRun {
  double seconds = 0;
  std::size_t bytes = 0;
  int presents = 0;
};

StartupRun TimeStartup(const fs::path& directory, bool render) {
  const auto start = BenchClock::now();
  BenchHost host(render);
  std::unique_ptr<quire::Program> program;
  bool reached = false;
  try {
    quire::top::RunProgram(program, [&] {
      return std::make_unique<quire::Program>(host, directory, quire::top::Routines(),
                                              quire::bench::BenchDevices());
    });
  } catch (const FirstPageShown&) {
    reached = true;
  }
  const auto stop = BenchClock::now();

  // The run must have loaded every record and shown the first one.
  if (!reached || program == nullptr) {
    throw std::runtime_error("start-up ended without waiting on the first page");
  }
  const quire::Program& p = *program;
  const bool recordOneShown = quire::bench::WorkAreaShows(p.console.grid(), "Record 01 line");
  if (p.store.totalRecords != quire::store::MaxRecords || p.viewer.viewPosition != 1 ||
      p.viewer.viewMode != quire::ViewMode::AllView || p.errors.failurePlace != 0 ||
      host.bells() != 0 || !recordOneShown) {
    throw std::runtime_error("start-up did not show record 1 of " +
                             std::to_string(quire::store::MaxRecords) + " records (loaded " +
                             std::to_string(p.store.totalRecords) + ")");
  }
  return StartupRun{Seconds(stop - start).count(), host.bytes(), host.presents()};
}

double PeakRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in KiB. NOLINTNEXTLINE(cppcoreguidelines-pro-type-union-access)
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times cat and start-up on one data file, side by side, and prints them.
void Measure(const char* what, const std::string& text, const char* aim) {
  const quire::testing::ScratchDirectory dir("quire-load-bench");
  const fs::path file = dir.path() / "ADDR.DB";
  quire::bench::WriteWholeFile(file, text);

  // One of each first, so that both read from the page cache.
  TimeCat(file);
  const StartupRun first = TimeStartup(dir.path(), true);
  TimeStartup(dir.path(), false);

  std::vector<double> cat;
  std::vector<double> startup;
  std::vector<double> noRender;
  for (int i = 0; i < Repeats; ++i) {
    cat.push_back(TimeCat(file));
    startup.push_back(TimeStartup(dir.path(), true).seconds);
    noRender.push_back(TimeStartup(dir.path(), false).seconds);
  }
  const double a = quire::bench::Median(cat);
  const double b = quire::bench::Median(startup);
  const double c = quire::bench::Median(noRender);

  std::printf("%s data file: %zu bytes, %d records x %d lines of %d characters\n", what,
              text.size(), quire::store::MaxRecords, quire::store::MaxLineSlots,
              quire::bench::LineLength);
  std::printf("medians of %d runs\n", Repeats);
  std::printf("  (a) cat FILE > /dev/null          %8.3f ms\n", Milliseconds(a));
  std::printf("  (b) start-up to first page        %8.3f ms\n", Milliseconds(b));
  std::printf("      the same, nothing rendered    %8.3f ms\n", Milliseconds(c));
  std::printf("  ratio (b)/(a)                     %8.2fx   aim: %s\n", b / a, aim);
  std::printf("terminal output, load + first page  %8zu bytes in %d screens\n", first.bytes,
              first.presents);
}

int Run() {
  Measure("code page 437, CR LF:", quire::bench::DataFileText(), "< 3x");
  Measure("UTF-8, LF:", quire::bench::Utf8DataFileText(), "<= 1x");
  std::printf("peak RSS                            %8.1f MiB\n", PeakRssMiB());
  return 0;
}

}  // namespace

int main() {
  return quire::bench::Main("load_bench", Run);
}
