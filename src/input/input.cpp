#include "input/input.h"

#include <cstring>

#include "core/chars.h"
#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "display/display.h"
#include "display/message.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "terminal/interrupt.h"
#include "terminal/keydecode.h"
#include "terminal/terminal.h"

namespace tovelin
{

InputState inputState;

// The lowest key reader: the pushed-back key, keyboard-macro playback, the
// terminal, and recording.
int readKey()
{
    // A key a pop-up list read and left for the next command was recorded, or
    // came from the macro playing, when the list read it.
    if (pushedBackKey >= 0) {
        lastKey = pushedBackKey;
        pushedBackKey = -1;
        return lastKey;
    }
    if (keyMacroMode == PLAY) {
        if (workInterrupted(true)) {
            keyMacroMode = STOP; // the abort key typed during a playback ends it
            return abortKey;
        }
        if (keyMacroPosition < keyMacroEnd)
            return keyMacroBuffer[keyMacroPosition++];
        if (--keyMacroRepeat >= 1 && keyMacroEnd > 0) {
            keyMacroPosition = 0;
            return keyMacroBuffer[keyMacroPosition++];
        }
        keyMacroMode = STOP;
        update(false);
    }
    if (waitingForKey)
        waitingForKey();
    int c = term.getChar();
    lastKey = c;
    if (keyMacroMode == RECORD) {
        keyMacroBuffer[keyMacroPosition++] = (uint16_t)c;
        keyMacroEnd = keyMacroPosition;
        if (keyMacroPosition >= KEY_MACRO_SIZE - 1) {
            keyMacroMode = STOP;
            term.beep();
        }
    }
    return c;
}

// Gives back the value readKey has just returned, so that the next read returns it again.
static void unreadKey(int c)
{
    if (keyMacroMode == PLAY && keyMacroPosition > 0) {
        --keyMacroPosition;
        return;
    }
    if (keyMacroMode == RECORD && keyMacroPosition > 0)
        keyMacroEnd = --keyMacroPosition;
    pushedBackKey = c;
}

std::string readTypedCharacter(int first)
{
    std::string bytes(1, (char)first);
    if (!utf8 || first < 0xC2 || first > 0xF4)
        return bytes;
    size_t length = first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    while (bytes.size() < length) {
        int c = readKey();
        if (c > 0xFF || (c & 0xC0) != 0x80) {
            unreadKey(c);
            break;
        }
        bytes += (char)c;
    }
    return bytes;
}

static_assert(KEY_PASTE == PASTE_START_CODE, "the paste key is the code that starts a paste");

// The text of a paste, up to the code that ends it; each byte is one input
// value, as typed keys are, so that a keyboard macro replays the paste as a
// paste. Returns how many values it read.
static int readPastedText()
{
    pastedText.clear();
    int entries = 0;
    for (;;) {
        int c = readKey();
        ++entries;
        if (c != KEY_EXTENDED_PREFIX) {
            pastedText += (char)c;
            continue;
        }
        int code = readKey() << 8;
        code |= readKey();
        entries += 2;
        if (code == PASTE_END_CODE)
            return entries;
        if (code == 0)
            pastedText += '\0';
    }
}

int readCommandKey()
{
    bool recording = keyMacroMode == RECORD;
    int keyStart = keyMacroPosition;
    int entries = 1;
    int c = readKey();
    if (c == KEY_EXTENDED_PREFIX) {
        int high = readKey();
        if (high & (KEY_MOUSE >> 8)) {
            mouseColumn = readKey();
            mouseRow = readKey();
            entries += 2;
        }
        int low = readKey();
        entries += 2;
        c = (high << 8) | low;
        if (c == KEY_PASTE)
            entries += readPastedText();
    }
    // A recording that filled up in the middle of a function key or a mouse
    // event ends before that key: played back, the cut sequence would take
    // the next typed key as its missing bytes.
    if (recording && keyMacroMode == STOP && keyMacroEnd - keyStart < entries)
        keyMacroEnd = keyStart;
    int low = c & 0xFF;
    if (low < 0x20 || low == 0x7F)
        c = (c & 0xFF00) | KEY_CTRL | (low ^ 0x40);
    return c;
}

static bool runsCommand(int key, CommandFunction function)
{
    KeyBinding* binding = findBinding(key);
    return binding && binding->kind == BINDING_COMMAND && binding->command == function;
}

static int upperLetter(int key)
{
    if (isLower(key & 0xFF))
        key = (key & 0xFF00) | toUpper(key & 0xFF);
    return key;
}

int readPrefixedKey()
{
    int key = readCommandKey();
    if (runsCommand(key, metaPrefix))
        return upperLetter(readCommandKey()) | KEY_META;
    if (runsCommand(key, ctlxPrefix))
        return upperLetter(readCommandKey()) | KEY_CTLX;
    return key;
}

int keyToChar(int key)
{
    if (key & KEY_CTRL)
        return key ^ 0x0140;
    if (key & KEY_SPEC)
        return key & 0xFF;
    return key;
}

int charToKey(int c)
{
    if ((c >= 0x00 && c <= 0x1F) || c == 0x7F)
        return KEY_CTRL | (c ^ 0x40);
    return c;
}

int askYesNo(const char* question)
{
    char text[128];
    copyBounded(text, question, 119);
    strcat(text, " [y/n]? ");
    messageWrite("%s", text);
    int key = readPrefixedKey();
    if (key == abortKey)
        return ABORT;
    if ((key & 0xFF) == 'y' || (key & 0xFF) == 'Y')
        return (key & ~KEY_SHIFT & 0xFF00) == 0 ? TRUE : FALSE;
    return FALSE;
}

} // namespace tovelin
