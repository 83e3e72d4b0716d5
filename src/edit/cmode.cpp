#include "edit/cmode.h"

#include <time.h>

#include <cstdint>

#include "core/line.h"
#include "core/width.h"
#include "display/display.h"
#include "edit/editing.h"
#include "edit/motion.h"
#include "input/bindings.h"
#include "terminal/terminal.h"

namespace tovelin
{

constexpr int INDENT_LIMIT = 127; // leading blanks copied onto a new line

static bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}

static int charBeforeDot()
{
    const Window* w = currentWindow;
    return w->dotOffset > 0 ? w->dotLine->text[w->dotOffset - 1] : -1;
}

// Nothing but spaces and tabs stands before dot on its line.
static bool onlyBlanksBeforeDot()
{
    const Window* w = currentWindow;
    for (int32_t i = 0; i < w->dotOffset; ++i)
        if (!isBlank(w->dotLine->text[i]))
            return false;
    return true;
}

// Drops the blanks before dot, breaks the line, and on a new empty line repeats the
// indentation of the nearest line with text above, one tab stop deeper after a "{".
int cModeNewline()
{
    while (isBlank(charBeforeDot()))
        if (runCommand(deletePreviousCharacter, FALSE, 1) != TRUE)
            return FALSE;
    bool brace = charBeforeDot() == '{';
    if (lineNewline() != TRUE)
        return FALSE;
    if (currentWindow->dotLine->used != 0)
        return TRUE;

    Line* header = currentBuffer->headerLine;
    Line* above = currentWindow->dotLine;
    while (above != header && above->used == 0)
        above = above->prev;
    char indent[INDENT_LIMIT + 1];
    int count = 0;
    if (above != header)
        while (count < above->used && count < INDENT_LIMIT && isBlank(above->text[count])) {
            indent[count] = (char)above->text[count];
            ++count;
        }
    indent[count] = '\0';
    if (lineInsertString(indent) != TRUE)
        return FALSE;
    if (brace)
        handleTab(FALSE, 1);
    return TRUE;
}

static int openingFence(int c)
{
    switch (c) {
    case '}':
        return '{';
    case ')':
        return '(';
    case ']':
        return '[';
    default:
        return 0;
    }
}

// The line holding the fence that opens the one about to be typed at dot, or null.
// The scan goes back from the character before dot to the start of the buffer.
static Line* openingLine(int c, int o)
{
    Window* w = currentWindow;
    Line* header = currentBuffer->headerLine;
    Line* line = w->dotLine;
    int32_t offset = w->dotOffset;
    int depth = 1;
    for (;;) {
        if (offset == 0) {
            line = line->prev;
            if (line == header)
                return nullptr;
            offset = line->used; // the line end reads as the byte 13, which is no fence
            continue;
        }
        int ch = line->text[--offset];
        if (ch == c)
            ++depth;
        else if (ch == o && --depth == 0)
            return line;
    }
}

// Brings dot, which has only blanks before it, to the given column.
static int indentTo(int32_t target)
{
    for (;;) {
        int32_t column = currentColumn(false);
        if (column == target)
            return TRUE;
        if (column > target) {
            if (runCommand(deletePreviousCharacter, FALSE, 1) != TRUE)
                return FALSE;
            continue;
        }
        while (target - currentColumn(false) >= hardtab)
            if (lineInsert(1, '\t') != TRUE)
                return FALSE;
        int32_t spaces = target - currentColumn(false);
        if (spaces > 0 && lineInsert(spaces, ' ') != TRUE)
            return FALSE;
    }
}

// A closing fence typed on a blank line goes to the indentation of the line holding
// its opening fence.
int cModeCloseBrace(int n, int c)
{
    if (!onlyBlanksBeforeDot())
        return lineInsert(n, c);
    int o = openingFence(c);
    if (!o)
        return FALSE;
    Line* line = openingLine(c, o);
    if (line) {
        int32_t target = 0;
        for (int32_t i = 0; i < line->used && isBlank(line->text[i]); ++i)
            target = nextColumn(line->text[i], target);
        if (indentTo(target) != TRUE)
            return FALSE;
    }
    return lineInsert(n, c);
}

// A "#" typed after nothing but blanks goes to column 0.
int cModeHash()
{
    if (onlyBlanksBeforeDot())
        while (currentWindow->dotOffset > 0)
            if (runCommand(deletePreviousCharacter, FALSE, 1) != TRUE)
                return FALSE;
    return lineInsert(1, '#');
}

// Keeps the cursor where dot is for $tpause redisplays. Each one is followed by a
// short wait, so that the fence shows for about half a second with the default of
// 100 on any terminal, however fast; a typed key ends the pause at once.
static void pauseOnFence()
{
    const struct timespec wait = {0, 5 * 1000 * 1000};
    for (int i = 0; i < term.fencePause; ++i) {
        update(false);
        if (terminalTypeahead && terminalTypeahead())
            break;
        nanosleep(&wait, nullptr);
    }
}

// Shows the cursor for a moment on the fence that the closing fence c before dot
// matches, when that fence is on the window's visible lines.
int showMatchingFence(int c)
{
    update(false);
    Window* w = currentWindow;
    Line* savedLine = w->dotLine;
    int32_t savedOffset = w->dotOffset;
    int o = c == ')' ? '(' : c == '}' ? '{' : '[';
    Line* limit = w->topLine->prev;
    Line* first = firstLine(currentBuffer);
    backwardCharacter(FALSE, 1);
    int depth = 1;
    while (depth > 0) {
        if (w->dotLine == limit)
            break;
        backwardCharacter(FALSE, 1);
        int ch = charAtDot();
        if (ch == c)
            ++depth;
        else if (ch == o)
            --depth;
        if (w->dotLine == first && w->dotOffset == 0)
            break;
    }
    if (depth == 0)
        pauseOnFence();
    w->dotLine = savedLine;
    w->dotOffset = savedOffset;
    return TRUE;
}

} // namespace tovelin
