#include "view/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/window.h"

namespace tovelin
{

ScreenState screenState;

constexpr int SCREEN_NAME_SIZE = 128;
constexpr size_t LIST_NAME_WIDTH = 15; // the name column of list-screens
constexpr size_t LIST_LINE_WIDTH = 78; // a listing line wraps before passing this

Screen* createScreen(const char* name, Buffer* b)
{
    if (viewAllocFailures > 0) {
        --viewAllocFailures;
        return nullptr;
    }
    auto* s = static_cast<Screen*>(calloc(1, sizeof(Screen)));
    if (!s)
        return nullptr;
    s->name = strdup(name);
    if (!s->name) {
        free(s);
        return nullptr;
    }
    s->rowOrigin = term.rowOrigin;
    s->columnOrigin = term.columnOrigin;
    s->rows = term.lastRow;
    s->columns = term.columns;

    Window* w = allocateWindow();
    if (!w) {
        free(s->name);
        free(s);
        return nullptr;
    }
    w->buffer = b;
    ++b->windowCount;
    w->topLine = b->headerLine;
    w->dotLine = b->dotLine;
    w->dotOffset = b->dotOffset;
    w->rows = (uint8_t)(term.lastRow - 1);
    // Forced, so that the first redisplay frames it around dot even when text
    // was typed ahead of that redisplay.
    w->flags = WINDOW_FORCE | WINDOW_HARD | WINDOW_MODE;
    w->foreground = (uint8_t)globalForeground;
    w->background = (uint8_t)globalBackground;
    s->firstWindow = s->currentWindow = w;

    if (!firstScreen) {
        firstScreen = s;
    } else {
        Screen* last = firstScreen;
        while (last->next)
            last = last->next;
        last->next = s;
    }
    return s;
}

void freeScreen(Screen* s)
{
    for (Window* w = s->firstWindow; w;) {
        Window* next = w->next;
        releaseWindow(w);
        w = next;
    }
    free(s->name);
    free(s);
}

Screen* findScreenByName(const char* name)
{
    for (Screen* s = firstScreen; s; s = s->next)
        if (strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

void screensFollowTerminal(int oldLastRow, int oldColumns, int newLastRow, int newColumns)
{
    for (Screen* s = firstScreen ? firstScreen->next : nullptr; s; s = s->next) {
        if (s->rows == oldLastRow && s->columns == oldColumns && s->rowOrigin == 0 &&
            s->columnOrigin == 0) {
            s->rows = (int16_t)newLastRow;
            s->columns = (int16_t)newColumns;
        }
    }
}

// Brings the windows of the screen just selected to its saved size (which a
// resize of the terminal may have changed since they were laid out), or to the
// terminal's when that is smaller now; they keep tiling it.
static void fitScreenToTerminal(int rows)
{
    Window* last = firstWindow;
    while (last->next)
        last = last->next;
    term.lastRow = (int16_t)(last->topRow + last->rows + 1); // the rows the windows tile
    rows = std::min(rows, (int)term.maxLastRow);
    if (rows != term.lastRow)
        changeScreenSize(TRUE, rows + 1);
    if (term.columns > term.maxColumns)
        changeScreenWidth(TRUE, term.maxColumns);
    if (term.rowOrigin > term.maxLastRow - term.lastRow)
        term.rowOrigin = (int16_t)(term.maxLastRow - term.lastRow);
    if (term.columnOrigin > term.maxColumns - term.columns)
        term.columnOrigin = (int16_t)(term.maxColumns - term.columns);
}

int selectScreen(Screen* s, bool announce)
{
    if (!s)
        return FALSE;
    if (s == firstScreen)
        return TRUE;

    // The window being left loses its "=" fill on the terminal before the
    // other screen is drawn over it.
    Window* old = currentWindow;
    currentWindow = s->currentWindow;
    paintModeLine(old);
    updatePhysical(true);

    Screen* leaving = firstScreen;
    leaving->currentWindow = old;
    leaving->rowOrigin = term.rowOrigin;
    leaving->columnOrigin = term.columnOrigin;
    leaving->rows = term.lastRow;
    leaving->columns = term.columns;

    Screen* before = firstScreen;
    while (before->next != s)
        before = before->next;
    before->next = s->next;
    s->next = firstScreen;
    firstScreen = s;

    firstWindow = s->firstWindow;
    currentWindow = s->currentWindow;
    currentBuffer = currentWindow->buffer;
    if (s->rows != term.lastRow || s->rowOrigin != term.rowOrigin ||
        s->columnOrigin != term.columnOrigin || s->columns != term.columns) {
        term.rowOrigin = s->rowOrigin;
        term.columnOrigin = s->columnOrigin;
        term.columns = s->columns;
        term.shiftMargin = (int16_t)(term.columns / 10);
        term.shiftStep = (int16_t)(term.columns - 2 * (term.columns / 10));
        screenGarbage = true;
    }
    fitScreenToTerminal(s->rows); // a full redraw too when it changes the windows
    markAllWindows();
    if (announce) {
        // A full redraw erases the message line, so it is done first: the
        // announcement of a screen of another size would never be seen.
        if (screenGarbage)
            update(true);
        messageWrite("[Switched to screen %s]", s->name);
    }
    return TRUE;
}

// Blanks the whole terminal in the desk colour, beyond the current screen's
// size and origin too.
static void clearDesk()
{
    int16_t rows = term.lastRow, columns = term.columns;
    int16_t rowOrigin = term.rowOrigin, columnOrigin = term.columnOrigin;
    int background = globalBackground;
    term.lastRow = term.maxLastRow;
    term.columns = term.maxColumns;
    term.rowOrigin = term.columnOrigin = 0;
    globalBackground = deskColor;
    term.moveCursor(0, 0);
    term.clearDesk();
    globalBackground = background;
    term.lastRow = rows;
    term.columns = columns;
    term.rowOrigin = rowOrigin;
    term.columnOrigin = columnOrigin;
    cursorRow = cursorColumn = 0;
}

// Draws the screens from s to the end of the list, the last one first, so that
// the first ends up on top; the list keeps its order. The desk was cleared, so
// each screen is drawn whole, not only where it differs from the last picture.
void redrawScreens(Screen* s)
{
    if ((gflags & 0x02) || !s)
        return;
    if (s == firstScreen)
        clearDesk();
    if (s->next)
        redrawScreens(s->next);
    selectScreen(s, false);
    screenGarbage = true;
    update(true);
}

int findScreen(int, int)
{
    char name[SCREEN_NAME_SIZE];
    int status = readReply("Find Screen: ", name, sizeof name);
    if (status != TRUE)
        return status;
    Screen* s = findScreenByName(name);
    if (s)
        return selectScreen(s, true);
    // The new screen shows the current buffer at the current dot.
    currentBuffer->dotLine = currentWindow->dotLine;
    currentBuffer->dotOffset = currentWindow->dotOffset;
    s = createScreen(name, currentBuffer);
    if (!s)
        return FALSE;
    return selectScreen(s, true);
}

// Selects the least recently used screen, so that repeating it visits them all.
int cycleScreens(int, int)
{
    Screen* last = firstScreen;
    while (last->next)
        last = last->next;
    return selectScreen(last, true);
}

int deleteScreen(int, int)
{
    char name[SCREEN_NAME_SIZE];
    int status = readReply("Delete Screen: ", name, sizeof name);
    if (status != TRUE)
        return status;
    Screen* s = findScreenByName(name);
    if (!s) {
        messageWrite("[No such screen]");
        return FALSE;
    }
    if (s == firstScreen) {
        messageWrite("%%Can't delete current screen");
        return FALSE;
    }
    Screen* before = firstScreen;
    while (before->next != s)
        before = before->next;
    before->next = s->next;
    freeScreen(s);
    redrawScreens(firstScreen);
    return TRUE;
}

int renameScreen(int, int)
{
    char name[SCREEN_NAME_SIZE];
    int status = readReply("Change screen name to: ", name, sizeof name);
    if (status != TRUE)
        return status;
    if (findScreenByName(name)) {
        messageWrite("[Screen name already in use]");
        return FALSE;
    }
    char* copy = strdup(name);
    if (!copy) {
        messageForce("%%Out of memory");
        return FALSE;
    }
    free(firstScreen->name);
    firstScreen->name = copy;
    return TRUE;
}

// One screen's lines of the listing: its name, then the buffers of its windows,
// continued on lines indented past the name column.
static bool listScreen(const Screen* s)
{
    std::string line(s->name, strnlen(s->name, LIST_NAME_WIDTH));
    line.resize(LIST_NAME_WIDTH, ' ');
    for (const Window* w = s->firstWindow; w; w = w->next) {
        const char* name = w->buffer->bufferName;
        if (line.size() + strlen(name) + 1 > LIST_LINE_WIDTH) {
            if (lineAppend(screenListBuffer, line.c_str()) != TRUE)
                return false;
            line.assign(LIST_NAME_WIDTH, ' ');
        }
        if (line.size() > LIST_NAME_WIDTH)
            line += ' ';
        line += name;
    }
    return lineAppend(screenListBuffer, line.c_str()) == TRUE;
}

int listScreens(int, int)
{
    Buffer* b = screenListBuffer;
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    int status = clearBuffer(b);
    if (status != TRUE)
        return status;
    b->fileName[0] = '\0';
    if (lineAppend(b, "Screen         Buffers") != TRUE ||
        lineAppend(b, "------         -------") != TRUE)
        return FALSE;
    for (const Screen* s = firstScreen; s; s = s->next)
        if (!listScreen(s))
            return FALSE;
    return showList(b);
}

void screensTeardown()
{
    while (firstScreen) {
        Screen* s = firstScreen;
        firstScreen = s->next;
        freeScreen(s);
    }
    firstWindow = currentWindow = nullptr;
    windowsTeardown();
    screenState = {};
}

void displayResize(int newLastRow, int newColumns)
{
    fitScreenImages(newLastRow, newColumns);
    // The current screen takes the whole terminal; the screen commands refit
    // its windows so that they still tile it. The other screens are refitted
    // when they are selected.
    screensFollowTerminal(term.maxLastRow, term.maxColumns, newLastRow, newColumns);
    term.maxLastRow = (int16_t)newLastRow;
    term.maxColumns = (int16_t)newColumns;
    changeScreenSize(TRUE, newLastRow + 1);
    changeScreenWidth(TRUE, newColumns);
    changeScreenRow(TRUE, 0);
    changeScreenColumn(TRUE, 0);
    markAllWindows();
    screenGarbage = true;
}

} // namespace tovelin
