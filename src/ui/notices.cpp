// The not-found notice: shown by a search that counted no hit and by every
// command refused for an empty hit list. Its pause is a fixed time by the
// host's clock, spent waiting in the host, so it costs no CPU and a trap key
// pressed meanwhile acts at once, under the bindings of whoever called it.
#include "ui/notices.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include "ui/bindings.hpp"
#include "ui/frame.hpp"
#include "ui/geometry.hpp"

namespace quire::ui {
namespace {

constexpr std::string_view NotFoundText = "Search Record NOT FOUND";
constexpr std::size_t NotFoundWidth = 53;
// Long enough to read the notice.
constexpr auto NotFoundPause = std::chrono::milliseconds(1500);

}  // namespace

void NotFoundNotice(Program& p) {
  console::Console& con = p.console;
  con.PlaceCursor(screen::PromptRow, 1);
  SetColors(p, AccentColor);
  std::string text(NotFoundText);
  text.resize(NotFoundWidth, ' ');
  con.WriteText(text);
  SetColors(p, FrameColor);
  const console::TimePoint until = con.host().Now() + NotFoundPause;
  for (;;) {
    con.PollTraps();
    if (con.host().Now() >= until) {
      break;
    }
    con.Idle(until);
  }
  InstallCommandBindings(p);
}

}  // namespace quire::ui
