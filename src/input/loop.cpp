/*
 * Holds the editor loop's state and the commands that steer it through shared variables instead of
 * doing the work themselves. The macro commands set keyMacroMode, which readKey obeys by recording
 * or replaying keys; the prefix commands leave bits for the next key, and leaving the editor only
 * raises a request.
 */
#include "input/loop.h"

#include "core/buffer.h"
#include "core/chars.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "input/bindings.h"
#include "input/input.h"
#include "terminal/terminal.h"

namespace tovelin
{

LoopState loopState;

int requestExit(int status)
{
    exitStatus = status;
    exitRequested = true;
    return TRUE;
}

int abortCommand(int, int)
{
    term.beep();
    keyMacroMode = STOP;
    messageWrite("[Aborted]");
    return ABORT;
}

int beginMacro(int, int)
{
    if (keyMacroMode != STOP) {
        messageWrite("%%Macro already active");
        return FALSE;
    }
    messageWrite("[Start macro]");
    // Moving the end to 0 discards the previous macro.
    keyMacroPosition = keyMacroEnd = 0;
    keyMacroMode = RECORD;
    return TRUE;
}

int endMacro(int, int)
{
    if (keyMacroMode == STOP) {
        messageWrite("%%Macro not active");
        return FALSE;
    }
    // During playback the mode stays PLAY: readKey also recorded the keys that ran this command,
    // and replaying them must not cut off the remaining repeats.
    if (keyMacroMode == RECORD) {
        messageWrite("[End macro]");
        keyMacroMode = STOP;
    }
    return TRUE;
}

int executeMacro(int, int n)
{
    if (keyMacroMode != STOP) {
        messageWrite("%%Macro already active");
        return FALSE;
    }
    // readKey lowers the repeat count only after a pass, so a count of 0 let through would still
    // play once.
    if (n <= 0)
        return TRUE;
    keyMacroRepeat = keyMacroTimes = n;
    keyMacroPosition = 0;
    keyMacroMode = PLAY;
    return TRUE;
}

int metaPrefix(int f, int n)
{
    // The bits are added, so one prefix can follow another.
    pendingPrefix |= KEY_META;
    prefixCount = n;
    prefixFlag = f;
    return TRUE;
}

int ctlxPrefix(int f, int n)
{
    pendingPrefix |= KEY_CTLX;
    prefixCount = n;
    prefixFlag = f;
    return TRUE;
}

int universalArgument(int, int)
{
    return TRUE;
}

int nop(int, int)
{
    return TRUE;
}

int exitTovel(int f, int n)
{
    // An argument skips the question; any answer but yes is returned with no exit requested.
    if (!f && anyChangedBuffer()) {
        int answer = askYesNo("Modified buffers exist. Leave anyway");
        if (answer != TRUE) {
            messageErase();
            return answer;
        }
    }
    // If the locks cannot be released, the terminal is closed here, leavingEditor is not called
    // and the exit status is 1.
    if (releaseAllLocks && releaseAllLocks() != TRUE) {
        term.putChar('\n');
        term.putChar('\r');
        term.close();
        term.keyboardClose();
        requestExit(1);
    } else {
        if (leavingEditor)
            leavingEditor();
        requestExit(f ? n : 0);
    }
    messageErase();
    return TRUE;
}

} // namespace tovelin
