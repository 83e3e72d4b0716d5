// The Terminal record: the screen dimensions and the sixteen operations through
// which all output and input pass. Two drivers fill it: the tty driver for a
// real terminal and the headless driver for scripts and tests.
#pragma once

#include <cstdint>
#include <string>

namespace tovelin
{

// Input byte that starts a special-key or mouse sequence.
constexpr int KEY_EXTENDED_PREFIX = 0;

struct Terminal {
    int16_t maxLastRow; // largest lastRow; rows of the screen images
    int16_t lastRow;    // row of the message line
    int16_t maxColumns; // largest columns
    int16_t columns;    // columns in use
    int16_t rowOrigin;  // where the current screen sits on the terminal
    int16_t columnOrigin;
    int16_t shiftMargin; // context kept left of the cursor on a shifted long line
    int16_t shiftStep;   // columns a long line's view shifts by
    int16_t fencePause;  // pause while a matching fence is shown ($tpause)

    void (*open)();
    void (*close)();
    void (*keyboardOpen)();
    void (*keyboardClose)();
    int (*getChar)();
    void (*putChar)(int c);
    void (*flush)();
    void (*moveCursor)(int row, int column);
    void (*eraseToEndOfLine)();
    void (*eraseToEndOfPage)();
    void (*clearDesk)();
    void (*beep)();
    void (*setReverse)(int on);
    int (*setResolution)(const char* name);
    void (*setForeground)(int colour);
    void (*setBackground)(int colour);
};

extern Terminal term;

// The look of text cells beyond the row's colours: STYLE_COLOUR with one of
// the 256 colours in the low byte, STYLE_BACKGROUND with one in bits 16 to
// 23, and bold and underline; 0 for plain.
enum : int {
    STYLE_COLOUR = 0x100,
    STYLE_BOLD = 0x200,
    STYLE_UNDERLINE = 0x400,
    STYLE_BACKGROUND = 0x800,
};
extern void (*terminalSetStyle)(int style);
extern int terminalColours; // colours the terminal shows: 0 (monochrome), 8, 16 or 256

// Driver entries outside the record: the typeahead test and the palette.
extern bool (*terminalTypeahead)();
// Reads what has arrived without waiting; true when `byte` (the abort key) is
// waiting, which is then taken with the keys typed before it.
extern bool (*terminalAbortPending)(int byte);
extern void (*terminalSetPalette)(const char* value);
// Sends text to the terminal's clipboard (the system clipboard, through OSC 52).
extern void (*terminalSetClipboard)(const std::string& text);
// Moves rows top to bottom (screen rows, the full width) up by count rows,
// down for a negative count; the rows that come in are blank in the global
// colours. False, with nothing sent, when the terminal cannot.
extern bool (*terminalScrollRows)(int top, int bottom, int count);

// Whether a terminal of this $TERM takes OSC 52: the xterm family, tmux and screen.
bool termTakesClipboard(const char* term);

// The OSC 52 sequence that puts text on the clipboard: base64, and for
// GNU screen (screenPassThrough) cut into DCS strings screen hands on.
std::string clipboardSequence(const std::string& text, bool screenPassThrough);

// The way to the terminal that keeps the clipboard, from $TERM, $TMUX and
// $STY: straight, through GNU screen, or both ways when tmux and screen run
// one inside the other and which one is innermost cannot be told (each
// drops, or hands on unchanged, the form it does not take).
enum ClipboardRoute { CLIPBOARD_PLAIN, CLIPBOARD_THROUGH_SCREEN, CLIPBOARD_BOTH };
ClipboardRoute clipboardRoute(const char* termName, const char* tmux, const char* sty);

extern int reverseAvailable;
// The mouse and key settings the drivers follow.
struct TerminalSettings {
    int mouseEnabled = 1;            // $msflag
    int mouseMoveMode = 1;           // $mmove: 0 none, 1 while allowed, 2 all
    int mouseMovesAllowed = 1;       // cleared by key loops of their own (pop-ups, searches)
    int escapeWaitMilliseconds = 25; // $escwait: how long a lone ESC waits for a sequence's rest
    int clipboardEnabled = 0;        // $osc52: copies and kills also go to the terminal's clipboard
    bool operator==(const TerminalSettings&) const = default;
};
extern TerminalSettings terminalSettings;

inline int& mouseEnabled = terminalSettings.mouseEnabled;
inline int& mouseMoveMode = terminalSettings.mouseMoveMode;
inline int& mouseMovesAllowed = terminalSettings.mouseMovesAllowed;
inline int& escapeWaitMilliseconds = terminalSettings.escapeWaitMilliseconds;
inline int& clipboardEnabled = terminalSettings.clipboardEnabled;

// Picks the driver: headless when asked, else the tty driver, which reads keys
// from the terminal; false when there is no terminal to read them from.
bool selectTerminalDriver(bool headless);
extern bool headlessDriver; // keys come from standard input, the screen is in memory

} // namespace tovelin
