// The terminal host on a pseudo-terminal. The test plays the terminal on the
// master side: it sets the window size, types (and answers queries ahead of
// time, as the bytes wait in the input queue), and reads back what the host
// wrote, through libvterm where the picture matters. The host has the slave.
#include "terminal/terminal_host.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/files.hpp"
#include "support/pty.hpp"
#include "support/vterm_screen.hpp"

namespace quire::terminal {
namespace {

using namespace std::chrono_literals;
using testsupport::CellColours;
using testsupport::ModesOf;
using testsupport::PseudoTerminal;
using testsupport::SameModes;
using testsupport::VTermScreen;

constexpr std::string_view kDeviceAttributes = "\x1b[?62;c";

bool isRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & (IXON | ICRNL)) == 0;
}

Grid sampleGrid() {
  Grid grid;
  grid.at(1, 1) = Cell{.character = U'\u263A', .foreground = 14, .background = 1};
  grid.at(12, 40) = Cell{.character = U'\u2554', .foreground = 10, .background = 0};
  grid.at(25, 80) = Cell{.character = 'Z', .foreground = 15, .background = 4};
  return grid;
}

void expectSampleShown(const VTermScreen& screen) {
  EXPECT_EQ(screen.cellText(1, 1), U'\u263A');
  EXPECT_EQ(screen.cellColours(1, 1), (CellColours{.foreground = 14, .background = 1}));
  EXPECT_EQ(screen.cellText(12, 40), U'\u2554');
  EXPECT_EQ(screen.cellColours(12, 40).foreground, 10);
  EXPECT_EQ(screen.cellText(25, 80), U'Z');
  EXPECT_EQ(screen.cellColours(25, 80), (CellColours{.foreground = 15, .background = 4}));
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// --- A host in a child process ----------------------------------------------
// Signals that stop or end a process are tried on a host in a forked child,
// while the test stays the terminal on the master side.

constexpr std::string_view kKittyAnswer = "\x1b[?0u\x1b[?62;c";
constexpr std::string_view kKittyPush = "\x1b[>1u";
// Only a full picture of the sample grid has this character (at row 12).
constexpr std::string_view kSampleMark = "\u2554";

// How the child ended or stopped, as waitpid() tells it.
std::string exitedWith(int code) {
  return "exited with " + std::to_string(code);
}
std::string killedBy(int signal) {
  return "killed by signal " + std::to_string(signal);
}
std::string stoppedBy(int signal) {
  return "stopped by signal " + std::to_string(signal);
}

// The child's exit codes when it does not get to what the test wants.
constexpr int kNoKitty = 10;
constexpr int kNoKey = 11;
constexpr int kSurvived = 12;
constexpr int kThrew = 13;
constexpr int kLost = 14;     // TerminalLost: the terminal went away
constexpr int kEndedBy = 64;  // plus the signal TerminalLost reports

// The child: a host on `slave` that finds the kitty keyboard, shows the
// sample grid and then, unless `crash` ends it first, waits for keys; 'q'
// ends it cleanly.
int runHost(int slave, void (*crash)()) {
  // Its own process group, so that a stop signal is not discarded as sent to
  // an orphaned one, and the default dispositions, as a shell gives them.
  // Sanitizers put their own handler on crash signals (ASan reports a SEGV
  // and exits with status 1 rather than dying by the signal); the host hands
  // a fatal signal on to the disposition it found, so with the default one
  // the child dies as an uninstrumented build would. No core file is wanted.
  ::setpgid(0, 0);
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGSEGV, SIGABRT}) {
    (void)std::signal(signal, SIG_DFL);
  }
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);

  TerminalHost host(slave, slave, "xterm-256color");
  host.Start();
  if (!host.kittyKeyboard()) {
    return kNoKitty;
  }
  host.Present(sampleGrid(), CursorView{});
  if (crash != nullptr) {
    crash();
    return kSurvived;
  }
  for (;;) {
    const auto key = host.NextKey(host.Now() + 10s);
    if (!key) {
      return kNoKey;
    }
    if (key->character == 'q') {
      host.Restore();
      return 0;
    }
  }
}

// A forked child running runHost(); killed and reaped at the end of the test
// if it is still there.
class HostChild {
 public:
  explicit HostChild(int slave, void (*crash)() = nullptr) : pid_(::fork()) {
    if (pid_ == 0) {
      int code = kThrew;
      try {
        code = runHost(slave, crash);
      } catch (const TerminalLost& lost) {
        code = lost.signal == 0 ? kLost : kEndedBy + lost.signal;
      } catch (...) {  // NOLINT(bugprone-empty-catch): reported by the exit code
      }
      ::_exit(code);
    }
    if (pid_ < 0) {
      throw std::runtime_error("no child process");
    }
  }
  HostChild(const HostChild&) = delete;
  HostChild& operator=(const HostChild&) = delete;
  HostChild(HostChild&&) = delete;
  HostChild& operator=(HostChild&&) = delete;
  ~HostChild() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void signal(int signal) const { ::kill(pid_, signal); }

  // Waits (at most 10 s) for the child to end or stop, and tells which.
  std::string wait() {
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < giveUp) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (done == pid_ && WIFSTOPPED(status)) {
        return stoppedBy(WSTOPSIG(status));
      }
      if (done == pid_) {
        reaped_ = true;
        return WIFSIGNALED(status) ? killedBy(WTERMSIG(status)) : exitedWith(WEXITSTATUS(status));
      }
      if (done < 0) {
        reaped_ = true;
        return "gone";
      }
      std::this_thread::sleep_for(1ms);
    }
    return "still running";
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// Whether `written` gives the terminal back: the kitty flags popped, then
// the cursor shown.
bool handsBack(const std::string& written) {
  const std::size_t pop = written.find("\x1b[<u");
  return pop != std::string::npos &&
         written.find(TerminalCapabilities{}.showCursor, pop) != std::string::npos;
}

TEST(TerminalHost, RawWhileStartedAndSavedModesAfterRestore) {
  PseudoTerminal terminal;
  const termios before = ModesOf(terminal.slave());
  ASSERT_FALSE(isRaw(before));
  ASSERT_TRUE(terminal.type(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  const termios during = ModesOf(terminal.slave());
  EXPECT_TRUE(isRaw(during));
  host.Restore();
  EXPECT_TRUE(SameModes(ModesOf(terminal.slave()), before));
}

TEST(TerminalHost, PresentShowsTheGridAndThenWritesOnlyChanges) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  VTermScreen screen;
  screen.Feed(terminal.output());

  Grid grid = sampleGrid();
  host.Present(grid, CursorView{.row = 3, .column = 7, .visible = true});
  screen.Feed(terminal.output());
  expectSampleShown(screen);
  EXPECT_EQ(screen.cursor(), (testsupport::ScreenPosition{.row = 3, .column = 7}));

  grid.at(5, 5).character = 'x';
  host.Present(grid, CursorView{.row = 3, .column = 7, .visible = true});
  const std::string change = terminal.output();
  EXPECT_LT(change.size(), 40U);
  screen.Feed(change);
  EXPECT_EQ(screen.cellText(5, 5), U'x');
  expectSampleShown(screen);
}

TEST(TerminalHost, KittyKeyboardIsPushedWhenTheTerminalAnswersAndPoppedAtTheEnd) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(std::string{"\x1b[?0u"} + std::string{kDeviceAttributes}));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  EXPECT_TRUE(host.kittyKeyboard());
  host.Present(sampleGrid(), CursorView{});
  const std::string atStart = terminal.output();
  EXPECT_TRUE(contains(atStart, "\x1b[?u\x1b[c"));
  EXPECT_TRUE(contains(atStart, "\x1b[>1u"));
  host.Restore();
  EXPECT_TRUE(contains(terminal.output(), "\x1b[<u"));
}

TEST(TerminalHost, NoKittyAnswerMeansNoPushAndKeysTypedMeanwhileAreKept) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(std::string{"x"} + std::string{kDeviceAttributes}));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  EXPECT_FALSE(host.kittyKeyboard());
  const auto key = host.NextKey(host.Now() + 2s);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 'x');
  host.Restore();
  const std::string written = terminal.output();
  EXPECT_FALSE(contains(written, "\x1b[>1u"));
  EXPECT_FALSE(contains(written, "\x1b[<u"));
}

// Nothing waits for the answers: the questions go out in the first
// picture's write, and answers that come later are acted on when the host
// next looks at the input, while they still count.
TEST(TerminalHost, KittyAnswerAfterTheFirstPictureIsTakenWithTheKeysWhileItCounts) {
  struct Case {
    const char* name;
    std::chrono::milliseconds after;
    bool kitty;
  };
  for (const Case c :
       {Case{"at once", 0ms, true}, Case{"too late", TerminalHost::ReplyWait + 100ms, false}}) {
    SCOPED_TRACE(c.name);
    PseudoTerminal terminal;
    TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
    host.Start();
    EXPECT_EQ(terminal.output(), "");
    host.Present(sampleGrid(), CursorView{});
    const std::string picture = terminal.output();
    EXPECT_TRUE(contains(picture, kSampleMark));
    EXPECT_TRUE(contains(picture, "\x1b[?u\x1b[c"));
    EXPECT_FALSE(host.kittyKeyboard());
    std::this_thread::sleep_for(c.after);
    ASSERT_TRUE(terminal.type(std::string{kKittyAnswer} + "k"));
    const auto key = host.NextKey(host.Now() + 2s);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->character, 'k');
    EXPECT_EQ(host.kittyKeyboard(), c.kitty);
    EXPECT_EQ(contains(terminal.output(), kKittyPush), c.kitty);
    host.Restore();
    EXPECT_EQ(contains(terminal.output(), "\x1b[<u"), c.kitty);
  }
}

// Answers still on their way when the terminal is given back are awaited
// and acted on, not left for whoever reads the terminal next (where they
// would arrive as typed input).
TEST(TerminalHost, AnswersOnTheirWayAreTakenBeforeTheTerminalIsGivenBack) {
  PseudoTerminal terminal;
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  host.Present(sampleGrid(), CursorView{});
  ASSERT_TRUE(contains(terminal.output(), "\x1b[?u\x1b[c"));
  bool typed = false;
  std::thread answer([&terminal, &typed] {
    std::this_thread::sleep_for(50ms);
    typed = terminal.type(kKittyAnswer);
  });
  host.Restore();
  answer.join();
  ASSERT_TRUE(typed);
  std::this_thread::sleep_for(50ms);
  const std::string after = terminal.output();
  EXPECT_TRUE(contains(after, kKittyPush));
  EXPECT_TRUE(contains(after, "\x1b[<u"));
  EXPECT_FALSE(contains(after, "^[")) << "an answer was echoed as typed input";
}

// Before the first wait for a key the questions go out even when nothing
// has been shown yet.
TEST(TerminalHost, TheQuestionsGoOutBeforeTheFirstWaitForAKey) {
  PseudoTerminal terminal;
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  EXPECT_EQ(host.NextKey(host.Now() - 1s), std::nullopt);  // a look is no wait
  EXPECT_EQ(terminal.output(), "");
  EXPECT_EQ(host.NextKey(host.Now() + 20ms), std::nullopt);
  EXPECT_EQ(terminal.output(), "\x1b[?u\x1b[c");
}

TEST(TerminalHost, UnknownTermFallsBackAndASilentTerminalHoldsStartUpOnlyBriefly) {
  PseudoTerminal terminal;
  TerminalHost host(terminal.slave(), terminal.slave(), "quire-no-such-terminal");
  const auto before = std::chrono::steady_clock::now();
  host.Start();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  EXPECT_FALSE(host.kittyKeyboard());
  EXPECT_EQ(host.capabilities().colors, TerminalCapabilities{}.colors);
  ASSERT_TRUE(terminal.type("\x1b[5~"));
  EXPECT_EQ(host.NextKey(host.Now() + 2s), ScanKey(scan::PgUp));
}

TEST(TerminalHost, TypedKeysComeOutDecodedAndAPastDeadlineNeverBlocks) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  ASSERT_TRUE(terminal.type("a\x1b[6~\x1b[15~"));
  const auto first = host.NextKey(host.Now() + 2s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->character, 'a');
  EXPECT_EQ(host.NextKey(host.Now() + 2s), ScanKey(scan::PgDn));
  EXPECT_EQ(host.NextKey(host.Now() + 2s), FunctionKey(5));

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(host.NextKey(host.Now() - 1s), std::nullopt);
  EXPECT_EQ(host.NextKey(host.Now() + 50ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST(TerminalHost, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  PseudoTerminal terminal(20, 60);
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  (void)terminal.output();

  host.Present(sampleGrid(), CursorView{});
  const std::string small = terminal.output();
  EXPECT_TRUE(contains(small, "this one is 60 x 20"));
  EXPECT_FALSE(contains(small, "\u263A"));

  terminal.resize(Rows, Columns);
  (void)std::raise(SIGWINCH);
  EXPECT_EQ(host.NextKey(host.Now() - 1s), std::nullopt);
  VTermScreen screen;
  screen.Feed(terminal.output());
  expectSampleShown(screen);
}

TEST(TerminalHost, ContinuedAfterAStopTheHostIsRawAgainAndRepaints) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  const termios before = ModesOf(terminal.slave());
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  host.Present(sampleGrid(), CursorView{});
  (void)terminal.output();

  // What a shell does to the terminal while the program is stopped.
  ::tcsetattr(terminal.slave(), TCSANOW, &before);
  (void)std::raise(SIGCONT);
  EXPECT_EQ(host.NextKey(host.Now() - 1s), std::nullopt);
  EXPECT_TRUE(isRaw(ModesOf(terminal.slave())));
  VTermScreen screen;
  screen.Feed(terminal.output());
  expectSampleShown(screen);
}

TEST(TerminalHost, AChildGetsTheTerminalInItsModesAndItIsRepaintedAfterwards) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(std::string{"\x1b[?1u"} + std::string{kDeviceAttributes}));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  host.Present(sampleGrid(), CursorView{});
  (void)terminal.output();

  EXPECT_EQ(host.RunChild("/bin/true"), ChildOutcome::Ran);
  EXPECT_TRUE(isRaw(ModesOf(terminal.slave())));
  const std::string around = terminal.output();
  const std::size_t pop = around.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_NE(around.find("\x1b[>1u", pop), std::string::npos);

  host.Present(sampleGrid(), CursorView{});
  VTermScreen screen;
  screen.Feed(terminal.output());
  expectSampleShown(screen);
}

// The child gets the screen from the program's cursor on erased in the
// terminal's own colours, not in the program's black: on a terminal with a
// light background the child's text would otherwise sit on black strips.
TEST(TerminalHost, AChildWritesOnTheTerminalsOwnBackground) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  Grid grid = sampleGrid();
  for (int row = 1; row <= Rows; ++row) {
    grid.at(row, 30) = Cell{.character = U'x', .foreground = 7, .background = 4};
  }
  host.Present(grid, CursorView{.row = 2, .column = 1});
  VTermScreen screen;
  screen.Feed(terminal.output());
  ASSERT_EQ(screen.cellColours(5, 30).background, 4);

  EXPECT_EQ(host.RunChild("/bin/true"), ChildOutcome::Ran);
  screen.Feed(terminal.output());
  EXPECT_EQ(screen.cellColours(1, 30).background, 4) << "the status line stays";
  for (const int row : {2, 5, 12, 25}) {
    for (const int column : {1, 30, 80}) {
      EXPECT_EQ(screen.cellColours(row, column).background, testsupport::kNoColour)
          << row << "," << column;
    }
  }
}

TEST(TerminalHost, ClosingTheTerminalThrowsTerminalLost) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.Start();
  terminal.closeMaster();
  EXPECT_THROW((void)host.NextKey(host.Now() + 5s), TerminalLost);
}

TEST(TerminalHost, TerminatedTheHostGivesTheTerminalBack) {
  // Asked to end, the host gives the terminal back and reports the signal,
  // so that the program unwinds before it ends by it; for each request.
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(::strsignal(signal));
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.typeAhead(kKittyAnswer));
    const termios before = ModesOf(terminal.slave());
    HostChild child(terminal.slave());
    (void)terminal.readUntil(kSampleMark);
    EXPECT_TRUE(isRaw(ModesOf(terminal.slave())));

    child.signal(signal);
    EXPECT_EQ(child.wait(), exitedWith(kEndedBy + signal));
    EXPECT_TRUE(handsBack(terminal.output()));
    EXPECT_TRUE(SameModes(ModesOf(terminal.slave()), before));
  }
}

TEST(TerminalHost, CrashingTheHostGivesTheTerminalBack) {
  struct Crash {
    int signal;
    void (*cause)();
  };
  for (const Crash crash :
       {Crash{SIGSEGV, [] { (void)std::raise(SIGSEGV); }}, Crash{SIGABRT, [] { std::abort(); }}}) {
    SCOPED_TRACE(crash.signal);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.typeAhead(kKittyAnswer));
    const termios before = ModesOf(terminal.slave());
    HostChild child(terminal.slave(), crash.cause);
    EXPECT_EQ(child.wait(), killedBy(crash.signal));
    const std::string written = terminal.output();
    const std::size_t push = written.find(kKittyPush);
    ASSERT_NE(push, std::string::npos);
    EXPECT_TRUE(handsBack(written.substr(push)));
    EXPECT_TRUE(SameModes(ModesOf(terminal.slave()), before));
  }
}

TEST(TerminalHost, StoppedTheHostGivesTheTerminalBackAndTakesItAgainWhenContinued) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kKittyAnswer));
  const termios before = ModesOf(terminal.slave());
  HostChild child(terminal.slave());
  (void)terminal.readUntil(kSampleMark);

  child.signal(SIGTSTP);
  ASSERT_EQ(child.wait(), stoppedBy(SIGTSTP));
  EXPECT_TRUE(handsBack(terminal.output()));
  EXPECT_TRUE(SameModes(ModesOf(terminal.slave()), before));

  // Continued, the host is raw again, pushes the kitty flags again and
  // paints the whole picture on a cleared screen.
  child.signal(SIGCONT);
  std::string again = terminal.readUntil(kSampleMark);
  again += terminal.output();
  EXPECT_TRUE(isRaw(ModesOf(terminal.slave())));
  const std::size_t push = again.find(kKittyPush);
  const std::size_t clear = again.find("\x1b[2J");
  ASSERT_NE(push, std::string::npos);
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LT(push, clear);
  VTermScreen screen;
  screen.Feed(again.substr(clear));
  expectSampleShown(screen);

  ASSERT_TRUE(terminal.type("q"));
  EXPECT_EQ(child.wait(), exitedWith(0));
  EXPECT_TRUE(handsBack(terminal.output()));
  EXPECT_TRUE(SameModes(ModesOf(terminal.slave()), before));
}

// --- A child program run by a host ----------------------------------------------
// The host runs in a forked child that has the pseudo-terminal as its
// controlling terminal and standard streams, as the program has its terminal;
// it reports through its exit code.

constexpr int kNotRawAfterwards = 2;
constexpr int kKeyCameThrough = 4;

// A file in the test's scratch directory with `text`, made executable or not.
std::string writeScript(const testing::ScratchDirectory& directory, const std::string& name,
                        const std::string& text, bool executable) {
  std::string path = directory.At(name).string();
  std::ofstream(path) << text;
  ::chmod(path.c_str(), executable ? 0700 : 0600);
  return path;
}

// Runs `program` directly (no host) and waits for it.
void runPlainly(const std::string& program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), nullptr);
    ::_exit(127);
  }
  ::waitpid(pid, nullptr, 0);
}

// The exit code: 0 for Ran, 1 for NotStarted, plus kNotRawAfterwards when the
// terminal is not raw again, plus what `after` adds.
int runChildOnHost(int slave, const std::string& program,
                   const std::function<int(TerminalHost&)>& after) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    ::dup2(slave, fd);
  }
  TerminalHost host(STDIN_FILENO, STDOUT_FILENO, "xterm-256color");
  host.Start();
  host.Present(sampleGrid(), CursorView{});
  const ChildOutcome outcome = host.RunChild(program);
  int code = outcome == ChildOutcome::Ran ? 0 : 1;
  if (!isRaw(ModesOf(STDIN_FILENO))) {
    code += kNotRawAfterwards;
  }
  if (after) {
    code += after(host);
  }
  host.Restore();
  return code;
}

// A forked runChildOnHost(), waited for.
class ChildRunner {
 public:
  ChildRunner(const PseudoTerminal& terminal, const std::string& program,
              const std::function<int(TerminalHost&)>& after = nullptr)
      : pid_(::fork()) {
    if (pid_ == 0) {
      int code = kThrew;
      try {
        code = runChildOnHost(terminal.slave(), program, after);
      } catch (...) {  // NOLINT(bugprone-empty-catch): reported by the exit code
      }
      ::_exit(code);
    }
  }
  ChildRunner(const ChildRunner&) = delete;
  ChildRunner& operator=(const ChildRunner&) = delete;
  ChildRunner(ChildRunner&&) = delete;
  ChildRunner& operator=(ChildRunner&&) = delete;
  ~ChildRunner() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  int exitCode() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

TEST(TerminalHostChild, OutcomeAndRawModeAfterwards) {
  const testing::ScratchDirectory directory("quire-child");
  const std::string notExecutable =
      writeScript(directory, "quire-not-executable", "#!/bin/sh\n", false);
  struct Case {
    std::string program;
    int expected;
  };
  for (const Case& c :
       {Case{"/bin/true", 0}, Case{"true", 0}, Case{"/bin/false", 0}, Case{"/no/such/program", 1},
        Case{"quire-no-such-program", 1}, Case{notExecutable, 1}}) {
    SCOPED_TRACE(c.program);
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
    ChildRunner runner(terminal, c.program);
    EXPECT_EQ(runner.exitCode(), c.expected);
  }
}

TEST(TerminalHostChild, TheChildSeesTheModesFromBeforeTheHostStarted) {
  const testing::ScratchDirectory directory("quire-child");
  const std::string script =
      writeScript(directory, "quire-stty-script", "#!/bin/sh\nstty -g >> \"$0.out\"\n", true);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  const pid_t before = ::fork();
  if (before == 0) {
    ::dup2(terminal.slave(), STDIN_FILENO);
    runPlainly(script);
    ::_exit(0);
  }
  ::waitpid(before, nullptr, 0);
  ChildRunner runner(terminal, script);
  EXPECT_EQ(runner.exitCode(), 0);

  std::ifstream seen(script + ".out");
  std::string outside;
  std::string inside;
  std::getline(seen, outside);
  std::getline(seen, inside);
  EXPECT_FALSE(outside.empty());
  EXPECT_EQ(inside, outside);
}

TEST(TerminalHostChild, KeysTypedWhileTheChildRunsNeverReachTheHost) {
  const testing::ScratchDirectory directory("quire-child");
  const std::string script =
      writeScript(directory, "quire-sleep-script", "#!/bin/sh\necho child-runs\nsleep 1\n", true);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.typeAhead(kDeviceAttributes));
  ChildRunner runner(terminal, script, [](TerminalHost& host) {
    return host.NextKey(host.Now() + 200ms) ? kKeyCameThrough : 0;
  });
  // Typed while the child runs.
  (void)terminal.readUntil("child-runs");
  ASSERT_TRUE(terminal.type("x\x1b[15~"));
  EXPECT_EQ(runner.exitCode(), 0);
}

}  // namespace
}  // namespace quire::terminal
