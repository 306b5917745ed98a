// The signal side of the terminal host. Handlers can reach only static
// storage, so the little state they share with the host (the saved modes, the
// bytes that undo ours, the write end of the host's wake-up pipe and a few
// flags) lives in terminal_signals.cpp behind these functions. The host
// attaches itself once started and detaches when it gives the terminal back;
// only one host can be attached at a time.
//
// What the handlers do: SIGWINCH, SIGCONT and SIGHUP are noted and wake the
// host, which acts on them at its next Present() or NextKey(); so are
// SIGTERM, SIGINT and SIGQUIT, on which the program unwinds and then ends
// by the signal; SIGTSTP gives the terminal back, stops, and notes the
// continuation; the fatal signals give the terminal back and then take
// their previous course.
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): struct sigaction
#include <termios.h>

#include <cstddef>
#include <string_view>

namespace quire::terminal::signals {

// The most bytes the handlers can write to undo our output modes.
inline constexpr std::size_t MaxRestoreBytes = 256;

// Whether a host is attached.
[[nodiscard]] bool Attached();
// Shares the terminal's descriptors and saved modes with the handlers and
// installs them; `wakeFd` is written one byte whenever the host must look.
void Attach(int inputFd, int outputFd, const termios& saved, int wakeFd);
// Puts back the dispositions found at Attach() and forgets the host.
void Detach();

// The bytes a handler writes before it gives the terminal back; at most
// MaxRestoreBytes (longer ones are not published).
void PublishRestore(std::string_view bytes);
// Whether the terminal is in our modes, so that a handler has to undo them.
void SetArmed(bool armed);
[[nodiscard]] bool Armed();
// While a child program has the terminal an interrupt typed there reaches us
// too; the handlers then let SIGINT and SIGQUIT pass.
void SetLent(bool lent);

// What the handlers noted since the last look; each look clears its flag.
[[nodiscard]] bool TakeResized();
[[nodiscard]] bool TakeContinued();
[[nodiscard]] bool TakeHungUp();
// The termination signal noted and not yet acted on by ending, or 0. It
// stays noted: the host looks again wherever it might wait.
[[nodiscard]] int Terminating();
// Gives the terminal back as the fatal handlers do: only as far as the
// terminal takes the bytes within moments, so that a terminal that reads
// nothing more cannot hold an ending program.
void GiveTerminalBack();

// In a freshly forked child, before exec: every signal the host catches back
// to its default action and the signal mask emptied. Async-signal-safe.
void ResetInChild();

// SIGINT and SIGQUIT ignored for as long as it lives, as system() does while
// it waits for its child.
class InterruptsIgnored {
 public:
  InterruptsIgnored();
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;
  InterruptsIgnored(InterruptsIgnored&&) = delete;
  InterruptsIgnored& operator=(InterruptsIgnored&&) = delete;
  ~InterruptsIgnored();

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

}  // namespace quire::terminal::signals
