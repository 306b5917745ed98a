// The numbers of the twenty trap keys, named once. F1 to F10 and the four
// cursor keys are recognised by the key alone; 15 to 20 are the keys the
// program defines with DefineTrapKey (a scan code and an exact shift state).
#pragma once

namespace quire::console::trap {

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

// The first key that DefineTrapKey defines, and the number of keys.
inline constexpr int FirstDefined = PgUp;
inline constexpr int Count = Esc;

}  // namespace quire::console::trap
