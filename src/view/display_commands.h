// The commands that redraw: update the screen now, put dot's line on a
// chosen row, redraw everything, clear the message line.
#pragma once

namespace tovelin
{

int updateScreen(int f, int n);
int redrawDisplay(int f, int n);
int clearAndRedraw(int f, int n);
int clearMessageLine(int f, int n);

} // namespace tovelin
