#include "search/isearch.h"

#include <cstring>
#include <string>

#include "core/chars.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "edit/editing.h"
#include "edit/motion.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "search/pattern.h"
#include "search/search.h"
#include "terminal/terminal.h"

namespace tovelin
{

IsearchState isearchState;
static uint16_t (&keyRecord)[KEY_RECORD_SIZE] = isearchState.keyRecord;
static int16_t& recordCount = isearchState.recordCount;
static int16_t& replayPosition = isearchState.replayPosition;
static int& pushedBack = isearchState.pushedBack;
static int (*&realGetChar)() = isearchState.realGetChar;
static char (&savedPattern)[PATTERN_SIZE] = isearchState.savedPattern;

static int pushedBackGetChar()
{
    term.getChar = realGetChar;
    int key = pushedBack;
    pushedBack = -1;
    return key;
}

// While a keyboard macro records, the key is recorded a second time when the
// editor loop reads it back; so a macro being played holds it once more, and
// the loop takes it from there.
void pushBackKey(int key)
{
    if (pushedBack >= 0 || keyMacroMode == PLAY)
        return;
    pushedBack = key;
    realGetChar = term.getChar;
    term.getChar = pushedBackGetChar;
}

void isearchTeardown()
{
    if (term.getChar == pushedBackGetChar)
        term.getChar = realGetChar;
    isearchState = {};
}

static int upperLetter(int key)
{
    return (key & 0xFF00) | toUpper(key & 0xFF);
}

static CommandFunction boundCommand(int key)
{
    KeyBinding* binding = findBinding(key);
    if (!binding || binding->kind != BINDING_COMMAND)
        return nullptr;
    return binding->command;
}

// Text pasted while searching goes into the pattern, each character as if
// typed and quoted, a line end (CR, LF or CR LF) as one CR, NULs left out:
// it is recorded as those keys and replayed from the record at once. A paste
// that does not fit in the record ends the search, as a key too many does.
static int pastedSearchKeys()
{
    std::string keys;
    const std::string& text = pastedText;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (c != '\0')
            keys += c == '\n' ? '\r' : c;
    }
    if (keys.empty())
        return 0;
    if (recordCount + 2 * keys.size() > KEY_RECORD_SIZE - 2) {
        messageWrite("? command too long");
        return isterm;
    }
    int first = recordCount;
    for (char c : keys) {
        keyRecord[recordCount++] = (uint16_t)quoteKey;
        keyRecord[recordCount++] = (uint16_t)charToKey((unsigned char)c);
    }
    keyRecord[recordCount] = 0;
    replayPosition = (int16_t)(first + 1);
    return keyRecord[first];
}

// The next key of the search: replayed from the record, or read and recorded.
static int nextSearchKey()
{
    if (replayPosition != -1) {
        int key = keyRecord[replayPosition++];
        if (key != 0)
            return key;
        replayPosition = -1;
    }
    update(false);
    if (posflag)
        markModeLines();
    if (recordCount > KEY_RECORD_SIZE - 2) {
        messageWrite("? command too long");
        return isterm;
    }
    int key = readCommandKey();
    if (key == KEY_PASTE)
        return (key = pastedSearchKeys()) != 0 ? key : nextSearchKey();
    if (key == isterm)
        return key;
    CommandFunction command = boundCommand(key);
    if (command == metaPrefix)
        key = upperLetter(readCommandKey()) | KEY_META;
    else if (command == ctlxPrefix)
        key = upperLetter(readCommandKey()) | KEY_CTLX;
    keyRecord[recordCount++] = (uint16_t)key;
    keyRecord[recordCount] = 0;
    return key;
}

static int searchMore(int direction)
{
    buildSkipTables();
    int status = plainScan(direction, direction == FORWARD, 1);
    if (status == FALSE)
        term.beep();
    return status;
}

// Whether the pattern, just grown by c, still fits at dot; else searches on.
static int checkNext(int c, int direction)
{
    Line* line = currentWindow->dotLine;
    int32_t offset = currentWindow->dotOffset;
    if (direction == FORWARD) {
        if (!atBufferEdge(line, offset, FORWARD) &&
            charsMatch(nextCharacter(line, offset, FORWARD), c)) {
            currentWindow->dotLine = line;
            currentWindow->dotOffset = offset;
            currentWindow->flags |= WINDOW_MOVE;
            return TRUE;
        }
    } else {
        const char* p = searchPattern;
        while (*p && !atBufferEdge(line, offset, FORWARD) &&
               charsMatch(nextCharacter(line, offset, FORWARD), (unsigned char)*p))
            ++p;
        if (!*p)
            return TRUE;
    }
    return searchMore(direction);
}

// Ends the search; the pattern left behind is ready for the next hunt.
static int endSearch(int status, bool rebuild)
{
    if (rebuild)
        buildSkipTables();
    dropCompiledPattern(); // the compiled lists were for an older pattern
    mouseMovesAllowed = 1;
    return status;
}

// Echoes the whole current pattern after the prompt, cut with "$" at column 64.
static int echoPattern(int column)
{
    for (const char* p = searchPattern; *p; ++p) {
        if (column >= 64) {
            echoVisible('$', column);
            return column + 1;
        }
        column = echoVisible((unsigned char)*p, column);
    }
    return column;
}

int incrementalSearch(int direction)
{
    replayPosition = -1;
    recordCount = 0;
    keyRecord[0] = 0;
    copyBounded(savedPattern, searchPattern, PATTERN_SIZE - 1);
    Line* startLine = currentWindow->dotLine;
    int32_t startOffset = currentWindow->dotOffset;
    int startDirection = direction;
    mouseMovesAllowed = 0;
    for (;;) { // starts over after a deletion, replaying the keys kept
        int column = commandLineMode ? 0 : showSearchPrompt("ISearch: ", searchPattern, isterm);
        int typed = 0;
        int status = TRUE;
        bool restart = false;
        while (!restart) {
            int key = nextSearchKey();
            int c = keyToChar(key);
            if (key == isterm)
                return endSearch(TRUE, true);
            if (key == abortKey) {
                currentWindow->dotLine = startLine;
                currentWindow->dotOffset = startOffset;
                currentWindow->flags |= WINDOW_MOVE;
                update(false);
                return endSearch(FALSE, true);
            }
            if (key == quoteKey) {
                c = keyToChar(nextSearchKey());
            } else if ((key > 0xFF || key == 0) && c != '\t' && c != '\r') {
                CommandFunction command = boundCommand(key);
                bool forward = command == searchForward || command == huntForward ||
                               command == forwardIncrementalSearch;
                bool backward = command == searchReverse || command == huntBackward ||
                                command == reverseIncrementalSearch;
                if (forward || backward) {
                    direction = forward ? FORWARD : BACKWARD;
                    if (typed == 0) {
                        typed = (int)strlen(searchPattern);
                        column = echoPattern(column);
                    }
                    status = searchMore(direction);
                    continue;
                }
                if (command == deletePreviousCharacter) {
                    if (recordCount <= 1)
                        return endSearch(TRUE, false);
                    recordCount = (int16_t)(recordCount - 2);
                    if (recordCount > 0 && keyRecord[recordCount - 1] == quoteKey)
                        --recordCount;
                    keyRecord[recordCount] = 0;
                    currentWindow->dotLine = startLine;
                    currentWindow->dotOffset = startOffset;
                    currentWindow->flags |= WINDOW_MOVE;
                    direction = startDirection;
                    copyBounded(searchPattern, savedPattern, PATTERN_SIZE - 1);
                    buildSkipTables();
                    replayPosition = 0;
                    restart = true;
                    continue;
                }
                pushBackKey(key);
                return endSearch(TRUE, true);
            }
            if ((c & 0xFF) == 0)
                continue; // a NUL would end the pattern early
            searchPattern[typed++] = (char)c;
            if (typed >= PATTERN_SIZE) {
                messageWrite("? Search string too long");
                copyBounded(searchPattern, savedPattern, PATTERN_SIZE - 1);
                return endSearch(FALSE, true);
            }
            searchPattern[typed] = '\0';
            term.setForeground(globalForeground);
            term.setBackground(globalBackground);
            column = echoVisible(c & 0xFF, column);
            if (status == FALSE)
                term.beep();
            else
                status = checkNext(c & 0xFF, direction);
        }
    }
}

static int runIncrementalSearch(int direction)
{
    int status = incrementalSearch(direction);
    if (status == TRUE)
        messageErase();
    else
        messageWrite("[search failed]");
    return status;
}

int forwardIncrementalSearch(int, int)
{
    return runIncrementalSearch(FORWARD);
}

int reverseIncrementalSearch(int f, int)
{
    backwardCharacter(f, 1);
    return runIncrementalSearch(BACKWARD);
}

} // namespace tovelin
