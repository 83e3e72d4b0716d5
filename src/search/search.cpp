/*
 * Prompts for a pattern, prepares it and looks for it in either direction. A search command runs
 * readPattern and then a hunt, while a hunt alone uses the pattern already set. Both directions
 * end in hunt, which picks the scan and uses the command flags to tell a repeated search from a
 * new one.
 */
#include "search/search.h"

#include "core/hooks.h"
#include "core/records.h"
#include "display/display.h"
#include "display/message.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "terminal/terminal.h"

namespace tovelin
{

int readPattern(const char* prompt, char* destination, bool isSearch)
{
    char reply[PATTERN_SIZE];
    int status = replyFromCommandLine ? replyFromCommandLine(prompt, reply, PATTERN_SIZE, sterm)
                                      : NOT_FROM_COMMAND_LINE;
    if (status == NOT_FROM_COMMAND_LINE) {
        if (discmd)
            showSearchPrompt(prompt, destination, sterm);
        else
            placeCursor(term.lastRow, 0);
        status = readString(reply, PATTERN_SIZE, sterm);
    }
    if (status == TRUE) {
        lastCommandFlags &= (uint16_t)~COMMAND_SEARCH; // a new pattern is not a repeated hunt
        copyBounded(destination, reply, PATTERN_SIZE - 1);
        if (isSearch)
            buildSkipTables();
    } else if (status == FALSE && destination[0]) {
        // An empty reply goes on to the steps below, so the kept pattern is prepared again for the
        // buffer's present MAGIC mode. With no old pattern, FALSE goes back to the caller.
        status = TRUE;
    } else {
        return status;
    }
    if (currentWindow->buffer->modes & MODE_MAGIC)
        return isSearch ? compilePattern() : compileReplacement();
    clearPattern();
    clearReplacement();
    return TRUE;
}

int searchForward(int f, int n)
{
    if (n < 0)
        return searchReverse(f, -n);
    int status = readPattern("Search ", searchPattern, true);
    if (status != TRUE)
        return status;
    return huntForward(f, n);
}

int searchReverse(int f, int n)
{
    if (n < 0)
        return searchForward(f, -n);
    int status = readPattern("Reverse search ", searchPattern, true);
    if (status != TRUE)
        return status;
    return huntBackward(f, n);
}

// The hunt both ways: the count corrected for $searchpnt, the scan chosen by MAGIC.
static int hunt(int direction, int n)
{
    const char* pattern = direction == FORWARD ? searchPattern : reversedPattern;
    if (!pattern[0]) {
        messageWrite("No pattern set");
        return FALSE;
    }
    bool magic = (currentWindow->buffer->modes & MODE_MAGIC) != 0;
    const PatternElement* list = direction == FORWARD ? forwardElements : backwardElements;
    // An empty element list means there is no compiled form yet, so the pattern is compiled at its
    // first use under MAGIC.
    if (magic && list->kind == ELEMENT_END && compilePattern() != TRUE)
        return FALSE;
    // By default dot ends beyond the match in the search direction; with
    // $searchpnt it stays at the near end, so a repeated hunt must pass over
    // the match at dot.
    bool dotAtEnd = direction == FORWARD;
    if (searchpnt == (direction == FORWARD ? 1 : 2)) {
        dotAtEnd = !dotAtEnd;
        // A count of 1 becomes 2, since the first match found would be the one at dot; 3 becomes
        // 4.
        if (lastCommandFlags & COMMAND_SEARCH)
            n = n < 2 ? 2 : n + 1;
    }
    int status = magic && patternMagical ? patternScan(direction, dotAtEnd, n)
                                         : plainScan(direction, dotAtEnd, n);
    if (status == FALSE)
        messageWrite("Not found ");
    // Set even when nothing was found, but not when the pattern is missing or fails to compile, as
    // those cases return above.
    thisCommandFlags |= COMMAND_SEARCH;
    return status;
}

int huntForward(int f, int n)
{
    if (n < 0)
        return huntBackward(f, -n);
    return hunt(FORWARD, n);
}

int huntBackward(int f, int n)
{
    if (n < 0)
        return huntForward(f, -n);
    return hunt(BACKWARD, n);
}

} // namespace tovelin
