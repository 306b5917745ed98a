// The host for tests: a script of key presses (or raw terminal bytes, which
// go through the real key decoder), a virtual clock so that pauses cost no
// real time, keys that arrive only when a condition holds (after a number of
// polls, or once a row shows a text), a record of every screen shown, and
// child programs whose outcome the script decides.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.hpp"
#include "terminal/key_decoder.hpp"

namespace quire::testing {

// Thrown when the program waits for a key and the script has none left that
// could ever arrive: the scenario is over.
struct ScriptEnd {};

class ScriptedHost final : public console::Host {
 public:
  using Condition = std::function<bool(const ScriptedHost&)>;

  // Every look at the input without waiting moves the clock on by this much,
  // standing for the work done between two looks.
  static constexpr auto PollTick = std::chrono::microseconds(500);
  // A timed wait runs the clock on in steps of this much.
  static constexpr auto WaitStep = std::chrono::milliseconds(10);

  // Queue a key; it arrives once the condition (if any) holds.
  ScriptedHost& key(console::KeyPress press, Condition when = nullptr);
  // Queue typed text, one character key each: code page 437 text, typed as
  // the characters it shows, or UTF-8 text.
  ScriptedHost& type(std::string_view text, Condition when = nullptr);
  ScriptedHost& typeUtf8(std::string_view text, Condition when = nullptr);
  // Queue raw terminal bytes, decoded like a terminal's input.
  ScriptedHost& bytes(std::string_view raw, Condition when = nullptr);
  // Later bytes() are read as under the kitty keyboard protocol, as the
  // terminal host reads them once the terminal has answered for it.
  ScriptedHost& kittyKeyboard(bool on) {
    decoder_.SetKittyMode(on);
    return *this;
  }

  // How the next RunChild() ends: the child ran (the default when nothing is
  // scripted), or it could not be started.
  ScriptedHost& childExits();
  ScriptedHost& childFailsToStart();
  // Keys typed while the next child runs: the child consumes them, so they
  // never reach the program. Until a child runs they hold back later keys.
  ScriptedHost& typeInChild(std::string_view text);
  ScriptedHost& keyInChild(console::KeyPress press);

  // Runs `look` (a test's assertions) once the program has shown its screen
  // and waits for a key with nothing else to do; later keys wait for it.
  ScriptedHost& check(std::function<void()> look);

  // When set, a key without a condition of its own arrives only once the
  // program waits for a key with nothing else to do, as a user who reacts
  // to the screen types. Otherwise keys arrive at the next look.
  void keysWaitForIdle(bool on) { keysWaitForIdle_ = on; }

  // Conditions.
  static Condition afterPolls(int polls);
  static Condition whenRowShows(int row, std::string text);

  void Present(const console::Grid& grid, console::CursorView cursor) override;
  std::optional<console::KeyPress> NextKey(console::TimePoint deadline) override;
  [[nodiscard]] console::TimePoint Now() const override { return now_; }
  void Bell() override { ++bells_; }
  console::ChildOutcome RunChild(const std::string& program) override;

  [[nodiscard]] const std::vector<console::Grid>& screens() const { return screens_; }
  [[nodiscard]] const console::Grid& lastScreen() const;
  [[nodiscard]] console::CursorView lastCursor() const { return cursor_; }
  [[nodiscard]] int bells() const { return bells_; }
  [[nodiscard]] int polls() const { return polls_; }
  [[nodiscard]] std::size_t queued() const { return script_.size(); }
  // The program of every RunChild(), in order; their number is the number of calls.
  [[nodiscard]] const std::vector<std::string>& childPrograms() const { return childPrograms_; }
  [[nodiscard]] int childRuns() const { return static_cast<int>(childPrograms_.size()); }
  // Virtual time since the host was made.
  [[nodiscard]] std::chrono::milliseconds elapsed() const;

 private:
  struct Item {
    console::KeyPress press;
    Condition when;
    std::function<void()> look;  // a check instead of a key
    bool inChild = false;        // typed while a child program runs
  };
  bool nextReady(console::KeyPress& out);

  std::deque<Item> script_;
  terminal::KeyDecoder decoder_;
  console::TimePoint start_{std::chrono::hours(1)};
  console::TimePoint now_{start_};
  std::vector<console::Grid> screens_;
  console::CursorView cursor_{};
  bool keysWaitForIdle_ = false;
  bool idle_ = false;  // inside a wait without deadline
  int bells_ = 0;
  int polls_ = 0;
  std::deque<console::ChildOutcome> childOutcomes_;
  std::vector<std::string> childPrograms_;
};

// A row of a grid as its code page 437 bytes (80 of them).
std::string rowText(const console::Grid& grid, int row);
// Columns first..last (1-based, inclusive) of a row.
std::string rowText(const console::Grid& grid, int row, int first, int last);
// The row as UTF-8, each character with its marks, a wide one once.
std::string rowUtf8(const console::Grid& grid, int row);
// A blank row as rowText gives it: 80 blanks.
inline std::string Blank() {
  std::string row(80, ' ');
  return row;
}

}  // namespace quire::testing
