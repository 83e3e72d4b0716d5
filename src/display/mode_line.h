// The mode line below each window's text: the buffer's state, the program's
// name and version, the time, the scroll, dot's position, the modes and the
// buffer and file names, painted into the virtual screen.
#pragma once

#include <string>

#include "core/records.h"

namespace tovelin
{

constexpr const char* PROGRAM_NAME = "Tovelin";
constexpr const char* PROGRAM_VERSION = "3.12";

// The mode lines' settings and the time they last showed.
struct ModeLineState {
    int timeflag = 0;           // $timeflag: the time in the bottom mode line
    int posflag = 0;            // $posflag: dot's line and column in the current mode line
    char lastTimeShown[6] = ""; // hh:mm last put into a mode line
    bool operator==(const ModeLineState&) const = default;
};
extern ModeLineState modeLineState;

inline int& timeflag = modeLineState.timeflag;
inline int& posflag = modeLineState.posflag;
inline char (&lastTimeShown)[6] = modeLineState.lastTimeShown;

void paintModeLine(Window* w);
// The clock as hh:mm, as the bottom mode line shows it; empty when it cannot be read.
std::string currentTimeText();
void modeLineTeardown();

} // namespace tovelin
