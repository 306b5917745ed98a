// The pseudo-terminal pair on the POSIX calls: the master from posix_openpt,
// the slave opened by its name, both close-on-exec. Typing is a write on the
// master. The program's output is read back up to a marker that the test
// writes on the slave after it, so a read takes all the program wrote before
// without waiting for a silence; a read whose text never comes gives up
// after five seconds.
#include "support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace quire::testsupport {

PseudoTerminal::PseudoTerminal(int rows, int columns)
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  name_ = ::ptsname(master_);  // NOLINT(concurrency-mt-unsafe): tests open them one at a time
  slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    throw std::runtime_error("no pseudo-terminal slave");
  }
  resize(rows, columns);
}

PseudoTerminal::~PseudoTerminal() {
  closeMaster();
  ::close(slave_);
}

void PseudoTerminal::resize(int rows, int columns) const {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

bool PseudoTerminal::type(std::string_view bytes) const {
  return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool PseudoTerminal::typeAhead(std::string_view bytes) const {
  termios modes = ModesOf(slave_);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(slave_, TCSANOW, &modes);
  return type(bytes);
}

std::string PseudoTerminal::output() const {
  constexpr std::string_view marker = "\x1bP=sync\x1b\\";
  if (::write(slave_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size())) {
    return {};
  }
  std::string out = readUntil(marker);
  if (out.ends_with(marker)) {
    out.resize(out.size() - marker.size());
  }
  return out;
}

std::string PseudoTerminal::readUntil(std::string_view part) const {
  using namespace std::chrono_literals;
  std::string out;
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  while (out.find(part) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 100) == 1) {
      std::array<char, 4096> buffer{};
      const ssize_t count = ::read(master_, buffer.data(), buffer.size());
      if (count > 0) {
        out.append(buffer.data(), static_cast<std::size_t>(count));
      }
    }
  }
  return out;
}

void PseudoTerminal::closeMaster() {
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
}

termios ModesOf(int fd) {
  termios modes{};
  ::tcgetattr(fd, &modes);
  return modes;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::ranges::equal(a.c_cc, b.c_cc);
}

}  // namespace quire::testsupport
