// The checks behind `quire FILE` and `quire DIRECTORY`: stat() first (it
// follows links, so a dangling one is "No such file or directory"), so that a
// FIFO is never opened (an open would wait for a writer); then a trial open
// of a file, or a change into a directory, so that a name the user cannot
// read fails here with the system's own reason rather than later on the
// screen.
#include "top/starting_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/utf8.hpp"

namespace quire::top {
namespace {

StartingPlace Refused(std::string_view operand, std::string_view reason) {
  return StartingPlace{.failure = text::EscapedForMessage(operand) + ": " + std::string{reason},
                       .file = std::nullopt};
}

std::string SystemReason() {
  return std::strerror(errno);  // NOLINT(concurrency-mt-unsafe): one thread, before any other
}

bool CanRead(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

StartingPlace EnterStartingPlace(const std::string& operand) {
  struct stat facts {};
  if (::stat(operand.c_str(), &facts) != 0) {
    return Refused(operand, SystemReason());
  }
  if (S_ISDIR(facts.st_mode)) {
    if (::access(operand.c_str(), R_OK | X_OK) != 0 || ::chdir(operand.c_str()) != 0) {
      return Refused(operand, SystemReason());
    }
    return {};
  }
  if (!S_ISREG(facts.st_mode)) {
    return Refused(operand, "not a regular file or directory");
  }
  if (!CanRead(operand)) {
    return Refused(operand, SystemReason());
  }
  const std::filesystem::path path(operand);
  const std::filesystem::path directory = path.parent_path();
  if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
    return Refused(operand, SystemReason());
  }
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  if (error) {
    return Refused(operand, error.message());
  }
  return StartingPlace{.failure = {}, .file = here / path.filename()};
}

}  // namespace quire::top
