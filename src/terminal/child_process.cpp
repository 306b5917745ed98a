// The fork, exec and wait of a child program. Between fork() and exec() the
// child does only async-signal-safe things: reset its signals, exec, and on
// failure write errno to the pipe and leave with _exit().
#include "terminal/child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>

#include "terminal/terminal_signals.hpp"

namespace quire::terminal {
namespace {

// What the child exits with when exec fails (the status is never looked at).
constexpr int ExecFailedStatus = 127;

[[noreturn]] void ExecInChild(char* const* argv, int reportFd) {
  signals::ResetInChild();
  const bool path = std::string_view{argv[0]}.find('/') != std::string_view::npos;
  if (path) {
    ::execv(argv[0], argv);
  } else {
    ::execvp(argv[0], argv);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
  ::_exit(ExecFailedStatus);
}

// Whether the exec in the child failed: the pipe brings its errno, or ends
// empty when exec closed it.
bool ExecFailed(int reportFd) {
  int error = 0;
  ssize_t count = 0;
  do {
    count = ::read(reportFd, &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  return count > 0;
}

// Makes `group` the terminal's foreground; SIGTTOU is held off meanwhile,
// since a background process that does this would be stopped by it.
void SetForeground(int terminalFd, pid_t group) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(terminalFd, group);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A child that made itself the terminal's foreground (an interactive shell
// does) may leave its dead process group there; take the terminal back so
// that our reads and writes are not stopped by SIGTTIN and SIGTTOU.
void ReclaimForeground(int terminalFd) {
  const pid_t foreground = ::tcgetpgrp(terminalFd);
  if (foreground < 0 || foreground == ::getpgrp()) {
    return;
  }
  SetForeground(terminalFd, ::getpgrp());
}

// Waits for the child to end. When it stops instead (`suspend` in the
// shell, or Ctrl+Z in one without job control), nothing could wake it but
// a signal from elsewhere, so quire stops too, as sudo and script do: the
// terminal goes back to quire's process group, for the shell that started
// quire to take, and quire stops. Continued, it hands the terminal to the
// child's process group again and continues the child.
void WaitFor(pid_t child, int terminalFd) {
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WUNTRACED) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (!WIFSTOPPED(status)) {
      return;
    }
    const pid_t childGroup = ::tcgetpgrp(terminalFd);
    ReclaimForeground(terminalFd);
    (void)::raise(SIGSTOP);
    if (childGroup > 0 && childGroup != ::getpgrp()) {
      SetForeground(terminalFd, childGroup);
      (void)::kill(-childGroup, SIGCONT);
    }
    (void)::kill(child, SIGCONT);
  }
}

}  // namespace

ChildOutcome RunChildProgram(const std::string& program, int terminalFd) {
  std::string name = program;
  std::array<char*, 2> argv = {name.data(), nullptr};
  std::array<int, 2> report{};
  if (program.empty() || ::pipe2(report.data(), O_CLOEXEC) != 0) {
    return ChildOutcome::NotStarted;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    ExecInChild(argv.data(), report[1]);
  }
  // An interrupt typed before this point is let pass by the handlers, as the
  // terminal is marked lent.
  const signals::InterruptsIgnored ignored;
  ::close(report[1]);
  const bool failed = child < 0 || ExecFailed(report[0]);
  ::close(report[0]);
  if (child > 0) {
    WaitFor(child, terminalFd);
  }
  ReclaimForeground(terminalFd);
  return failed ? ChildOutcome::NotStarted : ChildOutcome::Ran;
}

}  // namespace quire::terminal
