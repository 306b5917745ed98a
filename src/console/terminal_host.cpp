// The terminal host: raw mode and its undoing, terminfo, the kitty keyboard
// protocol, the key decoder fed from poll() and read(), the renderer's output
// in one write(), the too-small notice, and the signal handlers that keep the
// terminal usable whatever way the program leaves it.
//
// The handlers share a few statics with the host (see SignalShared). They do
// only async-signal-safe things: set a flag and write a byte to a pipe that
// poll() watches, or write a precomputed string and call tcsetattr() before
// letting a fatal signal take its course.
#include "console/terminal_host.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace quire::console {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kKittyQuery = "\x1b[?u";
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
constexpr std::string_view kKittyPush = "\x1b[>1u";
constexpr std::string_view kKittyPop = "\x1b[<u";

// What terminfo says about the terminal, or xterm-like defaults.
struct TerminalDescription {
  TerminalCapabilities capabilities;
  std::string bellSequence = "\a";
  std::vector<std::pair<std::string, KeyPress>> keys;
};
// Defined at the end of the file, after <term.h>, whose capability macros
// (bell, lines, columns, ...) would clash with ordinary names above.
TerminalDescription describeTerminal(const std::string& term, int fd);

// Signals after which the program ends: the handler restores the terminal
// and raises the signal again under its previous disposition. SIGINT and
// SIGQUIT can only come from outside, since keys do not send them in raw mode.
constexpr std::array kFatalSignals = {SIGTERM, SIGINT, SIGQUIT, SIGSEGV,
                                      SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
// Signals the host acts on at its next present() or nextKey().
constexpr std::array kNotedSignals = {SIGWINCH, SIGCONT, SIGHUP};
// Signals that a program conventionally leaves alone when they were ignored
// when it started (nohup, a shell without job control).
constexpr std::array kRespectIgnored = {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGTSTP};
constexpr std::size_t kHandledCount = kFatalSignals.size() + kNotedSignals.size() + 1;

struct PreviousAction {
  int signal = 0;
  bool installed = false;
  struct sigaction action {};
};

// The state the signal handlers share with the host. Handlers can reach
// nothing but statics, so this is the one mutable static of the console. The
// volatile sig_atomic_t fields are read and written by both sides; the rest is
// written by the host only while the asynchronous signals are blocked (or
// before the handlers are installed), and only read by the handlers.
struct SignalShared {
  volatile std::sig_atomic_t wakeFd = -1;  // the write end of the self-pipe, -1 when no host runs
  volatile std::sig_atomic_t armed = 0;    // 1 while the terminal is in our modes
  volatile std::sig_atomic_t lent = 0;     // 1 while a child program has the terminal
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t hungUp = 0;
  int inputFd = -1;
  int outputFd = -1;
  termios saved{};
  std::array<char, 256> restore{};
  std::size_t restoreLength = 0;
  std::array<PreviousAction, kHandledCount> previous{};
};
SignalShared shared;  // NOLINT(cert-err58-cpp): trivially constructed

// --- Signal handlers -------------------------------------------------------

void wakeHost() {
  const int fd = shared.wakeFd;
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
}

void restoreFromHandler() {
  if (shared.armed == 0) {
    return;
  }
  shared.armed = 0;
  const char* next = shared.restore.data();
  std::size_t left = shared.restoreLength;
  for (int attempt = 0; left > 0 && attempt < 16; ++attempt) {
    const ssize_t written = ::write(shared.outputFd, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR) {
      break;
    }
  }
  ::tcsetattr(shared.inputFd, TCSANOW, &shared.saved);
}

void onNotedSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    shared.resized = 1;
  } else if (signal == SIGCONT) {
    shared.continued = 1;
  } else {
    shared.hungUp = 1;
  }
  wakeHost();
  errno = savedErrno;
}

void onFatalSignal(int signal) {
  // While a child program has the terminal, an interrupt typed there reaches
  // us too; like system(), the parent lets it pass.
  if (shared.lent != 0 && (signal == SIGINT || signal == SIGQUIT)) {
    return;
  }
  restoreFromHandler();
  bool reset = false;
  for (const PreviousAction& previous : shared.previous) {
    if (previous.installed && previous.signal == signal) {
      ::sigaction(signal, &previous.action, nullptr);
      reset = true;
    }
  }
  if (!reset) {
    (void)std::signal(signal, SIG_DFL);
  }
  // Blocked until this handler returns; then the previous disposition acts.
  (void)std::raise(signal);
}

// A stop sent from outside (Ctrl+Z is a key): give the terminal back, stop,
// and have the host take it again when continued.
void onStopSignal(int /*signal*/) {
  const int savedErrno = errno;
  restoreFromHandler();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &defaultAction, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  (void)std::raise(SIGTSTP);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  shared.continued = 1;
  wakeHost();
  errno = savedErrno;
}

// --- Installing them -------------------------------------------------------

// The signals that must not interrupt an update of the shared state.
sigset_t asynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT}) {
    sigaddset(&set, signal);
  }
  return set;
}

void installHandler(std::size_t slot, int signal, void (*handler)(int)) {
  PreviousAction& previous = shared.previous.at(slot);
  previous = PreviousAction{signal, false, {}};
  if (::sigaction(signal, nullptr, &previous.action) != 0) {
    return;
  }
  if (previous.action.sa_handler == SIG_IGN &&
      std::ranges::find(kRespectIgnored, signal) != kRespectIgnored.end()) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = asynchronousSignals();
  action.sa_flags = handler == onNotedSignal ? SA_RESTART : 0;
  previous.installed = ::sigaction(signal, &action, nullptr) == 0;
}

void installHandlers() {
  std::size_t slot = 0;
  for (const int signal : kFatalSignals) {
    installHandler(slot++, signal, onFatalSignal);
  }
  for (const int signal : kNotedSignals) {
    installHandler(slot++, signal, onNotedSignal);
  }
  installHandler(slot, SIGTSTP, onStopSignal);
}

void uninstallHandlers() {
  for (PreviousAction& previous : shared.previous) {
    if (previous.installed) {
      ::sigaction(previous.signal, &previous.action, nullptr);
      previous.installed = false;
    }
  }
}

// --- Small helpers ---------------------------------------------------------

termios rawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= static_cast<tcflag_t>(CS8);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void setModes(int fd, int when, const termios& modes) {
  while (::tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

// Milliseconds for poll(), rounded up so that it never wakes too early.
int pollTimeout(Clock::duration wait) {
  if (wait <= Clock::duration::zero()) {
    return 0;
  }
  const auto ms = std::chrono::ceil<milliseconds>(wait).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// What undoes our output modes: the kitty flags popped if we pushed them,
// colours reset, the cursor shown and put below the program's 25 rows, so
// that a shell prompt starts on a fresh line and the screen keeps its picture.
std::string restoreBytes(bool popKitty, const std::string& showCursor) {
  std::string out;
  if (popKitty) {
    out += kKittyPop;
  }
  out += "\x1b[0m";
  out += showCursor;
  out += cursorTo(Rows, 1);
  out += "\r\n";
  return out;
}

}  // namespace

// --- Construction and start-up ----------------------------------------------

TerminalHost::TerminalHost(int inputFd, int outputFd, std::string term)
    : inputFd_(inputFd), outputFd_(outputFd), term_(std::move(term)) {}

TerminalHost::~TerminalHost() {
  try {
    restore();
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing more can be done here
  }
}

bool TerminalHost::standardStreamsAreTerminals() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<TerminalHost> TerminalHost::open() {
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): at start-up
  auto host =
      std::make_unique<TerminalHost>(STDIN_FILENO, STDOUT_FILENO, term != nullptr ? term : "");
  host->start();
  return host;
}

void TerminalHost::start() {
  if (started_) {
    return;
  }
  if (shared.wakeFd != -1) {
    throw std::logic_error("quire: a terminal host is already started");
  }
  if (::tcgetattr(inputFd_, &saved_) != 0) {
    throw std::system_error(errno, std::generic_category(), "quire: terminal modes");
  }
  raw_ = rawModes(saved_);
  loadTerminfo();
  renderer_.emplace(capabilities_);
  char leds = 0;
  linuxConsole_ = ::ioctl(inputFd_, KDGKBLED, &leds) == 0;
  std::array<int, 2> pipeFds{};
  if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "quire: pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];

  shared.inputFd = inputFd_;
  shared.outputFd = outputFd_;
  shared.saved = saved_;
  shared.lent = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.hungUp = 0;
  publishRestoreSequence();
  shared.wakeFd = wakeWrite_;
  installHandlers();
  started_ = true;
  enterRawMode();
  querySize();
  detectKittyProtocol();
}

void TerminalHost::loadTerminfo() {
  TerminalDescription description = describeTerminal(term_, outputFd_);
  capabilities_ = std::move(description.capabilities);
  bell_ = std::move(description.bellSequence);
  for (auto& [sequence, key] : description.keys) {
    decoder_.addKeyString(std::move(sequence), key);
  }
}

// Asks for the kitty keyboard flags and then for the device attributes, which
// every terminal answers: a flags reply before that answer means the protocol
// is there. Keys typed meanwhile are kept for nextKey().
void TerminalHost::detectKittyProtocol() {
  std::string query{kKittyQuery};
  query += kDeviceAttributesQuery;
  if (!writeAll(query)) {
    return;
  }
  const TimePoint until = now() + ReplyWait;
  bool kitty = false;
  bool answered = false;
  while (!answered && !lost_) {
    while (auto input = decoder_.next()) {
      if (input->kind == DecodedInput::Kind::KittyFlags && !answered) {
        kitty = true;
      } else if (input->kind == DecodedInput::Kind::DeviceAttributes) {
        answered = true;
      } else if (input->kind == DecodedInput::Kind::Key ||
                 input->kind == DecodedInput::Kind::Unmappable) {
        early_.push_back(*input);
      }
    }
    const TimePoint current = now();
    if (answered || current >= until) {
      break;
    }
    waitForInput(pollTimeout(until - current));
  }
  if (kitty && !lost_) {
    kittyMode_ = true;
    decoder_.setKittyMode(true);
    pushKittyFlags();
  }
}

void TerminalHost::enterRawMode() {
  shared.armed = 1;
  setModes(inputFd_, TCSADRAIN, raw_);
}

void TerminalHost::pushKittyFlags() {
  kittyPushed_ = true;
  publishRestoreSequence();
  writeAll(std::string{kKittyPush});
}

std::string TerminalHost::restoreSequence() const {
  return restoreBytes(kittyPushed_, capabilities_.showCursor);
}

void TerminalHost::publishRestoreSequence() const {
  std::string sequence = restoreSequence();
  if (sequence.size() > shared.restore.size()) {
    sequence = restoreBytes(kittyPushed_, TerminalCapabilities{}.showCursor);
  }
  const sigset_t block = asynchronousSignals();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  std::ranges::copy(sequence, shared.restore.begin());
  shared.restoreLength = sequence.size();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// --- Giving the terminal back ----------------------------------------------

void TerminalHost::handOverTerminal() {
  if (released_) {
    return;
  }
  writeAll(restoreSequence());
  kittyPushed_ = false;
  publishRestoreSequence();
  // Flushing also drops replies that came too late to be read.
  setModes(inputFd_, TCSAFLUSH, saved_);
  shared.armed = 0;
}

void TerminalHost::restore() {
  if (!started_) {
    return;
  }
  handOverTerminal();
  uninstallHandlers();
  shared.wakeFd = -1;
  shared.armed = 0;
  shared.lent = 0;
  ::close(wakeRead_);
  ::close(wakeWrite_);
  wakeRead_ = -1;
  wakeWrite_ = -1;
  started_ = false;
  released_ = false;
}

void TerminalHost::releaseTerminal() {
  if (!started_ || released_) {
    return;
  }
  handOverTerminal();
  released_ = true;
  shared.lent = 1;
}

void TerminalHost::reclaimTerminal() {
  if (!started_ || !released_) {
    return;
  }
  released_ = false;
  shared.lent = 0;
  enterRawMode();
  if (kittyMode_) {
    pushKittyFlags();
  }
  querySize();
  repaintAll_ = true;
}

// --- Output ----------------------------------------------------------------

void TerminalHost::serviceSignals() {
  if (shared.hungUp != 0) {
    shared.hungUp = 0;
    lost_ = true;
  }
  bool refresh = false;
  if (shared.continued != 0) {
    shared.continued = 0;
    if (started_ && !released_) {
      // The stop handler gave the terminal back; a plain SIGSTOP did not,
      // but the shell may have reset the modes meanwhile.
      const bool handedBack = shared.armed == 0;
      enterRawMode();
      if (handedBack && kittyMode_) {
        pushKittyFlags();
      }
      refresh = true;
    }
  }
  if (shared.resized != 0) {
    shared.resized = 0;
    refresh = true;
  }
  if (refresh) {
    querySize();
    repaintAll_ = true;
  }
}

void TerminalHost::querySize() {
  winsize window{};
  if (::ioctl(outputFd_, TIOCGWINSZ, &window) == 0) {
    size_ = Size{window.ws_row, window.ws_col};
  } else {
    size_ = Size{};
  }
}

bool TerminalHost::sizeFits() const {
  const bool unknown = size_.rows == 0 || size_.columns == 0;
  return unknown || (size_.rows >= Rows && size_.columns >= Columns);
}

void TerminalHost::present(const Grid& grid, CursorView cursor) {
  lastGrid_ = grid;
  lastCursor_ = cursor;
  if (!started_ || released_) {
    return;
  }
  serviceSignals();
  paint(grid, cursor);
}

void TerminalHost::paint(const Grid& grid, CursorView cursor) {
  if (!sizeFits()) {
    if (!noticeShown_ || repaintAll_) {
      writeAll(notice());
      noticeShown_ = true;
      repaintAll_ = false;
    }
    return;
  }
  std::string out;
  if (noticeShown_ || repaintAll_) {
    // The terminal may show anything now; clear it so that nothing is left
    // beside the 80 x 25 the program owns.
    renderer_->invalidate();
    out = "\x1b[0m\x1b[2J";
    noticeShown_ = false;
    repaintAll_ = false;
  }
  out += renderer_->render(grid, cursor);
  if (!out.empty()) {
    writeAll(out);
  }
}

std::string TerminalHost::notice() const {
  const std::array<std::string, 2> lines = {
      "quire needs a terminal of at least " + std::to_string(Columns) + " x " +
          std::to_string(Rows) + ";",
      "this one is " + std::to_string(size_.columns) + " x " + std::to_string(size_.rows) + "."};
  std::string out = "\x1b[0m" + capabilities_.hideCursor + "\x1b[2J";
  const int top = std::max(1, (size_.rows - static_cast<int>(lines.size())) / 2 + 1);
  int row = top;
  for (const std::string& line : lines) {
    const std::string shown = line.substr(0, static_cast<std::size_t>(size_.columns));
    const int column = std::max(1, (size_.columns - static_cast<int>(shown.size())) / 2 + 1);
    out += cursorTo(row++, column);
    out += shown;
  }
  return out;
}

void TerminalHost::bell() {
  if (started_ && !released_) {
    writeAll(bell_);
  }
}

bool TerminalHost::writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(outputFd_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{outputFd_, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      lost_ = true;
      return false;
    }
  }
  return true;
}

// --- Input -----------------------------------------------------------------

TimePoint TerminalHost::now() const {
  return Clock::now();
}

std::optional<KeyPress> TerminalHost::nextKey(TimePoint deadline) {
  for (;;) {
    serviceSignals();
    if (lost_) {
      restore();
      throw TerminalLost{};
    }
    if (repaintAll_ && lastGrid_ && started_ && !released_) {
      paint(*lastGrid_, lastCursor_);
    }
    if (auto key = takeKey()) {
      return key;
    }
    const TimePoint current = now();
    const std::optional<TimePoint> decoderDeadline = decoder_.deadline();
    if (decoderDeadline && *decoderDeadline <= current) {
      decoder_.expire(current);
      continue;
    }
    if (deadline <= current) {
      // A look at what has arrived: at most one poll() per millisecond, as
      // the console asks between every step of its work.
      if (current - lastCheck_ < milliseconds{1}) {
        return std::nullopt;
      }
      lastCheck_ = current;
      if (!waitForInput(0)) {
        return std::nullopt;
      }
      continue;
    }
    const TimePoint until = decoderDeadline ? std::min(deadline, *decoderDeadline) : deadline;
    waitForInput(pollTimeout(until - current));
    lastCheck_ = now();
  }
}

bool TerminalHost::waitForInput(int timeoutMs) {
  std::array<pollfd, 2> fds{{{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) {
    return false;
  }
  if (fds[1].revents != 0) {
    drainWakePipe();
  }
  const auto events = fds[0].revents;
  if ((events & POLLIN) != 0) {
    std::array<std::uint8_t, 4096> buffer{};
    const ssize_t count = ::read(inputFd_, buffer.data(), buffer.size());
    if (count > 0) {
      decoder_.feed(std::span{buffer.data(), static_cast<std::size_t>(count)}, now());
      return true;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      lost_ = true;
    }
    return false;
  }
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    lost_ = true;
  }
  // A signal woke us: report it as news, so that a look ends by acting on it.
  return fds[1].revents != 0;
}

void TerminalHost::drainWakePipe() const {
  std::array<char, 64> sink{};
  while (::read(wakeRead_, sink.data(), sink.size()) > 0) {
  }
}

std::optional<KeyPress> TerminalHost::takeKey() {
  for (;;) {
    std::optional<DecodedInput> input;
    if (!early_.empty()) {
      input = early_.front();
      early_.pop_front();
    } else {
      input = decoder_.next();
    }
    if (!input) {
      return std::nullopt;
    }
    if (input->kind == DecodedInput::Kind::Key) {
      KeyPress key = input->key;
      addLockState(key);
      return key;
    }
    if (input->kind == DecodedInput::Kind::Unmappable) {
      bell();
    }
    // Replies to our queries that came late are of no more use.
  }
}

// The Linux console's key sequences do not carry the lock keys; its keyboard
// driver tells their state.
void TerminalHost::addLockState(KeyPress& key) const {
  if (!linuxConsole_ || kittyMode_) {
    return;
  }
  char flags = 0;
  if (::ioctl(inputFd_, KDGKBLED, &flags) != 0) {
    return;
  }
  if ((flags & K_CAPSLOCK) != 0) {
    key.shiftState |= shift::CapsLock;
  }
  if ((flags & K_NUMLOCK) != 0) {
    key.shiftState |= shift::NumLock;
  }
}

}  // namespace quire::console

// --- terminfo ----------------------------------------------------------------
// Last in the file: <term.h> defines a macro for every capability name.
#include <term.h>

namespace quire::console {
namespace {

struct KeyCapability {
  const char* name = nullptr;
  KeyPress key;
};

// The key strings of terminfo that stand for keys of the PC keyboard. The
// modified forms that terminfo lists only for some terminals (kf13 and up)
// are left to the decoder, which reads the xterm modifier parameters itself.
constexpr std::array kKeyCapabilities = {
    KeyCapability{"kf1", functionKey(1)},
    KeyCapability{"kf2", functionKey(2)},
    KeyCapability{"kf3", functionKey(3)},
    KeyCapability{"kf4", functionKey(4)},
    KeyCapability{"kf5", functionKey(5)},
    KeyCapability{"kf6", functionKey(6)},
    KeyCapability{"kf7", functionKey(7)},
    KeyCapability{"kf8", functionKey(8)},
    KeyCapability{"kf9", functionKey(9)},
    KeyCapability{"kf10", functionKey(10)},
    KeyCapability{"kcuu1", scanKey(scan::Up)},
    KeyCapability{"kcud1", scanKey(scan::Down)},
    KeyCapability{"kcub1", scanKey(scan::Left)},
    KeyCapability{"kcuf1", scanKey(scan::Right)},
    KeyCapability{"khome", scanKey(scan::Home)},
    KeyCapability{"kend", scanKey(scan::End)},
    KeyCapability{"kich1", scanKey(scan::Ins)},
    KeyCapability{"kdch1", scanKey(scan::Del)},
    KeyCapability{"kpp", scanKey(scan::PgUp)},
    KeyCapability{"knp", scanKey(scan::PgDn)},
    KeyCapability{"kbs", charKey(8, scan::Backspace)},
    KeyCapability{"kcbt", scanKey(scan::Tab, shift::Shift)},
    KeyCapability{"kLFT", scanKey(scan::Left, shift::Shift)},
    KeyCapability{"kRIT", scanKey(scan::Right, shift::Shift)},
    KeyCapability{"kHOM", scanKey(scan::Home, shift::Shift)},
    KeyCapability{"kEND", scanKey(scan::End, shift::Shift)},
    KeyCapability{"kIC", scanKey(scan::Ins, shift::Shift)},
    KeyCapability{"kDC", scanKey(scan::Del, shift::Shift)},
    KeyCapability{"kPRV", scanKey(scan::PgUp, shift::Shift)},
    KeyCapability{"kNXT", scanKey(scan::PgDn, shift::Shift)},
    KeyCapability{"ka1", scanKey(scan::Home, 0, KeyBlock::Keypad)},
    KeyCapability{"ka3", scanKey(scan::PgUp, 0, KeyBlock::Keypad)},
    KeyCapability{"kc1", scanKey(scan::End, 0, KeyBlock::Keypad)},
    KeyCapability{"kc3", scanKey(scan::PgDn, 0, KeyBlock::Keypad)},
    KeyCapability{"kent", KeyPress{13, scan::Enter, 0, KeyBlock::Keypad}},
};

// A string capability without its padding ($<5> and the like), or nothing
// when the terminal lacks it.
std::optional<std::string> stringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) {
    return std::nullopt;
  }
  std::string out;
  for (std::string_view rest{value}; !rest.empty();) {
    if (rest.starts_with("$<")) {
      const std::size_t end = rest.find('>');
      if (end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        continue;
      }
    }
    out += rest.front();
    rest.remove_prefix(1);
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

TerminalDescription describeTerminal(const std::string& term, int fd) {
  TerminalDescription description;
  int error = 0;
  if (term.empty() || setupterm(term.c_str(), fd, &error) != 0) {
    return description;
  }
  const int colors = tigetnum("colors");
  description.capabilities.colors = colors > 0 ? colors : 8;
  if (auto hide = stringCapability("civis")) {
    description.capabilities.hideCursor = *hide;
  }
  if (auto show = stringCapability("cnorm")) {
    description.capabilities.showCursor = *show;
  }
  if (auto bellString = stringCapability("bel")) {
    description.bellSequence = *bellString;
  }
  for (const KeyCapability& capability : kKeyCapabilities) {
    if (auto sequence = stringCapability(capability.name)) {
      description.keys.emplace_back(std::move(*sequence), capability.key);
    }
  }
  del_curterm(cur_term);
  return description;
}

}  // namespace
}  // namespace quire::console
