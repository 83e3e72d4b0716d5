#include "edit/motion.h"

#include "core/records.h"
#include "core/width.h"

namespace tovelin
{

int32_t currentColumn(bool leadingBlanks)
{
    const Line* line = currentWindow->dotLine;
    int32_t column = 0;
    for (int32_t i = 0; i < currentWindow->dotOffset; ++i) {
        int c = line->text[i];
        if (leadingBlanks && c != ' ' && c != '\t')
            break;
        column = nextColumn(c, column);
    }
    return column;
}

// Moves dot n characters forward; a line end counts as one character.
int forwardCharacter(int f, int n)
{
    if (n < 0)
        return backwardCharacter(f, -n);
    while (n--) {
        Window* w = currentWindow;
        if (w->dotOffset == w->dotLine->used) {
            if (w->dotLine == currentBuffer->headerLine)
                return FALSE;
            w->dotLine = w->dotLine->next;
            w->dotOffset = 0;
            w->flags |= WINDOW_MOVE;
        } else {
            ++w->dotOffset;
        }
    }
    return TRUE;
}

// Moves dot n characters back; a negative count moves forward.
int backwardCharacter(int f, int n)
{
    if (n < 0)
        return forwardCharacter(f, -n);
    while (n--) {
        Window* w = currentWindow;
        if (w->dotOffset == 0) {
            if (w->dotLine->prev == currentBuffer->headerLine)
                return FALSE;
            w->dotLine = w->dotLine->prev;
            w->dotOffset = w->dotLine->used;
            w->flags |= WINDOW_MOVE;
        } else {
            --w->dotOffset;
        }
    }
    return TRUE;
}

} // namespace tovelin
