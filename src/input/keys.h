// Key codes: 16 bits, the character in the low byte and modifier bits above it.
#pragma once

#include <cstdint>

namespace tovelin
{

enum : uint16_t {
    KEY_CTRL = 0x0100,
    KEY_META = 0x0200,
    KEY_CTLX = 0x0400,
    KEY_SPEC = 0x0800,
    KEY_MOUSE = 0x1000,
    KEY_SHIFT = 0x2000,
    KEY_ALT = 0x4000,
    // Text the terminal marked as pasted: the key readers give it as this one
    // key, with the text beside it.
    KEY_PASTE = KEY_SPEC | '(',
};

// Longest text keyName writes, terminator included.
constexpr int KEY_NAME_SIZE = 16;

// The printable name of a key code ("^X^C", "M-X", "FNP", "S-MSm").
void keyName(int code, char* out);
int parseKeyName(const char* text);
// Parses a key name and tells where it ended, so that callers can refuse trailing text.
int parseWholeKeyName(const char* text, const char** end);

} // namespace tovelin
