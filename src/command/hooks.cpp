/*
 * Connects the calls that lower layers make through replaceable hooks to the functions that answer
 * them, and selects the command table with its count. Most answers come from other modules; the
 * terminal redraw and the test for bound mouse movements are written here, beside a few small
 * lambdas. Installing only assigns and runs none of the answers, so a repeat leaves the same
 * state.
 */
#include "command/hooks.h"

#include <string>

#include "command/command_table.h"

#include "core/hooks.h"
#include "display/display.h"
#include "display/message.h"
#include "edit/undo_commands.h"
#include "file/files.h"
#include "file/journal.h"
#include "file/lock.h"
#include "file/save_files.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "macro/exec.h"
#include "macro/values.h"
#include "mouse/mouse.h"
#include "syntax/highlight.h"
#include "terminal/terminal.h"
#include "terminal/tty.h"
#include "view/popup.h"
#include "view/screen.h"

namespace tovelin
{

// The redraw clears the message line; a message or a prompt on it is shown
// again, and the cursor goes back to where it was waiting.
static void redrawForTerminal(bool resized, bool redraw, int lastRow, int columns,
                              bool cursorOnMessageLine)
{
    // Message and text are saved before any repaint can clear them; the string is a copy of its
    // own.
    bool hadMessage = messagePresent;
    std::string text = lastMessage;
    if (resized)
        displayResize(lastRow, columns);
    if (!redraw)
        return;
    screenGarbage = true;
    update(true);
    if (hadMessage) {
        int row, column;
        // The position is read after the repaint and before messageWrite moves the cursor. A
        // prompt keeps the cursor on the message line, so it is not put back then.
        ttyCursorPosition(row, column);
        // The text goes through "%s" because a message holding "50%d" would otherwise be read as a
        // format.
        messageWrite("%s", text.c_str());
        if (!cursorOnMessageLine)
            placeCursor(row, column);
        term.flush();
    }
}

// Whether a mouse movement with no button held runs anything but mouse-move.
static bool mouseMovesBoundToCommand()
{
    // mouse-move follows drags only, which the terminal reports anyway.
    for (int key : {KEY_MOUSE | 'm', KEY_MOUSE | KEY_SHIFT | 'm', KEY_MOUSE | KEY_CTRL | 'm',
                    KEY_MOUSE | KEY_SHIFT | KEY_CTRL | 'm'}) {
        const KeyBinding* b = findBinding(key);
        // An unbound key gives null and does not count, nor does mouseMove; a stored macro does,
        // whatever it runs. One such key among the four is enough.
        if (b && !(b->kind == BINDING_COMMAND && b->command == mouseMove))
            return true;
    }
    return false;
}

void installHooks()
{
    commandTable = builtInCommands;
    commandCount = builtInCommandCount;
    readBufferFile = readFileFirstShown;
    checkShownFile = offerReread;
    reportMessage = [](const char* text, bool force) {
        if (force)
            messageForce(text);
        else
            messageWrite(text);
    };
    reportRefusal = [](const char* text) {
        term.beep();
        messageWrite(text);
    };
    askUndoTooLarge = askChangeTooLarge;
    journalChange = journalRecordChange;
    journalDiscarded = journalDiscard;
    journalYank = journalYankStep;
    waitingForKey = journalHandOver;
    // On ended input, main.cpp calls this before releaseAllLocks, so the journals are flushed
    // while the locks are still held.
    keepJournals = [] { journalFlush(); };
    leavingEditor = journalExit;
    runMacroBinding = runMacroBuffer;
    lineTextListener = syntaxLineChanged;
    replyFromCommandLine = commandLineArgument;
    showCompletionList = showList;
    releaseAllLocks = releaseFileLocks;
    saveBuffersAfterHangup = writeSaveFiles;
    redrawTerminal = redrawForTerminal;
    mouseMovesBound = mouseMovesBoundToCommand;
}

} // namespace tovelin
