// Key traps as the commands use them: the twenty trap keys, the four binding
// sets (command, search, viewer, help) as one table, the command prompt with
// its idle loop, the quit handler and the one-key wait.
#pragma once

#include "app/program.hpp"

namespace quire::ui {

namespace key {
inline constexpr int F1 = 1;
inline constexpr int F2 = 2;
inline constexpr int F3 = 3;
inline constexpr int F4 = 4;
inline constexpr int F5 = 5;
inline constexpr int F6 = 6;
inline constexpr int F7 = 7;
inline constexpr int F8 = 8;
inline constexpr int F9 = 9;
inline constexpr int F10 = 10;
inline constexpr int Up = 11;
inline constexpr int Left = 12;
inline constexpr int Right = 13;
inline constexpr int Down = 14;
inline constexpr int PgUp = 15;
inline constexpr int PgDn = 16;
inline constexpr int CapsPgUp = 17;
inline constexpr int CapsPgDn = 18;
inline constexpr int CapsEsc = 19;
inline constexpr int Esc = 20;
}  // namespace key

inline constexpr std::string_view QuitWord = "ESC       ";
inline constexpr std::string_view CapsQuitWord = "Esc       ";

// Keys 15 to 20 by shift state and scan code.
void DefineUserTrapKeys(Program& p);

void InstallCommandBindings(Program& p);
// The command bindings with Esc back to the command prompt.
void InstallSearchBindings(Program& p);
// Page keys on; Esc back to the command prompt.
void InstallViewerBindings(Program& p);
// F1 and Esc leave help, F6 and the page keys off, the other function keys on.
void InstallHelpBindings(Program& p);

// The command prompt.
Next CommandLoop(Program& p);

// Waits for one keystroke and keeps it in lastKey.
void WaitKey(Program& p);

// Keeps the cursor at (row, column) and acts on trap keys until one leaves.
[[noreturn]] void IdleAt(Program& p, int row, int column);
// The same with the cursor left where it stands.
[[noreturn]] void IdleUntilTrap(Program& p);

}  // namespace quire::ui
