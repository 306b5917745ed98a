// CupsPrinter against a real scheduler. Each test lays out a private cupsd
// with cups_fixture.sh (its own configuration, socket, spool and a capture
// backend that keeps what a queue prints), starts it, and stops it again at
// the end. The client side is pointed at the private scheduler and away from
// the host's configuration (server, configuration root, home), so nothing of
// the host's own CUPS setup is read or changed.
#include "printer/cups_printer.hpp"

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/scenario.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared

namespace quire::printer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* CupsdPath = "/usr/sbin/cupsd";
// Upper bounds for waiting on the scheduler and on a job; a healthy run
// takes a fraction of them.
constexpr auto StartLimit = 10s;
constexpr auto JobLimit = 10s;
constexpr auto PollStep = 50ms;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

std::string Tail(const std::string& text, std::size_t bytes) {
  return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

using testing::EnvSetting;

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "the private cupsd needs root (it runs its capture backend as root)";
    }
    if (access(CupsdPath, X_OK) != 0 || !Shell("command -v lpadmin lpstat >/dev/null")) {
      GTEST_SKIP() << "cupsd or the CUPS client tools are not installed (scripts/install-deps.sh)";
    }
    // In /tmp whatever TMPDIR says: the socket's path has a length limit.
    scratch_.emplace("quire-cups", "/tmp");
    dir_ = scratch_->path();
    const std::string fixture = std::string(QUIRE_SOURCE_DIR) + "/tests/printer/cups_fixture.sh";
    ASSERT_TRUE(Shell("sh " + fixture + " " + dir_.string()));

    Set("CUPS_SERVER", (dir_ / "cups.sock").string());
    Set("CUPS_SERVERROOT", (dir_ / "client").string());
    Set("HOME", (dir_ / "client").string());
    Set("LPDEST", std::nullopt);
    Set("PRINTER", std::nullopt);
    Set("CUPS_ENCRYPTION", std::nullopt);
    cupsSetServer(nullptr);  // libcups keeps the server it found first

    ASSERT_NO_FATAL_FAILURE(StartScheduler());
    ASSERT_TRUE(Run("lpadmin -p q -E -v capture:/ -m raw")) << Log();
    ASSERT_TRUE(Run("lpadmin -d q")) << Log();
  }

  void TearDown() override {
    StopScheduler();
    if (HasFailure() && !dir_.empty()) {
      std::cerr << "scheduler log (end):\n"
                << Tail(ReadAll(dir_ / "log" / "error_log"), 4000) << '\n';
    }
    env_.clear();
    cupsSetServer(nullptr);
    scratch_.reset();
  }

  void Set(const char* name, const std::optional<std::string>& value) {
    env_.push_back(std::make_unique<EnvSetting>(name, value));
  }

  void StartScheduler() {
    const std::string out = (dir_ / "log" / "cupsd.out").string();
    const std::string conf = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::array<std::string, 6> args = {"cupsd", "-f", "-c", conf, "-s", files};
    std::array<char*, args.size() + 1> argv{};
    for (std::size_t i = 0; i < args.size(); ++i) {
      argv[i] = args[i].data();
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, CupsdPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    cupsd_ = pid;

    const auto limit = std::chrono::steady_clock::now() + StartLimit;
    while (Output("lpstat -r").find("scheduler is running") == std::string::npos) {
      int status = 0;
      if (waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
        cupsd_ = -1;
        FAIL() << "cupsd ended at start:\n" << ReadAll(out) << Log();
      }
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "cupsd did not come up\n" << Log();
      std::this_thread::sleep_for(PollStep);
    }
  }

  // Ends the scheduler at once, as a crash or the OOM killer would.
  void KillScheduler() {
    if (cupsd_ <= 0) {
      return;
    }
    kill(cupsd_, SIGKILL);
    int status = 0;
    waitpid(cupsd_, &status, 0);
    cupsd_ = -1;
  }

  void StopScheduler() {
    if (cupsd_ <= 0) {
      return;
    }
    kill(cupsd_, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + StartLimit;
    int status = 0;
    while (waitpid(cupsd_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        ADD_FAILURE() << "cupsd did not end on SIGTERM";
        kill(cupsd_, SIGKILL);
        waitpid(cupsd_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(PollStep);
    }
    cupsd_ = -1;
  }

  // The test drives the fixture script and the CUPS command-line tools
  // through the shell; every command line is the test's own.
  static bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;  // NOLINT(cert-env33-c)
  }

  // Runs a CUPS command against the private scheduler; true when it exits 0.
  [[nodiscard]] bool Run(const std::string& command) const {
    return Shell(command + " >>" + (dir_ / "log" / "commands.out").string() + " 2>&1");
  }

  // The standard output of a command.
  static std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");  // NOLINT(cert-env33-c)
    if (pipe == nullptr) {
      return text;
    }
    std::array<char, 256> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
      text.append(buffer.data(), got);
    }
    pclose(pipe);
    return text;
  }

  [[nodiscard]] std::string Log() const {
    return Tail(ReadAll(dir_ / "log" / "commands.out"), 2000);
  }

  // What the capture backend received, and the titles of the jobs it took.
  [[nodiscard]] std::string Capture() const { return ReadAll(dir_ / "capture"); }
  [[nodiscard]] std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    std::istringstream in(ReadAll(dir_ / "capture.titles"));
    for (std::string line; std::getline(in, line);) {
      titles.push_back(line);
    }
    return titles;
  }

  // Waits until `count` jobs have come through the capture backend.
  [[nodiscard]] bool WaitForJobs(std::size_t count) const {
    const auto limit = std::chrono::steady_clock::now() + JobLimit;
    while (Titles().size() < count) {
      if (std::chrono::steady_clock::now() > limit) {
        return false;
      }
      std::this_thread::sleep_for(PollStep);
    }
    return true;
  }

  // The jobs the scheduler still holds (not completed, not cancelled).
  static std::string QueuedJobs() { return Output("lpstat -o"); }

  std::optional<testing::ScratchDirectory> scratch_;
  fs::path dir_;
  pid_t cupsd_ = -1;
  std::vector<std::unique_ptr<EnvSetting>> env_;
};

TEST_F(CupsPrinterTest, JobArrivesAsUtf8LinesEndedByCrLf) {
  const std::string digits = "1234567890";
  std::string hundred;
  for (int i = 0; i < 10; ++i) {
    hundred += digits;
  }
  const std::string eighty = hundred.substr(0, 80);
  {
    CupsPrinter printer;
    ASSERT_TRUE(printer.StartJob("quire hits"));
    EXPECT_TRUE(printer.SendLine("Smith, John"));
    EXPECT_TRUE(printer.SendLine("\u2554\u2550\u2550\u2557 \u2502x\u2502"));  // box drawing
    EXPECT_TRUE(printer.SendLine("Caf\u00E9 M\u00FCller \u00A35"));  // accented, pound sign
    EXPECT_TRUE(printer.SendLine(hundred));
    EXPECT_TRUE(printer.SendLine(eighty));
    EXPECT_TRUE(printer.SendLine("\tend"));
    ASSERT_TRUE(printer.FinishJob());
  }
  ASSERT_TRUE(WaitForJobs(1)) << "the job did not come through";
  const std::string expected =
      "Smith, John\r\n"
      "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 "
      "\xE2\x94\x82x\xE2\x94\x82\r\n"
      "Caf\xC3\xA9 M\xC3\xBCller \xC2\xA3"
      "5\r\n" +
      eighty + "\r\n" + digits + digits + "\r\n" + eighty +
      "\r\n\r\n"
      "\tend\r\n";
  EXPECT_EQ(Capture(), expected);
  EXPECT_EQ(Titles(), std::vector<std::string>{"quire hits"});
  EXPECT_EQ(QueuedJobs(), "");
}

TEST_F(CupsPrinterTest, StoppedOrRejectingQueueIsNotReady) {
  struct Case {
    const char* name;
    const char* makeNotReady;
    const char* undo;
  };
  const std::array<Case, 2> cases = {{
      {"stopped", "cupsdisable q", "cupsenable q"},
      {"rejecting jobs", "cupsreject q", "cupsaccept q"},
  }};
  for (const Case& c : cases) {
    ASSERT_TRUE(Run(c.makeNotReady)) << c.name << Log();
    CupsPrinter printer;
    EXPECT_FALSE(printer.StartJob("quire hits")) << c.name;
    EXPECT_FALSE(printer.SendLine("nothing")) << c.name;
    EXPECT_FALSE(printer.FinishJob()) << c.name;
    printer.CancelJob();  // nothing open: harmless
    EXPECT_EQ(QueuedJobs(), "") << c.name << ": a job was left on the queue";
    ASSERT_TRUE(Run(c.undo)) << c.name << Log();
  }
  // The same queue, ready again, prints: the refusals came from its state.
  CupsPrinter printer;
  ASSERT_TRUE(printer.StartJob("ready again"));
  ASSERT_TRUE(printer.SendLine("ok"));
  ASSERT_TRUE(printer.FinishJob());
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_EQ(Capture(), "ok\r\n");
  EXPECT_EQ(Titles(), std::vector<std::string>{"ready again"});
}

TEST_F(CupsPrinterTest, NoDestinationIsNotReady) {
  {
    const EnvSetting lpdest("LPDEST", "absent");
    CupsPrinter printer;
    EXPECT_FALSE(printer.StartJob("quire hits")) << "LPDEST names no queue";
  }
  ASSERT_TRUE(Run("lpadmin -x q")) << Log();
  CupsPrinter printer;
  EXPECT_FALSE(printer.StartJob("quire hits")) << "the scheduler has no default";
  EXPECT_EQ(QueuedJobs(), "");
}

TEST_F(CupsPrinterTest, NoLibcupsIsNotReady) {
  // The scheduler is up and has a default queue; only the library is missing.
  CupsPrinter printer("libquire-no-such-cups.so.2");
  EXPECT_FALSE(printer.StartJob("quire hits"));
  EXPECT_FALSE(printer.SendLine("x"));
  EXPECT_FALSE(printer.FinishJob());
  printer.CancelJob();
  EXPECT_EQ(QueuedJobs(), "");
}

TEST_F(CupsPrinterTest, NoSchedulerIsNotReady) {
  const EnvSetting server("CUPS_SERVER", (dir_ / "nobody.sock").string());
  cupsSetServer(nullptr);
  CupsPrinter printer;
  EXPECT_FALSE(printer.StartJob("quire hits"));
  EXPECT_FALSE(printer.SendLine("nothing"));
  printer.CancelJob();
}

TEST_F(CupsPrinterTest, JobDroppedMidwayPrintsNothing) {
  {
    CupsPrinter printer;
    ASSERT_TRUE(printer.StartJob("cancelled"));
    ASSERT_TRUE(printer.SendLine("first line"));
    ASSERT_TRUE(printer.SendLine("second line"));
    printer.CancelJob();
    printer.CancelJob();  // twice is harmless
  }
  {
    CupsPrinter printer;
    PrintJob job(printer);
    ASSERT_TRUE(job.Start("abandoned"));
    ASSERT_TRUE(job.SendLine("left behind"));
  }  // the guard drops it
  {
    CupsPrinter printer;
    ASSERT_TRUE(printer.StartJob("left open"));
    ASSERT_TRUE(printer.SendLine("printer goes away"));
  }  // the printer drops it
  // Jobs print in order, so once a later job is through, the dropped ones
  // would have been too.
  CupsPrinter printer;
  ASSERT_TRUE(printer.StartJob("marker"));
  ASSERT_TRUE(printer.SendLine("marker"));
  ASSERT_TRUE(printer.FinishJob());
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_EQ(Capture(), "marker\r\n");
  EXPECT_EQ(Titles(), std::vector<std::string>{"marker"});
  EXPECT_EQ(QueuedJobs(), "") << "a dropped job is still held";
}

TEST_F(CupsPrinterTest, SchedulerGoneMidwayIsAFailureNotACrash) {
  struct sigaction before {};
  before.sa_handler = SIG_DFL;
  sigemptyset(&before.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &before, nullptr), 0);
  CupsPrinter printer;
  ASSERT_TRUE(printer.StartJob("quire hits"));
  ASSERT_TRUE(printer.SendLine("before"));
  StopScheduler();
  // libcups buffers the upload, so the loss shows at a later line or at the
  // end; either way it is a refusal, and the lost connection raises no
  // SIGPIPE that would end the program.
  const std::string line(79, 'x');
  bool refused = false;
  for (int i = 0; i < 10000 && !refused; ++i) {
    refused = !printer.SendLine(line);
  }
  EXPECT_FALSE(printer.FinishJob());
  printer.CancelJob();
  // libcups would have left SIGPIPE ignored for the rest of the program.
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// F8 through the whole program on the real scheduler: what the hits put on
// paper.
TEST_F(CupsPrinterTest, F8PrintsTheHits) {
  CupsPrinter printer;
  testing::Scenario s;
  s.usePrinter(printer);
  const std::string street = std::string("Lindenstra\xE1") + "e 41";
  s.file("ADDR.DB", testing::Lines({"M\x81ller, J\x81rgen", "{family", street, "~", "Smith, Anna",
                                    "~", "}", ""}));
  s.host.key(testing::Enter).check([&s] { testing::SetHits(*s.program, {2, 1}); });
  s.host.key(testing::F(8));
  s.host.check([&] {
    ASSERT_TRUE(WaitForJobs(1)) << "the job did not come through";
    EXPECT_EQ(Capture(),
              "Smith, Anna\r\n"
              "M\xC3\xBCller, J\xC3\xBCrgen\r\n"
              "Lindenstra\xC3\x9F"
              "e 41\r\n");
    EXPECT_EQ(Titles(), std::vector<std::string>{"ADDR.DB"});
    EXPECT_EQ(s.text(25, 1, 14), "Show Records -");
  });
  s.run();
}

// A real printer that calls `afterFirstLine` once, right after the first
// line of a job has been handed on: where a test pulls the scheduler away
// in the middle of a job.
class InterruptedPrinter final : public Printer {
 public:
  explicit InterruptedPrinter(std::function<void()> afterFirstLine)
      : afterFirstLine_(std::move(afterFirstLine)) {}
  bool StartJob(std::string_view title) override { return real_.StartJob(title); }
  bool SendLine(std::string_view text) override {
    const bool sent = real_.SendLine(text);
    if (afterFirstLine_) {
      std::exchange(afterFirstLine_, nullptr)();
    }
    return sent;
  }
  bool FinishJob() override { return real_.FinishJob(); }
  void CancelJob() noexcept override { real_.CancelJob(); }

 private:
  CupsPrinter real_;
  std::function<void()> afterFirstLine_;
};

// A real printer that calls `beforeStart` as a job is asked for: where a
// test looks at what the terminal shows while the program waits.
class WatchedPrinter final : public Printer {
 public:
  explicit WatchedPrinter(std::function<void()> beforeStart)
      : beforeStart_(std::move(beforeStart)) {}
  bool StartJob(std::string_view title) override {
    beforeStart_();
    return real_.StartJob(title);
  }
  bool SendLine(std::string_view text) override { return real_.SendLine(text); }
  bool FinishJob() override { return real_.FinishJob(); }
  void CancelJob() noexcept override { real_.CancelJob(); }

 private:
  CupsPrinter real_;
  std::function<void()> beforeStart_;
};

// A scheduler that takes connections but never answers (stopped, wedged):
// the terminal shows the PRINTING line over a cleared page while the
// program waits, and " Printer Not Ready" comes at the printer's own bound
// of ten seconds a call, not at libcups' minute.
TEST_F(CupsPrinterTest, F8OnAHungSchedulerShowsWhereItIsAndGivesUp) {
  testing::Scenario s;
  std::string promptShown;
  std::string pageShown;
  WatchedPrinter printer([&] {
    promptShown = testing::rowText(s.host.lastScreen(), 25);
    pageShown = testing::rowText(s.host.lastScreen(), 3);
  });
  s.usePrinter(printer);
  s.file("ADDR.DB", testing::Lines({"Smith, Anna", "~", "}", ""}));
  std::chrono::steady_clock::time_point pressed;
  s.host.key(testing::Enter).check([&] {
    testing::SetHits(*s.program, {1});
    ASSERT_EQ(kill(cupsd_, SIGSTOP), 0);
    pressed = std::chrono::steady_clock::now();
  });
  s.host.key(testing::F(8));
  s.host.check([&] {
    const auto waited = std::chrono::steady_clock::now() - pressed;
    EXPECT_EQ(s.text(10, 18, 41), " Printer Not Ready      ");
    EXPECT_LT(waited, 25s) << "the printer was waited on past its bound";
  });
  s.host.type("x");
  EXPECT_EQ(s.run(), std::nullopt);
  kill(cupsd_, SIGCONT);
  EXPECT_TRUE(promptShown.starts_with("PRINTING")) << promptShown;
  EXPECT_EQ(pageShown, testing::Blank()) << "the viewer page was still on the terminal";
}

// F8 when the printer cannot take the job: " Printer Not Ready      ", the
// viewer after a key, and no job, whole or half, ever comes out, not even
// once the scheduler is back and the queue ready again.
TEST_F(CupsPrinterTest, F8OnAPrinterThatIsNotReadyLeavesNoJob) {
  enum class Fault : std::uint8_t { NoScheduler, Stopped, Rejecting, KilledMidJob };
  struct Case {
    const char* name;
    Fault fault;
  };
  const std::array<Case, 4> cases = {{
      {"no scheduler", Fault::NoScheduler},
      {"a stopped queue", Fault::Stopped},
      {"a rejecting queue", Fault::Rejecting},
      {"the scheduler killed in the middle of a job", Fault::KilledMidJob},
  }};
  std::size_t markers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterruptedPrinter printer([this, &c] {
      if (c.fault == Fault::KilledMidJob) {
        KillScheduler();
      }
    });
    testing::Scenario s;
    s.usePrinter(printer);
    // Three records of printable lines: the job is under way when the
    // scheduler goes.
    std::string cards;
    for (int record = 1; record <= 3; ++record) {
      for (int line = 1; line <= 20; ++line) {
        cards +=
            testing::Lines({"record " + std::to_string(record) + " line " + std::to_string(line)});
      }
      cards += testing::Lines({"~"});
    }
    s.file("ADDR.DB", cards + testing::Lines({"}", ""}));
    s.host.key(testing::Enter).check([&] {
      testing::SetHits(*s.program, {1, 2, 3});
      switch (c.fault) {
        case Fault::NoScheduler:
          StopScheduler();
          break;
        case Fault::Stopped:
          ASSERT_TRUE(Run("cupsdisable q")) << Log();
          break;
        case Fault::Rejecting:
          ASSERT_TRUE(Run("cupsreject q")) << Log();
          break;
        case Fault::KilledMidJob:
          break;
      }
    });
    s.host.key(testing::F(8));
    s.host.check([&] {
      EXPECT_EQ(s.text(10, 18, 41), " Printer Not Ready      ");
      EXPECT_EQ(s.text(12, 1, 57), "+++++++++++++++ Press Any Key To Continue +++++++++++++++");
    });
    s.host.type("x");
    s.host.check([&] { EXPECT_EQ(s.text(25, 74, 76), " 1 "); });
    EXPECT_EQ(s.run(), std::nullopt);

    // The scheduler back, the queue ready: the only job that prints is a
    // marker sent after it, and the scheduler holds no other.
    if (cupsd_ <= 0) {
      ASSERT_NO_FATAL_FAILURE(StartScheduler());
    }
    ASSERT_TRUE(Run("cupsenable q && cupsaccept q")) << Log();
    CupsPrinter marker;
    ASSERT_TRUE(marker.StartJob("marker"));
    ASSERT_TRUE(marker.SendLine("marker"));
    ASSERT_TRUE(marker.FinishJob());
    ++markers;
    ASSERT_TRUE(WaitForJobs(markers)) << "the marker did not come through";
    EXPECT_EQ(Titles(), std::vector<std::string>(markers, "marker"));
    EXPECT_EQ(Capture(), Repeated("marker\r\n", markers));
    EXPECT_EQ(QueuedJobs(), "") << "a job is still held";
    EXPECT_EQ(Output("lpstat -W completed -o"), "") << "a job completed";
  }
}

}  // namespace
}  // namespace quire::printer
