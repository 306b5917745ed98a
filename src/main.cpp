// quire's entry point. For now it shows the console at work on a real
// terminal: a banner, a typed line echoed back, Esc to leave.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/flow.hpp"
#include "console/console.hpp"
#include "console/terminal_host.hpp"

namespace {

using quire::console::Console;
using quire::console::TerminalHost;

struct Demo {
  explicit Demo(quire::console::Host& host) : console(host) {}
  Console console;
};

using DemoNext = quire::app::Next<Demo>;

constexpr int EscKey = 20;

DemoNext demoLoop(Demo& d) {
  Console& con = d.console;
  con.ClearViewport();
  con.ResetViewport();
  con.SetColors(14, 0);
  con.PlaceCursor(1, 22);
  con.WriteText("QUIRE  -  Free-Form Card File Browser");
  con.DefineTrapKey(EscKey, 0, quire::console::scan::Esc);
  con.BindTrap(EscKey, [&con] {
    con.WriteText("ESC       ");
    throw quire::app::Unwind<Demo>{DemoNext::quit(0)};
  });
  con.EnableTrap(EscKey);
  for (;;) {
    con.PlaceCursor(25, 1);
    con.WriteText("Type a line");
    // Idle until something is typed; Esc acts meanwhile.
    while (con.bufferedKeystrokes() == 0) {
      con.Idle(quire::console::TimePoint::max());
      con.PollTraps();
    }
    const std::string answer = con.PromptedInput();
    con.PollTraps();
    con.ResetViewport();
    con.PlaceCursor(3, 1);
    con.SetColors(10, 0);
    std::string line = "You typed: " + answer;
    line.resize(80, ' ');
    con.WriteText(line.substr(0, 79));
    con.SetColors(14, 0);
    con.PlaceCursor(25, 1);
    con.WriteText(std::string(79, ' '));
  }
}

}  // namespace

int main() {
  if (!TerminalHost::standardStreamsAreTerminals()) {
    std::fputs("quire: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  try {
    const std::unique_ptr<TerminalHost> host = TerminalHost::open();
    try {
      return quire::app::dispatch<Demo>([&] { return std::make_unique<Demo>(*host); }, &demoLoop);
    } catch (const quire::console::ProgramBreak&) {
      return 130;
    }
  } catch (const quire::console::TerminalLost&) {
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quire: %s\n", e.what());
    return 1;
  }
}
