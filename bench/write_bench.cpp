// The write benchmark. F7 with no hits writes every record to a new data
// file; this times it on the largest data file the format allows (100
// records of 23 lines of 255 characters, loaded at start-up from ADDR.DB in a
// temporary directory) against copying a file of the same size with
// `dd bs=1M conv=fsync`, each the median of several interleaved runs:
//   (a) dd if=ADDR.DB of=DD.DB bs=1M conv=fsync, spawned as a process: what
//       "just putting these bytes on the disk" costs, process start and the
//       file's fsync included;
//   (b) quire: the real program started up on ADDR.DB (not timed), then F7,
//       the name OUT.DB and Enter, running the real WriteHits with the real
//       POSIX output file (temporary beside the target, one write, fsync,
//       rename, fsync of the directory), every screen rendered into terminal
//       bytes, until the viewer page after the write is complete and the
//       program waits for a key. Timed from F7 to that wait.
// Each target is removed before its run, so both always make a new file.
// Every run is checked: the file holds exactly the bytes loaded, loads back
// as 100 records, and no temporary is left beside it. Speed is reported,
// never asserted; the program fails only when a run does not do that work.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/program.hpp"
#include "console/host.hpp"
#include "figures.hpp"
#include "files/output_file.hpp"
#include "store/data_file.hpp"
#include "store/loader.hpp"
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

constexpr int Repeats = 30;
constexpr std::string_view SourceName = "ADDR.DB";
constexpr std::string_view AnswerName = "OUT.DB";
constexpr std::string_view YardstickName = "DD.DB";

// --- The output file, timed where it meets the system -----------------------

// The real POSIX output file, with the time spent in Begin (looking at the
// target, creating the temporary), Flush (the records' write) and Commit (the
// end marker's write, fsync, link, rename, fsync of the directory) added up.
// Write only appends to the file's buffer and is passed on untimed.
class TimedOutputFile final : public quire::files::OutputFile {
 public:
  TimedOutputFile(std::unique_ptr<quire::files::OutputFile> file, double& seconds)
      : file_(std::move(file)), seconds_(&seconds) {}

  bool Begin(const fs::path& target) override {
    const auto start = BenchClock::now();
    const bool ok = file_->Begin(target);
    *seconds_ += Seconds(BenchClock::now() - start).count();
    return ok;
  }
  bool Write(std::string_view bytes) override { return file_->Write(bytes); }
  bool Flush() override {
    const auto start = BenchClock::now();
    const bool ok = file_->Flush();
    *seconds_ += Seconds(BenchClock::now() - start).count();
    return ok;
  }
  bool Commit() override {
    const auto start = BenchClock::now();
    const bool ok = file_->Commit();
    *seconds_ += Seconds(BenchClock::now() - start).count();
    return ok;
  }
  void Abandon() override { file_->Abandon(); }
  [[nodiscard]] std::optional<quire::files::OutputFailure> Failure() const override {
    return file_->Failure();
  }

 private:
  std::unique_ptr<quire::files::OutputFile> file_;
  double* seconds_;
};

class TimedOutputFiles final : public quire::files::OutputFiles {
 public:
  std::unique_ptr<quire::files::OutputFile> Create() override {
    return std::make_unique<TimedOutputFile>(real_.Create(), seconds_);
  }
  double TakeSeconds() { return std::exchange(seconds_, 0.0); }

 private:
  quire::files::PosixOutputFiles real_;
  double seconds_ = 0;
};

// --- (a) dd ---------------------------------------------------------------------

// The yardstick's program: dd where it is, else cp followed by an fsync of
// the copy here.
struct Yardstick {
  std::string dd;  // empty when there is none
  std::string cp;
};

Yardstick FindYardstick() {
  Yardstick y;
  for (const char* path : {"/usr/bin/dd", "/bin/dd"}) {
    if (::access(path, X_OK) == 0) {
      y.dd = path;
      return y;
    }
  }
  for (const char* path : {"/usr/bin/cp", "/bin/cp"}) {
    if (::access(path, X_OK) == 0) {
      y.cp = path;
      return y;
    }
  }
  throw std::runtime_error("neither dd nor cp found for the yardstick");
}

double TimeYardstick(const Yardstick& y, const fs::path& from, const fs::path& to) {
  if (!y.dd.empty()) {
    return quire::bench::TimeProcess(
        {y.dd, "if=" + from.string(), "of=" + to.string(), "bs=1M", "conv=fsync", "status=none"},
        "/dev/null");
  }
  const auto start = BenchClock::now();
  quire::bench::TimeProcess({y.cp, from.string(), to.string()}, "/dev/null");
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    throw std::system_error(errno, std::generic_category(), "fsync of the copy");
  }
  ::close(fd);
  return Seconds(BenchClock::now() - start).count();
}

// --- (b) quire's F7 ----------------------------------------------------------------

// Thrown by the host when the program waits for a key after the answer's
// Enter: the viewer page after the write is on the screen.
struct WriteDone {};

// Answers the file question with Enter, then gives F7, the file name and
// Enter one key per wait; renders every screen into terminal bytes (counted,
// then dropped) and keeps the real time. Time, bytes and screens are counted
// from F7 on, and noted again at the answer's Enter.
class BenchHost final : public quire::console::Host {
 public:
  BenchHost() {
    keys_.push_back(quire::console::CharKey('\r', quire::console::scan::Enter));
    keys_.push_back(quire::console::FunctionKey(7));
    for (const char c : AnswerName) {
      keys_.push_back(quire::console::CharKey(static_cast<std::uint8_t>(c)));
    }
    keys_.push_back(quire::console::CharKey('\r', quire::console::scan::Enter));
  }

  void Present(const Grid& grid, CursorView cursor) override {
    ++presents_;
    bytes_ += renderer_.Render(grid, cursor).size();
  }
  std::optional<KeyPress> NextKey(TimePoint deadline) override {
    if (deadline != TimePoint::max()) {
      return std::nullopt;  // nothing typed ahead
    }
    if (keys_.empty()) {
      stop_ = BenchClock::now();
      throw WriteDone{};
    }
    const KeyPress key = keys_.front();
    keys_.pop_front();
    if (key == quire::console::FunctionKey(7)) {
      start_ = BenchClock::now();
      bytes_ = 0;
      presents_ = 0;
    } else if (keys_.empty()) {
      answerBytes_ = bytes_;
      answerPresents_ = presents_;
    }
    return key;
  }
  [[nodiscard]] TimePoint Now() const override { return BenchClock::now(); }
  void Bell() override { ++bells_; }
  quire::console::ChildOutcome RunChild(const std::string& /*program*/) override {
    return quire::console::ChildOutcome::Ran;
  }

  [[nodiscard]] double seconds() const { return Seconds(stop_ - start_).count(); }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }
  [[nodiscard]] int presents() const { return presents_; }
  // From the answer's Enter on: the write and the viewer page after it.
  [[nodiscard]] std::size_t writeBytes() const { return bytes_ - answerBytes_; }
  [[nodiscard]] int writePresents() const { return presents_ - answerPresents_; }
  [[nodiscard]] int bells() const { return bells_; }

 private:
  quire::terminal::ScreenRenderer renderer_;
  std::deque<KeyPress> keys_;
  BenchClock::time_point start_{};
  BenchClock::time_point stop_{};
  std::size_t bytes_ = 0;
  int presents_ = 0;
  std::size_t answerBytes_ = 0;
  int answerPresents_ = 0;
  int bells_ = 0;
};

struct WriteRun {
  double seconds = 0;
  double fileSeconds = 0;  // in the output file's Begin and Commit
  std::size_t bytes = 0;
  int presents = 0;
  std::size_t writeBytes = 0;
  int writePresents = 0;
};

WriteRun TimeWrite(const fs::path& directory, TimedOutputFiles& files) {
  static quire::printer::CupsPrinter printer;
  BenchHost host;
  std::unique_ptr<quire::Program> program;
  bool reached = false;
  try {
    quire::top::RunProgram(program, [&] {
      return std::make_unique<quire::Program>(host, directory, quire::top::Routines(),
                                              quire::Devices{printer, files});
    });
  } catch (const WriteDone&) {
    reached = true;
  }
  if (!reached || program == nullptr) {
    throw std::runtime_error("F7 ended without waiting on the viewer page");
  }
  // Every record loaded and written, the hit list empty again, record 1
  // shown in the viewer, no error and no bell.
  const quire::Program& p = *program;
  if (p.store.totalRecords != quire::store::MaxRecords ||
      p.output.writeCount != quire::store::MaxRecords || !p.store.hits.Empty() ||
      p.viewer.viewMode != quire::ViewMode::AllView || p.errors.failurePlace != 0 ||
      host.bells() != 0 || !quire::bench::WorkAreaShows(p.console.grid(), "Record 01 line")) {
    throw std::runtime_error("F7 did not end on record 1 of " +
                             std::to_string(quire::store::MaxRecords) + " records written");
  }
  return WriteRun{host.seconds(),  files.TakeSeconds(), host.bytes(),
                  host.presents(), host.writeBytes(),   host.writePresents()};
}

// --- Checks of what was written ------------------------------------------------------

std::string ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    throw std::runtime_error("cannot read " + file.string());
  }
  return text;
}

// The written file holds exactly the bytes loaded (the records were full, so
// each is written whole and the file comes out as it went in) and loads back
// as 100 records.
void CheckWritten(const fs::path& file, const std::string& expected) {
  if (fs::file_size(file) != expected.size() || ReadWholeFile(file) != expected) {
    throw std::runtime_error(file.string() + " does not hold the " +
                             std::to_string(expected.size()) + " bytes expected");
  }
  auto reader = quire::store::DataFileReader::Open(file);
  if (!reader) {
    throw std::runtime_error("cannot open " + file.string() + " to load it back");
  }
  const auto records = std::make_unique<quire::store::RecordStore>();
  std::int16_t record = 0;
  bool failed = false;
  const quire::store::LoadHooks hooks{
      .betweenLines = nullptr,
      .recordClosed = nullptr,
      .failed = [&failed](quire::store::LoadFailure /*failure*/) { failed = true; }};
  const std::int16_t total =
      quire::store::LoadRecords(*reader, *records, record, hooks).totalRecords;
  if (failed || total != quire::store::MaxRecords ||
      !records->Line(quire::store::MaxRecords, 1).starts_with("Record 00 line 01") ||
      !records->Line(quire::store::MaxRecords, quire::store::EndSlot).starts_with("~")) {
    throw std::runtime_error(file.string() + " loads back as " + std::to_string(total) +
                             " records, not " + std::to_string(quire::store::MaxRecords));
  }
}

// The directory holds the source and `written`, nothing else: no temporary
// was left behind.
void CheckNothingElse(const fs::path& directory, std::string_view written) {
  const std::set<std::string> expected = {std::string(SourceName), std::string(written)};
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  if (names != expected) {
    std::string listing;
    for (const std::string& name : names) {
      listing += " " + name;
    }
    throw std::runtime_error("the directory holds" + listing + " after writing " +
                             std::string(written));
  }
}

// Checks one run's file and removes it, so that the next run makes it anew.
void CheckAndRemove(const fs::path& directory, std::string_view name, const std::string& expected) {
  const fs::path file = directory / name;
  CheckWritten(file, expected);
  CheckNothingElse(directory, name);
  fs::remove(file);
}

int Run() {
  const quire::testing::ScratchDirectory dir("quire-write-bench");
  const fs::path source = dir.path() / SourceName;
  const fs::path yardstickTarget = dir.path() / YardstickName;
  const std::string text = quire::bench::DataFileText();
  quire::bench::WriteWholeFile(source, text);
  const Yardstick yardstick = FindYardstick();
  TimedOutputFiles files;

  // One of each first, so that both start from warm caches.
  TimeYardstick(yardstick, source, yardstickTarget);
  CheckAndRemove(dir.path(), YardstickName, text);
  const WriteRun first = TimeWrite(dir.path(), files);
  CheckAndRemove(dir.path(), AnswerName, text);

  std::vector<double> dd;
  std::vector<double> quire;
  std::vector<double> inFile;
  for (int i = 0; i < Repeats; ++i) {
    dd.push_back(TimeYardstick(yardstick, source, yardstickTarget));
    CheckAndRemove(dir.path(), YardstickName, text);
    const WriteRun run = TimeWrite(dir.path(), files);
    quire.push_back(run.seconds);
    inFile.push_back(run.fileSeconds);
    CheckAndRemove(dir.path(), AnswerName, text);
  }
  const double a = quire::bench::Median(dd);
  const double b = quire::bench::Median(quire);
  const double c = quire::bench::Median(inFile);

  std::printf("data file: %zu bytes, %d records x %d lines of %d characters, all written\n",
              text.size(), quire::store::MaxRecords, quire::store::MaxLineSlots,
              quire::bench::LineLength);
  std::printf("directory: %s\n", dir.path().parent_path().c_str());
  if (yardstick.dd.empty()) {
    std::printf("no dd here: the yardstick is cp, then an fsync of the copy\n");
  }
  std::printf("medians of %d runs, each to a new file, checked after each run\n", Repeats);
  if (yardstick.dd.empty()) {
    std::printf("  (a) cp FILE NEW + fsync            %8.3f ms\n", Milliseconds(a));
  } else {
    std::printf("  (a) dd bs=1M conv=fsync            %8.3f ms\n", Milliseconds(a));
  }
  std::printf("  (b) F7 to viewer page after write  %8.3f ms\n", Milliseconds(b));
  std::printf(
      "      of which create + commit       %8.3f ms  (writes, fsync, link, rename, fsync dir)\n",
      Milliseconds(c));
  std::printf("  ratio (b)/(a)                      %8.2fx   aim: < 2x (fsync included)\n", b / a);
  std::printf("terminal output, F7 to viewer page   %8zu bytes in %d screens\n", first.bytes,
              first.presents);
  std::printf("  of which from the answer's Enter   %8zu bytes in %d screens\n", first.writeBytes,
              first.writePresents);
  return 0;
}

}  // namespace

int main() {
  return quire::bench::Main("write_bench", Run);
}
