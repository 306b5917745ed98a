// The console model: the single layer through which the program draws and
// reads keys. It holds the 25x80 grid with its viewport, cursor and colours,
// applies the output rule (room check, control characters, line advance and
// scrolling), reads keys from its keyboard buffer, runs the answer editor of
// PromptedInput, and keeps the key-trap table with its pending and held
// flags. It is pure and deterministic: every contact with the outside world
// goes through the Host it is given, so tests drive it with a script.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/host.hpp"
#include "console/key.hpp"
#include "console/screen.hpp"
#include "console/trap_keys.hpp"
#include "text/utf8.hpp"

namespace quire::console {

using text::Charset;

inline constexpr int TrapKeyCount = trap::Count;
// Keystrokes the keyboard buffer holds (room for a pasted answer); further
// ones ring the bell and are lost.
inline constexpr std::size_t KeyboardBufferSize = 4096;
// Longest answer PromptedInput takes.
inline constexpr std::size_t AnswerLimit = 255;

// Thrown when Ctrl+C ends the program from a typed answer ("*Break*"). Only
// the program's outermost loop catches it; not an error, so not derived from
// std::exception.
struct ProgramBreak {};

// A trap handler. It either returns, which resumes the interrupted work, or
// leaves that work for good by throwing the dispatcher's unwind type.
using TrapHandler = std::function<void()>;

// Receives the console's own failures ("Illegal function call"); it is
// expected not to return (it hands the failure to the error trap).
using FailureHook = std::function<void(std::string_view message)>;

// The text form of a number: a blank or "-", then the digits.
std::string NumberText(std::int64_t n);

class Console {
 public:
  explicit Console(Host& host);

  // --- Screen -------------------------------------------------------------
  void SelectTextMode() {}  // the screen is always in 80x25 colour text mode
  void ResetViewport();
  void SetViewport(int top, int bottom);
  void ClearViewport();
  void SetColors(int foreground, int background);
  void PlaceCursor(int row, int column);
  // Code page 437 text, as the program's own texts are.
  void WriteText(std::string_view text);
  // Text in the charset named: a UTF-8 file's records are UTF-8. The room
  // check and the wrapping count cells, so a wide character takes two.
  void WriteText(std::string_view text, Charset charset);
  void WriteLine(std::string_view text);
  // The printed form: the text form and one blank.
  void WriteNumber(std::int64_t n);
  [[nodiscard]] int CursorRow() const;
  [[nodiscard]] int CursorColumn() const;

  // --- Keyboard -----------------------------------------------------------
  // One keystroke in code page 437: a character, or 0 and the scan code of
  // a key without one. A typed character with no code page 437 form rings
  // the bell and is passed over.
  std::string ReadKey();
  std::string PollKey();
  // A typed answer, in the charset named: at most AnswerLimit characters;
  // for code page 437 a character it cannot hold is refused with the bell.
  std::string PromptedInput(Charset charset = Charset::Cp437);

  // --- Key traps (keys 1..20) ---------------------------------------------
  // Keys 15..20: a press with this scan code and this shift state (Num Lock
  // aside, which never counts) is the key.
  void DefineTrapKey(int key, std::uint8_t shiftState, std::uint8_t scanCode);
  void BindTrap(int key, TrapHandler handler);
  void EnableTrap(int key);
  void DisableTrap(int key);
  // Acts on at most one pending trap key. Every call in the program is a
  // safe point where a pending key's handler runs: it must stay.
  void PollTraps();

  // --- Beyond the model's own operations ----------------------------------
  // While suspended (the error trap is handling a failure) PollTraps acts on
  // nothing; presses are still taken and stay pending.
  void SuspendTraps(bool suspended) { trapsSuspended_ = suspended; }
  // After the dispatcher has unwound abandoned handlers: end their holds.
  void EndHandlers();
  // Show the screen and wait for one key press or the deadline, sorting the
  // press into a trap or the keyboard buffer. The idle loops use it so that
  // waiting costs no CPU.
  void Idle(TimePoint deadline);
  // Show what the model holds now.
  void Present();
  // Shows the screen, then runs a program on the terminal, handed over in
  // the modes it had before the program started, and waits for it. No trap
  // key acts meanwhile, and keys typed in it stay there; afterwards the
  // whole screen is shown afresh.
  ChildOutcome RunChild(const std::string& program);
  void SetFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }

  [[nodiscard]] const Grid& grid() const { return grid_; }
  [[nodiscard]] CursorView cursorView() const;
  [[nodiscard]] int viewportTop() const { return top_; }
  [[nodiscard]] int viewportBottom() const { return bottom_; }
  [[nodiscard]] bool trapEnabled(int key) const { return TrapFor(key).enabled; }
  [[nodiscard]] bool trapPending(int key) const { return TrapFor(key).pending; }
  [[nodiscard]] bool trapHeld(int key) const { return TrapFor(key).held; }
  [[nodiscard]] std::size_t bufferedKeystrokes() const { return bufferedKeystrokes_; }
  Host& host() { return host_; }

 private:
  struct Trap {
    bool enabled = false;
    bool pending = false;
    bool held = false;
    std::uint64_t readyStamp = 0;  // order in which pending presses became ready; 0 = not ready
    bool defined = false;
    std::uint8_t shiftState = 0;
    std::uint8_t scanCode = 0;
    TrapHandler handler;
  };

  // Owes the host one bell, sounded with the next picture: at most one bell
  // a screen update, however many a line of bells or a paste of refused keys
  // asks for.
  void Ring() { bellOwed_ = true; }

  // Output rule.
  void WriteItem(std::string_view text);
  void WriteUtf8Item(std::string_view text);
  void PutCharacter(std::uint8_t c);
  // A character of any width: 0 joins the character before it.
  void PutCharacter(char32_t c, int width);
  void PutVisible(char32_t c);
  void PutWide(char32_t c);
  void AttachMark(char32_t mark);
  // Before (row, column) is written: a wide character it is half of loses
  // its other half, which becomes a blank.
  void BreakWide(int row, int column);
  void LineAdvance();
  void ScrollViewport();
  void BlankRow(int row);
  void Tab();
  void MoveInsideViewport(std::uint8_t control);
  [[nodiscard]] int RoomLeft() const { return column_ > Columns ? 0 : Columns - column_ + 1; }
  void Fail(std::string_view message);

  // Keys.
  void AcceptKey(const KeyPress& key);
  [[nodiscard]] int Recognise(const KeyPress& key) const;
  void PumpInput();
  void WaitForKeystroke();
  void MarkReady(Trap& t) { t.readyStamp = ++readyCounter_; }
  void EndHold(int key);
  // False, after the failure, for a key number outside first..20.
  bool CheckKey(int key, int first);
  [[nodiscard]] bool IsRunning(int key) const;
  Trap& TrapFor(int key);
  [[nodiscard]] const Trap& TrapFor(int key) const;

  // PromptedInput's screen side; the editing rules are AnswerEditor's.
  struct AnswerPlace {
    int startRow = 1;       // where the answer's first character stands (moves up
    int startColumn = 1;    // with every scroll of the band)
    CursorView shownEnd{};  // where the answer shown last ended
  };
  std::u32string EditAnswer(Charset charset);
  std::u32string EndAnswer(const std::u32string& answer, AnswerPlace& place, bool broken);
  void RedrawAnswer(const std::u32string& answer, std::size_t at, AnswerPlace& place);
  // Writes the answer from its start; returns where each of its characters
  // stands and, last, where the cursor stands after it.
  std::vector<CursorView> EchoAnswer(const std::u32string& answer, AnswerPlace& place);
  void BlankAnswerTail(CursorView end, AnswerPlace& place);
  char32_t TakeKeystroke();

  Host& host_;
  Grid grid_;
  int top_ = 1;
  int bottom_ = 24;
  int row_ = 1;
  int column_ = 1;  // 1..81; 81 = past the end of the row
  bool cursorVisible_ = false;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  std::uint64_t scrolls_ = 0;  // every scroll of a band that includes row 25 or the viewport

  std::deque<char32_t> keyboard_;  // Unicode; keys without a character take two: 0, scan code
  std::size_t bufferedKeystrokes_ = 0;
  bool pendingScan_ = false;  // the 0 of a key without a character has been read, its scan code not
  std::array<Trap, TrapKeyCount> traps_{};
  std::uint64_t readyCounter_ = 0;
  std::array<int, TrapKeyCount> running_{};  // keys whose handlers are running, innermost last
  std::size_t runningCount_ = 0;
  bool trapsSuspended_ = false;

  FailureHook failureHook_;
  bool dirty_ = true;
  bool bellOwed_ = false;
  CursorView shown_{};
  TimePoint lastPresent_{};
};

}  // namespace quire::console
