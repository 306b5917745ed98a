// The terminal host's signal handlers and the state they share with it.
//
// The handlers do only async-signal-safe things: set a flag and write a byte
// to a pipe that the host's poll() watches, or write a precomputed string and
// call tcsetattr() before letting a fatal signal take its course.
#include "terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace quire::terminal::signals {
namespace {

// Every other signal whose default action ends the process: the handler
// restores the terminal and raises the signal again under its previous
// disposition. (SIGHUP is noted instead; SIGXFSZ is ignored, below.)
constexpr std::array FatalSignals = {SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGABRT,
                                     SIGXCPU,   SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP};
// The requests to end: noted, so that the program unwinds (a half-written
// file is dropped, a print job cancelled) and then ends by the signal. A
// second one while the first waits to be acted on ends it at once, as a
// fatal signal does. SIGINT and SIGQUIT can only come from outside, since
// keys do not send them in raw mode.
constexpr std::array TerminationSignals = {SIGTERM, SIGINT, SIGQUIT};
// The faults of the program's own instructions: acted on even when they were
// ignored at start, as ignoring them cannot be kept.
constexpr std::array SynchronousSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// A write past the file-size limit (ulimit -f) fails as a full disk does,
// rather than ending the program.
constexpr int IgnoredSignal = SIGXFSZ;
// Signals the host acts on at its next Present() or NextKey().
constexpr std::array NotedSignals = {SIGWINCH, SIGCONT, SIGHUP};
// A signal ignored when the program started (nohup, a shell without job
// control) is left ignored, the synchronous faults aside.
constexpr std::size_t HandledCount =
    FatalSignals.size() + TerminationSignals.size() + NotedSignals.size() + 2;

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
  volatile std::sig_atomic_t terminating = 0;  // the termination signal noted, 0 for none
  int inputFd = -1;
  int outputFd = -1;
  termios saved{};
  std::array<char, MaxRestoreBytes> restore{};
  std::size_t restoreLength = 0;
  std::array<PreviousAction, HandledCount> previous{};
};
SignalShared shared;  // NOLINT(cert-err58-cpp): trivially constructed

// --- The handlers -------------------------------------------------------------

void WakeHost() {
  const int fd = shared.wakeFd;
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
}

// The bytes go out only as far as the terminal takes them within moments:
// one that reads nothing more (a stalled connection, a hung emulator) must
// not hold the handler in write(), or SIGTERM and a stop would never take
// effect.
void RestoreFromHandler() {
  if (shared.armed == 0) {
    return;
  }
  shared.armed = 0;
  const int flags = ::fcntl(shared.outputFd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(shared.outputFd, F_SETFL, flags | O_NONBLOCK);
  }
  const char* next = shared.restore.data();
  std::size_t left = shared.restoreLength;
  for (int attempt = 0; left > 0 && attempt < 16; ++attempt) {
    const ssize_t written = ::write(shared.outputFd, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      // A slow terminal gets a moment to take the rest.
      pollfd out{shared.outputFd, POLLOUT, 0};
      if (::poll(&out, 1, 50) != 1) {
        break;
      }
    } else if (written < 0 && errno != EINTR) {
      break;
    }
  }
  if (flags >= 0) {
    ::fcntl(shared.outputFd, F_SETFL, flags);
  }
  ::tcsetattr(shared.inputFd, TCSANOW, &shared.saved);
}

void OnNotedSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    shared.resized = 1;
  } else if (signal == SIGCONT) {
    shared.continued = 1;
  } else {
    shared.hungUp = 1;
  }
  WakeHost();
  errno = savedErrno;
}

void OnFatalSignal(int signal) {
  RestoreFromHandler();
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

void OnTerminationSignal(int signal) {
  // While a child program has the terminal, an interrupt typed there reaches
  // us too; like system(), the parent lets it pass.
  if (shared.lent != 0 && (signal == SIGINT || signal == SIGQUIT)) {
    return;
  }
  // A child that has the terminal is waited for, not interrupted: the host
  // would not look before it ends, so the signal acts now.
  if (shared.lent != 0 || shared.terminating != 0 || shared.wakeFd < 0) {
    OnFatalSignal(signal);
    return;
  }
  const int savedErrno = errno;
  shared.terminating = signal;
  WakeHost();
  errno = savedErrno;
}

// A stop sent from outside (Ctrl+Z is a key): give the terminal back, stop,
// and have the host take it again when continued.
void OnStopSignal(int /*signal*/) {
  const int savedErrno = errno;
  RestoreFromHandler();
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
  WakeHost();
  errno = savedErrno;
}

// --- Installing them ----------------------------------------------------------

// The signals that must not interrupt an update of the shared state.
sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT, SIGXCPU,
                           SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF}) {
    sigaddset(&set, signal);
  }
  return set;
}

void InstallHandler(std::size_t slot, int signal, void (*handler)(int)) {
  PreviousAction& previous = shared.previous.at(slot);
  previous = PreviousAction{signal, false, {}};
  if (::sigaction(signal, nullptr, &previous.action) != 0) {
    return;
  }
  if (previous.action.sa_handler == SIG_IGN &&
      std::ranges::find(SynchronousSignals, signal) == SynchronousSignals.end()) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler == nullptr ? SIG_IGN : handler;
  action.sa_mask = AsynchronousSignals();
  action.sa_flags = handler == OnNotedSignal ? SA_RESTART : 0;
  previous.installed = ::sigaction(signal, &action, nullptr) == 0;
}

void InstallHandlers() {
  std::size_t slot = 0;
  for (const int signal : FatalSignals) {
    InstallHandler(slot++, signal, OnFatalSignal);
  }
  for (const int signal : TerminationSignals) {
    InstallHandler(slot++, signal, OnTerminationSignal);
  }
  for (const int signal : NotedSignals) {
    InstallHandler(slot++, signal, OnNotedSignal);
  }
  InstallHandler(slot++, SIGTSTP, OnStopSignal);
  InstallHandler(slot, IgnoredSignal, nullptr);
}

void UninstallHandlers() {
  for (PreviousAction& previous : shared.previous) {
    if (previous.installed) {
      ::sigaction(previous.signal, &previous.action, nullptr);
      previous.installed = false;
    }
  }
}

bool Take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) {
    return false;
  }
  flag = 0;
  return true;
}

}  // namespace

bool Attached() {
  return shared.wakeFd != -1;
}

void Attach(int inputFd, int outputFd, const termios& saved, int wakeFd) {
  shared.inputFd = inputFd;
  shared.outputFd = outputFd;
  shared.saved = saved;
  shared.lent = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.hungUp = 0;
  shared.terminating = 0;
  shared.wakeFd = wakeFd;
  InstallHandlers();
}

void Detach() {
  UninstallHandlers();
  shared.wakeFd = -1;
  shared.armed = 0;
  shared.lent = 0;
}

void PublishRestore(std::string_view bytes) {
  if (bytes.size() > shared.restore.size()) {
    return;
  }
  const sigset_t block = AsynchronousSignals();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  std::ranges::copy(bytes, shared.restore.begin());
  shared.restoreLength = bytes.size();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void SetArmed(bool armed) {
  shared.armed = armed ? 1 : 0;
}

bool Armed() {
  return shared.armed != 0;
}

void SetLent(bool lent) {
  shared.lent = lent ? 1 : 0;
}

bool TakeResized() {
  return Take(shared.resized);
}

bool TakeContinued() {
  return Take(shared.continued);
}

bool TakeHungUp() {
  return Take(shared.hungUp);
}

int Terminating() {
  return shared.terminating;
}

void GiveTerminalBack() {
  const sigset_t block = AsynchronousSignals();
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  RestoreFromHandler();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The child gets the dispositions the program found when it started (a
// handler of its caller's becomes the default on exec anyway).
void ResetInChild() {
  for (const PreviousAction& previous : shared.previous) {
    if (previous.installed) {
      ::sigaction(previous.signal, &previous.action, nullptr);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

InterruptsIgnored::InterruptsIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &interrupt_);
  ::sigaction(SIGQUIT, &ignore, &quit_);
}

InterruptsIgnored::~InterruptsIgnored() {
  ::sigaction(SIGINT, &interrupt_, nullptr);
  ::sigaction(SIGQUIT, &quit_, nullptr);
}

}  // namespace quire::terminal::signals
