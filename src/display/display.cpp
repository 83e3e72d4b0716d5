#include "display/display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/columns.h"
#include "core/key_macro.h"
#include "core/width.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "syntax/highlight.h"
#include "terminal/terminal.h"

namespace tovelin
{

DisplayState displayState;
DisplaySettings displaySettings;

static int& imageRows = displayState.imageRows;
static int& imageColumns = displayState.imageColumns;

// ---- screen images

static void freeImage(VideoRow*& image, int rows)
{
    if (!image)
        return;
    for (int r = 0; r < rows; ++r) {
        free(image[r].cells);
        free(image[r].styles);
    }
    free(image);
    image = nullptr;
}

static VideoRow* allocateImage(int rows, int columns, bool physical)
{
    auto* image = static_cast<VideoRow*>(calloc((size_t)rows, sizeof(VideoRow)));
    if (!image)
        return nullptr;
    for (int r = 0; r < rows; ++r) {
        VideoRow& row = image[r];
        row.cells = static_cast<Glyph*>(malloc(((size_t)columns + 1) * sizeof(Glyph)));
        if (!row.cells) {
            freeImage(image, r);
            return nullptr;
        }
        std::fill(row.cells, row.cells + columns + 1, (Glyph)' ');
        row.styles = static_cast<uint16_t*>(calloc((size_t)columns + 1, sizeof(uint16_t)));
        if (!row.styles) {
            free(row.cells);
            freeImage(image, r);
            return nullptr;
        }
        row.flags = physical ? ROW_STALE : 0;
        row.drawnForeground = row.foreground = 7;
        row.drawnBackground = row.background = 0;
        row.highlightStart = HIGHLIGHT_NONE;
        row.highlightEnd = 0;
    }
    return image;
}

// Replaces both images with fresh ones of the given size; false (keeping the old) when memory is
// short.
static bool allocateImages(int rows, int columns)
{
    VideoRow* v = allocateImage(rows, columns, false);
    VideoRow* p = v ? allocateImage(rows, columns, true) : nullptr;
    if (!p) {
        freeImage(v, rows);
        return false;
    }
    freeImage(virtualScreen, imageRows);
    freeImage(physicalScreen, imageRows);
    virtualScreen = v;
    physicalScreen = p;
    imageRows = rows;
    imageColumns = columns;
    return true;
}

bool displayOpen()
{
    term.open();
    term.keyboardOpen();
    term.setReverse(0);
    if (!allocateImages(term.maxLastRow + 1, term.maxColumns))
        return false;
    screenGarbage = true;
    cursorRow = cursorColumn = 1000;
    return true;
}

void displayClose()
{
    messageErase();
    placeCursor(term.lastRow, 0);
    term.flush();
    term.close();
    term.keyboardClose();
}

void displayTeardown()
{
    freeImage(virtualScreen, imageRows);
    freeImage(physicalScreen, imageRows);
    displayState = {};
    displaySettings = {};
    modeLineTeardown();
}

// ---- painting the virtual screen

void virtualMove(int32_t row, int32_t column)
{
    virtualRow = row;
    virtualColumn = column;
}

// Puts "$" in the last column: the row goes on past the right edge. A wide
// character cut there leaves blanks.
static void storeDollar(Glyph* cells)
{
    int last = term.columns - 1;
    int head = last;
    while (head > 0 && (cells[head] & GLYPH_TAIL))
        --head;
    if (head < last)
        std::fill(cells + head, cells + last, (Glyph)' ');
    cells[last] = '$';
}

// Stores one glyph of `width` columns from the next column; past the right
// edge the last column shows "$", and a part left of the window is blank.
static void putGlyph(Glyph g, int width)
{
    if (virtualRow < 0 || virtualRow >= imageRows) {
        virtualColumn += width;
        return;
    }
    Glyph* cells = virtualScreen[virtualRow].cells;
    uint16_t* styles = virtualScreen[virtualRow].styles;
    if (virtualColumn + width > term.columns) {
        for (int32_t k = std::max(virtualColumn, (int32_t)0); k < term.columns; ++k) {
            cells[k] = ' ';
            styles[k] = 0;
        }
        storeDollar(cells);
    } else if (virtualColumn < 0) {
        for (int32_t k = 0; k < virtualColumn + width; ++k) {
            cells[k] = ' ';
            styles[k] = virtualStyle;
        }
    } else {
        for (int k = 0; k < width; ++k) {
            cells[virtualColumn + k] = k == 0 ? g : GLYPH_TAIL;
            styles[virtualColumn + k] = virtualStyle;
        }
    }
    virtualColumn += width;
}

static void putCell(int c)
{
    putGlyph((Glyph)c, 1);
}

void virtualPut(int c)
{
    c &= 0xFF;
    if (c == '\t') {
        do
            putCell(' ');
        while ((tabOffset + virtualColumn) % hardtab != 0);
        return;
    }
    if (virtualColumn >= term.columns) {
        putCell('$');
        return;
    }
    if (disphigh && !utf8 && c >= 0x80) {
        virtualPut('^');
        virtualPut('!');
        c -= 0x80;
        if (c == '\t') {
            virtualPut('^');
            virtualPut('I');
        } else {
            virtualPut(c);
        }
        return;
    }
    if (c < 0x20 || c == 0x7F) {
        virtualPut('^');
        virtualPut(c ^ 0x40);
        return;
    }
    putCell(c);
}

// The visible form of a byte that is no character: "<FF>" in reverse video.
static void putRawByte(int c)
{
    static const char digits[] = "0123456789ABCDEF";
    const char form[] = {'<', digits[c >> 4], digits[c & 15], '>'};
    for (char k : form)
        putGlyph((Glyph)k | GLYPH_MARKED, 1);
}

int32_t virtualPutCharacter(const unsigned char* text, int32_t end, int32_t at)
{
    int c = text[at];
    if (!utf8 || (c < 0x80 && (at + 1 == end || text[at + 1] < 0x80 || !isPrintableCode(c)))) {
        virtualPut(c);
        return 1;
    }
    Decoded d = decodeUtf8(text + at, end - at);
    if (d.code < 0) {
        putRawByte(c);
        return 1;
    }
    if (d.code >= 0x80 && d.code < 0xA0) { // a C1 control: "^!" and its "^X" form
        virtualPut('^');
        virtualPut('!');
        virtualPut(d.code - 0x80);
        return d.length;
    }
    int32_t length;
    int32_t width = characterWidth(text, end, at, virtualColumn, false, &length);
    if (virtualColumn >= term.columns)
        putCell('$');
    else
        putGlyph(clusterGlyph(text + at, length, width), width);
    return length;
}

void virtualPutText(const char* text, int32_t length)
{
    const auto* bytes = (const unsigned char*)text;
    for (int32_t i = 0; i < length;)
        i += virtualPutCharacter(bytes, length, i);
}

void virtualEraseToEnd()
{
    if (virtualRow >= 0 && virtualRow < imageRows)
        for (int32_t column = std::max(virtualColumn, 0); column < term.columns; ++column) {
            virtualScreen[virtualRow].cells[column] = ' ';
            virtualScreen[virtualRow].styles[column] = 0;
        }
    virtualColumn = term.columns;
}

// Paints a line's characters from virtualColumn. The characters left of the
// window are skipped to the one reaching into it, and once a "$" stands in the
// last column nothing further can change the row, so a long line costs no more
// than the width.
// The colours of the line being painted, from colourLine.
static std::vector<SyntaxSpan> rowSpans;

static void paintLine(const Line* line)
{
    int32_t i = 0;
    if (virtualColumn < 0) {
        int32_t start = 0;
        i = lineOffsetAtColumn(line, -virtualColumn, disphigh != 0, &start);
        virtualColumn += start;
    }
    size_t span = 0;
    while (i < line->used && virtualColumn <= term.columns) {
        while (span < rowSpans.size() && rowSpans[span].end <= i)
            ++span;
        bool inSpan = span < rowSpans.size() && rowSpans[span].start <= i;
        virtualStyle = inSpan ? (uint16_t)(rowSpans[span].style + 1) : 0;
        i += virtualPutCharacter(line->text, line->used, i);
    }
    virtualStyle = 0;
}

// Colours a line of a buffer into rowSpans; returns the region state at its
// end, or -1 when the buffer is shown without colours.
static int colourLine(const Buffer* b, const Line* line)
{
    rowSpans.clear();
    const Language* language = bufferLanguage(b);
    if (!language || line == b->headerLine)
        return -1;
    uint16_t state = syntaxStateAt(b, line);
    return highlightLine(*language, line->text, line->used, state, rowSpans);
}

int32_t displayColumn(const Line* line, int32_t offset)
{
    return lineColumn(line, offset, disphigh != 0);
}

int windowHeight(const Window* w)
{
    return modeflag ? w->rows : w->rows + 1;
}

static VideoRow* virtualRowAt(int row)
{
    return row >= 0 && row < imageRows ? &virtualScreen[row] : nullptr;
}

// Paints line (or nothing for the header line) on a window's row, unshifted,
// in the colours of its buffer's language; returns colourLine's state.
static int paintWindowRow(const Window* w, int row, const Line* line)
{
    VideoRow* v = virtualRowAt(row);
    if (!v)
        return -1;
    int state = colourLine(w->buffer, line);
    v->flags |= ROW_CHANGED;
    tabOffset = w->firstColumn;
    virtualMove(row, -w->firstColumn);
    if (line != w->buffer->headerLine)
        paintLine(line);
    v->foreground = w->foreground;
    v->background = w->background;
    virtualEraseToEnd();
    tabOffset = 0;
    return state;
}

static void updateWindowRows(Window* w)
{
    const Line* line = w->topLine;
    int height = windowHeight(w);
    for (int i = 0; i < height; ++i) {
        if (VideoRow* v = virtualRowAt(w->topRow + i)) {
            v->highlightStart = HIGHLIGHT_NONE;
            v->highlightEnd = 0;
        }
        int state = paintWindowRow(w, w->topRow + i, line);
        if (state >= 0)
            syntaxNoteState(w->buffer, line->next, (uint16_t)state);
        if (line != w->buffer->headerLine)
            line = line->next;
    }
}

static void updateDotRow(Window* w)
{
    const Line* line = w->topLine;
    int height = windowHeight(w);
    int i = 0;
    while (line != w->dotLine) {
        if (++i >= height || line == w->buffer->headerLine) {
            updateWindowRows(w); // dot is not on the window: paint it whole
            return;
        }
        line = line->next;
    }
    // A change that opens or closes a region recolours the rows below.
    int state = paintWindowRow(w, w->topRow + i, line);
    if (state < 0)
        return;
    if (!syntaxNextStateHolds(w->buffer, line, (uint16_t)state)) {
        updateWindowRows(w);
        return;
    }
    syntaxNoteState(w->buffer, line->next, (uint16_t)state);
}

// ---- choosing the top line

// Shown when the display finds its records broken; the key after it is thrown away.
static void reportBug(const char* text)
{
    messageForce(text);
    term.getChar();
}

// Rows to leave above dot when scrolling by the least: dot below the window
// goes on its last row, above on its first.
static int smoothScrollRows(const Window* w, int height)
{
    const Line* header = w->buffer->headerLine;
    const Line* forward = w->topLine;
    const Line* backward = w->topLine;
    for (;;) {
        // The end of the buffer (its header line) lies below the window, even
        // when the backward search reaches the header first.
        if (forward == w->dotLine)
            return height - 1;
        if (forward == header && backward == header)
            return w->forceRow;
        if (backward == w->dotLine && backward != header)
            return 0;
        if (forward != header)
            forward = forward->next;
        if (backward != header)
            backward = backward->prev;
        if (forward == w->topLine || backward == w->topLine) {
            // The ring never reached its header: show dot's line at the top rather than loop.
            reportBug("BUG IN SMOOTH SCROLL--GET QOR!\n");
            return 0;
        }
    }
}

void reframe(Window* w)
{
    int height = windowHeight(w);
    const Line* header = w->buffer->headerLine;
    if (!(w->flags & WINDOW_FORCE)) {
        const Line* line = w->topLine;
        for (int i = 0; i < height; ++i) {
            if (line == w->dotLine)
                return;
            if (line == header)
                break;
            line = line->next;
        }
    }

    int above;
    if (!sscroll || (w->flags & WINDOW_FORCE)) {
        int force = w->forceRow;
        if (force > 0)
            above = std::min(force - 1, height - 1);
        else if (force < 0)
            above = std::max(height + force, 0);
        else
            above = height / 2;
    } else {
        above = smoothScrollRows(w, height);
    }

    Line* line = w->dotLine;
    if (above < 0) {
        // Only a window without text rows asks for this; it shows dot's line.
        reportBug("OTHER BUG IN DISPLAY --- GET QOR!!!\n");
        above = 0;
    }
    while (above-- > 0 && line->prev != header)
        line = line->prev;
    w->topLine = line;
    w->flags |= WINDOW_HARD;
    w->flags &= (uint8_t)~WINDOW_FORCE;
}

// ---- dot's position, sideways scrolling and long lines

// The row shifts left in steps, keeping a margin left of the cursor; on a
// narrow screen the margin is too small to keep dot's character off the "$"
// in column 0, and the row then shifts one step less.
static void updateExtendedRow()
{
    Window* w = currentWindow;
    int32_t remainder = (dotColumn - term.columns) % term.shiftStep;
    lineShift = dotColumn - (remainder + term.shiftMargin) + 1;
    while (dotColumn - lineShift < 1 && term.shiftStep > 0)
        lineShift -= term.shiftStep;
    tabOffset = lineShift + w->firstColumn;
    virtualMove(dotRow, -tabOffset);
    colourLine(w->buffer, w->dotLine);
    paintLine(w->dotLine);
    virtualEraseToEnd();
    tabOffset = 0;
    if (VideoRow* v = virtualRowAt(dotRow)) {
        v->cells[0] = '$';
        for (int k = 1; k < term.columns && (v->cells[k] & GLYPH_TAIL); ++k)
            v->cells[k] = ' ';
    }
}

static void updateDotPosition()
{
    Window* w = currentWindow;
    const Line* line = w->topLine;
    dotRow = w->topRow;
    for (int i = windowHeight(w); line != w->dotLine && i > 0; --i) {
        line = line->next;
        ++dotRow;
    }
    dotColumn = displayColumn(w->dotLine, w->dotOffset) - w->firstColumn;

    int32_t jump = std::clamp(hjump, 1, std::max(1, term.columns - 1));
    while (dotColumn < 0) {
        if (w->firstColumn < jump) {
            dotColumn += w->firstColumn;
            w->firstColumn = 0;
        } else {
            dotColumn += jump;
            w->firstColumn -= jump;
        }
        w->flags |= WINDOW_HARD | WINDOW_MODE;
    }

    int32_t edge = term.columns - 1;
    if (hscroll) {
        lineShift = 0;
        if (dotColumn >= edge) {
            int32_t steps = (dotColumn - edge) / jump + 1;
            dotColumn -= steps * jump;
            w->firstColumn += steps * jump;
            w->flags |= WINDOW_HARD | WINDOW_MODE;
        }
        return;
    }
    if (dotColumn >= edge) {
        if (VideoRow* v = virtualRowAt(dotRow))
            v->flags |= ROW_EXTENDED | ROW_CHANGED;
        updateExtendedRow();
    } else {
        lineShift = 0;
    }
}

// Rows left shifted by an earlier update go back to the window's own view.
static void refreshExtendedRows()
{
    for (Window* w = firstWindow; w; w = w->next) {
        const Line* line = w->topLine;
        int height = windowHeight(w);
        for (int i = 0; i < height; ++i) {
            int row = w->topRow + i;
            VideoRow* v = virtualRowAt(row);
            bool stillExtended =
                w == currentWindow && line == w->dotLine && dotColumn >= term.columns - 1;
            if (v && (v->flags & ROW_EXTENDED) && !stillExtended) {
                paintWindowRow(w, row, line);
                v->flags &= (uint16_t)~ROW_EXTENDED;
            }
            if (line != w->buffer->headerLine)
                line = line->next;
        }
    }
}

// ---- the highlighted region between marks hilight and hilight + 1

static int16_t toRowColumn(int32_t column)
{
    return (int16_t)std::clamp(column, (int32_t)-30000, (int32_t)30000);
}

static void updateHighlight()
{
    Window* w = currentWindow;
    int m = hilight;
    if (m < 0 || m > 14 || !w->markLines[m] || !w->markLines[m + 1])
        return;

    const Line* header = w->buffer->headerLine;
    const Line* marks[2] = {w->markLines[m], w->markLines[m + 1]};
    int32_t rows[2] = {0, 0};
    bool found[2] = {false, false};
    const Line* forward = w->topLine;
    const Line* backward = w->topLine;
    bool forwardOn = true;
    bool backwardOn = true;
    for (int32_t count = 0; (!found[0] || !found[1]) && (forwardOn || backwardOn); ++count) {
        for (int k = 0; k < 2; ++k) {
            if (found[k])
                continue;
            if (forwardOn && forward == marks[k]) {
                rows[k] = count;
                found[k] = true;
            } else if (backwardOn && backward == marks[k]) {
                rows[k] = -count;
                found[k] = true;
            }
        }
        if (forwardOn) {
            if (forward == header)
                forwardOn = false;
            else
                forward = forward->next;
        }
        if (backwardOn) {
            backward = backward->prev;
            if (backward == header)
                backwardOn = false;
        }
    }
    if (!found[0] || !found[1])
        return;

    int height = windowHeight(w);
    if ((rows[0] < 0 && rows[1] < 0) || (rows[0] >= height && rows[1] >= height))
        return;
    int32_t columns[2] = {displayColumn(marks[0], w->markOffsets[m]),
                          displayColumn(marks[1], w->markOffsets[m + 1])};
    int first = (rows[1] < rows[0] || (rows[1] == rows[0] && columns[1] < columns[0])) ? 1 : 0;
    int last = 1 - first;

    const Line* line = w->topLine;
    for (int i = 0; i < height; ++i) {
        VideoRow* v = virtualRowAt(w->topRow + i);
        if (v) {
            int16_t start = HIGHLIGHT_NONE;
            int16_t end = 0;
            if (i >= rows[first] && i <= rows[last]) {
                int32_t shift = w->firstColumn + ((v->flags & ROW_EXTENDED) ? lineShift : 0);
                start = toRowColumn((i == rows[first] ? columns[first] : 0) - shift);
                end = toRowColumn(
                    (i == rows[last] ? columns[last] : displayColumn(line, line->used)) - shift);
            }
            // A region that appears without a repaint must still reach the terminal now.
            if (start != v->highlightStart || end != v->highlightEnd)
                v->flags |= ROW_CHANGED;
            v->highlightStart = start;
            v->highlightEnd = end;
        }
        if (line != header)
            line = line->next;
    }
    w->flags |= WINDOW_HARD;
}

// ---- sending the virtual screen to the terminal

static void redrawAll()
{
    for (int row = 0; row < term.lastRow && row < imageRows; ++row) {
        VideoRow& v = virtualScreen[row];
        VideoRow& p = physicalScreen[row];
        v.flags |= ROW_CHANGED;
        v.drawnForeground = (int16_t)globalForeground;
        v.drawnBackground = (int16_t)globalBackground;
        p.highlightStart = HIGHLIGHT_NONE;
        p.highlightEnd = 0;
        std::fill(p.cells, p.cells + term.columns, (Glyph)' ');
        std::fill(p.styles, p.styles + term.columns, (uint16_t)0);
        p.flags &= (uint16_t)~ROW_STALE;
    }
    cursorRow = cursorColumn = 1000; // after a full redraw the terminal's cursor is unknown
    placeCursor(0, 0);
    term.eraseToEndOfPage();
    screenGarbage = false;
    messagePresent = false;
    messageErase();
}

static bool reverseAt(const VideoRow& p, int column)
{
    return p.highlightStart <= column && column < p.highlightEnd;
}

// Asks the terminal for the look of a cell style (0: the row's own colours).
static void setTerminalStyle(uint16_t style)
{
    if (!terminalSetStyle)
        return;
    if (style == 0 || style > syntaxStyles.size()) {
        terminalSetStyle(0);
        return;
    }
    const SyntaxStyle& s = syntaxStyles[style - 1u];
    terminalSetStyle((s.colour >= 0 ? STYLE_COLOUR | s.colour : 0) |
                     (s.background >= 0 ? STYLE_BACKGROUND | s.background << 16 : 0) |
                     (s.bold ? STYLE_BOLD : 0) | (s.underline ? STYLE_UNDERLINE : 0));
}

static bool isTail(Glyph g)
{
    return (g & GLYPH_TAIL) != 0;
}

static void updateRow(int row)
{
    VideoRow& v = virtualScreen[row];
    VideoRow& p = physicalScreen[row];
    int columns = term.columns;
    bool stale = p.flags & ROW_STALE;

    int from = 0;
    int to = columns;
    bool eraseAllowed = false;
    auto same = [&](int k) { return v.cells[k] == p.cells[k] && v.styles[k] == p.styles[k]; };
    if (!stale) {
        while (from < columns && same(from))
            ++from;
        eraseAllowed = true;
        while (to >= from && to > 0 && same(to - 1)) {
            --to;
            if (v.cells[to] != ' ' || v.styles[to] != 0)
                eraseAllowed = false;
        }
    }

    if (v.drawnForeground != v.foreground || v.drawnBackground != v.background) {
        v.drawnForeground = v.foreground;
        v.drawnBackground = v.background;
        from = 0;
        to = columns;
    }
    term.setForeground(v.drawnForeground);
    term.setBackground(v.drawnBackground);

    int16_t start = std::max(v.highlightStart, (int16_t)0);
    int16_t end = std::min(v.highlightEnd, (int16_t)columns);
    if (start != p.highlightStart || end != p.highlightEnd) {
        int low = std::min(start, p.highlightStart);
        int high = std::max(end, p.highlightEnd);
        p.highlightStart = start;
        p.highlightEnd = end;
        from = std::min(from, low);
        to = std::max(to, high);
    }

    if (!stale && to < from) {
        v.flags &= (uint16_t)~ROW_CHANGED;
        return;
    }

    // A wide character is sent whole: the span grows to take in every one it cuts,
    // on the screen as it is and as it will be.
    while (from > 0 && from < columns && (isTail(v.cells[from]) || isTail(p.cells[from])))
        --from;
    while (to > 0 && to < columns && (isTail(v.cells[to]) || isTail(p.cells[to])))
        ++to;

    int last = to;
    if (eraseAllowed) {
        while (last > from && v.cells[last - 1] == ' ' && v.styles[last - 1] == 0)
            --last;
        if (to - last <= 3)
            last = to;
    }
    // Erasing fills with the plain background, so it never stands in for reverse-video blanks.
    for (int k = last; k < columns && last < to; ++k)
        if (reverseAt(p, k))
            last = to;

    placeCursor(row, from);
    bool reverse = false;
    uint16_t style = 0;
    for (int k = from; k < last; ++k) {
        Glyph g = v.cells[k];
        p.cells[k] = g;
        p.styles[k] = v.styles[k];
        ++cursorColumn;
        if (isTail(g))
            continue; // the terminal has moved past it with the character before
        bool wanted = reverseAt(p, k) != ((g & GLYPH_MARKED) != 0);
        if (wanted != reverse) {
            term.setReverse(wanted);
            reverse = wanted;
        }
        if (v.styles[k] != style) {
            style = v.styles[k];
            setTerminalStyle(style);
        }
        term.putChar((int)(g & ~GLYPH_MARKED));
    }
    if (style)
        setTerminalStyle(0);
    if (last < to) {
        if (reverse) {
            term.setReverse(0);
            reverse = false;
        }
        term.eraseToEndOfLine();
        std::copy(v.cells + last, v.cells + to, p.cells + last);
        std::copy(v.styles + last, v.styles + to, p.styles + last);
    }
    v.flags &= (uint16_t)~ROW_CHANGED;
    p.flags &= (uint16_t)~ROW_STALE;
    if (reverse)
        term.setReverse(0);
}

// Whether physical row p already shows what virtual row v holds, in the
// global colours.
static bool rowShows(const VideoRow& v, const VideoRow& p)
{
    int columns = term.columns;
    int16_t start = std::max(v.highlightStart, (int16_t)0);
    int16_t end = std::min(v.highlightEnd, (int16_t)columns);
    return !(p.flags & ROW_STALE) && start == p.highlightStart && end == p.highlightEnd &&
           v.foreground == globalForeground && v.background == globalBackground &&
           v.drawnForeground == v.foreground && v.drawnBackground == v.background &&
           std::equal(v.cells, v.cells + columns, p.cells) &&
           std::equal(v.styles, v.styles + columns, p.styles);
}

// The rows a window's text moved by since they were sent: up (positive) or
// down, when all the rows still on it are there, else 0.
static int rowsMoved(int top, int bottom)
{
    if (rowShows(virtualScreen[top], physicalScreen[top]))
        return 0;
    for (int k = 1; k <= bottom - top; ++k) {
        auto up = [&](int r) { return rowShows(virtualScreen[r], physicalScreen[r + k]); };
        auto down = [&](int r) { return rowShows(virtualScreen[r + k], physicalScreen[r]); };
        bool movedUp = true, movedDown = true;
        for (int r = top; r + k <= bottom && (movedUp || movedDown); ++r) {
            movedUp = movedUp && up(r);
            movedDown = movedDown && down(r);
        }
        if (movedUp)
            return k;
        if (movedDown)
            return -k;
    }
    return 0;
}

// Where a window's text moved by a few rows (a scroll by line, a page with
// rows kept), the terminal moves the rows that stay, and only the rows that
// come in are sent.
static void scrollMovedRows()
{
    if (!terminalScrollRows)
        return;
    for (Window* w = firstWindow; w; w = w->next) {
        int top = w->topRow;
        int bottom = std::min(top + windowHeight(w), std::min((int)term.lastRow, imageRows)) - 1;
        if (bottom - top < 2)
            continue;
        int moved = rowsMoved(top, bottom);
        if (moved == 0 || !terminalScrollRows(top, bottom, moved))
            continue;
        VideoRow* first = physicalScreen + top;
        VideoRow* last = physicalScreen + bottom + 1;
        int n = std::abs(moved);
        if (moved > 0)
            std::rotate(first, first + n, last);
        else
            std::rotate(first, last - n, last);
        for (VideoRow* p = moved > 0 ? last - n : first; n > 0; --n, ++p) {
            std::fill(p->cells, p->cells + term.columns, (Glyph)' ');
            std::fill(p->styles, p->styles + term.columns, (uint16_t)0);
            p->highlightStart = HIGHLIGHT_NONE;
            p->highlightEnd = 0;
        }
        cursorRow = cursorColumn = 1000; // the terminal's cursor is not known
    }
}

static bool keyWaiting()
{
    return terminalTypeahead && terminalTypeahead();
}

void updatePhysical(bool force)
{
    scrollMovedRows();
    for (int row = 0; row < term.lastRow && row < imageRows; ++row) {
        if (!(virtualScreen[row].flags & ROW_CHANGED))
            continue;
        if (!force && keyWaiting())
            return;
        updateRow(row);
    }
}

void placeCursor(int row, int column)
{
    if (row == cursorRow && column == cursorColumn)
        return;
    cursorRow = row;
    cursorColumn = column;
    term.moveCursor(row, column);
}

int update(bool force)
{
    if (!force && keyWaiting())
        return TRUE;
    if (!force && keyMacroMode == PLAY)
        return TRUE;

    for (Window* w = firstWindow; w; w = w->next) {
        if (!w->flags)
            continue;
        reframe(w);
        if ((w->flags & ~WINDOW_MODE) == WINDOW_EDIT)
            updateDotRow(w);
        else if (w->flags & ~WINDOW_MOVE)
            updateWindowRows(w);
        if (w->flags & WINDOW_MODE)
            paintModeLine(w);
        w->flags = 0;
        w->forceRow = 0;
    }

    updateDotPosition();
    if (currentWindow->flags & WINDOW_HARD)
        updateWindowRows(currentWindow);
    if (currentWindow->flags & WINDOW_MODE)
        paintModeLine(currentWindow);
    currentWindow->flags = 0;

    updateHighlight();
    refreshExtendedRows();

    if (screenGarbage) {
        if (gflags & 0x02)
            screenGarbage = false;
        else
            redrawAll();
    }
    if (paintOverlay)
        paintOverlay();
    updatePhysical(force);
    placeCursor(dotRow, dotColumn - lineShift);
    term.flush();
    return TRUE;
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

// ---- terminal size changes

void fitScreenImages(int& newLastRow, int& newColumns)
{
    // Window rows are 8-bit; at least one text row, a mode line and the message line.
    newLastRow = std::clamp(newLastRow, 2, 255);
    newColumns = std::clamp(newColumns, 10, 32000);
    if (newLastRow + 1 > imageRows || newColumns > imageColumns) {
        if (!allocateImages(std::max(newLastRow + 1, imageRows),
                            std::max(newColumns, imageColumns))) {
            newLastRow = std::min(newLastRow, imageRows - 1);
            newColumns = std::min(newColumns, imageColumns);
        }
    }
}

} // namespace tovelin
