// The one error trap. A failing step hands it its place number; the trap
// decides by that number alone what to show and where the program goes on:
// at a fixed point of the interrupted work, at the viewer after a key, or
// with a restart of the run. The two entries say at the call site which it
// is: ErrorTrapGoesOn returns, so the caller goes on right there;
// ErrorTrapLeaves never does.
#pragma once

#include <string_view>

#include "app/program.hpp"

namespace quire::errors {

// The place numbers of the steps that can fail.
namespace place {
inline constexpr int ConsoleCall = 1;  // a console operation called out of its limits
inline constexpr int OpenDataFile = 2035;
inline constexpr int ReadDataLine = 2050;
inline constexpr int StoreDataLine = 2070;
inline constexpr int ListDataFiles = 12012;
inline constexpr int ComposeViewerTexts = 15955;
inline constexpr int ListOutputFiles = 17025;
inline constexpr int CreateOutputFile = 17065;
inline constexpr int WriteRecordLine = 17220;
inline constexpr int WriteEndMarker = 17400;
inline constexpr int CloseOutputFile = 17410;
inline constexpr int PrintLine = 18100;
inline constexpr int StartShell = 20020;
}  // namespace place

inline constexpr std::string_view GenericText = "ERROR in Line ";
inline constexpr std::string_view MissingFileMessage = " Cant Find Data File     ";
inline constexpr std::string_view PrinterMessage = " Printer Not Ready      ";
inline constexpr std::string_view ContinueLine =
    "+++++++++++++++ Press Any Key To Continue +++++++++++++++";

// A failure with no way back: before the trap is installed, or while it is
// handling another failure. The program ends, naming the place.
struct FatalFailure {
  int place;
};

void InstallErrorTrap(Program& p);

// Whether the way back from `place` is a fixed point of the interrupted
// work (reading and storing data lines, the two listings, composing the
// viewer texts).
bool GoesOnAtOnce(int place);

// For the places that go on at once: shows the message and returns.
void ErrorTrapGoesOn(Program& p, int place);
// For every other place: shows the message, waits for a key, clears, and
// leaves for the viewer, or restarts the run after a data file that cannot
// be opened.
[[noreturn]] void ErrorTrapLeaves(Program& p, int place);

}  // namespace quire::errors
