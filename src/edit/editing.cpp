#include "edit/editing.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kill_ring.h"
#include "core/line.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "edit/cmode.h"
#include "edit/kill_commands.h"
#include "edit/motion.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keys.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"

namespace tovelin
{

EditingState editingState;

int32_t lineNumber(const Buffer* buffer, const Line* line)
{
    int32_t number = 1;
    for (const Line* l = firstLine(buffer); l != line && l != buffer->headerLine; l = l->next)
        ++number;
    return number;
}

int charAtDot()
{
    const Window* w = currentWindow;
    if (w->dotOffset >= w->dotLine->used)
        return '\r';
    return codeAt(w->dotLine->text, w->dotLine->used, w->dotOffset);
}

// 1 inserts a tab (or spaces to the next soft-tab stop); 0 or 2 and more set $softtab.
int handleTab(int, int n)
{
    if (n < 0)
        return FALSE;
    if (n == 0 || n >= 2) {
        softtab = n;
        return TRUE;
    }
    if (softtab == 0)
        return lineInsert(1, '\t');
    return lineInsert(softtab - currentColumn(false) % softtab, ' ');
}

// Exchanges the two characters before dot at a line's end, else those around dot;
// dot stays between them.
int transposeCharacters(int, int)
{
    Line* line = currentWindow->dotLine;
    int32_t d = currentWindow->dotOffset;
    bool atEnd = d == line->used;
    if (atEnd && d > 0)
        d = previousCharacter(line->text, d);
    if (d < 1 || d >= line->used)
        return FALSE;
    int32_t first = previousCharacter(line->text, d);
    int32_t end = nextCharacter(line->text, line->used, d);
    std::string swapped((const char*)line->text + d, (size_t)(end - d));
    swapped.append((const char*)line->text + first, (size_t)(d - first));
    int status =
        lineOverwriteAt(line, first, reinterpret_cast<const unsigned char*>(swapped.data()),
                        (int32_t)swapped.size());
    if (status == TRUE && !atEnd)
        currentWindow->dotOffset = first + (end - d);
    return status;
}

// Inserts the next key literally; a function key or mouse event inserts its
// name. A paste, literal already, goes in as it is, once.
int quoteCharacter(int, int n)
{
    int key = readCommandKey();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    if (key == KEY_PASTE)
        return lineInsertText(pastedText.data(), pastedText.size());
    if (key & (KEY_SPEC | KEY_MOUSE)) {
        char name[KEY_NAME_SIZE];
        keyName(key, name);
        while (n-- > 0) {
            int status = lineInsertString(name);
            if (status != TRUE)
                return status;
        }
        return TRUE;
    }
    std::string typed = readTypedCharacter(keyToChar(key));
    if (typed.size() == 1)
        return lineInsert(n, keyToChar(key));
    while (n-- > 0) {
        int status = lineInsertString(typed.c_str());
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

// Breaks the line n times and leaves dot before the new empty lines.
int openLine(int f, int n)
{
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    for (int i = 0; i < n; ++i) {
        int status = lineNewline();
        if (status != TRUE)
            return status;
    }
    return backwardCharacter(f, n);
}

int newline(int, int n)
{
    if (n < 0)
        return FALSE;
    if (n == 1 && (currentBuffer->modes & MODE_CMODE) &&
        currentWindow->dotLine != currentBuffer->headerLine)
        return cModeNewline();
    if ((currentWindow->buffer->modes & MODE_WRAP) && fillcol > 0 && currentColumn(false) > fillcol)
        runBinding(&wrapHook, FALSE, 1);
    while (n-- > 0) {
        int status = lineNewline();
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

// Column of a line's leading spaces and tabs.
static int32_t indentation(const Line* line)
{
    int32_t column = 0;
    for (int32_t i = 0; i < line->used; ++i) {
        int c = line->text[i];
        if (c == ' ')
            ++column;
        else if (c == '\t')
            column = nextColumn(c, column);
        else
            break;
    }
    return column;
}

// Breaks the line and indents the new one like the old, with tabs and then spaces.
int newlineAndIndent(int, int n)
{
    if (n < 0)
        return FALSE;
    while (n-- > 0) {
        int32_t column = indentation(currentWindow->dotLine);
        if (lineNewline() != TRUE)
            return FALSE;
        if (column / hardtab > 0 && lineInsert(column / hardtab, '\t') != TRUE)
            return FALSE;
        if (column % hardtab > 0 && lineInsert(column % hardtab, ' ') != TRUE)
            return FALSE;
    }
    return TRUE;
}

// Deletes n characters forward; with an argument they go to the kill ring.
int deleteNextCharacter(int f, int n)
{
    if (n < 0)
        return deletePreviousCharacter(f, -n);
    if (f)
        killPrepare();
    return lineDelete(bytesOfCharacters(n), f != FALSE);
}

// Deletes n characters backward; with an argument they go to the front of the kill,
// so that a run of deletions in both directions reads in text order. When fewer than
// n characters precede dot, nothing is deleted and dot is left at the start of the buffer.
int deletePreviousCharacter(int f, int n)
{
    if (n < 0)
        return deleteNextCharacter(f, -n);
    if (f)
        killPrepare();
    Line* line = currentWindow->dotLine;
    int32_t offset = currentWindow->dotOffset;
    if (backwardCharacter(f, n) != TRUE)
        return FALSE;
    currentWindow->dotLine = line;
    currentWindow->dotOffset = offset;
    return lineDelete(bytesOfCharacters(-n), f != FALSE);
}

// Characters kill-to-end-of-line takes: negative ones lie before dot. FALSE when the
// count runs past the first or last line.
static bool killCount(int f, int n, int32_t& k)
{
    Line* header = currentBuffer->headerLine;
    Line* line = currentWindow->dotLine;
    int32_t d = currentWindow->dotOffset;
    if (!f) {
        k = line->used - d;
        if (k == 0)
            k = 1;
        return true;
    }
    if (n == 0) {
        k = -d;
        return true;
    }
    if (n > 0) {
        k = line->used - d + 1;
        for (int i = 1; i < n; ++i) {
            line = line->next;
            if (line == header)
                return false;
            k += line->used + 1;
        }
        return true;
    }
    k = -d;
    for (int i = 0; i < -n; ++i) {
        line = line->prev;
        if (line == header)
            return false;
        k -= line->used + 1;
    }
    return true;
}

// Without argument kills to the line's end (or the line end itself); 0 kills back to
// the line's start; n > 0 kills through n line ends; n < 0 kills back over n lines.
int killToEndOfLine(int f, int n)
{
    killPrepare();
    int32_t k;
    if (!killCount(f, n, k))
        return FALSE;
    return lineDelete(k, true);
}

// Removes the empty lines around dot, up to the next line with text.
int deleteBlankLines(int, int)
{
    Line* header = currentBuffer->headerLine;
    Line* start = currentWindow->dotLine;
    while (start->used == 0 && start->prev != header)
        start = start->prev;
    int32_t count = 0;
    for (Line* line = start->next; line != header && line->used == 0; line = line->next)
        ++count;
    if (count == 0)
        return TRUE;
    currentWindow->dotLine = start->next;
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    return lineDelete(count, false);
}

int bufferPosition(int, int)
{
    const Window* w = currentWindow;
    int32_t lines = 0;
    int32_t chars = 0;
    int32_t linesBefore = 0;
    int32_t charsBefore = 0;
    int c = '\r';
    bool passed = false;
    for (Line* line = firstLine(currentBuffer); line != currentBuffer->headerLine;
         line = line->next) {
        if (line == w->dotLine) {
            passed = true;
            linesBefore = lines;
            charsBefore = chars + characterCount(line->text, w->dotOffset);
            c = charAtDot();
        }
        ++lines;
        chars += characterCount(line->text, line->used) + 1;
    }
    if (!passed) {
        linesBefore = lines;
        charsBefore = chars;
    }
    int32_t column = currentColumn(false);
    int32_t endColumn = columnAt(w->dotLine, w->dotLine->used);
    int32_t percent = chars > 0 ? (int32_t)(100LL * charsBefore / chars) : 0;
    char code[16]; // a code point may need more than 16 bits
    snprintf(code, sizeof code, "%X", (unsigned)c);
    messageWrite("Line %D/%D Col %d/%d Char %D/%D (%d%%) char = 0x%s", linesBefore + 1, lines + 1,
                 (int)column, (int)endColumn, charsBefore, chars, (int)percent, code);
    return TRUE;
}

int setFillColumn(int, int n)
{
    fillcol = n;
    messageWrite("[Fill column is %d]", n);
    return TRUE;
}

// The fence that matches c and the direction to look for it (1 forward, -1 backward).
static bool fencePartner(int c, int& partner, int& direction)
{
    static const char opening[] = "([{";
    static const char closing[] = ")]}";
    for (int i = 0; i < 3; ++i) {
        if (c == opening[i]) {
            partner = closing[i];
            direction = 1;
            return true;
        }
        if (c == closing[i]) {
            partner = opening[i];
            direction = -1;
            return true;
        }
    }
    return false;
}

static bool atBufferBoundary(int direction)
{
    const Window* w = currentWindow;
    Line* header = currentBuffer->headerLine;
    if (direction < 0)
        return w->dotOffset == 0 && w->dotLine->prev == header;
    return w->dotLine->next == header && w->dotOffset == w->dotLine->used;
}

int gotoMatchingFence(int, int)
{
    int fence = charAtDot();
    int partner, direction;
    if (!fencePartner(fence, partner, direction)) {
        term.beep();
        return FALSE;
    }
    Window* w = currentWindow;
    Line* savedLine = w->dotLine;
    int32_t savedOffset = w->dotOffset;
    int depth = 1;
    while (depth > 0) {
        if (direction > 0)
            forwardCharacter(FALSE, 1);
        else
            backwardCharacter(FALSE, 1);
        int c = charAtDot();
        if (c == fence)
            ++depth;
        else if (c == partner)
            --depth;
        if (depth > 0 && atBufferBoundary(direction))
            break;
    }
    if (depth == 0) {
        w->flags |= WINDOW_MOVE;
        return TRUE;
    }
    w->dotLine = savedLine;
    w->dotOffset = savedOffset;
    term.beep();
    return FALSE;
}

// A string for insert-string and overwrite-string: from the running command line,
// else typed and ended by $sterm, so that Return puts a line break into it.
static int readInsertion(const char* prompt, char* buffer, int size)
{
    return readReplyEndedBy(prompt, buffer, size, sterm);
}

static int repeatString(const char* prompt, int n, int (*put)(const char*))
{
    char text[128];
    int status = readInsertion(prompt, text, sizeof text);
    if (status != TRUE)
        return status;
    if (n < 0)
        n = -n;
    // Thousands of a long string take a while: the abort key stops them,
    // leaving the copies already made.
    while (n-- > 0) {
        if (workInterrupted()) {
            messageWrite("[Aborted]");
            return ABORT;
        }
        status = put(text);
        if (status != TRUE)
            return status;
    }
    return TRUE;
}

int insertString(int, int n)
{
    return repeatString("String to insert: ", n, lineInsertString);
}

int overwriteString(int, int n)
{
    return repeatString("String to overwrite: ", n, lineOverwriteString);
}

// Inserts n spaces and leaves dot before them.
int insertSpace(int f, int n)
{
    int status = lineInsert(n, ' ');
    if (status != TRUE)
        return status;
    return backwardCharacter(f, n);
}

} // namespace tovelin
