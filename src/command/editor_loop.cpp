#include "command/editor_loop.h"

#include "core/buffer.h"
#include "core/chars.h"
#include "core/check.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/undo.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "edit/cmode.h"
#include "edit/motion.h"
#include "file/files.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "mouse/mouse.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/display_commands.h"

namespace tovelin
{

static bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// META digits: ESC 1 2 gives an argument of 12 when M-1 is unbound.
static int collectMetaDigits(int& c, int& n)
{
    int sign = 1;
    n = 0;
    c &= ~KEY_META;
    while (isDigit(c) || c == '-') {
        if (c == '-') {
            if (sign == -1 || n != 0)
                break;
            sign = -1;
        } else {
            n = (int16_t)(10 * n + (c - '0'));
        }
        if (n == 0 && sign == -1)
            messageWrite("Arg:");
        else
            messageWrite("Arg: %d", n * sign);
        c = readCommandKey();
    }
    n = (int16_t)(n * sign);
    return TRUE;
}

// ^U arguments: 4, 16, 64 ..., digits, or "-".
static void collectRepeatArgument(int& c, int& n)
{
    n = 4;
    int state = 0; // 0 still the default, 1 digits typed, -1 minus typed
    messageWrite("Arg: 4");
    for (;;) {
        c = readCommandKey();
        if (c == repeatKey) {
            int16_t product = (int16_t)(4 * n);
            n = (product > 0) == (n > 0) ? product : 1;
        } else if (c == '-') {
            if (state != 0)
                break;
            n = 0;
            state = -1;
        } else if (isDigit(c)) {
            if (state == 0) {
                n = 0;
                state = 1;
            }
            n = (int16_t)(10 * n + (c - '0'));
        } else {
            break;
        }
        if (state >= 0)
            messageWrite("Arg: %d", n);
        else
            messageWrite("Arg: %d", n == 0 ? -1 : -n);
    }
    if (state == -1)
        n = n == 0 ? -1 : (int16_t)-n;
}

// The failure message began with a line feed: it moves up one row, onto the
// mode line above, so that it stays in view while the message line asks for
// a key (messages written since, such as a file read at start-up, do not
// hide it); the full redraw afterwards puts the mode line back.
static void showPressAnyKey()
{
    const char* failure = macroErrorText;
    if (failure[0] && term.lastRow > 0) {
        term.setForeground(globalForeground);
        term.setBackground(globalBackground);
        term.moveCursor(term.lastRow - 1, 0);
        for (int column = 0; failure[column] && column + 1 < term.columns; ++column) {
            unsigned char c = (unsigned char)failure[column];
            term.putChar(c < 0x20 || c == 0x7F ? '?' : c);
        }
        term.eraseToEndOfLine();
        cursorRow = cursorColumn = 1000; // the cursor is no longer where placeCursor left it
    }
    messageForce("\n--- Press any key to Continue ---");
    readKey();
    screenGarbage = true;
    update(false);
    messageErase();
    macroErrorShown = false;
    macroErrorText[0] = '\0';
}

// A command that fails while a keyboard macro plays ends the playback, as a
// typed failure would have stopped the user: the rest of the keys would run
// on a dot the macro was not written for.
static void stopFailedPlayback()
{
    bool keysLeft = keyMacroPosition < keyMacroEnd || keyMacroRepeat > 1;
    int done = keyMacroTimes - keyMacroRepeat;
    keyMacroMode = STOP;
    if (keysLeft)
        messageWrite("[Macro stopped by a failing command after %d of %d repetitions]", done,
                     keyMacroTimes);
}

int editorLoop()
{
    lastCommandFlags = 0;
    for (;;) {
        if (macroErrorShown)
            showPressAnyKey();
        if (exitRequested)
            return exitStatus;
        // Each key is one step of undo; a keyboard macro's playback is one step all along.
        if (keyMacroMode != PLAY)
            undoBoundary();

        uint16_t saved = lastCommandFlags;
        runBinding(&cmdHook, FALSE, 1);
        lastCommandFlags = saved;

        // The clock and dot's position in the mode lines follow each key, unless
        // more keys are already waiting.
        bool keysWaiting = terminalTypeahead && terminalTypeahead();
        if (timeflag && !keysWaiting && currentTimeText() != lastTimeShown)
            markModeLines();
        if (posflag && !keysWaiting)
            markModeLines();

        update(false);
        discmd = 1;
        disinp = 1;
        if (keyMacroMode != PLAY)
            clearInterrupt();
        int c = readCommandKey();
        if (exitRequested)
            continue; // asked for while the key was read (input ended, or a signal)
        if (messagePresent) {
            messageErase();
            update(false);
        }

        int f = FALSE;
        int n = 1;
        if (pendingPrefix) {
            if (isLower(c & 0xFF))
                c = (c & 0xFF00) | toUpper(c & 0xFF);
            c |= pendingPrefix;
            f = prefixFlag;
            n = prefixCount;
            pendingPrefix = 0;
        }
        int plain = c & ~KEY_META;
        if ((c & KEY_META) && (isDigit(plain) || plain == '-') && !findBinding(c)) {
            f = TRUE;
            collectMetaDigits(c, n);
        }
        if (c == repeatKey) {
            f = TRUE;
            collectRepeatArgument(c, n);
        }
        if (execute(c, f, n) != TRUE && keyMacroMode == PLAY)
            stopFailedPlayback();
        checkEditor();
    }
}

// Removes the character at dot before typing over it in OVER or REP mode.
static void overwriteAtDot()
{
    Buffer* b = currentBuffer;
    Window* w = currentWindow;
    if (!(b->modes & (MODE_OVER | MODE_REP)) || w->dotOffset >= w->dotLine->used)
        return;
    bool tab = w->dotLine->text[w->dotOffset] == '\t';
    if ((b->modes & MODE_REP) || !tab || currentColumn(false) % hardtab == hardtab - 1)
        lineDelete(nextCharacter(w->dotLine->text, w->dotLine->used, w->dotOffset) - w->dotOffset,
                   false);
}

// Inserts a typed character n times; in CMODE a closing brace re-indents, a "#"
// goes to column 0, and a closing fence shows its opening one for a moment.
static int insertTyped(int c, int n)
{
    bool cmode = (currentBuffer->modes & MODE_CMODE) != 0;
    int status;
    if (cmode && c == '}')
        status = cModeCloseBrace(n, c);
    else if (cmode && c == '#')
        status = cModeHash();
    else
        status = lineInsert(n, c);
    if (cmode && status == TRUE && (c == '}' || c == ')' || c == ']'))
        showMatchingFence(c);
    return status;
}

// A paste goes in as the text it is, whatever the buffer's modes would do to
// typed keys, as one change; a numeric argument does not repeat it.
static int insertPaste()
{
    thisCommandFlags = 0;
    int status = lineInsertText(pastedText.data(), pastedText.size());
    lastCommandFlags = thisCommandFlags;
    return status;
}

int execute(int c, int f, int n)
{
    if (c == KEY_PASTE)
        return insertPaste();
    KeyBinding* binding = findBinding(c);
    if (binding) {
        if (binding->kind == BINDING_COMMAND &&
            (binding->command == metaPrefix || binding->command == ctlxPrefix))
            return runBinding(binding, f, n);
        thisCommandFlags = 0;
        int status = runBinding(binding, f, n);
        lastCommandFlags = thisCommandFlags;
        return status;
    }

    if (c == ' ' && (currentBuffer->modes & MODE_WRAP) && fillcol > 0 && n >= 0 &&
        currentColumn(false) > fillcol && !(currentBuffer->modes & MODE_VIEW))
        runBinding(&wrapHook, FALSE, 1);

    if (isWheelKey(c))
        return mouseWheel(c);
    if (c < 0x20 || c > 0xFF) {
        term.beep();
        messageWrite("[Key not bound]");
        lastCommandFlags = 0;
        return FALSE;
    }
    if (n <= 0) {
        lastCommandFlags = 0;
        return n == 0 ? TRUE : FALSE;
    }
    thisCommandFlags = 0;
    std::string typed = readTypedCharacter(c);
    undoTyping(n, isWordChar(c));
    overwriteAtDot();
    int status = TRUE;
    if (typed.size() == 1)
        status = insertTyped(c, n);
    else
        for (int k = 0; k < n && status == TRUE; ++k)
            status = lineInsertString(typed.c_str());
    if ((currentBuffer->modes & MODE_ASAVE) && --acount <= 0) {
        updateScreen(FALSE, 1);
        runCommand(saveFile, FALSE, 0);
        acount = asave;
    }
    lastCommandFlags = thisCommandFlags;
    return status;
}

} // namespace tovelin
