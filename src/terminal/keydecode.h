// Key decoding: turns the bytes a terminal sends into the editor's input byte
// protocol (a plain byte; 0, high, low for a special key; 0, high, column,
// row, letter for a mouse event). Pure logic: no terminal, no clock.
#pragma once

#include <string>

namespace tovelin
{

// What the decoder keeps between reads.
struct KeyDecoder {
    std::string pending;  // bytes read that may still be the start of a sequence
    bool utf8 = false;    // fold the UTF-8 of U+0080-U+00FF into one byte (8-bit text)
    int mouseButtons = 0; // last reported state: bit 0 button 1, bit 1 button 2, bit 2 button 3
    int mouseColumn = -1; // last reported position
    int mouseRow = -1;
};

// Decodes sequences at the front of d.pending until one gives protocol bytes,
// appends those to out and returns true; returns false when nothing more can
// be given yet (an incomplete sequence stays pending). Decoding one event at
// a time lets the mouse settings in force when a key is taken decide. When
// the wait for the rest of a sequence has run out (timedOut), what is pending
// is delivered as plain bytes: ESC first, then the bytes after it decoded anew.
// mouseReports says which mouse events are delivered (the others are dropped).
enum MouseReports { MOUSE_NONE, MOUSE_BUTTONS, MOUSE_BUTTONS_AND_MOVES };
bool decodeKeys(KeyDecoder& d, std::string& out, bool timedOut, MouseReports mouseReports);

// Which mouse events are wanted, from $msflag, $mmove and mouseMovesAllowed.
MouseReports mouseReportsFor(int enabled, int moveMode, int movesAllowed);

// How long to wait for the rest of what is pending before giving up, in milliseconds.
int decoderWaitMilliseconds(const KeyDecoder& d);

// Appends the three bytes of a special key code.
void appendSpecialKey(std::string& out, int code);

} // namespace tovelin
