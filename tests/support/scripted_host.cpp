// The scripted host's clock, script and screen record.
#include "support/scripted_host.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "text/cp437.hpp"
#include "text/utf8.hpp"

namespace quire::testing {

using console::KeyPress;
using console::TimePoint;

ScriptedHost& ScriptedHost::key(KeyPress press, Condition when) {
  script_.push_back(Item{press, std::move(when), nullptr});
  return *this;
}

ScriptedHost& ScriptedHost::check(std::function<void()> look) {
  script_.push_back(Item{KeyPress{}, nullptr, std::move(look)});
  return *this;
}

ScriptedHost& ScriptedHost::type(std::string_view text, Condition when) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    std::uint8_t scanCode = console::scan::None;
    if (byte == 13) {
      scanCode = console::scan::Enter;
    } else if (byte == 8) {
      scanCode = console::scan::Backspace;
    } else if (byte == 9) {
      scanCode = console::scan::Tab;
    } else if (byte == 27) {
      scanCode = console::scan::Esc;
    }
    // Text in code page 437, typed as the characters it shows.
    key(console::CharKey(byte < 0x80 ? char32_t{byte} : text::Cp437ToUnicode(byte), scanCode),
        when);
    when = nullptr;  // the condition gates the first character only
  }
  return *this;
}

ScriptedHost& ScriptedHost::bytes(std::string_view raw, Condition when) {
  // Decoded now, at the virtual time of scripting; a trailing lone Esc is
  // resolved by letting its timeout pass.
  const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
  decoder_.Feed(std::span(data, raw.size()), now_);
  if (auto deadline = decoder_.deadline()) {
    decoder_.Expire(*deadline);
  }
  while (auto input = decoder_.Next()) {
    if (input->kind == terminal::DecodedInput::Kind::Key) {
      key(input->key, when);
      when = nullptr;
    }
  }
  return *this;
}

ScriptedHost& ScriptedHost::childExits() {
  childOutcomes_.push_back(console::ChildOutcome::Ran);
  return *this;
}

ScriptedHost& ScriptedHost::childFailsToStart() {
  childOutcomes_.push_back(console::ChildOutcome::NotStarted);
  return *this;
}

ScriptedHost& ScriptedHost::typeUtf8(std::string_view text, Condition when) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = text::DecodeUtf8(text, at);
    if (!c) {
      throw std::logic_error("typeUtf8: not UTF-8");
    }
    key(console::CharKey(c->code), when);
    when = nullptr;
    at += c->length;
  }
  return *this;
}

ScriptedHost& ScriptedHost::typeInChild(std::string_view text) {
  const std::size_t first = script_.size();
  type(text);
  for (std::size_t i = first; i < script_.size(); ++i) {
    script_[i].inChild = true;
  }
  return *this;
}

ScriptedHost& ScriptedHost::keyInChild(KeyPress press) {
  script_.push_back(Item{press, nullptr, nullptr, true});
  return *this;
}

console::ChildOutcome ScriptedHost::RunChild(const std::string& program) {
  childPrograms_.push_back(program);
  while (!script_.empty() && script_.front().inChild) {
    script_.pop_front();
  }
  if (childOutcomes_.empty()) {
    return console::ChildOutcome::Ran;
  }
  const console::ChildOutcome outcome = childOutcomes_.front();
  childOutcomes_.pop_front();
  return outcome;
}

ScriptedHost::Condition ScriptedHost::afterPolls(int polls) {
  auto target = std::make_shared<int>(-1);
  return [target, polls](const ScriptedHost& host) {
    if (*target < 0) {
      *target = host.polls() + polls;
    }
    return host.polls() >= *target;
  };
}

ScriptedHost::Condition ScriptedHost::whenRowShows(int row, std::string text) {
  return [row, text = std::move(text)](const ScriptedHost& host) {
    return !host.screens().empty() &&
           rowText(host.lastScreen(), row).find(text) != std::string::npos;
  };
}

void ScriptedHost::Present(const console::Grid& grid, console::CursorView cursor) {
  screens_.push_back(grid);
  cursor_ = cursor;
}

const console::Grid& ScriptedHost::lastScreen() const {
  if (screens_.empty()) {
    throw std::logic_error("nothing was shown yet");
  }
  return screens_.back();
}

bool ScriptedHost::nextReady(KeyPress& out) {
  if (script_.empty() || script_.front().look || script_.front().inChild) {
    return false;
  }
  Item& item = script_.front();
  if (item.when ? !item.when(*this) : keysWaitForIdle_ && !idle_) {
    return false;
  }
  out = item.press;
  script_.pop_front();
  return true;
}

std::optional<KeyPress> ScriptedHost::NextKey(TimePoint deadline) {
  ++polls_;
  KeyPress press;
  if (nextReady(press)) {
    return press;
  }
  if (deadline <= now_) {
    now_ += PollTick;
    return std::nullopt;
  }
  if (deadline == TimePoint::max()) {
    // Waiting for good: only a key can end it. A key gated by a count of
    // polls comes in time; one gated by the screen never will, since nothing
    // is shown while the program waits.
    idle_ = true;
    const struct Busy {
      bool& idle;
      ~Busy() { idle = false; }
    } busy{idle_};
    for (int tries = 0; tries < 10000 && !script_.empty(); ++tries) {
      ++polls_;
      while (!script_.empty() && script_.front().look) {
        const std::function<void()> look = std::move(script_.front().look);
        script_.pop_front();
        look();
      }
      if (nextReady(press)) {
        return press;
      }
    }
    throw ScriptEnd{};
  }
  // A timed wait: the clock runs on in small steps, so that a key gated by
  // the clock arrives inside the wait, not only at its end.
  while (now_ < deadline) {
    now_ = std::min(deadline, now_ + WaitStep);
    if (nextReady(press)) {
      return press;
    }
  }
  return std::nullopt;
}

std::chrono::milliseconds ScriptedHost::elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
}

std::string rowText(const console::Grid& grid, int row) {
  return rowText(grid, row, 1, console::Columns);
}

namespace {

// The code page 437 byte whose glyph is `c`, control glyphs included; '?'
// for a character it has none for.
char Cp437Glyph(char32_t c) {
  if (c >= 0x20 && c < 0x7F) {
    return static_cast<char>(c);
  }
  for (int byte = 1; byte < 256; ++byte) {
    if (text::Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c) {
      return static_cast<char>(byte);
    }
  }
  return '?';
}

}  // namespace

std::string rowText(const console::Grid& grid, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(Cp437Glyph(grid.at(row, column).character));
  }
  return text;
}

std::string rowUtf8(const console::Grid& grid, int row) {
  std::string text;
  for (int column = 1; column <= console::Columns; ++column) {
    const console::Cell& cell = grid.at(row, column);
    if (cell.width == console::WideRightHalf) {
      continue;
    }
    text::AppendUtf8(text, cell.character);
    for (const char32_t mark : cell.marks) {
      if (mark != 0) {
        text::AppendUtf8(text, mark);
      }
    }
  }
  return text;
}

}  // namespace quire::testing
