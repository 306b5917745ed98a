// The terminfo look-up of the terminal host: the key capabilities of the PC
// keyboard's keys, the colours and the cursor and bell strings, with the
// padding that terminfo allows taken out.
#include "terminal/terminfo.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Last: <term.h> defines a macro for every capability name.
#include <term.h>

namespace quire::terminal {
namespace {

struct KeyCapability {
  const char* name = nullptr;
  KeyPress key;
};

// The key strings of terminfo that stand for keys of the PC keyboard. The
// modified forms that terminfo lists only for some terminals (kf13 and up)
// are left to the decoder, which reads the xterm modifier parameters itself.
constexpr std::array KeyCapabilities = {
    KeyCapability{"kf1", FunctionKey(1)},
    KeyCapability{"kf2", FunctionKey(2)},
    KeyCapability{"kf3", FunctionKey(3)},
    KeyCapability{"kf4", FunctionKey(4)},
    KeyCapability{"kf5", FunctionKey(5)},
    KeyCapability{"kf6", FunctionKey(6)},
    KeyCapability{"kf7", FunctionKey(7)},
    KeyCapability{"kf8", FunctionKey(8)},
    KeyCapability{"kf9", FunctionKey(9)},
    KeyCapability{"kf10", FunctionKey(10)},
    KeyCapability{"kcuu1", ScanKey(scan::Up)},
    KeyCapability{"kcud1", ScanKey(scan::Down)},
    KeyCapability{"kcub1", ScanKey(scan::Left)},
    KeyCapability{"kcuf1", ScanKey(scan::Right)},
    KeyCapability{"khome", ScanKey(scan::Home)},
    KeyCapability{"kend", ScanKey(scan::End)},
    KeyCapability{"kich1", ScanKey(scan::Ins)},
    KeyCapability{"kdch1", ScanKey(scan::Del)},
    KeyCapability{"kpp", ScanKey(scan::PgUp)},
    KeyCapability{"knp", ScanKey(scan::PgDn)},
    KeyCapability{"kbs", CharKey(8, scan::Backspace)},
    KeyCapability{"kcbt", ScanKey(scan::Tab, shift::Shift)},
    KeyCapability{"kLFT", ScanKey(scan::Left, shift::Shift)},
    KeyCapability{"kRIT", ScanKey(scan::Right, shift::Shift)},
    KeyCapability{"kHOM", ScanKey(scan::Home, shift::Shift)},
    KeyCapability{"kEND", ScanKey(scan::End, shift::Shift)},
    KeyCapability{"kIC", ScanKey(scan::Ins, shift::Shift)},
    KeyCapability{"kDC", ScanKey(scan::Del, shift::Shift)},
    KeyCapability{"kPRV", ScanKey(scan::PgUp, shift::Shift)},
    KeyCapability{"kNXT", ScanKey(scan::PgDn, shift::Shift)},
    KeyCapability{"ka1", ScanKey(scan::Home, 0, KeyBlock::Keypad)},
    KeyCapability{"ka3", ScanKey(scan::PgUp, 0, KeyBlock::Keypad)},
    KeyCapability{"kc1", ScanKey(scan::End, 0, KeyBlock::Keypad)},
    KeyCapability{"kc3", ScanKey(scan::PgDn, 0, KeyBlock::Keypad)},
    KeyCapability{"kent", KeyPress{13, scan::Enter, 0, KeyBlock::Keypad}},
};

// A string capability without its padding ($<5> and the like), or nothing
// when the terminal lacks it.
std::optional<std::string> StringCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) {
    return std::nullopt;
  }
  std::string out;
  for (std::string_view rest{value}; !rest.empty();) {
    if (rest.starts_with("$<")) {
      const std::size_t end = rest.find('>');
      if (end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        continue;
      }
    }
    out += rest.front();
    rest.remove_prefix(1);
  }
  if (out.empty()) {
    return std::nullopt;
  }
  return out;
}

void ReadStrings(TerminalDescription& description) {
  if (auto hide = StringCapability("civis")) {
    description.capabilities.hideCursor = *hide;
  }
  if (auto show = StringCapability("cnorm")) {
    description.capabilities.showCursor = *show;
  }
  if (auto bellString = StringCapability("bel")) {
    description.bellSequence = *bellString;
  }
  for (const KeyCapability& capability : KeyCapabilities) {
    if (auto sequence = StringCapability(capability.name)) {
      description.keys.emplace_back(std::move(*sequence), capability.key);
    }
  }
}

}  // namespace

TerminalDescription DescribeTerminal(const std::string& term, int fd) {
  TerminalDescription description;
  int error = 0;
  if (term.empty() || setupterm(term.c_str(), fd, &error) != 0) {
    return description;
  }
  const int colors = tigetnum("colors");
  description.capabilities.colors = colors > 0 ? colors : 8;
  // Only the ECMA-48 form of ech is used, written by the renderer itself.
  description.capabilities.eraseCharacters =
      tigetflag("bce") > 0 && StringCapability("ech") == std::string{"\x1b[%p1%dX"};
  ReadStrings(description);
  del_curterm(cur_term);
  return description;
}

}  // namespace quire::terminal
