/*
 * Shows a buffer as a listing, either in a window or paged over the screen. showList restarts the
 * windows that already show the buffer; otherwise popflag chooses between popupList and taking
 * over a window other than the current one. popupList paints straight into the virtual rows and
 * waits for keys itself, then marks the windows so that the next update paints them back.
 */
#include "display/popup.h"

#include "command/input.h"
#include "core/buffer.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "terminal/terminal.h"
#include "view/window.h"

namespace tovelin
{

int popflag = 1;

static const char LISTING_END[] = "------------------------------------------";

// Makes w show b instead of its buffer, parking dot and marks in the buffer it leaves.
static void attachWindow(Window* w, Buffer* b)
{
    // Only the last window to leave a buffer saves its position there. Afterwards w's line
    // pointers still belong to the old buffer, so the caller must set them anew.
    Buffer* old = w->buffer;
    if (--old->windowCount == 0) {
        old->dotLine = w->dotLine;
        old->dotOffset = w->dotOffset;
        for (int m = 0; m < MARK_COUNT; ++m) {
            old->markLines[m] = w->markLines[m];
            old->markOffsets[m] = w->markOffsets[m];
        }
        old->firstColumn = w->firstColumn;
    }
    w->buffer = b;
    ++b->windowCount;
}

int showList(Buffer* b)
{
    if (b->windowCount == 0) {
        if (popflag)
            return popupList(b);
        // A lone window is split first, so the search below is sure to find one that is not
        // current.
        if (!firstWindow->next && splitCurrentWindow(FALSE, 1) != TRUE)
            return FALSE;
        Window* w = firstWindow;
        while (w == currentWindow)
            w = w->next;
        attachWindow(w, b);
    }
    for (Window* w = firstWindow; w; w = w->next) {
        if (w->buffer != b)
            continue;
        w->topLine = w->dotLine = firstLine(b);
        w->dotOffset = 0;
        for (int m = 0; m < MARK_COUNT; ++m)
            w->markLines[m] = nullptr;
        w->flags |= WINDOW_MODE | WINDOW_HARD;
    }
    b->modes |= MODE_VIEW;
    markModeLines();
    return TRUE;
}

static void paintListingRow(int row, const Line* line)
{
    VideoRow& v = virtualScreen[row];
    virtualMove(row, 0);
    // Stops once painting is past the right edge, so the rest of a long line is not walked.
    for (int32_t i = 0; i < line->used && virtualColumn <= term.columns; ++i)
        virtualPut(line->text[i]);
    virtualEraseToEnd();
    v.foreground = (int16_t)globalForeground;
    v.background = (int16_t)globalBackground;
    v.highlightStart = HIGHLIGHT_NONE;
    v.highlightEnd = 0;
    v.flags |= ROW_CHANGED;
}

// Pages through b on rows 0 to lastRow - 2; a blank turns the page, any other
// key ends the listing and is then read as the next key.
int popupList(Buffer* b)
{
    // The closing rule becomes a line of b itself and is paged like the others.
    lineAppend(b, LISTING_END);
    mouseMovesAllowed = 0;
    int pageRows = term.lastRow - 1;
    int row = 0;
    int key = -1;
    for (const Line* line = firstLine(b); line != b->headerLine; line = line->next) {
        paintListingRow(row++, line);
        if (row < pageRows)
            continue;
        updatePhysical(false);
        messageWrite("--- more ---");
        term.flush();
        key = readKey();
        if (key != ' ')
            break;
        row = 0;
        // Back at -1, key says that no key has ended the listing. With 22 rows a page and 30
        // lines, a blank after the first page leaves 8 lines, which the code after the loop shows
        // before it waits.
        key = -1;
    }
    if (key == -1) {
        updatePhysical(false);
        term.flush();
        key = readKey();
    }
    if (key != ' ')
        pushedBackKey = key;
    markAllWindows();
    mouseMovesAllowed = 1;
    return TRUE;
}

} // namespace tovelin
