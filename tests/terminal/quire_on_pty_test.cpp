// The real binary on a pseudo-terminal of the test's own, for the faults a
// terminal can throw at it: hang-ups, stops from outside, a slow line. The
// test plays the terminal (libvterm reads what the program writes) and the
// login shell: a session process owns the terminal and runs quire as the
// foreground job in a process group of its own, as a job-control shell
// does, so that a stop signal really stops it. The session process reports
// how quire ended and the CPU time it used.
//
// The binary is the one this build made, or the one QUIRE_BINARY names (the
// release binary is tried that way too).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/screen.hpp"
#include "support/files.hpp"
#include "support/pty.hpp"
#include "support/vterm_screen.hpp"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names it here

namespace quire {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::ModesOf;
using testsupport::PseudoTerminal;
using testsupport::SameModes;

constexpr auto kPatience = 10s;

std::string QuireBinary() {
  const char* named = std::getenv("QUIRE_BINARY");  // NOLINT(concurrency-mt-unsafe)
  return named != nullptr && *named != '\0' ? named : QUIRE_BINARY_DEFAULT;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRE_TESTS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUIRE_TESTS_SANITIZED 1
#endif

// Whether the binary under test is this build's own and built with
// AddressSanitizer, which needs /proc for its own work.
bool SanitizedBinary() {
#if defined(QUIRE_TESTS_SANITIZED)
  return QuireBinary() == QUIRE_BINARY_DEFAULT;
#else
  return false;
#endif
}

bool IsRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// What a user sees of the screen, row by row: the text, and the colours of
// every cell (a blank shows no foreground).
std::vector<std::string> Snapshot(const testsupport::VTermScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= console::Rows; ++row) {
    std::ostringstream colours;
    for (int column = 1; column <= console::Columns; ++column) {
      const testsupport::CellColours cell = screen.cellColours(row, column);
      if (screen.cellText(row, column) == U' ') {
        colours << '-';
      } else {
        colours << std::hex << cell.foreground + 1;
      }
      colours << std::hex << cell.background + 1;
    }
    rows.push_back(screen.rowText(row) + " | " + colours.str());
  }
  return rows;
}

// The rows in which two snapshots differ, for a failure message; empty when
// they are the same.
std::string Differences(const std::vector<std::string>& seen,
                        const std::vector<std::string>& expected) {
  std::ostringstream out;
  for (std::size_t row = 0; row < std::max(seen.size(), expected.size()); ++row) {
    const std::string a = row < seen.size() ? seen[row] : "(none)";
    const std::string b = row < expected.size() ? expected[row] : "(none)";
    if (a != b) {
      out << "row " << row + 1 << ":\n  seen     " << a << "\n  expected " << b << "\n";
    }
  }
  return out.str();
}

// What is left of terminal output when its control sequences, carriage
// returns and line feeds are taken out: the text it would show.
std::string PrintedText(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) {
        ++i;
      }
    } else if (byte == '\x1b') {
      ++i;
    } else if (byte != '\r' && byte != '\n') {
      text += byte;
    }
  }
  return text;
}

// CPU time (user and system) a live process has used, from /proc.
std::chrono::milliseconds CpuTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command name, which is in parentheses: state is the
  // first, utime the 12th and stime the 13th.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int index = 1; index <= 13 && fields >> field; ++index) {
    if (index >= 12) {
      ticks += std::stol(field);
    }
  }
  return std::chrono::milliseconds{ticks * 1000 / ::sysconf(_SC_CLK_TCK)};
}

char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  const auto giveUp = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= giveUp) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// How the terminal takes what the program writes.
struct Line {
  std::size_t piece = 4096;            // bytes read at a time
  std::chrono::microseconds pause{0};  // between two reads
  bool backlog = false;                // the terminal's buffer kept full before each step
  bool nonBlocking = false;            // the program's descriptor in non-blocking mode
};

struct Launch {
  Line line{};
  bool separateInput = false;  // standard input on a terminal of its own
  bool hangUpIgnored = false;  // as under nohup
  bool kitty = false;          // the terminal answers the kitty keyboard query
  bool withoutProc = false;    // a system without /proc (an empty one over it)
};

// What the session process reports: quire's process id first, then how it
// ended and the CPU time it used in all.
struct Ending {
  int status = 0;
  long cpuMicroseconds = 0;
};

// quire running in a session of its own on a pseudo-terminal, in a scratch directory
// that holds a copy of the sample file.
class RunningQuire {
 public:
  explicit RunningQuire(const Launch& launch) : line_(launch.line) {
    std::filesystem::copy_file(std::filesystem::path{QUIRE_SOURCE_DIR} / "examples/ADDR.DB",
                               directory_.At("ADDR.DB"));
    before_ = ModesOf(terminal_.slave());
    std::array<int, 2> report{};
    if (::pipe2(report.data(), O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe");
    }
    const std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) {
      envp.push_back(
          const_cast<char*>(entry.c_str()));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
    envp.push_back(nullptr);
    const std::string binary = QuireBinary();
    const std::string workDir = directory_.path().string();
    if (launch.separateInput) {
      input_.emplace();
    }
    const std::string inputPath = input_ ? input_->name() : std::string{};
    session_ = ::fork();
    if (session_ < 0) {
      throw std::runtime_error("no session process");
    }
    if (session_ == 0) {
      ::close(report[0]);
      RunSession(launch, binary, workDir, inputPath, envp.data(), report[1]);
    }
    ::close(report[1]);
    report_ = report[0];
    pid_t pid = 0;
    if (!ReadReport(&pid, sizeof pid)) {
      throw std::runtime_error("the session process did not start quire");
    }
    pid_ = pid;
    if (launch.kitty) {
      // The query comes once the terminal is raw, so the answer is not echoed.
      if (!readUntil([&] { return written_.find("\x1b[?u") != std::string::npos; })) {
        throw std::runtime_error("quire did not ask for the kitty keyboard flags");
      }
      type("\x1b[?0u\x1b[?62;c");
    }
  }
  RunningQuire(const RunningQuire&) = delete;
  RunningQuire& operator=(const RunningQuire&) = delete;
  RunningQuire(RunningQuire&&) = delete;
  RunningQuire& operator=(RunningQuire&&) = delete;
  ~RunningQuire() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::kill(pid_, SIGCONT);
    }
    ::kill(session_, SIGKILL);
    ::waitpid(session_, nullptr, 0);
    ::close(report_);
  }

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The directory it runs in.
  [[nodiscard]] const testing::ScratchDirectory& directory() const { return directory_; }
  [[nodiscard]] PseudoTerminal& terminal() { return terminal_; }
  [[nodiscard]] PseudoTerminal& input() { return input_ ? *input_ : terminal_; }
  [[nodiscard]] const testsupport::VTermScreen& screen() const { return screen_; }
  [[nodiscard]] const termios& modesBefore() const { return before_; }
  // Everything read from the terminal so far.
  [[nodiscard]] const std::string& written() const { return written_; }

  void type(std::string_view keys) { ASSERT_TRUE(input().type(keys)); }

  // Reads what the program writes, at the line's pace, until `done` holds;
  // false when it did not within the patience.
  bool readUntil(const std::function<bool()>& done) {
    const auto giveUp = Clock::now() + kPatience;
    while (!done()) {
      if (Clock::now() >= giveUp) {
        return false;
      }
      readSome(10);
    }
    return true;
  }

  bool readUntilRow(int row, std::string_view text) {
    const bool shown =
        readUntil([&] { return screen_.rowText(row).find(text) != std::string::npos; });
    if (!shown) {
      ADD_FAILURE() << "row " << row << " never showed \"" << text << "\"; it shows \""
                    << screen_.rowText(row) << "\"";
    }
    return shown;
  }

  bool readUntilShown(std::string_view text) {
    return readUntil([&] {
      for (int row = 1; row <= console::Rows; ++row) {
        if (screen_.rowText(row).find(text) != std::string::npos) {
          return true;
        }
      }
      return false;
    });
  }

  // Reads what has come, without waiting.
  void readWhatCame() { (void)readSome(0); }

  // Reads until the program has written nothing for a while.
  void settle() {
    auto quietSince = Clock::now();
    while (Clock::now() - quietSince < 200ms) {
      if (readSome(20)) {
        quietSince = Clock::now();
      }
    }
  }

  // Fills the terminal's output buffer with cursor saves and restores, which
  // change nothing on the screen, so that what the program writes next is
  // taken a piece at a time as the terminal reads on.
  void fillBacklog() {
    const int fd = terminal_.slave();
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string filler;
    for (int i = 0; i < 256; ++i) {
      filler +=
          "\x1b"
          "7\x1b"
          "8";
    }
    std::size_t done = 0;
    std::size_t total = 0;
    for (;;) {
      const ssize_t written = ::write(fd, filler.data() + done, filler.size() - done);
      if (written <= 0) {
        break;
      }
      done = (done + static_cast<std::size_t>(written)) % filler.size();
      total += static_cast<std::size_t>(written);
    }
    ::fcntl(fd, F_SETFL, flags);
    EXPECT_GE(total, filler.size()) << "the terminal's buffer was not filled";
    // A save or restore cut in two is finished once there is room.
    if (done % 4 != 0) {
      readSome(0);
      const std::size_t rest = 4 - done % 4;
      ASSERT_EQ(::write(fd, filler.data() + done, rest), static_cast<ssize_t>(rest));
    }
  }

  // Fills what fillBacklog() left free with NULs, which a terminal ignores,
  // and reads nothing more: the terminal takes no further byte.
  void fillToTheBrim() {
    const int fd = terminal_.slave();
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const char nul = '\0';
    while (::write(fd, &nul, 1) == 1) {
    }
    ::fcntl(fd, F_SETFL, flags);
  }

  // Everything written from now on, until the program ends.
  std::string readToTheEnd() {
    std::string all;
    const auto giveUp = Clock::now() + kPatience;
    while (Clock::now() < giveUp) {
      pollfd ready{terminal_.master(), POLLIN, 0};
      if (::poll(&ready, 1, 20) != 1) {
        if (ended_) {
          break;
        }
        (void)pollEnding();
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t count = ::read(terminal_.master(), buffer.data(), buffer.size());
      if (count <= 0) {
        break;
      }
      all.append(buffer.data(), static_cast<std::size_t>(count));
    }
    screen_.Feed(all);
    written_ += all;
    return all;
  }

  // How the program ended, waiting at most the patience.
  std::optional<Ending> ending() {
    if (WaitUntil([&] { return pollEnding(); })) {
      return ending_;
    }
    return std::nullopt;
  }

  // Whether quire is stopped, waiting for it at most the patience.
  [[nodiscard]] bool stopped() const {
    return WaitUntil([&] { return StateOf(pid_) == 'T'; });
  }

 private:
  static bool WriteSome(int fd, std::string_view bytes) {
    return ::write(fd, bytes.data(), bytes.size()) > 0;
  }

  static std::vector<std::string> Environment() {
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text{*entry};
      const std::string_view name = text.substr(0, text.find('='));
      if (name != "TERM" && name != "COMSPEC" && name != "SHELL" && name != "PS1" &&
          name != "ENV" && name != "LC_ALL") {
        out.emplace_back(text);
      }
    }
    out.emplace_back("TERM=xterm-256color");
    out.emplace_back("SHELL=/bin/sh");
    out.emplace_back("PS1=shell-prompt> ");
    out.emplace_back("LC_ALL=C.UTF-8");
    return out;
  }

  // The session process: a new session with the terminal as its controlling
  // terminal, quire in a foreground process group of its own, waited for.
  // Only async-signal-safe calls after fork().
  [[noreturn]] void RunSession(const Launch& launch, const std::string& binary,
                               const std::string& workDir, const std::string& inputPath,
                               char* const* envp, int reportFd) const {
    // The terminal's other ends belong to the test alone.
    ::close(terminal_.master());
    if (input_) {
      ::close(input_->master());
    }
    (void)std::signal(SIGHUP, SIG_IGN);
    ::setsid();
    const int tty = ::open(terminal_.name().c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) {
      ::_exit(101);
    }
    if (launch.line.nonBlocking) {
      ::fcntl(tty, F_SETFL, ::fcntl(tty, F_GETFL) | O_NONBLOCK);
    }
    const int in = inputPath.empty() ? tty : ::open(inputPath.c_str(), O_RDWR | O_NOCTTY);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigset_t old;
      ::sigprocmask(SIG_BLOCK, &ttou, &old);
      ::tcsetpgrp(tty, ::getpid());
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      (void)std::signal(SIGHUP, launch.hangUpIgnored ? SIG_IGN : SIG_DFL);
      if (launch.withoutProc && (::unshare(CLONE_NEWNS) != 0 ||
                                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                                 ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
        ::_exit(104);
      }
      ::dup2(in, STDIN_FILENO);
      ::dup2(tty, STDOUT_FILENO);
      ::dup2(tty, STDERR_FILENO);
      if (::chdir(workDir.c_str()) != 0) {
        ::_exit(102);
      }
      const std::array<char*, 2> argv = {const_cast<char*>(binary.c_str()),  // NOLINT
                                         nullptr};
      ::execve(binary.c_str(), argv.data(), envp);
      ::_exit(103);
    }
    [[maybe_unused]] ssize_t written = ::write(reportFd, &child, sizeof child);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const Ending ending{status, (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000L +
                                    usage.ru_utime.tv_usec + usage.ru_stime.tv_usec};
    written = ::write(reportFd, &ending, sizeof ending);
    ::_exit(0);
  }

  bool ReadReport(void* into, std::size_t size) const {
    pollfd ready{report_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds{kPatience}.count())) != 1) {
      return false;
    }
    return ::read(report_, into, size) == static_cast<ssize_t>(size);
  }

  bool pollEnding() {
    if (ended_) {
      return true;
    }
    pollfd ready{report_, POLLIN, 0};
    if (::poll(&ready, 1, 0) == 1 &&
        ::read(report_, &ending_, sizeof ending_) == static_cast<ssize_t>(sizeof ending_)) {
      ended_ = true;
    }
    return ended_;
  }

  // One read of at most a piece, then the line's pause; whether anything came.
  bool readSome(int waitMs) {
    pollfd ready{terminal_.master(), POLLIN, 0};
    if (terminal_.master() < 0 || ::poll(&ready, 1, waitMs) != 1) {
      return false;
    }
    std::array<char, 4096> buffer{};
    const ssize_t count =
        ::read(terminal_.master(), buffer.data(), std::min(buffer.size(), line_.piece));
    if (count <= 0) {
      return false;
    }
    screen_.Feed(std::string_view{buffer.data(), static_cast<std::size_t>(count)});
    written_.append(buffer.data(), static_cast<std::size_t>(count));
    std::this_thread::sleep_for(line_.pause);
    return true;
  }

  Line line_;
  testing::ScratchDirectory directory_;
  PseudoTerminal terminal_;
  std::optional<PseudoTerminal> input_;
  termios before_{};
  testsupport::VTermScreen screen_;
  std::string written_;
  pid_t session_ = -1;
  pid_t pid_ = -1;
  int report_ = -1;
  bool ended_ = false;
  Ending ending_;
};

std::string Described(int status) {
  if (WIFEXITED(status)) {
    return "exited with " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

// Start-up question, Enter, and the first record.
void LoadTheSample(RunningQuire& quire) {
  ASSERT_TRUE(quire.readUntilRow(25, "DATA File to Load ?"));
  quire.type("\r");
  ASSERT_TRUE(quire.readUntilRow(25, "Search Record No. 1"));
  ASSERT_TRUE(quire.readUntilRow(3, "Abernathy, Clara"));
  quire.settle();
}

// --- The terminal closed under the program -----------------------------------

struct Closing {
  const char* name;
  Launch launch;
  std::function<void(RunningQuire&)> close;
  bool outputStays;  // whether the test can still read what it writes
};

TEST(QuireOnAPty, ClosedUnderItTheProgramEndsAtOnceAndWritesNoMore) {
  const std::vector<Closing> cases = {
      {"hang-up signal", Launch{}, [](RunningQuire& q) { ::kill(q.pid(), SIGHUP); }, true},
      {"the other end gone", Launch{}, [](RunningQuire& q) { q.terminal().closeMaster(); }, false},
      {"the other end gone, hang-ups ignored", Launch{.hangUpIgnored = true},
       [](RunningQuire& q) { q.terminal().closeMaster(); }, false},
      {"end of input", Launch{.separateInput = true},
       [](RunningQuire& q) { q.input().closeMaster(); }, true},
      {"the other end gone while the shell runs", Launch{},
       [](RunningQuire& q) {
         q.type("\x1b[21~");  // F10
         EXPECT_TRUE(q.readUntilShown("shell-prompt>"));
         q.terminal().closeMaster();
       },
       false},
  };
  for (const Closing& c : cases) {
    SCOPED_TRACE(c.name);
    RunningQuire quire(c.launch);
    ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
    const std::vector<std::string> shown = Snapshot(quire.screen());
    const auto cpuBefore = CpuTimeOf(quire.pid());

    c.close(quire);
    const std::string after = c.outputStays ? quire.readToTheEnd() : std::string{};
    const std::optional<Ending> ending = quire.ending();
    ASSERT_TRUE(ending.has_value()) << "still running";
    EXPECT_EQ(Described(ending->status), "exited with 1");
    // Ending costs little: a program that spun on the dead terminal would
    // have burnt the time it took to notice.
    const auto cpuAfter = std::chrono::microseconds{ending->cpuMicroseconds} - cpuBefore;
    EXPECT_LT(cpuAfter, 500ms);
    // Only the modes are handed back: no text, and the picture as it was
    // (the cursor going below it may scroll it up one line).
    EXPECT_EQ(PrintedText(after), "");
    if (c.outputStays) {
      const std::vector<std::string> now = Snapshot(quire.screen());
      EXPECT_TRUE(now == shown || std::equal(shown.begin() + 1, shown.end(), now.begin()))
          << "the picture changed";
    }
  }
}

// --- Terminated ------------------------------------------------------------------

TEST(QuireOnAPty, TerminatedItGivesTheTerminalBackEvenWhenTheTerminalTakesNothing) {
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "a terminal that reads nothing more" : "a terminal that reads");
    RunningQuire quire(Launch{.kitty = true});
    ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
    ASSERT_NE(quire.written().find("\x1b[>1u"), std::string::npos) << "no kitty flags pushed";
    EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));
    if (frozen) {
      quire.fillBacklog();
      quire.fillToTheBrim();
    }
    const std::size_t before = quire.written().size();

    ::kill(quire.pid(), SIGTERM);
    const std::string after = frozen ? std::string{} : quire.readToTheEnd();
    const std::optional<Ending> ending = quire.ending();
    ASSERT_TRUE(ending.has_value()) << "still running";
    EXPECT_EQ(Described(ending->status), "killed by signal 15");
    EXPECT_TRUE(SameModes(ModesOf(quire.terminal().slave()), quire.modesBefore()));
    if (!frozen) {
      // The kitty flags popped, then the cursor shown; no text.
      const std::size_t pop = after.find("\x1b[<u");
      ASSERT_NE(pop, std::string::npos) << "kitty flags not popped";
      EXPECT_NE(after.find("\x1b[?25h", pop), std::string::npos) << "cursor not shown";
      EXPECT_EQ(PrintedText(after), "");
      EXPECT_EQ(quire.written().find("\x1b[?1049h"), std::string::npos) << "alternate screen";
      EXPECT_GT(quire.written().size(), before);
    }
  }
}

// Every signal whose default action ends the program gives the terminal
// back first; SIGXFSZ (a write past ulimit -f) is ignored, so that such a
// write fails as a full disk does, and quire goes on.
TEST(QuireOnAPty, EveryEndingSignalGivesTheTerminalBackFirst) {
  for (const int signal :
       {SIGXCPU, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP}) {
    SCOPED_TRACE(::strsignal(signal));
    RunningQuire quire(Launch{});
    ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
    EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));
    ::kill(quire.pid(), signal);
    (void)quire.readToTheEnd();
    const std::optional<Ending> ending = quire.ending();
    ASSERT_TRUE(ending.has_value()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(ending->status) && WTERMSIG(ending->status) == signal)
        << Described(ending->status);
    EXPECT_TRUE(SameModes(ModesOf(quire.terminal().slave()), quire.modesBefore()));
  }
  RunningQuire quire(Launch{});
  ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
  ::kill(quire.pid(), SIGXFSZ);
  quire.settle();
  const char state = StateOf(quire.pid());
  EXPECT_TRUE(state == 'S' || state == 'R') << "SIGXFSZ ended the program (state " << state << ")";
  EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));
}

// --- Asked to end in the middle of a write ------------------------------------

// The hidden temporaries in a directory.
std::vector<std::string> HiddenEntries(const std::filesystem::path& directory) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with(".")) {
      hidden.push_back(entry.path().filename().string());
    }
  }
  return hidden;
}

// SIGTERM, SIGINT or SIGQUIT while F7 writes: the program unwinds, so the
// old file stays and no temporary is left, gives the terminal back, and
// ends by the signal. The temporary has a name throughout here (a system
// without /proc cannot link an unnamed file), and the program is stopped
// while it is there, so the signal lands in the middle of the write.
TEST(QuireOnAPty, AskedToEndWhileWritingItLeavesNoTemporary) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "hiding /proc takes a mount namespace";
  }
  if (SanitizedBinary()) {
    GTEST_SKIP() << "AddressSanitizer writes its complaints about a missing /proc on the "
                    "terminal; the release binary runs this (e2e.pty.release)";
  }
  std::string big;
  for (int record = 0; record < 3; ++record) {
    for (int n = 0; n < 20; ++n) {
      big += std::string(1'000'000, static_cast<char>('a' + n)) + "\n";
    }
    big += "~\n";
  }
  big += "}\n";
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    bool caught = false;
    // The write may be over before it is caught; a few tries make that rare.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      RunningQuire quire(Launch{.withoutProc = true});
      const std::filesystem::path directory = quire.directory().path();
      std::ofstream(directory / "BIG.DB", std::ios::binary) << big;
      std::ofstream(directory / "OUT.DB", std::ios::binary) << "old\n}\n";
      ASSERT_TRUE(quire.readUntilRow(25, "DATA File to Load ?"));
      quire.type("BIG.DB\r");
      // Sixty megabytes take a while on a busy machine.
      bool loaded = false;
      for (int wait = 0; wait < 6 && !loaded; ++wait) {
        loaded = quire.readUntil([&] {
          return quire.screen().rowText(25).find("Search Record No. 1") != std::string::npos;
        });
      }
      ASSERT_TRUE(loaded) << "the file did not load";
      quire.settle();
      quire.type("\x1b[18~OUT.DB\r");
      const auto giveUp = Clock::now() + kPatience;
      while (HiddenEntries(directory).empty() && Clock::now() < giveUp) {
        quire.readWhatCame();
      }
      ::kill(quire.pid(), SIGSTOP);
      caught = !HiddenEntries(directory).empty() &&
               testing::ReadBytes(directory / "OUT.DB") == "old\n}\n";
      ::kill(quire.pid(), signal);
      ::kill(quire.pid(), SIGCONT);
      (void)quire.readToTheEnd();
      const std::optional<Ending> ending = quire.ending();
      ASSERT_TRUE(ending.has_value()) << "still running";
      if (!caught) {
        continue;
      }
      EXPECT_TRUE(WIFSIGNALED(ending->status) && WTERMSIG(ending->status) == signal)
          << Described(ending->status);
      EXPECT_EQ(HiddenEntries(directory), std::vector<std::string>{});
      EXPECT_EQ(testing::ReadBytes(directory / "OUT.DB"), "old\n}\n");
      EXPECT_TRUE(SameModes(ModesOf(quire.terminal().slave()), quire.modesBefore()));
    }
    EXPECT_TRUE(caught) << "the write was never caught under way";
  }
}

// --- A file that never ends a line -----------------------------------------------

// A sparse file of a terabyte holds, after its first line, nothing but
// bytes 0, which are dropped one by one: a load would read it for hours.
// F3 in the middle of a load that F2 started is acted on between two
// chunks, at once, as at any other moment: the load is abandoned for the
// search. (The carriage return settles the file's line ends at once, so it
// is the reading of lines that meets the bytes 0.)
TEST(QuireOnAPty, ATerabyteOfNothingStillTakesItsKeys) {
  RunningQuire quire(Launch{});
  std::ofstream(quire.directory().At("HUGE.DB"), std::ios::binary) << "Nothing\r\n";
  std::filesystem::resize_file(quire.directory().At("HUGE.DB"), std::uintmax_t{1} << 40);
  ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
  quire.type("\x1bOQ");  // F2
  ASSERT_TRUE(quire.readUntilRow(25, "DATA File to Load ?"));
  quire.type("HUGE.DB\r");
  ASSERT_TRUE(quire.readUntilShown("Loading Data File"));
  std::this_thread::sleep_for(300ms);  // well into the file
  const std::uintmax_t read = [&] {
    std::ifstream io("/proc/" + std::to_string(quire.pid()) + "/io");
    for (std::string line; std::getline(io, line);) {
      if (line.starts_with("rchar: ")) {
        return static_cast<std::uintmax_t>(std::stoull(line.substr(7)));
      }
    }
    return std::uintmax_t{0};
  }();
  EXPECT_GT(read, std::uintmax_t{1} << 20) << "the load had not got going";
  const auto typed = Clock::now();
  quire.type("\x1bOR");  // F3
  ASSERT_TRUE(quire.readUntilRow(25, "Search String"));
  // The bound is a chunk's reading and the look at the keys after it, and
  // the way through the terminal; the margin is for a loaded machine and a
  // sanitized build.
  EXPECT_LT(Clock::now() - typed, 1s);
}

// --- Memory that runs out ------------------------------------------------------

// The address space a process has mapped, in bytes; 0 when unknown.
std::uint64_t MappedBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) {
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

// Lets the running program map only `more` bytes beyond what it has now.
void LimitMemory(pid_t pid, std::uint64_t more) {
  const rlimit limit{.rlim_cur = MappedBytes(pid) + more, .rlim_max = RLIM_INFINITY};
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
}

// A load or a write that the memory cannot hold is a step that failed, with
// its place on the screen, and the program goes on: a line too long to
// read, records too many to store, a file whose output buffer finds no
// room. Each limit is set once the program waits at the question (or at
// the viewer), so that it squeezes only the step under test.
TEST(QuireOnAPty, MemoryThatRunsOutIsAFailedStepNotTheEnd) {
  const std::string line(1'000'000, 'm');
  std::string manyLines;
  for (int record = 0; record < 3; ++record) {
    for (int n = 0; n < 20; ++n) {
      manyLines += line + "\n";
    }
    manyLines += "~\n";
  }
  struct Case {
    const char* name;
    std::string file;  // empty: the sample, loaded before the limit
    std::uint64_t room;
    std::string typed;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a 40 MB line with 32 MiB to spare", std::string(40'000'000, 'm') + "\n~\n}\n",
       std::uint64_t{32} << 20, "BIG.DB\r", "ERROR in Line  2050"},
      {"60 lines of 1 MB with 24 MiB to spare", manyLines + "}\n", std::uint64_t{24} << 20,
       "BIG.DB\r", "ERROR in Line  2070"},
      {"the output buffer with 256 KiB to spare", "", std::uint64_t{256} << 10, "\x1b[18~OUT.DB\r",
       "ERROR in Line  17065"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every byte the line gives is looked at, so that a message shown for a
    // moment is seen before the next picture replaces it.
    RunningQuire quire(Launch{.line = {.piece = 1}});
    std::ofstream(quire.directory().At("BIG.DB"), std::ios::binary) << c.file;
    if (c.file.empty()) {
      ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
    } else {
      ASSERT_TRUE(quire.readUntilRow(25, "DATA File to Load ?"));
      quire.settle();
    }
    if (MappedBytes(quire.pid()) > (std::uint64_t{1} << 40)) {
      GTEST_SKIP() << "a sanitized binary maps terabytes of shadow memory: no limit can fit it";
    }
    ASSERT_NO_FATAL_FAILURE(LimitMemory(quire.pid(), c.room));
    quire.type(c.typed);
    EXPECT_TRUE(quire.readUntilRow(10, c.message));
    quire.type("x");
    EXPECT_TRUE(quire.readUntilRow(25, "Search Record No."));
    EXPECT_NE(StateOf(quire.pid()), 'Z') << "the program ended";
  }
}

// --- Stopped and continued from outside -------------------------------------------

// A stop hands the terminal back as it was; meanwhile another program
// scribbles on it; continued, quire takes the terminal again and the whole
// picture comes back.
void StopScribbleAndContinue(RunningQuire& quire, const std::function<void()>& whileStopped) {
  ::kill(quire.pid(), SIGTSTP);
  ASSERT_TRUE(quire.stopped());
  quire.settle();
  EXPECT_TRUE(quire.screen().cursorVisible());
  EXPECT_TRUE(SameModes(ModesOf(quire.terminal().slave()), quire.modesBefore()));
  const std::string scribble = "\x1b[2J\x1b[Hsomething else\r\n";
  ASSERT_EQ(::write(quire.terminal().slave(), scribble.data(), scribble.size()),
            static_cast<ssize_t>(scribble.size()));
  if (whileStopped) {
    whileStopped();
  }
  ::kill(quire.pid(), SIGCONT);
}

TEST(QuireOnAPty, StoppedAndContinuedAtAPromptThePictureComesBackWhole) {
  RunningQuire quire(Launch{});
  ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
  quire.type("\x1bOR");  // F3
  ASSERT_TRUE(quire.readUntilRow(25, "Search String"));
  quire.type("GoL");
  ASSERT_TRUE(quire.readUntilRow(25, "GoL"));
  quire.settle();
  const std::vector<std::string> asking = Snapshot(quire.screen());
  const testsupport::ScreenPosition cursor = quire.screen().cursor();

  ASSERT_NO_FATAL_FAILURE(StopScribbleAndContinue(quire, nullptr));
  EXPECT_TRUE(quire.readUntil([&] { return Snapshot(quire.screen()) == asking; }))
      << Differences(Snapshot(quire.screen()), asking);
  EXPECT_EQ(quire.screen().cursor(), cursor);
  EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));

  // The answer goes on where it stood.
  quire.type("f\r");
  EXPECT_TRUE(quire.readUntilRow(1, "Search Records Found  2"));
  EXPECT_TRUE(quire.readUntilRow(3, "Hartwell Hill Golf Club"));
}

// The F10 shell stops itself (`suspend`, or Ctrl+Z in a shell without job
// control): quire stops too, so that the shell that started it takes the
// terminal back, instead of waiting for a child that nothing would wake.
// Continued, quire continues the shell, which answers again; left, the
// viewer comes back.
TEST(QuireOnAPty, AShellThatStopsItselfStopsQuireAndBothComeBack) {
  RunningQuire quire(Launch{});
  ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
  quire.type("\x1b[21~");  // F10
  ASSERT_TRUE(quire.readUntilShown("shell-prompt>"));
  quire.type("kill -STOP $$\r");
  ASSERT_TRUE(quire.stopped()) << "quire waits on a stopped shell";
  ::kill(quire.pid(), SIGCONT);
  quire.type("echo again-$((6 * 7))\r");
  EXPECT_TRUE(quire.readUntilShown("again-42"));
  quire.type("exit\r");
  EXPECT_TRUE(quire.readUntilRow(25, "Search Record No. 1"));
  EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));
}

TEST(QuireOnAPty, StoppedAndContinuedWhileTheShellRunsThePictureComesBackWhole) {
  // Whether the shell is left before or after quire is continued.
  for (const bool leaveWhileStopped : {false, true}) {
    SCOPED_TRACE(leaveWhileStopped ? "shell left while stopped" : "shell left after");
    RunningQuire quire(Launch{});
    ASSERT_NO_FATAL_FAILURE(LoadTheSample(quire));
    const std::vector<std::string> first = Snapshot(quire.screen());
    quire.type("\x1b[6~");  // PgDn
    ASSERT_TRUE(quire.readUntilRow(25, "Search Record No. 2"));
    quire.type("\x1b[21~");  // F10
    ASSERT_TRUE(quire.readUntilShown("shell-prompt>"));

    ASSERT_NO_FATAL_FAILURE(StopScribbleAndContinue(quire, [&] {
      // The shell still answers while quire is stopped.
      quire.type("echo still-$((6 * 7))\r");
      EXPECT_TRUE(quire.readUntilShown("still-42"));
      if (leaveWhileStopped) {
        quire.type("exit\r");
        quire.settle();
      }
    }));
    if (!leaveWhileStopped) {
      quire.type("exit\r");
    }
    // Back in the viewer at position 1, the whole picture.
    EXPECT_TRUE(quire.readUntil([&] { return Snapshot(quire.screen()) == first; }))
        << Differences(Snapshot(quire.screen()), first);
    EXPECT_TRUE(IsRaw(ModesOf(quire.terminal().slave())));
    quire.type("\x1b[6~");
    EXPECT_TRUE(quire.readUntilRow(25, "Search Record No. 2"));
  }
}

// --- A slow terminal ------------------------------------------------------------

// The steps of a short session, each a key and what shows when it has acted.
struct Step {
  const char* keys;
  int row;
  const char* shows;
};
constexpr std::array kSteps = {
    Step{"\r", 25, "Search Record No. 1"},     Step{"\x1b[6~", 25, "Search Record No. 2"},
    Step{"\x1bOP", 25, "F1 or Esc to EXIT"},                                         // F1: help
    Step{"\x1bOP", 25, "Search Record No. 2"}, Step{"\x1bOR", 25, "Search String"},  // F3
    Step{"golf\r", 25, "Show Records -"},      Step{"\x1b[6~", 3, "Pemberton, Oliver"},
};

// The whole screen after each step, read at the line's pace.
std::vector<std::vector<std::string>> ScreensOfASession(const Line& line) {
  RunningQuire quire(Launch{.line = line});
  std::vector<std::vector<std::string>> screens;
  if (!quire.readUntilRow(25, "DATA File to Load ?")) {
    return screens;
  }
  quire.settle();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.keys);
    if (line.backlog) {
      quire.fillBacklog();
    }
    quire.type(step.keys);
    if (!quire.readUntilRow(step.row, step.shows)) {
      return screens;
    }
    quire.settle();
    screens.push_back(Snapshot(quire.screen()));
  }
  // Two keys at once while the terminal is still taking the page: both act.
  if (line.backlog) {
    quire.fillBacklog();
  }
  quire.type("\x1b[6~");
  quire.type("\x1bOP");
  EXPECT_TRUE(quire.readUntilRow(25, "F1 or Esc to EXIT"));
  quire.type("\x1bOP");
  EXPECT_TRUE(quire.readUntilRow(25, "Show Records -"));
  EXPECT_TRUE(quire.readUntilRow(3, "Hartwell Hill Golf Club"));
  return screens;
}

TEST(QuireOnAPty, ASlowTerminalShowsEveryUpdateWholeAndKeysStillAct) {
  const std::vector<std::vector<std::string>> fast = ScreensOfASession(Line{});
  ASSERT_EQ(fast.size(), kSteps.size());
  const std::vector<Line> slowLines = {
      Line{.piece = 16, .pause = 500us, .backlog = true},
      Line{.piece = 16, .pause = 500us, .backlog = true, .nonBlocking = true},
  };
  for (const Line& line : slowLines) {
    SCOPED_TRACE(line.nonBlocking ? "non-blocking descriptor" : "blocking descriptor");
    const std::vector<std::vector<std::string>> slow = ScreensOfASession(line);
    ASSERT_EQ(slow.size(), kSteps.size());
    for (std::size_t step = 0; step < kSteps.size(); ++step) {
      EXPECT_EQ(Differences(slow[step], fast[step]), "") << "after step " << step;
    }
  }
}

}  // namespace
}  // namespace quire
