// Screens: named arrangements of windows, one shown at a time. The screen
// list is in order of use; the head is the screen on display. Switching
// screens saves and restores the window list and the terminal's size and origin.
#pragma once

#include "core/records.h"

namespace tovelin
{

// The screens' settings.
struct ScreenState {
    int deskColor = 0; // $deskcolor: colour of the terminal around and behind the screens
    bool operator==(const ScreenState&) const = default;
};
extern ScreenState screenState;

inline int& deskColor = screenState.deskColor;

Screen* createScreen(const char* name, Buffer* b);
Screen* findScreenByName(const char* name);
int selectScreen(Screen* s, bool announce);
void redrawScreens(Screen* s);
void freeScreen(Screen* s);
// The terminal changed size: the screens not on display that filled it fill
// the new size when they are selected again.
// The terminal now has lastRow + 1 rows and the given columns: regrow the
// images if needed, refit the current screen's windows, redraw everything.
void displayResize(int lastRow, int columns);
void screensFollowTerminal(int oldLastRow, int oldColumns, int newLastRow, int newColumns);

int findScreen(int f, int n);
int cycleScreens(int f, int n);
int deleteScreen(int f, int n);
int renameScreen(int f, int n);
int listScreens(int f, int n);

void screensTeardown(); // frees every screen and its windows

} // namespace tovelin
