// The terminal host: raw mode and its undoing, the kitty keyboard protocol,
// the key decoder fed from poll() and read(), the renderer's output in one
// write(), the too-small notice, and lending the terminal to a child
// program. The signal handlers live in terminal_signals.cpp, the terminfo
// look-up in terminfo.cpp, the fork and exec in child_process.cpp.
#include "terminal/terminal_host.hpp"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "terminal/child_process.hpp"
#include "terminal/terminal_signals.hpp"
#include "terminal/terminfo.hpp"

namespace quire::terminal {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view KittyQuery = "\x1b[?u";
constexpr std::string_view DeviceAttributesQuery = "\x1b[c";
constexpr std::string_view KittyPush = "\x1b[>1u";
constexpr std::string_view KittyPop = "\x1b[<u";
constexpr std::string_view ResetAttributes = "\x1b[0m";
constexpr std::string_view ClearScreen = "\x1b[2J";
// From the cursor to the end of the screen, in the colours in use.
constexpr std::string_view EraseBelow = "\x1b[J";

termios RawModes(const termios& saved) {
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

void SetModes(int fd, int when, const termios& modes) {
  while (::tcsetattr(fd, when, &modes) != 0 && errno == EINTR) {
  }
}

// Milliseconds for poll(), rounded up so that it never wakes too early.
int PollTimeout(Clock::duration wait) {
  if (wait <= Clock::duration::zero()) {
    return 0;
  }
  const auto ms = std::chrono::ceil<milliseconds>(wait).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// What undoes our output modes: the kitty flags popped if we pushed them,
// colours reset and the cursor shown.
std::string RestoreBytes(bool popKitty, const std::string& showCursor) {
  std::string out;
  if (popKitty) {
    out += KittyPop;
  }
  out += ResetAttributes;
  out += showCursor;
  return out;
}

// Words into lines of at most `width` characters; a word longer than that
// is cut into pieces of the width.
std::vector<std::string> WrapWords(std::string_view text, int width) {
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    while (!word.empty()) {
      std::string& line = lines.back();
      const std::size_t room = line.empty() ? limit : limit - std::min(limit, line.size() + 1);
      if (room == 0) {
        lines.emplace_back();
        continue;
      }
      if (word.size() > room && !line.empty()) {
        lines.emplace_back();
        continue;
      }
      const std::string_view piece = word.substr(0, room);
      if (!line.empty()) {
        line += ' ';
      }
      line += piece;
      word.remove_prefix(piece.size());
    }
  }
  return lines;
}

// At the end the cursor goes below the program's 25 rows, so that a shell
// prompt starts on a fresh line and the screen keeps its picture.
std::string BelowTheScreen() {
  return CursorTo(Rows, 1) + "\r\n";
}

}  // namespace

std::optional<std::uint8_t> ConsoleLockState(int fd) {
  char flags = 0;
  if (::ioctl(fd, KDGKBLED, &flags) != 0) {
    return std::nullopt;
  }
  std::uint8_t state = 0;
  if ((flags & K_CAPSLOCK) != 0) {
    state |= shift::CapsLock;
  }
  if ((flags & K_NUMLOCK) != 0) {
    state |= shift::NumLock;
  }
  return state;
}

// --- Construction and start-up ----------------------------------------------

TerminalHost::TerminalHost(int inputFd, int outputFd, std::string term, LockStateReader locks)
    : inputFd_(inputFd), outputFd_(outputFd), term_(std::move(term)), locks_(std::move(locks)) {}

TerminalHost::~TerminalHost() {
  try {
    Restore();
  } catch (...) {  // NOLINT(bugprone-empty-catch): nothing more can be done here
  }
}

bool TerminalHost::StandardStreamsAreTerminals() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<TerminalHost> TerminalHost::Open() {
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): at start-up
  auto host =
      std::make_unique<TerminalHost>(STDIN_FILENO, STDOUT_FILENO, term != nullptr ? term : "");
  host->Start();
  return host;
}

void TerminalHost::Start() {
  if (started_) {
    return;
  }
  if (signals::Attached()) {
    throw std::logic_error("quire: a terminal host is already started");
  }
  if (::tcgetattr(inputFd_, &saved_) != 0) {
    throw std::system_error(errno, std::generic_category(), "quire: terminal modes");
  }
  raw_ = RawModes(saved_);
  LoadTerminfo();
  renderer_.emplace(capabilities_);
  linuxConsole_ = locks_ && locks_(inputFd_).has_value();
  std::array<int, 2> pipeFds{};
  if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "quire: pipe");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  PublishRestoreSequence();
  signals::Attach(inputFd_, outputFd_, saved_, wakeWrite_);
  started_ = true;
  EnterRawMode();
  QuerySize();
  // The queries go out with the first picture (or before the first wait for
  // a key), in the same write; nothing waits for the answers.
  queries_ = std::string{KittyQuery} + std::string{DeviceAttributesQuery};
  awaitingReplies_ = true;
  repliesUntil_ = Now() + ReplyWait;
  TakeEarlyReplies();
}

void TerminalHost::LoadTerminfo() {
  TerminalDescription description = DescribeTerminal(term_, outputFd_);
  capabilities_ = std::move(description.capabilities);
  bell_ = std::move(description.bellSequence);
  for (auto& [sequence, key] : description.keys) {
    decoder_.AddKeyString(std::move(sequence), key);
  }
}

// A look at what the terminal has sent so far, without waiting: replies that
// are already there are acted on before the first picture, the keys typed
// ahead are kept for NextKey(). Replies that come later are taken with the
// keys, in TakeKey().
//
// The queries themselves wait in `queries_` for the first write, so that
// the first screen costs one write and no round trip to the terminal.
void TerminalHost::TakeEarlyReplies() {
  if (WaitForInput(0)) {
    SortArrivals();
  }
}

// Answers to the questions still on their way when the terminal is handed
// over would reach whoever reads it next (a shell, as typed input), and the
// kitty answer would be lost for the rest of the run. While they still count
// they are awaited here; keys typed meanwhile are kept.
void TerminalHost::TakeRepliesOnTheirWay() {
  while (queries_.empty() && awaitingReplies_ && !lost_) {
    const TimePoint current = Now();
    if (current >= repliesUntil_) {
      return;
    }
    if (WaitForInput(PollTimeout(repliesUntil_ - current))) {
      SortArrivals();
    }
  }
}

void TerminalHost::SortArrivals() {
  while (auto input = decoder_.Next()) {
    if (!TakeReply(*input) &&
        (input->kind == DecodedInput::Kind::Key || input->kind == DecodedInput::Kind::Unmappable)) {
      early_.push_back(*input);
    }
  }
}

// The kitty keyboard flags were asked for before the device attributes,
// which every terminal answers: a flags reply before that answer means the
// protocol is there, and its flags are pushed then. Replies after ReplyWait,
// or to no question of ours, are of no more use.
bool TerminalHost::TakeReply(const DecodedInput& input) {
  const bool flags = input.kind == DecodedInput::Kind::KittyFlags;
  if (!flags && input.kind != DecodedInput::Kind::DeviceAttributes) {
    return false;
  }
  if (awaitingReplies_ && Now() >= repliesUntil_) {
    awaitingReplies_ = false;
  }
  if (!awaitingReplies_) {
    return true;
  }
  if (flags) {
    kittyReplied_ = true;
    return true;
  }
  awaitingReplies_ = false;
  if (kittyReplied_ && !lost_ && !lent_) {
    kittyMode_ = true;
    decoder_.SetKittyMode(true);
    PushKittyFlags();
  }
  return true;
}

std::string TerminalHost::TakeQueries() {
  if (!queries_.empty()) {
    repliesUntil_ = Now() + ReplyWait;  // the answers count from now
  }
  return std::exchange(queries_, std::string{});
}

void TerminalHost::EnterRawMode() {
  signals::SetArmed(true);
  SetModes(inputFd_, TCSADRAIN, raw_);
}

void TerminalHost::PushKittyFlags() {
  kittyPushed_ = true;
  PublishRestoreSequence();
  WriteAll(std::string{KittyPush});
}

std::string TerminalHost::RestoreSequence() const {
  return RestoreBytes(kittyPushed_, capabilities_.showCursor) + BelowTheScreen();
}

void TerminalHost::PublishRestoreSequence() const {
  std::string sequence = RestoreSequence();
  if (sequence.size() > signals::MaxRestoreBytes) {
    sequence = RestoreBytes(kittyPushed_, TerminalCapabilities{}.showCursor) + BelowTheScreen();
  }
  signals::PublishRestore(sequence);
}

// --- Giving the terminal back ----------------------------------------------

void TerminalHost::HandOverTerminal(const std::string& tail) {
  if (lent_) {
    return;
  }
  TakeRepliesOnTheirWay();
  // Questions not yet asked are not asked any more.
  queries_.clear();
  awaitingReplies_ = false;
  WriteAll(RestoreBytes(kittyPushed_, capabilities_.showCursor) + tail);
  kittyPushed_ = false;
  PublishRestoreSequence();
  // Flushing also drops replies that came too late to be read.
  SetModes(inputFd_, TCSAFLUSH, saved_);
  signals::SetArmed(false);
}

void TerminalHost::Restore() {
  if (!started_) {
    return;
  }
  if (terminatedBy_ != 0) {
    signals::GiveTerminalBack();  // as it would be at once, so as it is in moments
  } else {
    HandOverTerminal(BelowTheScreen());
  }
  signals::Detach();
  ::close(wakeRead_);
  ::close(wakeWrite_);
  wakeRead_ = -1;
  wakeWrite_ = -1;
  started_ = false;
  lent_ = false;
}

// --- A child program ---------------------------------------------------------

ChildOutcome TerminalHost::RunChild(const std::string& program) {
  if (!started_ || lent_) {
    return ChildOutcome::NotStarted;
  }
  // The child writes from where the program's cursor stands, on a screen
  // erased from there on in the terminal's own colours (after the reset):
  // the program's black would stay behind the child's text as strips on a
  // terminal whose background is light.
  HandOverTerminal(CursorTo(lastCursor_.row, lastCursor_.column) + std::string{EraseBelow});
  lent_ = true;
  signals::SetLent(true);
  const ChildOutcome outcome = RunChildProgram(program, inputFd_);
  TakeTerminalBack();
  return outcome;
}

void TerminalHost::TakeTerminalBack() {
  lent_ = false;
  signals::SetLent(false);
  EnterRawMode();
  ::tcflush(inputFd_, TCIFLUSH);
  decoder_.Reset();
  early_.clear();
  awaitingReplies_ = false;  // the flush took any reply still on its way
  if (kittyMode_) {
    PushKittyFlags();
  }
  // A stop or a resize while the child ran is made good here.
  (void)signals::TakeContinued();
  (void)signals::TakeResized();
  QuerySize();
  repaintAll_ = true;
}

// --- Output ----------------------------------------------------------------

void TerminalHost::ServiceSignals() {
  if (signals::TakeHungUp()) {
    lost_ = true;
  }
  if (const int signal = signals::Terminating(); signal != 0) {
    terminatedBy_ = signal;
    lost_ = true;
  }
  bool refresh = false;
  if (signals::TakeContinued() && started_ && !lent_) {
    ResumeAfterStop();
    refresh = true;
  }
  if (signals::TakeResized()) {
    refresh = true;
  }
  if (refresh) {
    QuerySize();
    repaintAll_ = true;
  }
}

// The stop handler gave the terminal back; a plain SIGSTOP did not, but the
// shell may have reset the modes meanwhile.
void TerminalHost::ResumeAfterStop() {
  const bool handedBack = !signals::Armed();
  EnterRawMode();
  if (handedBack && kittyMode_) {
    PushKittyFlags();
  }
}

void TerminalHost::QuerySize() {
  winsize window{};
  if (::ioctl(outputFd_, TIOCGWINSZ, &window) == 0) {
    size_ = Size{window.ws_row, window.ws_col};
  } else {
    size_ = Size{};
  }
}

bool TerminalHost::SizeFits() const {
  const bool unknown = size_.rows == 0 || size_.columns == 0;
  // At 24 rows the renderer folds the picture (the lower rule left out).
  return unknown || (size_.rows >= Rows - 1 && size_.columns >= Columns);
}

void TerminalHost::Present(const Grid& grid, CursorView cursor) {
  lastGrid_ = grid;
  lastCursor_ = cursor;
  if (!started_ || lent_) {
    return;
  }
  ServiceSignals();
  if (lost_) {
    return;  // gone, or ending: the next look for a key says so
  }
  Paint(grid, cursor);
}

void TerminalHost::Paint(const Grid& grid, CursorView cursor) {
  if (!SizeFits()) {
    if (!noticeShown_ || repaintAll_) {
      WriteAll(Notice() + TakeQueries());
      noticeShown_ = true;
      repaintAll_ = false;
    }
    return;
  }
  std::string out;
  if (noticeShown_ || repaintAll_) {
    // The terminal may show anything now; clear it so that nothing is left
    // beside the 80 x 25 the program owns.
    renderer_->Invalidate();
    out = std::string{ResetAttributes} + std::string{ClearScreen};
    noticeShown_ = false;
    repaintAll_ = false;
  }
  renderer_->FitRows(size_.rows == 0 ? Rows : size_.rows);
  out += renderer_->Render(grid, cursor);
  out += TakeQueries();
  if (!out.empty()) {
    WriteAll(out);
  }
}

std::string TerminalHost::Notice() const {
  // Two sentences, each wrapped to the window's width on lines of its own.
  std::vector<std::string> lines =
      WrapWords("quire needs a terminal of at least " + std::to_string(Columns) + " x " +
                    std::to_string(Rows - 1) + ";",
                size_.columns);
  for (std::string& line : WrapWords("this one is " + std::to_string(size_.columns) + " x " +
                                         std::to_string(size_.rows) + ".",
                                     size_.columns)) {
    lines.push_back(std::move(line));
  }
  std::string out =
      std::string{ResetAttributes} + capabilities_.hideCursor + std::string{ClearScreen};
  const int top = std::max(1, (size_.rows - static_cast<int>(lines.size())) / 2 + 1);
  int row = top;
  for (const std::string& line : lines) {
    if (row > size_.rows) {
      break;
    }
    const int column = std::max(1, (size_.columns - static_cast<int>(line.size())) / 2 + 1);
    out += CursorTo(row++, column);
    out += line;
  }
  return out;
}

void TerminalHost::Bell() {
  if (started_ && !lent_) {
    WriteAll(bell_);
  }
}

bool TerminalHost::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(outputFd_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A request to end breaks off a write the terminal is slow to take.
      if (signals::Terminating() != 0) {
        lost_ = true;
        return false;
      }
      if (errno != EINTR) {
        WaitWritable();
      }
    } else {
      lost_ = true;
      return false;
    }
  }
  return true;
}

void TerminalHost::WaitWritable() const {
  pollfd out{outputFd_, POLLOUT, 0};
  ::poll(&out, 1, -1);
}

// --- Input -----------------------------------------------------------------

TimePoint TerminalHost::Now() const {
  return Clock::now();
}

std::optional<KeyPress> TerminalHost::NextKey(TimePoint deadline) {
  for (;;) {
    ServiceSignals();
    if (lost_) {
      Restore();
      throw TerminalLost{terminatedBy_};
    }
    if (repaintAll_ && lastGrid_ && started_ && !lent_) {
      Paint(*lastGrid_, lastCursor_);
    }
    if (auto key = TakeKey()) {
      return key;
    }
    const TimePoint current = Now();
    const std::optional<TimePoint> decoderDeadline = decoder_.deadline();
    if (decoderDeadline && *decoderDeadline <= current) {
      decoder_.Expire(current);
      continue;
    }
    if (deadline <= current) {
      // A look at what has arrived: at most one poll() per millisecond, as
      // the console asks between every step of its work.
      if (current - lastCheck_ < milliseconds{1}) {
        return std::nullopt;
      }
      lastCheck_ = current;
      if (!WaitForInput(0)) {
        return std::nullopt;
      }
      continue;
    }
    if (!queries_.empty() && started_ && !lent_) {
      // About to wait with nothing shown yet: the questions go out alone.
      WriteAll(TakeQueries());
    }
    const TimePoint until = decoderDeadline ? std::min(deadline, *decoderDeadline) : deadline;
    WaitForInput(PollTimeout(until - current));
    lastCheck_ = Now();
  }
}

bool TerminalHost::WaitForInput(int timeoutMs) {
  std::array<pollfd, 2> fds{{{inputFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
  if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) {
    return false;
  }
  if (fds[1].revents != 0) {
    DrainWakePipe();
  }
  const auto events = fds[0].revents;
  if ((events & POLLIN) != 0) {
    return ReadInput();
  }
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    lost_ = true;
  }
  // A signal woke us: report it as news, so that a look ends by acting on it.
  return fds[1].revents != 0;
}

bool TerminalHost::ReadInput() {
  std::array<std::uint8_t, 4096> buffer{};
  const ssize_t count = ::read(inputFd_, buffer.data(), buffer.size());
  if (count > 0) {
    decoder_.Feed(std::span{buffer.data(), static_cast<std::size_t>(count)}, Now());
    return true;
  }
  if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    lost_ = true;
  }
  return false;
}

void TerminalHost::DrainWakePipe() const {
  std::array<char, 64> sink{};
  while (::read(wakeRead_, sink.data(), sink.size()) > 0) {
  }
}

std::optional<KeyPress> TerminalHost::TakeKey() {
  while (std::optional<DecodedInput> input = NextDecoded()) {
    if (TakeReply(*input)) {
      continue;
    }
    if (input->kind == DecodedInput::Kind::Key) {
      KeyPress key = input->key;
      AddLockState(key);
      return key;
    }
    if (input->kind == DecodedInput::Kind::Unmappable) {
      Bell();
    }
  }
  return std::nullopt;
}

std::optional<DecodedInput> TerminalHost::NextDecoded() {
  if (early_.empty()) {
    return decoder_.Next();
  }
  DecodedInput input = early_.front();
  early_.pop_front();
  return input;
}

// The Linux console's key sequences do not carry the lock keys; its keyboard
// driver tells their state.
void TerminalHost::AddLockState(KeyPress& key) const {
  if (!linuxConsole_ || kittyMode_) {
    return;
  }
  if (const auto state = locks_(inputFd_)) {
    key.shiftState |= *state;
  }
}

}  // namespace quire::terminal
