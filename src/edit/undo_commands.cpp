/*
 * Steps through the current buffer's undo history and brings the changed flag and the windows'
 * redraw flags into line with the result. Undo and redo share one walk that differs in direction.
 */
#include "edit/undo_commands.h"

#include "core/line.h"
#include "core/undo.h"
#include "display/message.h"
#include "input/input.h"
#include "terminal/terminal.h"

namespace tovelin
{

// Walks n steps of the history; a negative count walks the other way.
static int walkHistory(int n, bool redo)
{
    if (currentBuffer->modes & MODE_VIEW)
        return refuseInView();
    if (n < 0) {
        n = -n;
        redo = !redo;
    }
    int done = 0;
    UndoOutcome outcome = UndoOutcome::DONE;
    // Stops at the first step that does not succeed. With n at 5 and 3 steps available, done is 3
    // and outcome is NOTHING: the flags below are updated for those 3, yet the command beeps and
    // returns FALSE. An n of 0 takes no step and counts as done.
    while (done < n && (outcome = undoStep(redo)) == UndoOutcome::DONE)
        ++done;
    if (done > 0) {
        // The changed flag follows the text: back at the saved text it clears.
        if (undoAtSavedText())
            currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
        else
            currentBuffer->flags |= BUFFER_CHANGED;
        forEachWindow([](Window* w) {
            if (w->buffer == currentBuffer)
                w->flags |= WINDOW_MODE;
        });
        currentWindow->flags |= WINDOW_MOVE;
    }
    switch (outcome) {
    case UndoOutcome::DONE:
        // The wording follows redo after a negative count has flipped it, so undoing by -1 reports
        // a redo.
        messageWrite(redo ? "[Redo]" : "[Undo]");
        return TRUE;
    case UndoOutcome::NOTHING:
        messageWrite(redo ? "[Nothing to redo]" : "[Nothing to undo]");
        break;
    case UndoOutcome::OUTSIDE_NARROWING:
        messageWrite("[Undo outside the narrowed region]");
        break;
    case UndoOutcome::FAILED:
        messageWrite("%%Undo failed, the text is as it was");
        break;
    }
    term.beep();
    return FALSE;
}

int undoChange(int, int n)
{
    return walkHistory(n, false);
}

int redoChange(int, int n)
{
    return walkHistory(n, true);
}

int askChangeTooLarge()
{
    return askYesNo("Change too large to undo; continue");
}

} // namespace tovelin
