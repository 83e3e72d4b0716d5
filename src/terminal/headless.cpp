#include "terminal/headless.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "terminal/keydecode.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace tovelin
{

HeadlessOutput headlessOutput = {};
std::string headlessClipboard;

namespace
{

// How a cell is shown: colours as the editor numbers them, reverse video, and
// the style of its text (STYLE_COLOUR, STYLE_BOLD, STYLE_UNDERLINE).
struct Attributes {
    bool reverse = false;
    int foreground = 7;
    int background = 0;
    int style = 0;
    bool operator==(const Attributes&) const = default;
};

struct Cell {
    Glyph ch = ' '; // GLYPH_TAIL in the columns after the first of a wide character
    Attributes attributes;
};

std::vector<std::vector<Cell>> grid;
int outRow = 0;
int outColumn = 0;
Attributes pen; // what the next character is written with

// Blanks as erasing the page leaves them, in the editor's own colours.
Cell plainBlank()
{
    return Cell{(Glyph)' ', Attributes{false, globalForeground & 15, globalBackground & 15, 0}};
}

KeyDecoder decoder;
std::string input; // decoded bytes not yet delivered
size_t inputPosition = 0;
bool inputFromString = false;
bool inputEnded = false;

int envNumber(const char* name, int fallback, int low, int high)
{
    const char* text = getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*end || value < low || value > high)
        return fallback;
    return (int)value;
}

bool inside(int row, int column)
{
    return row >= 0 && row < (int)grid.size() && column >= 0 && column < (int)grid[row].size();
}

// Decodes what was read: at the end of input a sequence still incomplete is
// given as its bytes, as a terminal's would be when nothing more comes.
bool decode()
{
    if (inputPosition == input.size()) {
        input.clear();
        inputPosition = 0;
    }
    return decodeKeys(decoder, input, inputEnded || inputFromString,
                      mouseReportsFor(mouseEnabled, mouseMoveMode, mouseMovesAllowed));
}

// Reads more bytes from standard input; false at end of input.
bool fill(bool wait)
{
    if (inputFromString || inputEnded)
        return false;
    // Waits for input or a hang-up, whichever comes first.
    struct pollfd p[2] = {{0, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}};
    for (;;) {
        int ready = poll(p, p[1].fd >= 0 ? 2 : 1, wait ? -1 : 0);
        bool signalled = ready < 0 || (ready > 0 && p[1].revents);
        if (signalled && (takePendingSignals() & SIGNAL_HANGUP))
            endAfterHangup();
        if (ready > 0 && p[0].revents)
            break;
        if (ready == 0)
            return false; // nothing waiting, and not asked to wait
        if (ready < 0 && errno != EINTR)
            break;
    }
    char block[4096];
    ssize_t got;
    do
        got = read(0, block, sizeof block);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        inputEnded = true;
        return !decoder.pending.empty();
    }
    decoder.pending.append(block, (size_t)got);
    return true;
}

// At most 256 rows: a window's row count is 8 bits wide.
void headlessOpen()
{
    installHangupHandlers();
    term.lastRow = (int16_t)(envNumber("LINES", 25, 3, 256) - 1);
    term.columns = (int16_t)envNumber("COLUMNS", 80, 10, 1000);
    term.maxLastRow = term.lastRow;
    term.maxColumns = term.columns;
    term.rowOrigin = term.columnOrigin = 0;
    term.shiftMargin = (int16_t)(term.columns / 10);
    term.shiftStep = (int16_t)(term.columns - 2 * term.shiftMargin);
    grid.assign(term.lastRow + 1, std::vector<Cell>(term.columns, plainBlank()));
    outRow = outColumn = 0;
    pen = plainBlank().attributes;
    reverseAvailable = 1;
}

void headlessClose() {}
void headlessKeyboardOpen() {}
void headlessKeyboardClose() {}

int headlessGetChar()
{
    while (inputPosition >= input.size()) {
        if (decode())
            break;
        if (!fill(true)) {
            if (inputEndedHandler)
                inputEndedHandler();
            return 0x07; // nothing more will come: abort whatever waits
        }
    }
    return (unsigned char)input[inputPosition++];
}

void headlessPutChar(int c)
{
    if (c == '\r' || c == '\n')
        return;
    if (c == 8) {
        if (outColumn > 0)
            --outColumn;
        if (inside(outRow, outColumn))
            grid[outRow][outColumn] = Cell{(Glyph)' ', pen};
        return;
    }
    Glyph g = (Glyph)c;
    int width = glyphWidth(g);
    std::string text;
    appendGlyphText(g, text);
    ++headlessOutput.characters;
    headlessOutput.bytes += (long)text.size();
    if (width == 0) {
        // A mark written alone joins the character before it, as on a terminal.
        if (inside(outRow, outColumn - 1)) {
            Cell& before = grid[outRow][outColumn - 1];
            std::string joined;
            appendGlyphText(before.ch, joined);
            joined += text;
            before.ch = clusterGlyph((const unsigned char*)joined.data(), (int32_t)joined.size(),
                                     glyphWidth(before.ch));
        }
        return;
    }
    for (int k = 0; k < width; ++k)
        if (inside(outRow, outColumn + k))
            grid[outRow][outColumn + k] = Cell{k == 0 ? g : GLYPH_TAIL, pen};
    outColumn += width;
}

void headlessFlush() {}

void headlessMoveCursor(int row, int column)
{
    outRow = row;
    outColumn = column;
    ++headlessOutput.cursorMoves;
    headlessOutput.bytes += snprintf(nullptr, 0, "\x1b[%d;%dH", row + 1, column + 1);
}

void headlessEraseToEndOfLine()
{
    ++headlessOutput.erases;
    headlessOutput.bytes += 3;
    for (int c = outColumn; inside(outRow, c); ++c)
        grid[outRow][c] = Cell{(Glyph)' ', pen};
}

void headlessEraseToEndOfPage()
{
    ++headlessOutput.erases;
    headlessOutput.bytes += 3;
    for (int r = outRow; r < (int)grid.size(); ++r)
        for (int c = (r == outRow ? outColumn : 0); inside(r, c); ++c)
            grid[r][c] = plainBlank();
}

// As a terminal scrolls a region: the rows move, blanks come in; the bytes
// counted are those of xterm's region, the steps and the region reset.
bool headlessScrollRows(int top, int bottom, int count)
{
    int rows = (int)grid.size();
    if (top < 0 || bottom >= rows || top >= bottom)
        return false;
    int n = std::min(count > 0 ? count : -count, bottom - top + 1);
    auto first = grid.begin() + top;
    auto last = grid.begin() + bottom + 1;
    if (count > 0)
        std::rotate(first, first + n, last);
    else
        std::rotate(first, last - n, last);
    int blankFrom = count > 0 ? bottom + 1 - n : top;
    for (int r = blankFrom; r < blankFrom + n; ++r)
        std::fill(grid[r].begin(), grid[r].end(), plainBlank());
    headlessOutput.bytes += snprintf(nullptr, 0, "\x1b[%d;%dr", top + 1, bottom + 1) +
                            snprintf(nullptr, 0, "\x1b[%d;1H", (count > 0 ? bottom : top) + 1) +
                            n * (count > 0 ? 1 : 2) + snprintf(nullptr, 0, "\x1b[1;%dr", rows);
    ++headlessOutput.cursorMoves;
    return true;
}

void headlessBeep() {}
void headlessSetReverse(int on)
{
    if (pen.reverse != (on != 0))
        headlessOutput.bytes += on ? 4 : 5;
    pen.reverse = on != 0;
}
int headlessSetResolution(const char*)
{
    return FALSE;
}
void headlessSetForeground(int colour)
{
    pen.foreground = colour & 15;
}
void headlessSetBackground(int colour)
{
    pen.background = colour & 15;
}

void headlessSetStyle(int style)
{
    pen.style = style;
}

bool headlessTypeahead()
{
    if (inputPosition < input.size() || !decoder.pending.empty())
        return true;
    return fill(false);
}

// Keys come in the order a script gives them: only an abort key that is the
// next one stops the work.
bool headlessAbortPending(int byte)
{
    if (inputPosition < input.size()) {
        if ((unsigned char)input[inputPosition] != byte)
            return false;
        ++inputPosition;
        return true;
    }
    if (decoder.pending.empty())
        fill(false);
    if (decoder.pending.empty() || (unsigned char)decoder.pending[0] != byte)
        return false;
    decoder.pending.erase(0, 1);
    return true;
}

void headlessSetPalette(const char*) {}

void headlessSetClipboard(const std::string& text)
{
    headlessClipboard = text;
}

void messageToStderr(const char* text)
{
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

} // namespace

void useHeadlessTerminal()
{
    term.open = headlessOpen;
    term.close = headlessClose;
    term.keyboardOpen = headlessKeyboardOpen;
    term.keyboardClose = headlessKeyboardClose;
    term.getChar = headlessGetChar;
    term.putChar = headlessPutChar;
    term.flush = headlessFlush;
    term.moveCursor = headlessMoveCursor;
    term.eraseToEndOfLine = headlessEraseToEndOfLine;
    term.eraseToEndOfPage = headlessEraseToEndOfPage;
    term.clearDesk = headlessEraseToEndOfPage;
    term.beep = headlessBeep;
    term.setReverse = headlessSetReverse;
    term.setResolution = headlessSetResolution;
    term.setForeground = headlessSetForeground;
    term.setBackground = headlessSetBackground;
    terminalTypeahead = headlessTypeahead;
    terminalSetStyle = headlessSetStyle;
    terminalAbortPending = headlessAbortPending;
    terminalSetPalette = headlessSetPalette;
    terminalSetClipboard = headlessSetClipboard;
    terminalScrollRows = headlessScrollRows;
    messageListener = messageToStderr;
}

std::vector<std::string> headlessScreenRows()
{
    std::vector<std::string> rows;
    for (const auto& row : grid) {
        std::string text;
        for (const Cell& cell : row)
            appendGlyphText(cell.ch, text);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

void headlessResize(int rows, int columns)
{
    grid.assign((size_t)rows, std::vector<Cell>((size_t)columns, plainBlank()));
}

std::vector<std::string> headlessReverseRows()
{
    std::vector<std::string> rows;
    for (const auto& row : grid) {
        std::string marks;
        for (const Cell& cell : row)
            marks += cell.attributes.reverse ? 'R' : ' ';
        while (!marks.empty() && marks.back() == ' ')
            marks.pop_back();
        rows.push_back(marks);
    }
    return rows;
}

std::vector<int> headlessRowStyles(int row)
{
    std::vector<int> styles;
    if (row >= 0 && row < (int)grid.size())
        for (const Cell& cell : grid[(size_t)row])
            styles.push_back(cell.attributes.style);
    return styles;
}

static FILE* openNamedFile(const char* variable)
{
    const char* path = getenv(variable);
    return path && *path ? fopen(path, "w") : nullptr;
}

// The cursor, then each row as runs of cells that look alike, covering the row:
//   cursor ROW COLUMN
//   ROW FIRST COUNT FOREGROUND BACKGROUND REVERSE STYLE
static void writeCells(FILE* out)
{
    fprintf(out, "cursor %d %d\n", outRow, outColumn);
    for (size_t r = 0; r < grid.size(); ++r) {
        const std::vector<Cell>& row = grid[r];
        size_t first = 0;
        while (first < row.size()) {
            const Attributes& a = row[first].attributes;
            size_t next = first + 1;
            while (next < row.size() && row[next].attributes == a)
                ++next;
            fprintf(out, "%zu %zu %zu %d %d %d %d\n", r, first, next - first, a.foreground,
                    a.background, a.reverse ? 1 : 0, a.style);
            first = next;
        }
    }
}

void headlessWriteScreenFile()
{
    if (FILE* out = openNamedFile("TOVELIN_SCREEN")) {
        for (const std::string& row : headlessScreenRows())
            fprintf(out, "%s\n", row.c_str());
        fclose(out);
    }
    if (FILE* out = openNamedFile("TOVELIN_CELLS")) {
        writeCells(out);
        fclose(out);
    }
}

void headlessSetInput(const std::string& bytes)
{
    decoder = KeyDecoder();
    input = bytes; // in-process tests speak the input byte protocol itself
    inputPosition = 0;
    inputFromString = true;
    inputEnded = false;
    messageListener = nullptr;
}

} // namespace tovelin
