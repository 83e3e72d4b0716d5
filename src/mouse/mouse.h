// The mouse commands: placing dot and marks at the pointer, dragging mode
// lines and text, copying, yanking and killing with button 2, and moving,
// resizing, creating and deleting screens. Decoding the terminal's mouse
// reports into keys is the terminal layer's work.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

// What the previous mouse command left behind, in screen-relative positions.
// What the last mouse action left, and the mouse setting.
struct MouseState {
    int16_t lastMouseRow = 1000;    // -1 after the mouse selected another screen
    int16_t lastMouseColumn = 1000; // -1 after the mouse selected another screen
    int16_t lastMouseCommand = 0;   // 1 mouse-move-down, 2 mouse-region-down, 3 mouse-region-up
    int16_t mouseClicks = 0;        // region presses and releases in a row at one position
    int16_t newScreenNumber = 0;    // appended to "SCREEN" for the next screen the mouse makes
    int diagflag = 0;               // $diagflag: drags may move across and up or down at once
    bool operator==(const MouseState&) const = default;
};
extern MouseState mouseState;

inline int16_t& lastMouseRow = mouseState.lastMouseRow;
inline int16_t& lastMouseColumn = mouseState.lastMouseColumn;
inline int16_t& lastMouseCommand = mouseState.lastMouseCommand;
inline int16_t& mouseClicks = mouseState.mouseClicks;
inline int16_t& newScreenNumber = mouseState.newScreenNumber;
inline int& diagflag = mouseState.diagflag;

// Window of the current screen whose rows (text and mode line) hold the row, or null.
Window* windowAtRow(int row);
// Line shown on a window's row: the header line on the row after the buffer's
// last line, null on the mode line and below.
Line* lineAtRow(const Window* w, int row);
// Offset in the line of the character shown at a screen column of the window.
int32_t offsetAtColumn(const Window* w, const Line* line, int column);
bool isModeLineRow(const Window* w, int row);
// Makes current the screen under the pointer when it is outside the current one.
void mouseSelectScreen();

int mouseMoveDown(int f, int n);
int mouseMoveUp(int f, int n);
int mouseRegionDown(int f, int n);
int mouseRegionUp(int f, int n);
int mouseMove(int f, int n);
int mouseResizeScreen(int f, int n);

// The wheel: whether a key is a turn of it, and scrolling the window under
// the pointer three lines (or, sideways, three columns) for one, as
// move-window-up and move-window-down scroll, dot staying on the screen.
bool isWheelKey(int key);
int mouseWheel(int key);

} // namespace tovelin
