// A pseudo-terminal pair for tests that put a terminal host, or the real
// binary, on a terminal of their own. The test keeps the master and plays
// the terminal there: it sets the window size, types, and reads back what
// the program wrote. It keeps a slave descriptor too, to hand to a host in
// its own process, to read the modes, and to write as another program on
// the terminal would; a process that needs the slave as its controlling
// terminal opens it again by name(). Both descriptors are closed on exec.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace quire::testsupport {

class PseudoTerminal {
 public:
  // Throws std::runtime_error when the system has no pseudo-terminal to give.
  explicit PseudoTerminal(int rows = console::Rows, int columns = console::Columns);
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  PseudoTerminal(PseudoTerminal&&) = delete;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  ~PseudoTerminal();

  [[nodiscard]] int master() const { return master_; }
  [[nodiscard]] int slave() const { return slave_; }
  [[nodiscard]] const std::string& name() const { return name_; }

  // The window size the program on the slave sees.
  void resize(int rows, int columns) const;

  // Typed on the master side; false unless every byte went.
  [[nodiscard]] bool type(std::string_view bytes) const;
  // Input typed before the program reads it, with echo off so that it does
  // not come back in the output while the slave is still in its cooked
  // modes.
  [[nodiscard]] bool typeAhead(std::string_view bytes) const;

  // Everything the program wrote since the last call. A marker written on
  // the slave after it shows where that ends.
  [[nodiscard]] std::string output() const;
  // What the program wrote, read as it comes until `part` is among it (or
  // for at most 5 s); for a program in another process, which may write
  // more after it.
  [[nodiscard]] std::string readUntil(std::string_view part) const;

  // The terminal gone from under the program (a hang-up once no other
  // process holds the master).
  void closeMaster();

 private:
  int master_;
  int slave_ = -1;
  std::string name_;
};

// The terminal modes on `fd`, and whether two sets of them are the same.
termios ModesOf(int fd);
bool SameModes(const termios& a, const termios& b);

}  // namespace quire::testsupport
