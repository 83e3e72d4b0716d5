// The keyboard macro as data: the keys recorded between begin-macro and
// end-macro, and where playing them has got to. Recording and playing are
// the key reader's (input/input.h) and the macro commands' (input/loop.h).
#pragma once

#include <cstdint>

namespace tovelin
{

enum KeyMacroMode { STOP = 0, PLAY = 1, RECORD = 2 };
constexpr int KEY_MACRO_SIZE = 256;
// The keyboard macro: its keys and where recording or playing stands.
struct KeyMacroState {
    uint16_t keyMacroBuffer[KEY_MACRO_SIZE] = {};
    int keyMacroPosition = 0;
    int keyMacroEnd = 0;
    int keyMacroRepeat = 0;
    int keyMacroMode = STOP;
    int keyMacroTimes = 0; // the repetitions asked of the playback under way
    bool operator==(const KeyMacroState&) const = default;
};
extern KeyMacroState keyMacroState;

inline uint16_t (&keyMacroBuffer)[KEY_MACRO_SIZE] = keyMacroState.keyMacroBuffer;
inline int& keyMacroPosition = keyMacroState.keyMacroPosition;
inline int& keyMacroEnd = keyMacroState.keyMacroEnd;
inline int& keyMacroRepeat = keyMacroState.keyMacroRepeat;
inline int& keyMacroMode = keyMacroState.keyMacroMode;
inline int& keyMacroTimes = keyMacroState.keyMacroTimes;

} // namespace tovelin
