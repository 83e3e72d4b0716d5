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
    bool inPaste = false;  // between the terminal's paste brackets: bytes are text
    bool inString = false; // inside a terminal string too long to keep: dropped as it comes
    int escapeWait = 25;   // milliseconds a lone ESC waits for the rest of a sequence ($escwait)
};

// Special key codes that bracket a paste: the pasted bytes come between them
// as plain bytes (a NUL as the special key of code 0), none of them decoded.
constexpr int PASTE_START_CODE = 0x0828;
constexpr int PASTE_END_CODE = 0x0829;

// Mouse letters of the wheel (the SGR buttons 64 to 67, and 64/65 with Shift).
constexpr char WHEEL_UP = 'u', WHEEL_DOWN = 'n', WHEEL_LEFT = 'l', WHEEL_RIGHT = 'r';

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

// Whether the decoder waits for more bytes: a sequence begun, or a paste.
bool decoderWaiting(const KeyDecoder& d);

// How long to wait for the rest of what is pending before giving up, in
// milliseconds: d.escapeWait after a lone ESC, four times that for the rest
// of a sequence begun, and two seconds inside a paste (whose end, should the
// terminal never send it, must not leave every key typed as text).
int decoderWaitMilliseconds(const KeyDecoder& d);

// Appends the three bytes of a special key code.
void appendSpecialKey(std::string& out, int code);

} // namespace tovelin
