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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/program.hpp"
#include "console/host.hpp"
#include "console/renderer.hpp"
#include "figures.hpp"
#include "store/record_store.hpp"
#include "top/routines.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawn wants it

namespace {

namespace fs = std::filesystem;
using quire::console::CursorView;
using quire::console::Grid;
using quire::console::KeyPress;
using quire::console::TimePoint;
using BenchClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int Repeats = 50;
constexpr int LineLength = 255;
constexpr int TextLines = 21;
constexpr std::string_view LineEnd = "\r\n";

// --- The data file ----------------------------------------------------------

// A line of exactly LineLength characters: `head`, then filler words. The
// filler holds no marker character and, every so often, a code page 437
// letter above 127, so that the renderer's UTF-8 path is part of the cost.
std::string FullLine(std::string head, unsigned seed) {
  static constexpr std::array<std::string_view, 12> words = {
      "alpha",   "bravo",         "charlie", "delta", "echo",
      "foxtrot", "golf",          "hotel",   "india", "Caf\x82 M\x81nster",
      "kilo",    "lima 1234-5678"};
  std::string line = std::move(head);
  while (line.size() < static_cast<std::size_t>(LineLength)) {
    line += ' ';
    line += words.at(seed % words.size());
    seed = seed * 1103515245U + 12345U;
  }
  line.resize(LineLength);
  return line;
}

std::string TwoDigits(int n) {
  const std::string digits = std::to_string(n);
  return digits.size() < 2 ? "0" + digits : digits;
}

std::string DataFileText() {
  std::string out;
  for (int record = 1; record <= quire::store::MaxRecords; ++record) {
    for (int line = 1; line <= TextLines; ++line) {
      out += FullLine("Record " + TwoDigits(record % 100) + " line " + TwoDigits(line),
                      static_cast<unsigned>(record * 31 + line));
      out += LineEnd;
    }
    out += FullLine("{keywords", static_cast<unsigned>(record));
    out += LineEnd;
    out += FullLine("~", static_cast<unsigned>(record * 7));
    out += LineEnd;
  }
  out += "}";
  out += LineEnd;
  out += LineEnd;
  return out;
}

// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quire-load-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir(TempDir&&) = delete;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// --- Figures --------------------------------------------------------------------

double Milliseconds(double seconds) {
  return seconds * 1000.0;
}

// --- (a) cat ------------------------------------------------------------------

double TimeCat(const fs::path& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "/bin/cat";
  std::string argument = file.string();
  std::array<char*, 3> argv = {program.data(), argument.data(), nullptr};

  const auto start = BenchClock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    throw std::system_error(spawned, std::generic_category(), "posix_spawn /bin/cat");
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waitpid");
    }
  }
  const auto stop = BenchClock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("/bin/cat failed");
  }
  return Seconds(stop - start).count();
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
  quire::console::ScreenRenderer renderer_;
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

// The screen text of row `row`, columns 1..80, as code page 437 bytes.
std::string RowText(const Grid& grid, int row) {
  std::string text;
  for (int column = 1; column <= quire::console::Columns; ++column) {
    text.push_back(static_cast<char>(grid.at(row, column).character));
  }
  return text;
}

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
  bool recordOneShown = false;
  for (int row = 2; row <= 24; ++row) {
    recordOneShown = recordOneShown ||
                     RowText(p.console.grid(), row).find("Record 01 line") != std::string::npos;
  }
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

int Run() {
  const TempDir dir;
  const fs::path file = dir.path() / "ADDR.DB";
  const std::string text = DataFileText();
  {
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) {
      throw std::runtime_error("cannot write " + file.string());
    }
  }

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

  std::printf("data file: %zu bytes, %d records x %d lines of %d characters\n", text.size(),
              quire::store::MaxRecords, quire::store::MaxLineSlots, LineLength);
  std::printf("medians of %d runs\n", Repeats);
  std::printf("  (a) cat FILE > /dev/null          %8.3f ms\n", Milliseconds(a));
  std::printf("  (b) start-up to first page        %8.3f ms\n", Milliseconds(b));
  std::printf("      the same, nothing rendered    %8.3f ms\n", Milliseconds(c));
  std::printf("  ratio (b)/(a)                     %8.2fx   aim: < 3x\n", b / a);
  std::printf("terminal output, load + first page  %8zu bytes in %d screens\n", first.bytes,
              first.presents);
  std::printf("peak RSS                            %8.1f MiB\n", PeakRssMiB());
  return 0;
}

}  // namespace

int main() {
  return quire::bench::Main("load_bench", Run);
}
