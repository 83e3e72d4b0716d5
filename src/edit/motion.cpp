#include "edit/motion.h"

#include <algorithm>
#include <cstring>

#include "core/chars.h"
#include "core/columns.h"
#include "core/line.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/message.h"
#include "input/loop.h"
#include "input/prompt.h"

namespace tovelin
{

MotionState motionState;

int32_t currentColumn(bool leadingBlanks)
{
    const Line* line = currentWindow->dotLine;
    if (!leadingBlanks)
        return lineColumn(line, currentWindow->dotOffset, false);
    int32_t column = 0;
    for (int32_t i = 0; i < currentWindow->dotOffset; ++i) {
        int c = line->text[i];
        if (c != ' ' && c != '\t')
            break;
        column = nextColumn(c, column);
    }
    return column;
}

int32_t columnAt(const Line* line, int32_t offset)
{
    return lineColumn(line, offset, false);
}

// The character whose display span covers the goal column, or the line's end.
int32_t offsetForGoal(const Line* line)
{
    int32_t start = 0;
    return lineOffsetAtColumn(line, goalColumn, false, &start);
}

int moveToColumn(int32_t target)
{
    const Line* line = currentWindow->dotLine;
    // The first character starting at or past target, or the line's end.
    int32_t column = 0;
    int32_t offset = target > 0 ? lineOffsetAtColumn(line, target - 1, false, &column) : 0;
    if (offset < line->used && target > 0) {
        int32_t length;
        column += characterWidth(line->text, line->used, offset, column, false, &length);
        offset += length;
    }
    currentWindow->dotOffset = offset;
    return column >= target ? TRUE : FALSE;
}

// A character in a set given as text; the byte 0 is in no set.
static bool inSet(const char* set, int c)
{
    return c != 0 && strchr(set, c) != nullptr;
}

bool isWordChar(int c)
{
    if (utf8 && c >= 0x80) {
        if (wchars[0]) {
            char bytes[5] = {};
            encodeUtf8(c, bytes);
            return strstr(wchars, bytes) != nullptr;
        }
        return isAlphanumericCode(c);
    }
    c &= 0xFF;
    if (wchars[0])
        return inSet(wchars, c);
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool inWord()
{
    const Window* w = currentWindow;
    if (w->dotOffset >= w->dotLine->used)
        return false;
    return isWordChar(codeAt(w->dotLine->text, w->dotLine->used, w->dotOffset));
}

int32_t bytesBetween(const Line* fromLine, int32_t fromOffset, const Line* toLine, int32_t toOffset)
{
    int32_t bytes = 0;
    for (const Line* line = fromLine; line != toLine; line = line->next) {
        bytes += line->used - fromOffset + 1;
        fromOffset = 0;
    }
    return bytes + toOffset - fromOffset;
}

// Moves dot one character (a UTF-8 cluster in UTF-8 mode, else a byte) forward
// or back; a line end counts as one character. False at the buffer's edge.
static bool stepDot(bool forward, bool byBytes)
{
    Window* w = currentWindow;
    Line* line = w->dotLine;
    if (forward) {
        if (w->dotOffset >= line->used) {
            if (line == currentBuffer->headerLine)
                return false;
            w->dotLine = line->next;
            w->dotOffset = 0;
            w->flags |= WINDOW_MOVE;
        } else {
            w->dotOffset =
                byBytes ? w->dotOffset + 1 : nextCharacter(line->text, line->used, w->dotOffset);
        }
        return true;
    }
    if (w->dotOffset == 0) {
        if (line->prev == currentBuffer->headerLine)
            return false;
        w->dotLine = line->prev;
        w->dotOffset = w->dotLine->used;
        w->flags |= WINDOW_MOVE;
    } else {
        w->dotOffset = byBytes ? w->dotOffset - 1 : previousCharacter(line->text, w->dotOffset);
    }
    return true;
}

// Moves dot n characters forward; a line end counts as one character.
int forwardCharacter(int f, int n)
{
    if (n < 0)
        return backwardCharacter(f, -n);
    while (n--)
        if (!stepDot(true, false))
            return FALSE;
    return TRUE;
}

// Moves dot n characters back; a negative count moves forward.
int backwardCharacter(int f, int n)
{
    if (n < 0)
        return forwardCharacter(f, -n);
    while (n--)
        if (!stepDot(false, false))
            return FALSE;
    return TRUE;
}

int forwardBytes(int32_t n)
{
    while (n-- > 0)
        if (!stepDot(true, true))
            return FALSE;
    return TRUE;
}

int backwardBytes(int32_t n)
{
    while (n-- > 0)
        if (!stepDot(false, true))
            return FALSE;
    return TRUE;
}

int32_t bytesOfCharacters(int n)
{
    Window* w = currentWindow;
    Line* line = w->dotLine;
    int32_t offset = w->dotOffset;
    int32_t bytes = 0;
    bool forward = n >= 0;
    for (int k = forward ? n : -n; k > 0; --k) {
        if (forward) {
            if (line == currentBuffer->headerLine)
                return bytes + k; // past the end: as many as asked for
            if (offset >= line->used) {
                line = line->next;
                offset = 0;
                ++bytes;
                continue;
            }
            int32_t next = nextCharacter(line->text, line->used, offset);
            bytes += next - offset;
            offset = next;
        } else {
            if (offset == 0) {
                if (line->prev == currentBuffer->headerLine)
                    return -(bytes + k);
                line = line->prev;
                offset = line->used;
                ++bytes;
                continue;
            }
            int32_t start = previousCharacter(line->text, offset);
            bytes += offset - start;
            offset = start;
        }
    }
    return forward ? bytes : -bytes;
}

int beginningOfLine(int, int)
{
    currentWindow->dotOffset = 0;
    return TRUE;
}

int endOfLine(int, int)
{
    currentWindow->dotOffset = currentWindow->dotLine->used;
    return TRUE;
}

int beginningOfFile(int, int)
{
    currentWindow->dotLine = firstLine(currentBuffer);
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    return TRUE;
}

int endOfFile(int, int)
{
    currentWindow->dotLine = currentBuffer->headerLine;
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    return TRUE;
}

// A run of vertical motions keeps the column at which the run began.
static void takeGoalColumn()
{
    if (!(lastCommandFlags & COMMAND_LINE_MOVE))
        goalColumn = currentColumn(false);
    thisCommandFlags |= COMMAND_LINE_MOVE;
}

static void landOn(Line* line)
{
    currentWindow->dotLine = line;
    currentWindow->dotOffset = offsetForGoal(line);
    currentWindow->flags |= WINDOW_MOVE;
}

// Moves dot down n lines, at most onto the end-of-buffer position.
int nextLine(int f, int n)
{
    if (n < 0)
        return previousLine(f, -n);
    Line* header = currentBuffer->headerLine;
    if (currentWindow->dotLine == header)
        return FALSE;
    takeGoalColumn();
    Line* line = currentWindow->dotLine;
    while (n-- > 0 && line != header)
        line = line->next;
    landOn(line);
    return TRUE;
}

// Moves dot up n lines, at most onto the first line.
int previousLine(int f, int n)
{
    if (n < 0)
        return nextLine(f, -n);
    Line* header = currentBuffer->headerLine;
    if (currentWindow->dotLine->prev == header)
        return FALSE;
    takeGoalColumn();
    Line* line = currentWindow->dotLine;
    while (n-- > 0 && line->prev != header)
        line = line->prev;
    landOn(line);
    return TRUE;
}

// A line number typed or set as text: the number rules of the macro language,
// but 32-bit (and held at its limits), since files run past 32767 lines.
int32_t lineNumberFromText(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = *p == '-';
    if (negative)
        ++p;
    if (*p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT32_MAX);
    return (int32_t)(negative ? -value : value);
}

// Line numbers count from 1; past the last line dot stops at the end of the buffer.
int gotoLineNumber(int f, int32_t line)
{
    if (line < 1)
        return FALSE;
    currentWindow->dotLine = firstLine(currentBuffer);
    currentWindow->dotOffset = 0;
    return nextLine(f, line - 1);
}

int gotoLine(int f, int n)
{
    if (!f) {
        char reply[128];
        int status = readReply("Line to GOTO: ", reply, sizeof reply);
        if (status != TRUE) {
            messageWrite("[Aborted]");
            return status;
        }
        return gotoLineNumber(f, lineNumberFromText(reply));
    }
    return gotoLineNumber(f, n);
}

// Lines a page moves: a window less the overlap without argument, else n.
static int pageLines(int f, int n)
{
    if (f)
        return n;
    int lines = currentWindow->rows - overlap;
    return lines > 0 ? lines : 1;
}

static void pageTo(Line* line)
{
    currentWindow->topLine = line;
    currentWindow->dotLine = line;
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_HARD;
}

int nextPage(int f, int n)
{
    if (f && n < 0)
        return previousPage(f, -n);
    n = pageLines(f, n);
    Line* header = currentBuffer->headerLine;
    Line* line = currentWindow->topLine;
    while (n-- > 0 && line != header)
        line = line->next;
    pageTo(line);
    return TRUE;
}

int previousPage(int f, int n)
{
    if (f && n < 0)
        return nextPage(f, -n);
    n = pageLines(f, n);
    Line* header = currentBuffer->headerLine;
    Line* line = currentWindow->topLine;
    while (n-- > 0 && line->prev != header)
        line = line->prev;
    pageTo(line);
    return TRUE;
}

static int firstChar(const Line* line)
{
    return line->used > 0 ? line->text[0] : 0;
}

// Lines beginning with a $fmtlead character separate paragraphs and belong to none;
// lines beginning with a $paralead character begin one.
int previousParagraph(int f, int n)
{
    if (n < 0)
        return nextParagraph(f, -n);
    Line* header = currentBuffer->headerLine;
    Window* w = currentWindow;
    while (n-- > 0) {
        int moved = backwardCharacter(FALSE, 1);
        while (!inWord() && moved)
            moved = backwardCharacter(FALSE, 1);
        w->dotOffset = 0;
        for (;;) {
            Line* line = w->dotLine;
            if (line->prev == header || line->used == 0 || inSet(paralead, firstChar(line)))
                break;
            if (line->prev->used > 0 && inSet(fmtlead, firstChar(line->prev)))
                break;
            w->dotLine = line->prev;
        }
        moved = TRUE;
        while (moved && !inWord())
            moved = forwardCharacter(FALSE, 1);
    }
    w->flags |= WINDOW_MOVE;
    return TRUE;
}

int nextParagraph(int f, int n)
{
    if (n < 0)
        return previousParagraph(f, -n);
    Line* header = currentBuffer->headerLine;
    Window* w = currentWindow;
    while (n-- > 0) {
        int moved = forwardCharacter(FALSE, 1);
        while (!inWord() && moved)
            moved = forwardCharacter(FALSE, 1);
        w->dotOffset = 0;
        if (moved)
            w->dotLine = w->dotLine->next;
        for (;;) {
            Line* line = w->dotLine;
            if (line == header || line->used == 0)
                break;
            int c = firstChar(line);
            if (inSet(paralead, c) || inSet(fmtlead, c))
                break;
            w->dotLine = line->next;
        }
        moved = backwardCharacter(FALSE, 1);
        while (moved && !inWord())
            moved = backwardCharacter(FALSE, 1);
        w->dotOffset = w->dotLine->used;
    }
    w->flags |= WINDOW_MOVE;
    return TRUE;
}

// The mark a count names. A negative count takes the mathematical remainder
// (-1 is mark 15, -16 mark 0), so every count names one of the 16 marks and
// counting down from 0 walks the marks backwards.
static int markNumber(int f, int n)
{
    if (!f)
        return 0;
    return ((n % MARK_COUNT) + MARK_COUNT) % MARK_COUNT;
}

int setMark(int f, int n)
{
    int m = markNumber(f, n);
    currentWindow->markLines[m] = currentWindow->dotLine;
    currentWindow->markOffsets[m] = currentWindow->dotOffset;
    messageWrite("[Mark %d set]", m);
    return TRUE;
}

int removeMark(int f, int n)
{
    int m = markNumber(f, n);
    currentWindow->markLines[m] = nullptr;
    currentWindow->markOffsets[m] = 0;
    messageWrite("[Mark %d removed]", m);
    return TRUE;
}

int exchangePointAndMark(int f, int n)
{
    int m = markNumber(f, n);
    Window* w = currentWindow;
    if (!w->markLines[m]) {
        messageWrite("No mark %d in this window", m);
        return FALSE;
    }
    Line* line = w->dotLine;
    int32_t offset = w->dotOffset;
    w->dotLine = w->markLines[m];
    w->dotOffset = w->markOffsets[m];
    w->markLines[m] = line;
    w->markOffsets[m] = offset;
    w->flags |= WINDOW_MOVE;
    return TRUE;
}

int gotoMark(int f, int n)
{
    int m = markNumber(f, n);
    Window* w = currentWindow;
    if (!w->markLines[m]) {
        messageWrite("No mark %d in this window", m);
        return FALSE;
    }
    w->dotLine = w->markLines[m];
    w->dotOffset = w->markOffsets[m];
    w->flags |= WINDOW_MOVE;
    return TRUE;
}

} // namespace tovelin
