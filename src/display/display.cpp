#include "display/display.h"

#include "core/records.h"
#include "terminal/terminal.h"

namespace tovelin
{

bool screenGarbage = true;
int cursorRow = 1000;
int cursorColumn = 1000;

void displayOpen()
{
    term.open();
    term.keyboardOpen();
    term.setReverse(0);
}

void displayClose()
{
    placeCursor(term.lastRow, 0);
    term.eraseToEndOfLine();
    term.flush();
    term.close();
    term.keyboardClose();
}

// The window painting arrives with the redisplay; until then only the cursor is placed.
int update(bool)
{
    term.flush();
    return TRUE;
}

void placeCursor(int row, int column)
{
    if (row == cursorRow && column == cursorColumn)
        return;
    cursorRow = row;
    cursorColumn = column;
    term.moveCursor(row, column);
}

void markModeLines()
{
    for (Window* w = firstWindow; w; w = w->next)
        w->flags |= WINDOW_MODE;
}

void markAllWindows()
{
    for (Window* w = firstWindow; w; w = w->next)
        w->flags |= WINDOW_MODE | WINDOW_HARD;
}

} // namespace tovelin
