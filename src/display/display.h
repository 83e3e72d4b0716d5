// The redisplay: the virtual and physical screen images, the painting of
// windows into the virtual one, and update, which sends the terminal only
// what differs. Commands never draw; they set window flags and the next
// update repaints what the flags ask for. Mode lines, the message line and
// pop-up lists are painted by their own files beside this one.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/utf8.h"

namespace tovelin
{

constexpr int HIGHLIGHT_NONE = 999;

enum : uint16_t {
    ROW_STALE = 0x01,    // physical: the copy may not match the terminal
    ROW_CHANGED = 0x02,  // virtual: repainted since last sent
    ROW_EXTENDED = 0x04, // virtual: dot's long line shown shifted left
};

// One row of a screen image; the colour fields are used by virtual rows only.
struct VideoRow {
    uint16_t flags;
    int16_t drawnForeground;
    int16_t drawnBackground;
    int16_t foreground;
    int16_t background;
    int16_t highlightStart; // first reverse-video column, HIGHLIGHT_NONE when none
    int16_t highlightEnd;   // column after the last reverse-video one
    Glyph* cells;           // maxColumns + 1 of them
    uint16_t* styles;       // per cell: 0 plain, else 1 + its index in syntaxStyles
};

// The display's editor-wide state: the screen images, where painting stands, the settings.
struct DisplayState {
    VideoRow* virtualScreen = nullptr;
    VideoRow* physicalScreen = nullptr;
    int imageRows = 0;         // rows allocated in each image
    int imageColumns = 0;      // characters in use per row (one more is allocated)
    bool screenGarbage = true; // the whole terminal must be redrawn at the next update
    void (*paintOverlay)() = nullptr;
    int cursorRow = 1000; // position last sent to the terminal by placeCursor
    int cursorColumn = 1000;
    int32_t virtualRow = 0; // where virtualPut paints next; the column may be negative
    int32_t virtualColumn = 0;
    int32_t dotRow = 0; // dot's screen row and column (relative to firstColumn)
    int32_t dotColumn = 0;
    int32_t lineShift = 0;     // columns dot's extended row is shifted left
    int32_t tabOffset = 0;     // line column where painting starts, for tab stops
    uint16_t virtualStyle = 0; // the style virtualPut gives the cells it paints
    bool operator==(const DisplayState&) const = default;
};
extern DisplayState displayState;

// The display settings the macro language exposes ($modeflag and $gflags change the layout).
struct DisplaySettings {
    int disphigh = 0; // $disphigh: bytes from 0x80 shown as "^!" and the byte less 0x80
    int sscroll = 0;  // $sscroll: scroll by the least when dot leaves the window
    int modeflag = 1; // $modeflag: windows have mode lines
    int gflags = 1;   // $gflags: bit 2 leaves a garbled screen as it is
    int hscroll = 1;  // $hscroll: scroll windows sideways as a whole
    int hjump = 1;    // $hjump: columns per sideways step
    int hilight = 10; // $hilight: marks hilight and hilight + 1 bound a reverse-video region
    int flicker = 1;  // $flicker: kept for the macro language; the display ignores it
    bool operator==(const DisplaySettings&) const = default;
};
extern DisplaySettings displaySettings;

inline VideoRow*& virtualScreen = displayState.virtualScreen;
inline VideoRow*& physicalScreen = displayState.physicalScreen;

inline bool& screenGarbage = displayState.screenGarbage;
// While a key loop shows something over the windows (a pop-up listing), it
// paints that again over the windows that an update has just repainted.
inline void (*&paintOverlay)() = displayState.paintOverlay;
inline int& cursorRow = displayState.cursorRow;
inline int& cursorColumn = displayState.cursorColumn;
inline int32_t& virtualRow = displayState.virtualRow;
inline int32_t& virtualColumn = displayState.virtualColumn;
inline int32_t& dotRow = displayState.dotRow;
inline int32_t& dotColumn = displayState.dotColumn;
inline int32_t& lineShift = displayState.lineShift;
inline int32_t& tabOffset = displayState.tabOffset;
inline uint16_t& virtualStyle = displayState.virtualStyle;

// Settings the macro language exposes, with their initial values ($modeflag
// lives with the windows, whose layout it changes).
inline int& disphigh = displaySettings.disphigh;
inline int& sscroll = displaySettings.sscroll;
inline int& modeflag = displaySettings.modeflag;
inline int& gflags = displaySettings.gflags;
inline int& hscroll = displaySettings.hscroll;
inline int& hjump = displaySettings.hjump;
inline int& hilight = displaySettings.hilight;
inline int& flicker = displaySettings.flicker;

// Opens the terminal and makes the screen images; false when memory ran out.
bool displayOpen();
void displayClose();
void displayTeardown(); // frees the screen images and resets the state and settings

// Bounds a new terminal size to what the screen images can hold, growing them
// when needed: lastRow and columns come back as the size to use.
void fitScreenImages(int& lastRow, int& columns);

void virtualMove(int32_t row, int32_t column);
void virtualPut(int c);
// Paints the character (a cluster in UTF-8 mode) at text[at] of text[0..end); returns its bytes.
int32_t virtualPutCharacter(const unsigned char* text, int32_t end, int32_t at);
// Paints the characters of a text, as virtualPutCharacter does.
void virtualPutText(const char* text, int32_t length);
void virtualEraseToEnd();

int update(bool force);
void reframe(Window* w);
void updatePhysical(bool force);
void placeCursor(int row, int column);
void markModeLines();
void markAllWindows();

// Display column at the end of the first `offset` bytes of a line, as painted.
int32_t displayColumn(const Line* line, int32_t offset);

// Rows of text a window shows: its mode line's row too when there are none.
int windowHeight(const Window* w);

} // namespace tovelin
