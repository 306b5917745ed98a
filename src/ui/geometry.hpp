// Where things stand on the 80x25 screen: the rows of the frame, the work
// area the commands draw in, the band a record page scrolls in, and the
// fixed places of messages, counts and the idle cursor. Every screen of the
// program is laid out from these names.
#pragma once

namespace quire::ui::screen {

inline constexpr int StatusRow = 1;
inline constexpr int UpperRuleRow = 2;
inline constexpr int LowerRuleRow = 24;
inline constexpr int PromptRow = 25;

// Rows 3 to 23: records, listings and messages.
inline constexpr int WorkTop = 3;
inline constexpr int WorkBottom = 23;
// Rows 2 to 24: the band a record page is drawn and cleared in.
inline constexpr int PageTop = 2;
inline constexpr int PageBottom = 24;

// Messages of the loader and the error trap.
inline constexpr int MessageRow = 10;
inline constexpr int MessageColumn = 18;
// The error trap's "press any key" line.
inline constexpr int ContinueRow = 12;

// The record count the loader writes into the status line, and the hit
// count the searches write there.
inline constexpr int RecordCountColumn = 38;
inline constexpr int HitCountColumn = 74;
// The position or record number on the prompt line.
inline constexpr int NumberColumn = 74;
// The idle cursor at the command prompt, just after "Command ?".
inline constexpr int CommandCursorColumn = 10;

}  // namespace quire::ui::screen
