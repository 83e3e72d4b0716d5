// The keyboard macro as data: the keys recorded between begin-macro and
// end-macro, and where playing them has got to. Recording and playing are
// the key reader's (input/input.h) and the macro commands' (input/loop.h).
#pragma once

#include <cstdint>

namespace tovelin
{

enum KeyMacroMode { STOP = 0, PLAY = 1, RECORD = 2 };
constexpr int KEY_MACRO_SIZE = 256;
extern uint16_t keyMacroBuffer[KEY_MACRO_SIZE];
extern int keyMacroPosition;
extern int keyMacroEnd;
extern int keyMacroRepeat;
extern int keyMacroMode;
extern int keyMacroTimes; // the repetitions asked of the playback under way

} // namespace tovelin
