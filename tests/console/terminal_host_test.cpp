// The terminal host on a pseudo-terminal. The test plays the terminal on the
// master side: it sets the window size, types (and answers queries ahead of
// time, as the bytes wait in the input queue), and reads back what the host
// wrote, through libvterm where the picture matters. The host has the slave.
#include "console/terminal_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/vterm_screen.hpp"

namespace quire::console {
namespace {

using namespace std::chrono_literals;
using testsupport::CellColours;
using testsupport::VTermScreen;

// The reply a terminal gives to a primary device attributes query; typed ahead so the host's
// start-up queries find an answer already waiting.
constexpr std::string_view kDeviceAttributes = "\x1b[?62;c";

// Owns both ends of one pseudo-terminal: the master plays the terminal, the slave descriptor is
// handed to the host. Copy and move are deleted because the destructor closes both descriptors.
class PseudoTerminal {
 public:
  // Grant and unlock must both succeed before ptsname names an openable slave; any failure throws,
  // so no test runs on half a terminal.
  explicit PseudoTerminal(int rows = Rows, int columns = Columns)
      : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    // ptsname returns a static buffer, hence the lint exemption; the name is used at once.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);  // NOLINT(concurrency-mt-unsafe)
    if (slave_ < 0) {
      throw std::runtime_error("no pseudo-terminal slave");
    }
    // The window size is set before any host exists, so the host's first look at the window
    // already sees it.
    resize(rows, columns);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  PseudoTerminal(PseudoTerminal&&) = delete;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  // closeMaster does nothing if a test already closed the master, so nothing is closed twice.
  ~PseudoTerminal() {
    closeMaster();
    ::close(slave_);
  }

  [[nodiscard]] int slave() const { return slave_; }

  // Sets the size on the master with TIOCSWINSZ; the host reads it from the slave. The ioctl
  // result is not checked.
  void resize(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Input typed before the host reads it; echo off so that it does not come
  // back in the output while the slave is still in its cooked modes.
  void typeAhead(std::string_view bytes) const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    // Only ECHO is cleared. Tests take their saved modes after this call, so the modes restore()
    // returns to also have echo off.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave_, TCSANOW, &modes);
    type(bytes);
  }

  void type(std::string_view bytes) const {
    // A short write fails the test; ASSERT inside a void helper leaves only the helper, so the
    // test body carries on.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the host wrote since the last call. A marker written on the
  // slave after it shows where that ends.
  [[nodiscard]] std::string output() const {
    // Bytes written on the slave reach the master in order, so this marker arrives after
    // everything the host wrote before the call.
    constexpr std::string_view marker = "\x1bP=sync\x1b\\";
    // Without the marker there is no way to tell where the output ends, so the call returns
    // nothing.
    if (::write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
      return {};
    }
    std::string out;
    // A five-second limit keeps a silent host from hanging the test; on timeout the partial output
    // comes back with no marker to strip.
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (!out.ends_with(marker) && std::chrono::steady_clock::now() < giveUp) {
      pollfd ready{master_, POLLIN, 0};
      // 100 ms poll slices let the deadline be rechecked while nothing arrives; a read that
      // returns 0 or -1 is skipped.
      if (::poll(&ready, 1, 100) == 1) {
        std::array<char, 4096> buffer{};
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
          out.append(buffer.data(), static_cast<std::size_t>(count));
        }
      }
    }
    // The marker is stripped only when it is the last bytes read.
    if (out.ends_with(marker)) {
      out.resize(out.size() - marker.size());
    }
    return out;
  }

  // Sets -1 so a second call and the destructor do nothing. Tests call it to make the terminal
  // vanish under a running host.
  void closeMaster() {
    if (master_ >= 0) {
      ::close(master_);
      master_ = -1;
    }
  }

 private:
  int master_;
  int slave_ = -1;
};

// A failed tcgetattr leaves the zero-initialised modes.
termios modesOf(int fd) {
  termios modes{};
  ::tcgetattr(fd, &modes);
  return modes;
}

// Compares the four flag words and every control character; other termios members are not
// compared.
bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::ranges::equal(a.c_cc, b.c_cc);
}

// Raw here means no canonical input, echo or signal keys, and no XON/XOFF or CR-to-NL on input;
// output flags are not checked.
bool isRaw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & (IXON | ICRNL)) == 0;
}

// Three cells on an otherwise default grid, two of them with non-ASCII codes, so a repaint that
// loses one shows up.
Grid sampleGrid() {
  Grid grid;
  grid.at(1, 1) = Cell{.character = 0x01, .foreground = 14, .background = 1};
  grid.at(12, 40) = Cell{.character = 0xC9, .foreground = 10, .background = 0};
  grid.at(25, 80) = Cell{.character = 'Z', .foreground = 15, .background = 4};
  return grid;
}

// Expects codes 0x01 and 0xC9 to appear as U+263A and U+2554; at (12, 40) only the foreground is
// checked.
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

TEST(TerminalHost, RawWhileStartedAndSavedModesAfterRestore) {
  PseudoTerminal terminal;
  const termios before = modesOf(terminal.slave());
  // Without cooked modes at the start, the raw check below would prove nothing.
  ASSERT_FALSE(isRaw(before));
  // Plain type, not typeAhead, so the saved modes still have ECHO and restore() must bring it
  // back.
  terminal.type(kDeviceAttributes);
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  const termios during = modesOf(terminal.slave());
  EXPECT_TRUE(isRaw(during));
  host.restore();
  EXPECT_TRUE(sameModes(modesOf(terminal.slave()), before));
}

TEST(TerminalHost, PresentShowsTheGridAndThenWritesOnlyChanges) {
  PseudoTerminal terminal;
  terminal.typeAhead(kDeviceAttributes);
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  VTermScreen screen;
  // Drains what start() wrote, so the next output holds only the first present.
  screen.feed(terminal.output());

  Grid grid = sampleGrid();
  host.present(grid, CursorView{.row = 3, .column = 7, .visible = true});
  screen.feed(terminal.output());
  expectSampleShown(screen);
  EXPECT_EQ(screen.cursor(), (testsupport::ScreenPosition{.row = 3, .column = 7}));

  grid.at(5, 5).character = 'x';
  host.present(grid, CursorView{.row = 3, .column = 7, .visible = true});
  const std::string change = terminal.output();
  // One changed cell must take under 40 bytes, far less than the first present's output.
  EXPECT_LT(change.size(), 40U);
  screen.feed(change);
  EXPECT_EQ(screen.cellText(5, 5), U'x');
  // The change is fed onto the earlier screen, so the sample surviving shows the update cleared
  // nothing.
  expectSampleShown(screen);
}

TEST(TerminalHost, KittyKeyboardIsPushedWhenTheTerminalAnswersAndPoppedAtTheEnd) {
  PseudoTerminal terminal;
  // A kitty keyboard flags reply, placed before the device attributes reply, matching the order of
  // the two queries checked below.
  terminal.typeAhead(std::string{"\x1b[?0u"} + std::string{kDeviceAttributes});
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  EXPECT_TRUE(host.kittyKeyboard());
  const std::string atStart = terminal.output();
  // Flags query and device attributes query go out together, so a terminal that ignores the first
  // still answers the second.
  EXPECT_TRUE(contains(atStart, "\x1b[?u\x1b[c"));
  EXPECT_TRUE(contains(atStart, "\x1b[>1u"));
  host.restore();
  EXPECT_TRUE(contains(terminal.output(), "\x1b[<u"));
}

TEST(TerminalHost, NoKittyAnswerMeansNoPushAndKeysTypedMeanwhileAreKept) {
  PseudoTerminal terminal;
  // 'x' stands for a key typed during start-up; the host must keep it while reading the reply.
  terminal.typeAhead(std::string{"x"} + std::string{kDeviceAttributes});
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  EXPECT_FALSE(host.kittyKeyboard());
  const auto key = host.nextKey(host.now() + 2s);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->character, 'x');
  host.restore();
  const std::string written = terminal.output();
  // With no flags reply, neither push nor pop may appear.
  EXPECT_FALSE(contains(written, "\x1b[>1u"));
  EXPECT_FALSE(contains(written, "\x1b[<u"));
}

TEST(TerminalHost, UnknownTermFallsBackAndASilentTerminalHoldsStartUpOnlyBriefly) {
  PseudoTerminal terminal;
  // Nothing is typed ahead and the TERM name is unknown, so start() must give up waiting for
  // replies and fall back to default capabilities.
  TerminalHost host(terminal.slave(), terminal.slave(), "quire-no-such-terminal");
  const auto before = std::chrono::steady_clock::now();
  host.start();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
  EXPECT_FALSE(host.kittyKeyboard());
  EXPECT_EQ(host.capabilities().colors, TerminalCapabilities{}.colors);
  // A page-up sequence still decodes without a terminal description.
  terminal.type("\x1b[5~");
  EXPECT_EQ(host.nextKey(host.now() + 2s), scanKey(scan::PgUp));
}

TEST(TerminalHost, TypedKeysComeOutDecodedAndAPastDeadlineNeverBlocks) {
  PseudoTerminal terminal;
  terminal.typeAhead(kDeviceAttributes);
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  // Three keys in one write; each nextKey returns one and keeps the rest buffered.
  terminal.type("a\x1b[6~\x1b[15~");
  const auto first = host.nextKey(host.now() + 2s);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->character, 'a');
  EXPECT_EQ(host.nextKey(host.now() + 2s), scanKey(scan::PgDn));
  EXPECT_EQ(host.nextKey(host.now() + 2s), functionKey(5));

  const auto before = std::chrono::steady_clock::now();
  // A deadline already past returns at once, and a short one comes back empty when nothing was
  // typed.
  EXPECT_EQ(host.nextKey(host.now() - 1s), std::nullopt);
  EXPECT_EQ(host.nextKey(host.now() + 50ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST(TerminalHost, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  PseudoTerminal terminal(20, 60);
  terminal.typeAhead(kDeviceAttributes);
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  (void)terminal.output();

  host.present(sampleGrid(), CursorView{});
  const std::string small = terminal.output();
  // The notice reports columns then rows.
  EXPECT_TRUE(contains(small, "this one is 60 x 20"));
  EXPECT_FALSE(contains(small, "\u263A"));

  terminal.resize(Rows, Columns);
  (void)std::raise(SIGWINCH);
  // The host handles the resize signal inside nextKey, which returns no key here but redraws the
  // last grid at the new size.
  EXPECT_EQ(host.nextKey(host.now() - 1s), std::nullopt);
  VTermScreen screen;
  screen.feed(terminal.output());
  expectSampleShown(screen);
}

TEST(TerminalHost, ContinuedAfterAStopTheHostIsRawAgainAndRepaints) {
  PseudoTerminal terminal;
  terminal.typeAhead(kDeviceAttributes);
  const termios before = modesOf(terminal.slave());
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  host.present(sampleGrid(), CursorView{});
  (void)terminal.output();

  // What a shell does to the terminal while the program is stopped.
  ::tcsetattr(terminal.slave(), TCSANOW, &before);
  (void)std::raise(SIGCONT);
  // nextKey handles the pending continue: it reapplies raw modes and repaints.
  EXPECT_EQ(host.nextKey(host.now() - 1s), std::nullopt);
  EXPECT_TRUE(isRaw(modesOf(terminal.slave())));
  VTermScreen screen;
  screen.feed(terminal.output());
  expectSampleShown(screen);
}

TEST(TerminalHost, ReleasedTerminalHasItsModesAndIsRepaintedWhenReclaimed) {
  PseudoTerminal terminal;
  // This flags reply turns kitty keyboard on, so release must pop it and reclaim must push it
  // again.
  terminal.typeAhead(std::string{"\x1b[?1u"} + std::string{kDeviceAttributes});
  const termios before = modesOf(terminal.slave());
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  host.present(sampleGrid(), CursorView{});
  (void)terminal.output();

  host.releaseTerminal();
  EXPECT_TRUE(sameModes(modesOf(terminal.slave()), before));
  EXPECT_TRUE(contains(terminal.output(), "\x1b[<u"));

  host.reclaimTerminal();
  EXPECT_TRUE(isRaw(modesOf(terminal.slave())));
  // After reclaim, the next present carries both the push and a full repaint.
  host.present(sampleGrid(), CursorView{});
  const std::string again = terminal.output();
  EXPECT_TRUE(contains(again, "\x1b[>1u"));
  VTermScreen screen;
  screen.feed(again);
  expectSampleShown(screen);
}

TEST(TerminalHost, ClosingTheTerminalThrowsTerminalLost) {
  PseudoTerminal terminal;
  terminal.typeAhead(kDeviceAttributes);
  TerminalHost host(terminal.slave(), terminal.slave(), "xterm-256color");
  host.start();
  // With the master gone the slave can no longer be read; nextKey must throw rather than return
  // empty.
  terminal.closeMaster();
  EXPECT_THROW((void)host.nextKey(host.now() + 5s), TerminalLost);
}

}  // namespace
}  // namespace quire::console
