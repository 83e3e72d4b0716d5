/*
 * Builds a window's mode line as a row of the virtual screen, which a later update sends to the
 * terminal. paintModeLine paints four state cells, then one assembled text, then the buffer and
 * file names, and fills what is left of the row. The pieces follow one another through the shared
 * virtualColumn, so their order in the code is their order on screen.
 */
#include "display/mode_line.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/columns.h"
#include "core/line.h"
#include "core/width.h"
#include "display/display.h"
#include "syntax/highlight.h"
#include "terminal/terminal.h"

namespace tovelin
{

ModeLineState modeLineState;

void modeLineTeardown()
{
    // The settings in the header are references into this object, so assigning to it in place
    // resets them too.
    modeLineState = {};
}

// The clock's hours and minutes as hh:mm, or "" when the clock cannot be read.
std::string currentTimeText()
{
    time_t now = time(nullptr);
    struct tm local;
    char text[8];
    if (now == (time_t)-1 || !localtime_r(&now, &local) ||
        !strftime(text, sizeof text, "%H:%M", &local))
        return "";
    return text;
}

// Counts from 1 by walking the lines up to dot, so the cost grows with dot's position; reaching
// the header line ends the walk if dot's line is not met.
static long dotLineNumber(const Window* w)
{
    long number = 1;
    for (const Line* line = firstLine(w->buffer); line != w->dotLine; line = line->next) {
        if (line == w->buffer->headerLine)
            break;
        ++number;
    }
    return number;
}

// Paints text; returns the columns it took.
static int paintText(const char* text)
{
    // A UTF-8 character can take more bytes than columns, so the width comes from the column's
    // movement, not from strlen.
    int32_t before = virtualColumn;
    virtualPutText(text, (int32_t)strlen(text));
    return (int)(virtualColumn - before);
}

void paintModeLine(Window* w)
{
    if (!modeflag)
        return;
    // With topRow 0 and 10 rows, the text fills rows 0 to 9 and the mode line is row 10.
    int row = w->topRow + w->rows;
    if (row < 0 || row >= term.lastRow)
        return;
    VideoRow& v = virtualScreen[row];
    v.flags |= ROW_CHANGED;
    v.highlightStart = 0;
    v.highlightEnd = term.columns;
    v.foreground = 7;
    v.background = 0;
    virtualMove(row, 0);

    const Buffer* b = w->buffer;
    char fill = w == currentWindow ? '=' : reverseAvailable ? ' ' : '-';
    virtualPut(b->flags & BUFFER_TRUNCATED ? '#' : fill);
    virtualPut(b->flags & BUFFER_CHANGED ? '*' : fill);
    virtualPut(b->flags & BUFFER_NARROWED ? '<' : fill);
    virtualPut(b->flags & BUFFER_NARROWED ? '>' : fill);
    int n = 4;

    std::string text = std::string(" ") + PROGRAM_NAME + " " + PROGRAM_VERSION + " ";
    if (timeflag && !w->next) {
        std::string now = currentTimeText();
        if (!now.empty()) {
            text += "[" + now + "] ";
            copyBounded(lastTimeShown, now.c_str(), 5);
        }
    }
    if (w->firstColumn > 0)
        text += "[<" + std::to_string(w->firstColumn) + "]";
    if (posflag && w == currentWindow) {
        int32_t column = lineColumn(w->dotLine, w->dotOffset, disphigh != 0);
        text += "L:" + std::to_string(dotLineNumber(w)) + " C:" + std::to_string(column) + " ";
    }
    if (const Language* language = bufferLanguage(b))
        text += "[" + language->name + "] ";
    text += "(";
    bool any = false;
    for (int m = 0; m < MODE_COUNT; ++m)
        if (b->modes & (1 << m)) {
            if (any)
                text += " ";
            text += modeNames[m];
            any = true;
        }
    text += ") ";
    // The limit applies before the names are painted, so a long list of modes cannot use up their
    // share.
    if (text.size() > 256)
        text.resize(256);
    n += paintText(text.c_str());

    const char around[] = {fill, fill, ' ', '\0'};
    const char after[] = {' ', fill, fill, '\0'};
    n += paintText(around);
    n += paintText(b->bufferName);
    n += paintText(after);
    if (b->fileName[0]) {
        n += paintText(" File: ");
        n += paintText(b->fileName);
        n += paintText(" ");
    }
    // n holds the columns painted so far: at 64 of 80, 16 fill cells follow, and at 80 or more
    // none do.
    for (; n < term.columns; ++n)
        virtualPut(fill);
}

} // namespace tovelin
