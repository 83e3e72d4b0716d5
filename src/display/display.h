// The redisplay: the virtual and physical screen images and update, which
// brings the terminal up to date with the windows. Commands never draw; they
// set window flags and the next update repaints what the flags ask for.
#pragma once

namespace tovelin
{

extern bool screenGarbage; // the whole terminal must be redrawn at the next update
extern int cursorRow;      // position last sent to the terminal by placeCursor
extern int cursorColumn;

void displayOpen();
void displayClose();
int update(bool force);
void placeCursor(int row, int column);
void markModeLines();
void markAllWindows();
// Follows a new terminal size: grows the screen images, refits the windows, redraws all.
void displayResize(int lastRow, int columns);

} // namespace tovelin
