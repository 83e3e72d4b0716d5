#include "command/hooks.h"

#include <string>

#include "core/hooks.h"
#include "display/display.h"
#include "display/message.h"
#include "file/files.h"
#include "file/lock.h"
#include "file/save_files.h"
#include "macro/exec.h"
#include "macro/values.h"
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
        ttyCursorPosition(row, column);
        messageWrite("%s", text.c_str());
        if (!cursorOnMessageLine)
            placeCursor(row, column);
        term.flush();
    }
}

void installHooks()
{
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
    runMacroBinding = runMacroBuffer;
    lineTextListener = syntaxLineChanged;
    replyFromCommandLine = commandLineArgument;
    showCompletionList = showList;
    releaseAllLocks = releaseFileLocks;
    saveBuffersAfterHangup = writeSaveFiles;
    redrawTerminal = redrawForTerminal;
}

} // namespace tovelin
