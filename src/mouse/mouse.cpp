#include "mouse/mouse.h"

#include <cstdio>

#include "core/columns.h"
#include "core/kill_ring.h"
#include "core/width.h"
#include "display/display.h"
#include "edit/kill_commands.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "terminal/keydecode.h"
#include "terminal/terminal.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{

MouseState mouseState;

enum : int16_t { MOVE_DOWN = 1, REGION_DOWN = 2, REGION_UP = 3 };

Window* windowAtRow(int row)
{
    if (row < 0)
        return nullptr;
    int top = 0;
    for (Window* w = firstWindow; w; w = w->next) {
        top += w->rows + 1;
        if (row < top)
            return w;
    }
    return nullptr;
}

Line* lineAtRow(const Window* w, int row)
{
    int k = row - w->topRow;
    if (k < 0 || k >= windowHeight(w))
        return nullptr;
    Line* header = w->buffer->headerLine;
    Line* line = w->topLine;
    while (k-- > 0) {
        if (line == header)
            return nullptr;
        line = line->next;
    }
    return line;
}

// Columns are counted as the display paints them, so the pointer lands on the
// character drawn under it ($disphigh and control characters included).
int32_t offsetAtColumn(const Window* w, const Line* line, int column)
{
    int32_t start = 0;
    return lineOffsetAtColumn(line, column + w->firstColumn, disphigh != 0, &start);
}

bool isModeLineRow(const Window* w, int row)
{
    return w && row == w->topRow + w->rows && modeflag;
}

// Inside the current screen the pointer stays with it; of the other screens
// the first in list order that holds the pointer is taken.
void mouseSelectScreen()
{
    int x = mouseColumn, y = mouseRow;
    if (term.rowOrigin <= y && y <= term.rowOrigin + term.lastRow && term.columnOrigin <= x &&
        x < term.columnOrigin + term.columns)
        return;
    for (Screen* s = firstScreen->next; s; s = s->next) {
        if (s->rowOrigin <= y && y <= s->rowOrigin + s->rows && s->columnOrigin <= x &&
            x < s->columnOrigin + s->columns) {
            selectScreen(s, false);
            lastMouseRow = lastMouseColumn = -1;
            return;
        }
    }
}

// $xpos and $ypos become positions on the current screen.
static void convertPosition()
{
    mouseColumn -= term.columnOrigin;
    mouseRow -= term.rowOrigin;
}

static bool atLastPosition()
{
    return mouseRow == lastMouseRow && mouseColumn == lastMouseColumn;
}

static void storePosition()
{
    lastMouseRow = (int16_t)mouseRow;
    lastMouseColumn = (int16_t)mouseColumn;
}

// Counts presses and releases of button 2 at one place; anything else starts again.
static void countClick(bool sameCommand)
{
    if (!sameCommand || !atLastPosition())
        mouseClicks = 0;
    ++mouseClicks;
}

// The line column under the pointer on a window's row: dot's row may be shown
// shifted left when dot is far out on a long line.
static int pointerColumn(const Window* w, const Line* line, int x)
{
    if (w == currentWindow && line == w->dotLine)
        x += lineShift;
    return x;
}

// Selects the window under the pointer and, when moveDot is set and a line is
// shown there, puts dot on the character under the pointer. False when no
// window is under the pointer.
static bool placeDot(bool moveDot)
{
    Window* w = windowAtRow(mouseRow);
    if (!w)
        return false;
    Line* line = lineAtRow(w, mouseRow);
    int x = pointerColumn(w, line, mouseColumn);
    if (w != currentWindow)
        selectWindow(w);
    if (moveDot && line) {
        w->dotLine = line;
        w->dotOffset = offsetAtColumn(w, line, x);
        w->flags |= WINDOW_MOVE;
    }
    return true;
}

// Makes the screen x + 1 columns by y + 1 rows; the screens behind show again
// where it shrank.
static void resizeScreenTo(int x, int y)
{
    int16_t columns = term.columns, lastRow = term.lastRow;
    changeScreenWidth(TRUE, x + 1);
    changeScreenSize(TRUE, y + 1);
    if (term.columns < columns || term.lastRow < lastRow)
        redrawScreens(firstScreen);
}

// Moves the current screen's top left corner to the pointer. Released where
// it was pressed, nothing moves and nothing is redrawn, so that the
// announcement of a screen just made stays on the message line.
static void moveScreenTo(int x, int y)
{
    if (x == 0 && y == 0)
        return;
    changeScreenRow(TRUE, y + term.rowOrigin);
    changeScreenColumn(TRUE, x + term.columnOrigin);
    redrawScreens(firstScreen);
}

// Scrolls a window sideways by the columns the pointer moved left.
static void shiftColumns(Window* w, int dx, uint8_t flags)
{
    w->firstColumn += dx;
    if (w->firstColumn < 0)
        w->firstColumn = 0;
    w->flags |= flags;
}

int mouseMoveDown(int, int)
{
    mouseSelectScreen();
    convertPosition();
    countClick(lastMouseCommand == MOVE_DOWN);
    storePosition();
    lastMouseCommand = MOVE_DOWN;
    return placeDot(true) ? TRUE : FALSE;
}

// A drag of a mode line: sideways it scrolls the window's text, up or down
// it moves the border with the window below.
static int dragModeLine(Window* p, Window* w, int dx, int dy)
{
    if (dx != 0 && (diagflag || dy == 0)) {
        shiftColumns(p, dx, WINDOW_HARD | WINDOW_MODE);
        if (dy == 0)
            return TRUE;
    }
    if (!p->next)
        return FALSE; // the bottom mode line stays above the message line
    if (dy > 0) {
        if (w != p)
            return FALSE;
        selectWindow(p);
        return shrinkWindow(TRUE, dy);
    }
    if (w != p->next)
        return FALSE;
    selectWindow(p);
    return growWindow(TRUE, -dy);
}

// A drag of text within one window scrolls it with the pointer.
static int dragText(Window* w, int dx, int dy)
{
    if (dx != 0 && (diagflag || dy == 0))
        shiftColumns(w, dx, WINDOW_MODE);
    if (w != currentWindow)
        selectWindow(w);
    return moveWindowDown(TRUE, dy);
}

// Button 1 released. It leaves lastMouseCommand alone, so that the next
// button-1 press still counts as following the previous one.
int mouseMoveUp(int, int)
{
    convertPosition();
    if (atLastPosition())
        return FALSE; // a click: the press did the work
    int x = mouseColumn, y = mouseRow;
    if (lastMouseRow == term.lastRow && lastMouseColumn == term.columns - 1) {
        resizeScreenTo(x, y);
        return TRUE;
    }
    if (lastMouseRow == 0 && lastMouseColumn == 0) {
        moveScreenTo(x, y);
        return TRUE;
    }
    Window* p = windowAtRow(lastMouseRow);
    Window* w = windowAtRow(y);
    if (!p || !w)
        return FALSE;
    int dy = lastMouseRow - y;
    int dx = lastMouseColumn - x;
    bool onModeLine = isModeLineRow(p, lastMouseRow);
    storePosition();
    if (onModeLine)
        return dragModeLine(p, w, dx, dy);
    if (isModeLineRow(w, y) || w != p)
        return FALSE;
    return dragText(w, dx, dy);
}

// A screen named "SCREEN" and the next number no screen has taken, showing
// the current buffer at dot.
static int newMouseScreen()
{
    char name[32];
    do {
        snprintf(name, sizeof name, "SCREEN%d", newScreenNumber);
        ++newScreenNumber;
    } while (findScreenByName(name));
    currentBuffer->dotLine = currentWindow->dotLine;
    currentBuffer->dotOffset = currentWindow->dotOffset;
    return selectScreen(createScreen(name, currentBuffer), true);
}

int mouseRegionDown(int, int)
{
    mouseSelectScreen();
    convertPosition();
    countClick(lastMouseCommand == REGION_DOWN || lastMouseCommand == REGION_UP);
    storePosition();
    lastMouseCommand = REGION_DOWN;
    if (mouseRow == 0 && mouseColumn == 0)
        return newMouseScreen();
    // The second press of a double click kills what the click yanked: the
    // mark is before the yanked text and dot after it, so dot stays there.
    if (!placeDot(mouseClicks == 1))
        return FALSE;
    if (mouseClicks != 1) {
        lastCommandFlags &= (uint16_t)~COMMAND_KILL;
        return runCommand(killRegion, FALSE, 0);
    }
    int m = hilight;
    if (m >= 0 && m <= 14) {
        Window* w = currentWindow;
        w->markLines[m + 1] = nullptr;
        w->markOffsets[m + 1] = 0;
        w->markLines[m] = w->dotLine;
        w->markOffsets[m] = w->dotOffset;
        w->flags |= WINDOW_HARD; // the last drag's highlight goes
    }
    return setMark(FALSE, 0);
}

// While button 2 is held the far end of the highlighted region follows the pointer.
int mouseMove(int, int)
{
    int m = hilight;
    if (m < 0 || m > 14 || lastMouseCommand != REGION_DOWN)
        return TRUE;
    convertPosition();
    Window* p = windowAtRow(lastMouseRow);
    if (isModeLineRow(p, lastMouseRow) || lastMouseRow == term.lastRow)
        return FALSE;
    Window* w = windowAtRow(mouseRow);
    if (!w || w != p)
        return FALSE;
    Line* line = lineAtRow(w, mouseRow);
    if (line) {
        w->markLines[m + 1] = line;
        w->markOffsets[m + 1] = offsetAtColumn(w, line, pointerColumn(w, line, mouseColumn));
        w->flags |= WINDOW_MOVE;
    }
    return TRUE;
}

// The current screen goes; the next one in the list takes its place.
static int dropCurrentScreen()
{
    Screen* old = firstScreen;
    selectScreen(old->next, false);
    Screen* before = firstScreen;
    while (before->next != old)
        before = before->next;
    before->next = old->next;
    freeScreen(old);
    redrawScreens(firstScreen);
    return TRUE;
}

int mouseRegionUp(int, int)
{
    convertPosition();
    countClick(lastMouseCommand == REGION_DOWN || lastMouseCommand == REGION_UP);
    if (lastMouseRow == 0 && lastMouseColumn == 0) {
        moveScreenTo(mouseColumn, mouseRow);
        return TRUE;
    }
    Window* pressed = windowAtRow(lastMouseRow);
    bool onModeLine = isModeLineRow(pressed, lastMouseRow);
    bool onMessageLine = lastMouseRow == term.lastRow;
    storePosition();
    lastMouseCommand = REGION_UP;

    if (onModeLine) {
        if (pressed != currentWindow)
            selectWindow(pressed);
        return deleteWindow(TRUE, 0);
    }
    if (onMessageLine) {
        if (mouseRow != term.lastRow)
            return TRUE;
        if (!firstScreen->next)
            return exitTovel(FALSE, 0);
        return dropCurrentScreen();
    }
    if (!placeDot(mouseClicks < 3))
        return FALSE;
    if (currentWindow != pressed) {
        markModeLines();
        return TRUE;
    }
    if (mouseClicks == 1)
        return copyRegion(FALSE, 0); // pressed in one place, released in another
    if (mouseClicks == 2)
        return runCommand(yank, FALSE, 1); // a click
    mouseClicks = 0;
    return TRUE;
}

int mouseResizeScreen(int, int)
{
    mouseSelectScreen();
    convertPosition();
    resizeScreenTo(mouseColumn, mouseRow);
    return TRUE;
}

// --- the wheel ---------------------------------------------------------------

bool isWheelKey(int key)
{
    if ((key & ~(KEY_CTRL | KEY_SHIFT | 0xFF)) != KEY_MOUSE)
        return false;
    int letter = key & 0xFF;
    return letter == WHEEL_UP || letter == WHEEL_DOWN || letter == WHEEL_LEFT ||
           letter == WHEEL_RIGHT;
}

constexpr int WHEEL_STEP = 3; // lines (or columns) one turn of the wheel scrolls

// Puts w's dot on `line` at the column it had, as far as the line reaches.
static void dotToLine(Window* w, Line* line)
{
    int32_t column = displayColumn(w->dotLine, w->dotOffset) - w->firstColumn;
    w->dotLine = line;
    w->dotOffset = offsetAtColumn(w, line, column < 0 ? 0 : column);
}

// Scrolls w's text up (lines > 0: towards the end) or down; the last line
// goes no higher than the top row. Dot stays on the screen: when its line
// leaves the window it moves to the row at the edge it left by.
static void scrollWindowLines(Window* w, int lines)
{
    Buffer* b = w->buffer;
    for (; lines > 0 && w->topLine != b->headerLine && w->topLine->next != b->headerLine; --lines)
        w->topLine = w->topLine->next;
    for (; lines < 0 && w->topLine->prev != b->headerLine; ++lines)
        w->topLine = w->topLine->prev;
    w->flags |= WINDOW_HARD;
    int rows = windowHeight(w);
    Line* line = w->topLine;
    Line* last = line;
    for (int row = 0; row < rows && line != b->headerLine; ++row, line = line->next) {
        if (line == w->dotLine)
            return;
        last = line;
    }
    // Dot is above the window when its line comes after none of the shown ones.
    bool above = true;
    for (Line* l = w->topLine; l != b->headerLine; l = l->next)
        if (l == w->dotLine) {
            above = false;
            break;
        }
    dotToLine(w, above ? w->topLine : last);
}

// Scrolls w's text sideways; dot moves along its line when it would leave the view.
static void scrollWindowColumns(Window* w, int columns)
{
    int32_t before = w->firstColumn;
    shiftColumns(w, columns, WINDOW_HARD | WINDOW_MODE);
    if (w->firstColumn == before)
        return;
    int32_t column = displayColumn(w->dotLine, w->dotOffset) - w->firstColumn;
    int32_t last = term.columns - 2;
    if (column < 0)
        w->dotOffset = offsetAtColumn(w, w->dotLine, 0);
    else if (column > last)
        w->dotOffset = offsetAtColumn(w, w->dotLine, last);
    else
        return;
    // The character found may start left of the view: step to the next one.
    if (displayColumn(w->dotLine, w->dotOffset) < w->firstColumn && w->dotOffset < w->dotLine->used)
        ++w->dotOffset;
}

int mouseWheel(int key)
{
    int row = mouseRow - term.rowOrigin;
    int column = mouseColumn - term.columnOrigin;
    if (row < 0 || row > term.lastRow || column < 0 || column >= term.columns)
        return TRUE; // over another screen: nothing to scroll here
    Window* w = windowAtRow(row);
    if (!w)
        return TRUE;
    switch (key & 0xFF) {
    case WHEEL_UP:
        scrollWindowLines(w, -WHEEL_STEP);
        break;
    case WHEEL_DOWN:
        scrollWindowLines(w, WHEEL_STEP);
        break;
    case WHEEL_LEFT:
        scrollWindowColumns(w, -WHEEL_STEP);
        break;
    default:
        scrollWindowColumns(w, WHEEL_STEP);
        break;
    }
    return TRUE;
}

} // namespace tovelin
