#include "view/window.h"

#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/message.h"
#include "edit/motion.h"
#include "terminal/terminal.h"
#include "view/screen.h"

namespace tovelin
{

WindowState windowState;

// The current screen's list head lives both in firstWindow and in the screen record.
static void setFirstWindow(Window* w)
{
    firstWindow = w;
    if (firstScreen)
        firstScreen->firstWindow = w;
}

static Window* lastWindow()
{
    Window* w = firstWindow;
    while (w->next)
        w = w->next;
    return w;
}

static Window* windowBefore(const Window* target)
{
    for (Window* w = firstWindow; w; w = w->next)
        if (w->next == target)
            return w;
    return nullptr;
}

// Moves back n lines, stopping at the buffer's first line.
static Line* linesBack(const Buffer* b, Line* line, int n)
{
    while (n-- > 0 && line->prev != b->headerLine)
        line = line->prev;
    return line;
}

// Moves forward n lines, stopping once the header line is reached.
static Line* linesForward(const Buffer* b, Line* line, int n)
{
    while (n-- > 0 && line != b->headerLine)
        line = line->next;
    return line;
}

// Lines from the window's top line down to its dot's line.
static int linesToDot(const Window* w)
{
    int count = 0;
    for (Line* line = w->topLine; line != w->dotLine; line = line->next)
        ++count;
    return count;
}

int currentWindowNumber()
{
    int number = 1;
    for (Window* w = firstWindow; w != currentWindow; w = w->next)
        ++number;
    return number;
}

int windowsOnScreen()
{
    int count = 0;
    for (Window* w = firstWindow; w; w = w->next)
        ++count;
    return count;
}

int dotWindowLine()
{
    return 1 + linesToDot(currentWindow);
}

int currentWindowRows()
{
    return currentWindow->rows;
}

Window* allocateWindow()
{
    if (viewAllocFailures > 0) {
        --viewAllocFailures;
        return nullptr;
    }
    return static_cast<Window*>(calloc(1, sizeof(Window)));
}

void selectWindow(Window* w)
{
    currentWindow = w;
    currentBuffer = w->buffer;
    markModeLines();
}

void releaseWindow(Window* w)
{
    Buffer* b = w->buffer;
    if (--b->windowCount == 0) {
        b->dotLine = w->dotLine;
        b->dotOffset = w->dotOffset;
        memcpy(b->markLines, w->markLines, sizeof b->markLines);
        memcpy(b->markOffsets, w->markOffsets, sizeof b->markOffsets);
        b->firstColumn = w->firstColumn;
    }
    if (savedWindow == w)
        savedWindow = nullptr;
    free(w);
}

// Selects the window after the current one; with an argument, window number n
// (a negative n counts from the last window, -1 being the last).
int nextWindow(int f, int n)
{
    if (!f) {
        selectWindow(currentWindow->next ? currentWindow->next : firstWindow);
        return TRUE;
    }
    int count = windowsOnScreen();
    if (n < 0)
        n += count + 1;
    if (n <= 0 || n > count) {
        messageWrite("Window number out of range");
        return FALSE;
    }
    Window* w = firstWindow;
    while (--n > 0)
        w = w->next;
    selectWindow(w);
    return TRUE;
}

int previousWindow(int f, int n)
{
    if (f)
        return nextWindow(TRUE, -n);
    Window* before = windowBefore(currentWindow);
    selectWindow(before ? before : lastWindow());
    return TRUE;
}

// Pages the next window back (up) or forward (down) and comes back; the
// paging's own result does not matter.
int scrollNextUp(int f, int n)
{
    nextWindow(FALSE, 1);
    previousPage(f, n);
    previousWindow(FALSE, 1);
    return TRUE;
}

int scrollNextDown(int f, int n)
{
    nextWindow(FALSE, 1);
    nextPage(f, n);
    previousWindow(FALSE, 1);
    return TRUE;
}

int moveWindowDown(int f, int n)
{
    return moveWindowUp(f, -n);
}

// Moves the view n lines towards the start of the buffer; dot is pulled into
// the window when the view leaves it behind.
int moveWindowUp(int, int n)
{
    Window* w = currentWindow;
    Buffer* b = w->buffer;
    if (n > 0)
        w->topLine = linesBack(b, w->topLine, n);
    else
        w->topLine = linesForward(b, w->topLine, -n);
    w->flags |= WINDOW_HARD;

    Line* line = w->topLine;
    for (int row = 0; row < w->rows; ++row) {
        if (line == w->dotLine)
            return TRUE;
        if (line == b->headerLine)
            break;
        line = line->next;
    }
    w->dotLine = linesForward(b, w->topLine, w->rows / 2);
    w->dotOffset = 0;
    return TRUE;
}

// Splits the current window in two showing the same buffer. The current
// window keeps the half dot is in (or the upper half when n is 1, the lower
// for any other argument); one row goes to the new mode line.
int splitCurrentWindow(int f, int n)
{
    Window* cur = currentWindow;
    if (cur->rows < (modeflag ? 3 : 2)) {
        messageWrite("Cannot split a %d line window", cur->rows);
        return FALSE;
    }
    Window* w = allocateWindow();
    if (!w) {
        messageForce("%%Out of memory");
        return FALSE;
    }
    Buffer* b = cur->buffer;
    w->buffer = b;
    ++b->windowCount;
    w->dotLine = cur->dotLine;
    w->dotOffset = cur->dotOffset;
    memcpy(w->markLines, cur->markLines, sizeof w->markLines);
    memcpy(w->markOffsets, cur->markOffsets, sizeof w->markOffsets);
    w->firstColumn = cur->firstColumn;
    w->foreground = (uint8_t)globalForeground;
    w->background = (uint8_t)globalBackground;

    int rows = cur->rows;
    int upper = (rows - 1) / 2;
    int lower = rows - upper - 1;
    int toDot = linesToDot(cur);
    Line* top;
    if ((!f && toDot <= upper) || (f && n == 1)) {
        cur->rows = (uint8_t)upper;
        w->next = cur->next;
        cur->next = w;
        w->topRow = (uint8_t)(cur->topRow + upper + 1);
        w->rows = (uint8_t)lower;
        // Dot on the row that becomes the new mode line would vanish from the upper half.
        top = toDot == upper ? linesForward(b, cur->topLine, 1) : cur->topLine;
    } else {
        Window* before = windowBefore(cur);
        w->next = cur;
        if (before)
            before->next = w;
        else
            setFirstWindow(w);
        w->topRow = cur->topRow;
        w->rows = (uint8_t)upper;
        cur->topRow = (uint8_t)(cur->topRow + upper + 1);
        cur->rows = (uint8_t)lower;
        top = linesForward(b, cur->topLine, upper + 1);
    }
    cur->topLine = w->topLine = top;
    cur->flags |= WINDOW_MODE | WINDOW_HARD;
    w->flags |= WINDOW_MODE | WINDOW_HARD;
    return TRUE;
}

// Unlinks w from the current screen's list and releases it.
static void removeWindow(Window* w)
{
    Window* before = windowBefore(w);
    if (before)
        before->next = w->next;
    else
        setFirstWindow(w->next);
    releaseWindow(w);
}

// Deletes the current window; the window above takes its rows, or the one
// below when it was at the top.
int deleteWindow(int, int)
{
    Window* cur = currentWindow;
    if (firstWindow == cur && !cur->next) {
        messageWrite("Can not delete this window");
        return FALSE;
    }
    Window* heir = nullptr;
    for (Window* w = firstWindow; w && !heir; w = w->next) {
        if (cur->topRow > 0 && w->topRow + w->rows + 1 == cur->topRow)
            heir = w;
        else if (cur->topRow == 0 && w->topRow == cur->rows + 1)
            heir = w;
    }
    if (!heir)
        return FALSE;
    if (cur->topRow == 0)
        heir->topRow = 0;
    heir->rows = (uint8_t)(heir->rows + cur->rows + 1);
    removeWindow(cur);
    selectWindow(heir);
    heir->flags |= WINDOW_HARD;
    return TRUE;
}

// Leaves the current window alone on the screen, with dot's line where it was on the terminal.
int deleteOtherWindows(int, int)
{
    Window* cur = currentWindow;
    while (firstWindow != cur)
        removeWindow(firstWindow);
    while (cur->next)
        removeWindow(cur->next);
    cur->topLine = linesBack(cur->buffer, cur->topLine, cur->topRow);
    cur->topRow = 0;
    cur->rows = (uint8_t)(term.lastRow - 1);
    cur->flags |= WINDOW_MODE | WINDOW_HARD;
    return TRUE;
}

// The window that gives or takes the rows when the current one grows or shrinks.
static Window* adjacentWindow()
{
    return currentWindow->next ? currentWindow->next : windowBefore(currentWindow);
}

// Moves the border between the current window and its neighbour by n rows
// (grow > 0 widens the current window); the text of both stays where it was.
static int moveBorder(int n, bool grow)
{
    if (firstWindow == currentWindow && !currentWindow->next) {
        messageWrite("Only one window");
        return FALSE;
    }
    Window* cur = currentWindow;
    Window* adj = adjacentWindow();
    if (n >= windowHeight(grow ? adj : cur)) {
        messageWrite("Impossible change");
        return FALSE;
    }
    bool below = adj == cur->next;
    if (grow && below) {
        adj->topLine = linesForward(adj->buffer, adj->topLine, n);
        adj->topRow = (uint8_t)(adj->topRow + n);
    } else if (grow) {
        cur->topLine = linesBack(cur->buffer, cur->topLine, n);
        cur->topRow = (uint8_t)(cur->topRow - n);
    } else if (below) {
        adj->topLine = linesBack(adj->buffer, adj->topLine, n);
        adj->topRow = (uint8_t)(adj->topRow - n);
    } else {
        cur->topLine = linesForward(cur->buffer, cur->topLine, n);
        cur->topRow = (uint8_t)(cur->topRow + n);
    }
    int change = grow ? n : -n;
    cur->rows = (uint8_t)(cur->rows + change);
    adj->rows = (uint8_t)(adj->rows - change);
    cur->flags |= WINDOW_MODE | WINDOW_HARD;
    adj->flags |= WINDOW_MODE | WINDOW_HARD;
    return TRUE;
}

int growWindow(int f, int n)
{
    if (n < 0)
        return shrinkWindow(f, -n);
    return moveBorder(n, true);
}

int shrinkWindow(int f, int n)
{
    if (n < 0)
        return growWindow(f, -n);
    return moveBorder(n, false);
}

// Gives the current window n text rows; without an argument nothing changes.
int resizeWindow(int f, int n)
{
    if (!f || n == currentWindow->rows)
        return TRUE;
    return growWindow(TRUE, n - currentWindow->rows);
}

int saveWindow(int, int)
{
    savedWindow = currentWindow;
    return TRUE;
}

int restoreWindow(int, int)
{
    for (Window* w = firstWindow; w; w = w->next) {
        if (w == savedWindow) {
            selectWindow(w);
            return TRUE;
        }
    }
    messageWrite("[No such window exists]");
    return FALSE;
}

// Drops the windows that no longer fit in `rows` terminal rows and trims the
// one that reaches the new bottom (it may be left with no text rows).
static void shrinkScreen(int rows)
{
    int bottom = rows - 2; // the row of the new last mode line
    Window* before = nullptr;
    for (Window* w = firstWindow; w;) {
        Window* next = w->next;
        if (w->topRow > bottom) {
            if (before)
                before->next = next;
            else
                setFirstWindow(next);
            if (w == currentWindow) {
                currentWindow = firstWindow;
                currentBuffer = firstWindow->buffer;
            }
            releaseWindow(w);
        } else {
            if (w->topRow + w->rows - 1 >= bottom) {
                w->rows = (uint8_t)(rows - w->topRow - 2);
                w->flags |= WINDOW_MODE | WINDOW_HARD;
            }
            before = w;
        }
        w = next;
    }
}

// Uses n terminal rows for the screen, the message line included.
int changeScreenSize(int f, int n)
{
    if (!f)
        n = term.maxLastRow + 1;
    if (n < 3 || n > term.maxLastRow + 1) {
        messageWrite("%%Screen size out of range");
        return FALSE;
    }
    if (n - 1 == term.lastRow)
        return TRUE;
    if (n - 1 > term.lastRow) {
        Window* last = lastWindow();
        last->rows = (uint8_t)(n - last->topRow - 2);
        last->flags |= WINDOW_MODE | WINDOW_HARD;
    } else {
        shrinkScreen(n);
    }
    term.lastRow = (int16_t)(n - 1);
    screenGarbage = true;
    return TRUE;
}

// Uses n terminal columns; a long line's shifted view keeps a tenth of them as margin.
int changeScreenWidth(int f, int n)
{
    if (!f)
        n = term.maxColumns;
    if (n < 10 || n > term.maxColumns) {
        messageWrite("%%Screen width out of range");
        return FALSE;
    }
    term.columns = (int16_t)n;
    term.shiftMargin = (int16_t)(n / 10);
    term.shiftStep = (int16_t)(n - 2 * (n / 10));
    for (Window* w = firstWindow; w; w = w->next)
        w->flags |= WINDOW_HARD | WINDOW_MOVE | WINDOW_MODE;
    screenGarbage = true;
    return TRUE;
}

int changeScreenColumn(int f, int n)
{
    if (!f)
        n = 0;
    if (n < 0 || n > term.maxColumns - term.columns) {
        messageWrite("%%Column origin out of range");
        return FALSE;
    }
    term.columnOrigin = (int16_t)n;
    screenGarbage = true;
    return TRUE;
}

int changeScreenRow(int f, int n)
{
    if (!f)
        n = 0;
    if (n < 0 || n > term.maxLastRow - term.lastRow) {
        messageWrite("%%Row origin out of range");
        return FALSE;
    }
    term.rowOrigin = (int16_t)n;
    screenGarbage = true;
    return TRUE;
}

// Runs a change of the screen's size or place; where the screen gave up part
// of the terminal, the desk and the screens behind are drawn again instead of
// what the screen showed there.
static int exposingDesk(int (*change)(int, int), int f, int n)
{
    int16_t rows = term.lastRow, columns = term.columns;
    int16_t rowOrigin = term.rowOrigin, columnOrigin = term.columnOrigin;
    int status = change(f, n);
    if (status == TRUE && (term.lastRow < rows || term.columns < columns ||
                           term.rowOrigin != rowOrigin || term.columnOrigin != columnOrigin))
        redrawScreens(firstScreen);
    return status;
}

int changeScreenSizeCommand(int f, int n)
{
    return exposingDesk(changeScreenSize, f, n);
}

int changeScreenWidthCommand(int f, int n)
{
    return exposingDesk(changeScreenWidth, f, n);
}

int changeScreenColumnCommand(int f, int n)
{
    return exposingDesk(changeScreenColumn, f, n);
}

int changeScreenRowCommand(int f, int n)
{
    return exposingDesk(changeScreenRow, f, n);
}

void windowsTeardown()
{
    windowState = {};
}

} // namespace tovelin
