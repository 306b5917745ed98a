// The host that serves a user at a real terminal. It puts the terminal into
// raw mode (no echo, no signals or flow control from keys, so Ctrl+C, Ctrl+S
// and Ctrl+Z arrive as keys), learns the key strings and cursor strings of
// the TERM in use from terminfo, switches the kitty keyboard protocol on where
// the terminal speaks it, decodes what is typed with the key decoder, and
// writes the renderer's difference of each grid in one write(). It waits in
// poll(), so an idle program costs no CPU, and it gives the terminal back in
// its own modes on every way out: a normal end, a child program, a stop, a
// fatal signal or a crash.
//
// The signal handlers (terminal_signals.hpp) can reach only static storage,
// so only one TerminalHost can be started at a time.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "terminal/console_names.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/renderer.hpp"

namespace quire::terminal {

// The state of Caps Lock and Num Lock (as shift::CapsLock and shift::NumLock)
// of the keyboard behind terminal `fd`, or nothing where the terminal cannot
// tell. The host asks before each key press that arrives without the lock
// keys in its own sequence.
using LockStateReader = std::function<std::optional<std::uint8_t>(int fd)>;

// The lock state as the Linux console's keyboard driver keeps it (KDGKBLED);
// nothing on every other terminal.
[[nodiscard]] std::optional<std::uint8_t> ConsoleLockState(int fd);

// Thrown by NextKey() when the terminal has gone away (hang-up, end of input,
// an I/O error on it), or the program was asked to end by a signal, after
// what can be restored has been. Only main() catches it, and ends the
// program: by that signal, raised again once all has unwound.
struct TerminalLost {
  int signal = 0;  // the termination signal, 0 when the terminal went away
};

class TerminalHost final : public Host {
 public:
  // How long after they were asked the terminal's answers to the start-up
  // questions count.
  static constexpr std::chrono::milliseconds ReplyWait{300};

  // The terminal on `inputFd` and `outputFd` (usually one tty), of type
  // `term` (the value of TERM; empty or unknown means xterm-like defaults).
  // Nothing happens to the terminal before Start(). `locks` tells the lock
  // state where the key sequences do not carry it.
  TerminalHost(int inputFd, int outputFd, std::string term,
               LockStateReader locks = ConsoleLockState);
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;
  TerminalHost(TerminalHost&&) = delete;
  TerminalHost& operator=(TerminalHost&&) = delete;
  ~TerminalHost() override;

  // Whether standard input and standard output are both terminals.
  [[nodiscard]] static bool StandardStreamsAreTerminals();
  // A started host on standard input and output, for the TERM of the
  // environment.
  [[nodiscard]] static std::unique_ptr<TerminalHost> Open();

  // Saves the terminal's modes, reads terminfo, enters raw mode and installs
  // the signal handlers. The questions about the kitty keyboard protocol go
  // out with the first picture (or before the first wait for a key), and
  // nothing waits for the answers: they are acted on as they arrive with
  // the keys, so the first picture costs one write and no round trip. Throws
  // std::system_error when the input is not a terminal and std::logic_error
  // when another host is started.
  void Start();
  // Gives the terminal back as Start() found it; the screen keeps what it
  // shows and the cursor goes below row 25. Idempotent; the destructor calls it.
  void Restore();

  void Present(const Grid& grid, CursorView cursor) override;
  std::optional<KeyPress> NextKey(TimePoint deadline) override;
  [[nodiscard]] TimePoint Now() const override;
  void Bell() override;
  ChildOutcome RunChild(const std::string& program) override;

  [[nodiscard]] const TerminalCapabilities& capabilities() const { return capabilities_; }
  // Whether the kitty keyboard protocol has been found and is in use.
  [[nodiscard]] bool kittyKeyboard() const { return kittyMode_; }

 private:
  struct Size {
    int rows = 0;
    int columns = 0;
  };

  void LoadTerminfo();
  // Takes what has arrived by the end of Start(): replies, and keys typed ahead.
  void TakeEarlyReplies();
  // Before the terminal is given back: awaits the replies while they count.
  void TakeRepliesOnTheirWay();
  // Acts on the replies the decoder holds and keeps its keys in `early_`.
  void SortArrivals();
  // Acts on a reply to the start-up queries (switching the kitty keyboard
  // on); false when `input` is no reply.
  bool TakeReply(const DecodedInput& input);
  // The questions still to be asked, to go out with the next write.
  std::string TakeQueries();
  void EnterRawMode();
  void PushKittyFlags();
  // The bytes that undo our output modes, and the copy the handlers use.
  [[nodiscard]] std::string RestoreSequence() const;
  void PublishRestoreSequence() const;
  // Gives the terminal its saved modes; `tail` is written after the bytes
  // that undo ours (where to leave the cursor).
  void HandOverTerminal(const std::string& tail);
  // Raw mode, kitty flags and a full repaint again after a child program;
  // what was typed meanwhile and not read is dropped.
  void TakeTerminalBack();

  // Acts on what the signal handlers noted since the last call.
  void ServiceSignals();
  void ResumeAfterStop();
  void QuerySize();
  [[nodiscard]] bool SizeFits() const;
  void Paint(const Grid& grid, CursorView cursor);
  [[nodiscard]] std::string Notice() const;

  // Waits up to `timeoutMs` for input or a signal, then feeds what arrived to
  // the decoder. Returns whether anything was read.
  bool WaitForInput(int timeoutMs);
  bool ReadInput();
  void DrainWakePipe() const;
  // The next key of what has been decoded, ringing the bell for unmappable input.
  std::optional<KeyPress> TakeKey();
  std::optional<DecodedInput> NextDecoded();
  void AddLockState(KeyPress& key) const;
  bool WriteAll(const std::string& bytes);
  void WaitWritable() const;

  int inputFd_;
  int outputFd_;
  std::string term_;
  LockStateReader locks_;

  bool started_ = false;
  bool lent_ = false;  // a child program has the terminal
  bool lost_ = false;
  int terminatedBy_ = 0;  // the termination signal acted on, 0 for none
  bool kittyMode_ = false;
  bool kittyPushed_ = false;
  bool linuxConsole_ = false;

  termios saved_{};
  termios raw_{};
  int wakeRead_ = -1;
  int wakeWrite_ = -1;

  TerminalCapabilities capabilities_;
  std::string bell_ = "\a";
  KeyDecoder decoder_;
  std::optional<ScreenRenderer> renderer_;
  // Keys taken out of the decoder while the host looked for replies.
  std::deque<DecodedInput> early_;
  // The start-up questions not yet written.
  std::string queries_;
  // Until the device attributes come (or ReplyWait has passed): whether the
  // kitty flags have been reported first.
  bool awaitingReplies_ = false;
  bool kittyReplied_ = false;
  TimePoint repliesUntil_{};

  Size size_;
  bool repaintAll_ = false;
  bool noticeShown_ = false;
  std::optional<Grid> lastGrid_;
  CursorView lastCursor_;
  TimePoint lastCheck_{};
};

}  // namespace quire::terminal
