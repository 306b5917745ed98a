// The child process of an unprivileged run: supplementary groups dropped,
// then the gid, then the uid (in that order: once the uid is gone the rest
// may no longer be changed). The body's report comes back through a pipe;
// the child ends with _exit, so nothing of the test program's own clean-up
// (gtest's, the sanitizers' leak check) runs twice.
#include "support/unprivileged.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>

namespace quire::testing {
namespace {

// The child's exit status when the ids could not be dropped.
constexpr int CannotDrop = 77;

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0 && errno != EINTR) {
      return;
    }
    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
  }
}

std::string ReadAll(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

[[noreturn]] void RunChild(int out, const std::function<std::string()>& body) {
  if (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0 ||
      getuid() != NobodyId) {
    WriteAll(out, std::string("cannot drop to uid and gid 65534: ") + std::strerror(errno));
    _exit(CannotDrop);
  }
  std::string report;
  try {
    report = body();
  } catch (const std::exception& e) {
    report = std::string("the body threw: ") + e.what();
  } catch (...) {
    report = "the body threw";
  }
  WriteAll(out, report);
  _exit(0);
}

}  // namespace

UnprivilegedRun RunUnprivileged(const std::function<std::string()>& body) {
  if (geteuid() != 0) {
    return {true, body()};
  }
  std::array<int, 2> pipeEnds{};
  if (pipe(pipeEnds.data()) != 0) {
    return {false, std::string("pipe: ") + std::strerror(errno)};
  }
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return {false, std::string("fork: ") + std::strerror(errno)};
  }
  if (child == 0) {
    close(pipeEnds[0]);
    RunChild(pipeEnds[1], body);
  }
  close(pipeEnds[1]);
  std::string report = ReadAll(pipeEnds[0]);
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == CannotDrop) {
    return {false, report};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {true, "the child ended abnormally (status " + std::to_string(status) + "): " + report};
  }
  return {true, report};
}

}  // namespace quire::testing
