// Windows: how they tile the current screen, selecting, splitting, deleting
// and resizing them, the saved window, and the size and origin of the screen
// on the terminal. Painting the windows is the redisplay's work.
#pragma once

#include "core/records.h"

namespace tovelin
{

// The window save-window remembered.
struct WindowState {
    Window* savedWindow = nullptr; // remembered by save-window; never a freed window
    int viewAllocFailures = 0;
    bool operator==(const WindowState&) const = default;
};
extern WindowState windowState;

inline Window*& savedWindow = windowState.savedWindow;

// Fails the given number of later window and screen allocations (tests of low memory).
inline int& viewAllocFailures = windowState.viewAllocFailures;

// Queries behind $curwind, $numwind, $cwline and $wline.
int currentWindowNumber(); // the first window of the screen is 1
int windowsOnScreen();
int dotWindowLine(); // 1 + lines from topLine to dot's line
int currentWindowRows();

// A zeroed window record, or null when memory is short.
Window* allocateWindow();
// Makes w current with its buffer and moves the "=" fill of the mode lines.
void selectWindow(Window* w);
// Lets go of w's buffer (parking dot and marks when no other window shows it) and frees w.
void releaseWindow(Window* w);

int nextWindow(int f, int n);
int previousWindow(int f, int n);
int scrollNextUp(int f, int n);
int scrollNextDown(int f, int n);
int moveWindowDown(int f, int n);
int moveWindowUp(int f, int n);
int splitCurrentWindow(int f, int n);
int deleteWindow(int f, int n);
int deleteOtherWindows(int f, int n);
int growWindow(int f, int n);
int shrinkWindow(int f, int n);
int resizeWindow(int f, int n);
int saveWindow(int f, int n);
int restoreWindow(int f, int n);
int changeScreenSize(int f, int n);
int changeScreenWidth(int f, int n);
int changeScreenColumn(int f, int n);
int changeScreenRow(int f, int n);
// The same as commands and variable assignments: what the screen no longer
// covers shows the desk and the screens behind.
int changeScreenSizeCommand(int f, int n);
int changeScreenWidthCommand(int f, int n);
int changeScreenColumnCommand(int f, int n);
int changeScreenRowCommand(int f, int n);

void windowsTeardown(); // forgets the saved window and resets the settings

} // namespace tovelin
