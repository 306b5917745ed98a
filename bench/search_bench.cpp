// The search benchmark. F3 (search all records) over the largest store the
// program holds: 100 records of 23 line slots of 255 characters, every slot
// examined, once with the text on the last line of every record (100 hits)
// and once with the text nowhere (no hit, so the not-found notice follows).
// Each case runs on two hosts that differ only in what Present() does:
//   shown       every screen the console presents is turned into terminal
//               bytes by console::ScreenRenderer (changed cells only) and
//               the bytes are counted, as the terminal host would write them;
//   suppressed  Present() discards the grid: nothing is rendered and no
//               byte is written. The console model still writes its cells.
// The console presents at most every 16 ms of the host's clock while the
// scan works, and always before it waits; both hosts keep real time, except
// that the notice's pause passes at once. Timed and counted: from the Enter
// that ends the answer to the search's hand-over, plus one last present so
// that the screen the scan leaves is on the terminal. Speed is reported,
// never asserted; the program fails only when a scan does not find what it
// should.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.hpp"
#include "console/host.hpp"
#include "figures.hpp"
#include "search/search.hpp"
#include "store/record_store.hpp"
#include "terminal/renderer.hpp"
#include "top/routines.hpp"
#include "ui/frame.hpp"

namespace {

using quire::console::CursorView;
using quire::console::Grid;
using quire::console::KeyPress;
using quire::console::TimePoint;
using quire::store::MaxLineSlots;
using quire::store::MaxRecords;
using BenchClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int Repeats = 200;
constexpr int LineLength = 255;
constexpr std::string_view Needle = "needle";

enum class Display : std::uint8_t {
  Shown,
  Suppressed,
  // Shown, with the host's clock stepped by the console's present interval
  // at every look, so that every poll of the scan presents: the cost of the
  // display on a machine where each step of the scan took 16 ms.
  EveryPoll,
};
constexpr auto PresentInterval = std::chrono::milliseconds(16);

// Real time, keys handed out one per wait, and the figures of the span from
// the answer's Enter on.
class BenchHost final : public quire::console::Host {
 public:
  explicit BenchHost(Display display) : display_(display) {}

  void type(std::string_view text) {
    for (const char c : text) {
      keys_.push_back(quire::console::CharKey(static_cast<std::uint8_t>(c)));
    }
    keys_.push_back(quire::console::CharKey('\r', quire::console::scan::Enter));
  }

  void Present(const Grid& grid, CursorView cursor) override {
    ++presents_;
    if (display_ != Display::Suppressed) {
      bytes_ += renderer_.Render(grid, cursor).size();
    }
  }
  std::optional<KeyPress> NextKey(TimePoint deadline) override {
    if (deadline == TimePoint::max()) {
      // The answer editor waits: one key per wait, as a typist gives them.
      if (keys_.empty()) {
        throw std::runtime_error("the program waits for a key the bench did not script");
      }
      const KeyPress key = keys_.front();
      keys_.pop_front();
      if (key.character == '\r') {
        start_ = BenchClock::now();
        bytes_ = 0;
        presents_ = 0;
      }
      return key;
    }
    // A pause (the notice's) passes at once; nothing is ever typed ahead.
    const TimePoint current = Now();
    if (deadline > current) {
      skipped_ += deadline - current;
    }
    return std::nullopt;
  }
  [[nodiscard]] TimePoint Now() const override {
    if (display_ == Display::EveryPoll) {
      skipped_ += PresentInterval;
    }
    return BenchClock::now() + skipped_;
  }
  void Bell() override {}
  quire::console::ChildOutcome RunChild(const std::string& /*program*/) override {
    return quire::console::ChildOutcome::Ran;
  }

  [[nodiscard]] BenchClock::time_point Start() const { return start_; }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] int presents() const { return presents_; }

 private:
  Display display_;
  quire::terminal::ScreenRenderer renderer_;
  std::deque<KeyPress> keys_;
  mutable BenchClock::duration skipped_{};
  BenchClock::time_point start_{};
  std::size_t bytes_ = 0;
  int presents_ = 0;
};

// A line of exactly LineLength characters from filler words: no marker
// character, no "needle" in any case.
std::string FullLine(unsigned seed) {
  static constexpr std::array<std::string_view, 8> words = {
      "alpha", "Bravo", "charlie", "DELTA", "echo", "foxtrot", "golf", "hotel 1234-5678"};
  std::string line;
  while (line.size() < static_cast<std::size_t>(LineLength)) {
    line += words.at(seed % words.size());
    line += ' ';
    seed = seed * 1103515245U + 12345U;
  }
  line.resize(LineLength);
  return line;
}

// A program with every record full and no "~" line, so that the scan looks
// at all 23 slots of each; with `hits`, the needle ends the last slot.
struct Bench {
  std::unique_ptr<BenchHost> host;
  std::unique_ptr<quire::Program> program;
};

Bench MakeBench(Display display, bool hits) {
  Bench bench{std::make_unique<BenchHost>(display), nullptr};
  bench.program = std::make_unique<quire::Program>(*bench.host, ".", quire::top::Routines(),
                                                   quire::bench::BenchDevices());
  quire::Program& p = *bench.program;
  for (int record = 1; record <= MaxRecords; ++record) {
    for (int slot = 1; slot <= MaxLineSlots; ++slot) {
      std::string line = FullLine(static_cast<unsigned>(record * 31 + slot));
      if (hits && slot == MaxLineSlots) {
        line.replace(line.size() - Needle.size(), Needle.size(), Needle);
      }
      if (!p.store.records.SetLine(record, slot, line)) {
        throw std::runtime_error("the store refused a line");
      }
    }
  }
  p.store.totalRecords = MaxRecords;
  p.store.dataFileName = "BENCH   .DB ";
  quire::ui::CompactFileName(p);
  quire::ui::ComposeStatusText(p);
  p.frame.promptText = quire::ui::prompt::ShowAll;
  quire::ui::DrawFrame(p);
  p.console.Present();  // the terminal shows a frame before the first search
  return bench;
}

struct ScanRun {
  double seconds = 0;
  std::size_t bytes = 0;
  int presents = 0;
};

ScanRun TimeScan(Bench& bench, bool hits) {
  quire::Program& p = *bench.program;
  bench.host->type(Needle);
  quire::search::SearchAllRecords(p);
  p.console.Present();
  const auto stop = BenchClock::now();
  const int expected = hits ? MaxRecords : 0;
  if (p.search.searchHits != expected || p.store.hitCount != expected) {
    throw std::runtime_error("the scan counted " + std::to_string(p.search.searchHits) +
                             " hits, not " + std::to_string(expected));
  }
  return ScanRun{Seconds(stop - bench.host->Start()).count(), bench.host->bytes(),
                 bench.host->presents()};
}

struct CaseFigures {
  double shownSeconds = 0;
  double suppressedSeconds = 0;
  double everyPollSeconds = 0;
  ScanRun shownRun;      // bytes and presents of the last shown run
  ScanRun everyPollRun;  // the same with every poll presenting
};

CaseFigures RunCase(bool hits) {
  Bench shown = MakeBench(Display::Shown, hits);
  Bench suppressed = MakeBench(Display::Suppressed, hits);
  Bench everyPoll = MakeBench(Display::EveryPoll, hits);
  TimeScan(shown, hits);  // one of each first, to warm the caches
  TimeScan(suppressed, hits);
  TimeScan(everyPoll, hits);
  std::vector<double> shownTimes;
  std::vector<double> suppressedTimes;
  std::vector<double> everyPollTimes;
  CaseFigures figures;
  for (int i = 0; i < Repeats; ++i) {
    figures.shownRun = TimeScan(shown, hits);
    shownTimes.push_back(figures.shownRun.seconds);
    suppressedTimes.push_back(TimeScan(suppressed, hits).seconds);
    figures.everyPollRun = TimeScan(everyPoll, hits);
    everyPollTimes.push_back(figures.everyPollRun.seconds);
  }
  figures.shownSeconds = quire::bench::Median(shownTimes);
  figures.suppressedSeconds = quire::bench::Median(suppressedTimes);
  figures.everyPollSeconds = quire::bench::Median(everyPollTimes);
  return figures;
}

void Report(const char* name, const CaseFigures& f) {
  const double perRecordShown = f.shownSeconds * 1e6 / MaxRecords;
  const double perRecordSuppressed = f.suppressedSeconds * 1e6 / MaxRecords;
  std::printf("%s\n", name);
  std::printf("  shown        %8.3f ms per scan  %7.2f us per record  %6zu bytes in %d screens\n",
              f.shownSeconds * 1e3, perRecordShown, f.shownRun.bytes, f.shownRun.presents);
  std::printf("  suppressed   %8.3f ms per scan  %7.2f us per record       0 bytes\n",
              f.suppressedSeconds * 1e3, perRecordSuppressed);
  std::printf("  ratio shown/suppressed %6.2fx   aim: < 2x\n",
              f.shownSeconds / f.suppressedSeconds);
  std::printf(
      "  every poll   %8.3f ms per scan  %7.2f us per record  %6zu bytes in %d screens"
      "  (%.1fx)\n",
      f.everyPollSeconds * 1e3, f.everyPollSeconds * 1e6 / MaxRecords, f.everyPollRun.bytes,
      f.everyPollRun.presents, f.everyPollSeconds / f.suppressedSeconds);
}

int Run() {
  std::printf("F3 over %d records x %d line slots of %d characters, every slot examined\n",
              MaxRecords, MaxLineSlots, LineLength);
  std::printf(
      "medians of %d runs; from the answer's Enter to the hand-over, plus the last "
      "screen\n",
      Repeats);
  std::printf("shown: every screen presented is rendered (changed cells) and its bytes counted\n");
  std::printf("suppressed: Present() discards the grid, nothing rendered or written\n");
  std::printf(
      "every poll: shown, with the clock stepped 16 ms per look so that every poll\n"
      "  presents (the display's cost if each step took 16 ms; for scale, no aim)\n");
  Report("text on the last line of every record (100 hits)", RunCase(true));
  Report("text in no record (no hit; the notice is drawn, its pause skipped)", RunCase(false));
  return 0;
}

}  // namespace

int main() {
  return quire::bench::Main("search_bench", Run);
}
