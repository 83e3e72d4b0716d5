#include "view/popup.h"

#include "core/buffer.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "input/input.h"
#include "terminal/terminal.h"
#include "view/window.h"

namespace tovelin
{

PopupState popupState;

static const char LISTING_END[] = "------------------------------------------";

// Makes w show b instead of its buffer, parking dot and marks in the buffer it leaves.
static void attachWindow(Window* w, Buffer* b)
{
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
    for (int32_t i = 0; i < line->used && virtualColumn <= term.columns;)
        i += virtualPutCharacter(line->text, line->used, i);
    virtualEraseToEnd();
    v.foreground = (int16_t)globalForeground;
    v.background = (int16_t)globalBackground;
    v.highlightStart = HIGHLIGHT_NONE;
    v.highlightEnd = 0;
    v.flags |= ROW_CHANGED;
}

static const Buffer*& listing = popupState.listing;
static const Line*& pageStart = popupState.pageStart;
static const Line*& pageEnd = popupState.pageEnd;
static bool& pageFull = popupState.pageFull;

// Paints the page that begins at pageStart on rows 0 to lastRow - 2; rows
// below the listing's last line keep what they showed.
static void paintPage()
{
    int pageRows = term.lastRow - 1;
    int row = 0;
    const Line* line = pageStart;
    for (; line != listing->headerLine && row < pageRows; line = line->next)
        paintListingRow(row++, line);
    pageEnd = line;
    pageFull = row == pageRows;
}

// After the terminal changed size the windows were drawn again: the page is
// painted over them at the new size, and asks for the blank when it fills it.
static void paintPageAgain()
{
    bool wasFull = pageFull;
    paintPage();
    if (pageFull && !wasFull)
        messageWrite("--- more ---");
}

// Pages through b on rows 0 to lastRow - 2; a blank turns the page, any other
// key ends the listing and is then read as the next key. A page break is
// taken also when the page's last row holds the listing's last line.
int popupList(Buffer* b)
{
    lineAppend(b, LISTING_END);
    mouseMovesAllowed = 0;
    listing = b;
    pageStart = firstLine(b);
    paintOverlay = paintPageAgain;
    int key;
    for (;;) {
        paintPage();
        updatePhysical(false);
        if (pageFull)
            messageWrite("--- more ---");
        term.flush();
        key = readKey();
        if (!pageFull || key != ' ')
            break;
        if (pageEnd == b->headerLine) {
            // Nothing left to show: the last page stays until one more key.
            updatePhysical(false);
            term.flush();
            key = readKey();
            break;
        }
        pageStart = pageEnd;
    }
    paintOverlay = nullptr;
    if (key != ' ')
        pushedBackKey = key;
    markAllWindows();
    mouseMovesAllowed = 1;
    return TRUE;
}

} // namespace tovelin
