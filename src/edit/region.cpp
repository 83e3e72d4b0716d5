/*
 * Works out the span between dot and mark 0 and applies edits to it. getRegion supplies the span
 * in text order; the commands then either go through its text, as copying and case change do, or
 * turn it into a count of lines for walkLines, as indenting and trimming do. Those line commands
 * depend on regionLines having moved dot to the region's start before the walk begins. Narrowing
 * unlinks the lines around the region from the buffer's ring and parks them in narrowTop and
 * narrowBottom until widenFromRegion links them back in.
 */
#include "edit/region.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/chars.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/undo.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/message.h"
#include "edit/kill_commands.h"
#include "edit/motion.h"
#include "input/loop.h"
#include "terminal/terminal.h"

namespace tovelin
{

// Takes the earlier of dot and mark 0 as the start, whichever order they come in. Without a mark
// it returns FALSE and leaves region unset, so callers test the status before reading it. Dot and
// mark at the same place give TRUE and a size of 0.
int getRegion(Region* region)
{
    Window* w = currentWindow;
    Line* markLine = w->markLines[0];
    if (!markLine) {
        messageWrite("No mark set in this window");
        return FALSE;
    }
    int32_t markOffset = w->markOffsets[0];
    Line* dotLine = w->dotLine;
    int32_t dotOffset = w->dotOffset;
    if (markLine == dotLine) {
        region->startLine = dotLine;
        region->startOffset = dotOffset < markOffset ? dotOffset : markOffset;
        region->size = dotOffset < markOffset ? markOffset - dotOffset : dotOffset - markOffset;
        return TRUE;
    }
    // Search both ways at once, so the cost follows the distance from dot to mark.
    Line* header = currentBuffer->headerLine;
    Line* forward = dotLine;
    // Counts from dot through its line end, so that the mark's offset can simply be added. With
    // dot at 2 in a line of 5 and the mark at 3 in the next line, this is 4 and the size becomes
    // 7.
    int32_t forwardCount = dotLine->used - dotOffset + 1;
    Line* backward = dotLine;
    int32_t backwardCount = dotOffset;
    for (;;) {
        // Both searches have run out of lines, so the mark's line is not in this buffer's ring;
        // without this test the loop would not end.
        if (forward == header && backward->prev == header) {
            messageWrite("Bug: lost mark");
            return FALSE;
        }
        if (forward != header) {
            forward = forward->next;
            // Compared before the header is ruled out, so a mark at the very end of the buffer, on
            // the header line, is still found.
            if (forward == markLine) {
                region->startLine = dotLine;
                region->startOffset = dotOffset;
                region->size = forwardCount + markOffset;
                return TRUE;
            }
            forwardCount += forward->used + 1;
        }
        if (backward->prev != header) {
            backward = backward->prev;
            // Adds the whole line; the part before the mark comes off below. From dot at 2 back to
            // offset 3 in a line of 5, 2 + 6 - 3 gives 5.
            backwardCount += backward->used + 1;
            if (backward == markLine) {
                region->startLine = markLine;
                region->startOffset = markOffset;
                region->size = backwardCount - markOffset;
                return TRUE;
            }
        }
    }
}

// Counts the lines the region touches and moves dot to its start. Measuring from the beginning of
// the first line makes a partial first line count in full: offset 3 and size 4 on lines of 5 run
// 7, 1, -5, which is 2 lines. A region ending at offset 0 of a line leaves that line out. Without
// a mark the count is 0 and dot stays put.
int regionLines()
{
    Region region;
    if (getRegion(&region) != TRUE)
        return 0;
    int32_t rest = region.size + region.startOffset;
    int count = 0;
    Line* line = region.startLine;
    while (rest > 0) {
        rest -= line->used + 1;
        line = line->next;
        ++count;
    }
    currentWindow->dotLine = region.startLine;
    currentWindow->dotOffset = region.startOffset;
    return count;
}

// The destination must hold region.size + 1 bytes, the last for the terminator.
char* regionText(const Region& region, char* destination)
{
    char* out = destination;
    walkRegion(region, [&](const Line* line, int32_t offset) {
        *out++ = (char)regionChar(line, offset);
        return true;
    });
    *out = '\0';
    return destination;
}

const char* regionValue(char* destination)
{
    Region region;
    if (getRegion(&region) != TRUE) {
        strcpy(destination, "ERROR");
        return destination;
    }
    // Longer regions are cut to 127, which with the terminator fills the 128 bytes the caller must
    // provide.
    if (region.size >= 128)
        region.size = 127;
    return regionText(region, destination);
}

// The most text put on the terminal's clipboard at once: terminals refuse
// (or choke on) longer sequences.
constexpr size_t CLIPBOARD_LIMIT = 100 * 1024;

// With $osc52, the kill just made goes to the terminal's clipboard too, the
// whole of it as a yank would insert it, with line feeds for line breaks.
static void killToClipboard()
{
    if (!clipboardEnabled || !terminalSetClipboard)
        return;
    // The length is tested before killText builds its string, so an oversized kill is not copied
    // first.
    size_t length = killLength();
    if (length > CLIPBOARD_LIMIT) {
        char said[80];
        snprintf(said, sizeof said, "[Not copied to the clipboard: %zu bytes, more than 100 KB]",
                 length);
        messageWrite("%s", said);
        return;
    }
    std::string text = killText();
    for (char& c : text)
        if (c == '\r')
            c = '\n';
    terminalSetClipboard(text);
}

int killRegion(int, int)
{
    Region region;
    int status = getRegion(&region);
    if (status != TRUE)
        return status;
    killPrepare();
    // lineDelete removes text forward from dot, so dot goes to the region's start even when it
    // stood at the far end.
    currentWindow->dotLine = region.startLine;
    currentWindow->dotOffset = region.startOffset;
    status = lineDelete(region.size, true);
    if (status == TRUE)
        killToClipboard();
    return status;
}

int copyRegion(int, int)
{
    Region region;
    int status = getRegion(&region);
    if (status != TRUE)
        return status;
    killPrepare();
    // A line's part of the region at a time, then its line end.
    const Line* line = region.startLine;
    int32_t offset = region.startOffset;
    for (int32_t left = region.size; left > 0; line = line->next, offset = 0) {
        // The run is 0 on an empty line or when the region starts at a line end; the line end
        // below still gets copied then.
        int32_t run = std::min(left, line->used - offset);
        if (killInsertText(false, line->text + offset, run) != TRUE)
            return FALSE;
        left -= run;
        // Something left after the run means the region goes on past this line's end. From offset
        // 1 of "ab" with size 3 and "cd" below, the pieces are "b", the line end and "c".
        if (left > 0) {
            if (killInsert(false, '\r') != TRUE)
                return FALSE;
            --left;
        }
    }
    messageWrite("[region copied]");
    killToClipboard();
    return TRUE;
}

// UTF-8 text changes case a code point at a time, and a character whose other
// case has another length is spliced in; dot walks the region to do it and
// ends where it was, mark 0 following the changes as for any edit.
static int caseRegionUtf8(const Region& region, bool upper)
{
    Window* w = currentWindow;
    // Noted before dot is moved, because it decides at the end whether dot has to be brought back.
    bool dotAtStart = w->dotLine == region.startLine && w->dotOffset == region.startOffset;
    w->dotLine = region.startLine;
    w->dotOffset = region.startOffset;
    int32_t linesCrossed = 0;
    int status = TRUE;
    for (int32_t left = region.size; left > 0 && status == TRUE;) {
        Line* line = w->dotLine;
        int32_t at = w->dotOffset;
        if (at == line->used) {
            w->dotLine = line->next;
            w->dotOffset = 0;
            ++linesCrossed;
            --left;
            continue;
        }
        Decoded d = decodeUtf8(line->text + at, line->used - at);
        // A byte that does not decode, or a character reaching past the region's end, is left
        // unchanged and stepped over one byte at a time.
        if (d.code < 0 || d.length > left) {
            w->dotOffset = at + 1;
            --left;
            continue;
        }
        // Subtracts the old length, not the new one, since the region's size was measured on the
        // text before the change.
        left -= d.length;
        int32_t changed = upper ? upperCode(d.code) : lowerCode(d.code);
        char bytes[4];
        int length = encodeUtf8(changed, bytes);
        if (changed == d.code) {
            w->dotOffset = at + d.length;
        } else if (length == d.length) {
            status = lineOverwriteAt(line, at, reinterpret_cast<unsigned char*>(bytes), length);
            w->dotOffset = at + length;
        } else {
            // The splice works at dot, and the loop relies on it to leave dot after the new bytes.
            status = lineSplice(d.length, bytes, length);
        }
    }
    if (dotAtStart) {
        // The walk ends at the region's far end, so a dot that began at the start goes back by the
        // number of line ends crossed. Counting back does not need region.startLine to survive the
        // splices, and the start offset still holds because the changes were made at or after it.
        Line* line = w->dotLine;
        while (linesCrossed-- > 0)
            line = line->prev;
        w->dotLine = line;
        w->dotOffset = region.startOffset;
    }
    return status;
}

static int caseRegion(bool upper)
{
    Region region;
    int status = getRegion(&region);
    if (status != TRUE)
        return status;
    if (utf8)
        return caseRegionUtf8(region, upper);
    // Outside UTF-8 mode the other case of a byte is again one byte, so it is overwritten in place
    // and the walk's offsets stay valid. A failed overwrite stops the walk and its status is
    // returned.
    walkRegion(region, [&](Line* line, int32_t offset) {
        if (offset >= line->used)
            return true;
        unsigned char c = line->text[offset];
        auto changed = (unsigned char)(upper ? toUpper(c) : toLower(c));
        status = lineOverwriteAt(line, offset, &changed, 1);
        return status == TRUE;
    });
    return status;
}

int caseRegionLower(int, int)
{
    return caseRegion(false);
}
int caseRegionUpper(int, int)
{
    return caseRegion(true);
}

// Every window on the buffer starts again at the first kept line, marks included.
static void resetWindowsAfterNarrowing(Line* top)
{
    forEachWindow([&](Window* w) {
        if (w->buffer != currentBuffer)
            return;
        // The old positions may lie in lines just unlinked from the ring, so they are replaced
        // without looking at where they were.
        w->topLine = w->dotLine = top;
        w->dotOffset = 0;
        for (int m = 0; m < MARK_COUNT; ++m) {
            w->markLines[m] = top;
            w->markOffsets[m] = 0;
        }
        w->flags |= WINDOW_HARD | WINDOW_MODE;
    });
}

int narrowToRegion(int, int)
{
    Buffer* b = currentBuffer;
    if (b->execCount != 0)
        return refuseExecuting(); // its run would walk into the lines set aside
    if (b->flags & BUFFER_NARROWED) {
        messageWrite("%%This buffer is already narrowed");
        return FALSE;
    }
    Region region;
    int status = getRegion(&region);
    if (status != TRUE)
        return status;
    Line* start = region.startLine;
    currentWindow->dotLine = start;
    currentWindow->dotOffset = 0;
    int32_t rest = region.size + region.startOffset;
    // Measured from the beginning of the line, the region must take in that line's end. In a line
    // of 5, a region from offset 2 needs a size of 4: 2 + 3 is refused, 2 + 4 goes on.
    if (rest <= start->used) {
        messageWrite("%%Must narrow at least 1 full line");
        return FALSE;
    }
    Line* header = b->headerLine;
    if (start != header->next) {
        b->narrowTop = header->next;
        // The lines above become a chain ending in null, which chainEnd relies on when widening.
        // This must come before start->prev is pointed at the header, or the last line above could
        // no longer be reached.
        start->prev->next = nullptr;
        header->next = start;
        start->prev = header;
    }
    while (rest > 0) {
        int32_t step = rest < 32000 ? rest : 32000;
        forwardCharacter(FALSE, step);
        rest -= step;
    }
    currentWindow->dotOffset = 0;
    // The line dot lands on is the first one set aside, even if the region reaches partway into
    // it. Landing on the header means there is nothing below to hide.
    Line* firstHidden = currentWindow->dotLine;
    if (firstHidden != header) {
        b->narrowBottom = firstHidden;
        Line* lastKept = firstHidden->prev;
        Line* oldLast = header->prev;
        lastKept->next = header;
        oldLast->next = nullptr;
        header->prev = lastKept;
    }
    resetWindowsAfterNarrowing(start);
    b->flags |= BUFFER_NARROWED;
    undoRingChanged(b);
    messageWrite("[Buffer is narrowed]");
    return TRUE;
}

// Finds the last line of a chain set aside by narrowing; the line must not be null, nor part of
// the ring, which has no null end.
static Line* chainEnd(Line* line)
{
    while (line->next)
        line = line->next;
    return line;
}

int widenFromRegion(int, int)
{
    Buffer* b = currentBuffer;
    if (!(b->flags & BUFFER_NARROWED)) {
        messageWrite("%%This buffer is not narrowed");
        return FALSE;
    }
    Line* header = b->headerLine;
    if (b->narrowTop) {
        Line* last = chainEnd(b->narrowTop);
        // The header's old first line is joined to the chain before header->next is overwritten,
        // as that is the link that leads to it.
        last->next = header->next;
        header->next->prev = last;
        header->next = b->narrowTop;
        b->narrowTop->prev = header;
        b->narrowTop = nullptr;
    }
    if (b->narrowBottom) {
        Window* w = currentWindow;
        // The header stood for the end of the narrowed text. With the hidden lines back in front
        // of it, that same place is the start of the first of them, so dot and the marks move
        // there.
        if (w->dotLine == header) {
            w->dotLine = b->narrowBottom;
            w->dotOffset = 0;
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == header) {
                w->markLines[m] = b->narrowBottom;
                w->markOffsets[m] = 0;
            }
        Line* last = chainEnd(b->narrowBottom);
        Line* lastKept = header->prev;
        last->next = header;
        lastKept->next = b->narrowBottom;
        b->narrowBottom->prev = lastKept;
        header->prev = last;
        b->narrowBottom = nullptr;
    }
    forEachWindow([&](Window* w) {
        if (w->buffer == b)
            w->flags |= WINDOW_HARD | WINDOW_MODE;
    });
    b->flags &= (uint8_t)~BUFFER_NARROWED;
    undoRingChanged(b);
    messageWrite("[Buffer is widened]");
    return TRUE;
}

// Walks `count` lines from dot (backward when negative) through next-line, doing
// `work` on each; then marks the buffer changed.
template <typename Work> static int walkLines(int count, Work work)
{
    // The step has the sign of count, so subtracting it brings either sign to 0. A count of 0 does
    // no work but still reaches lineChange.
    int step = count > 0 ? 1 : -1;
    while (count != 0) {
        work();
        nextLine(TRUE, step);
        count -= step;
    }
    // The line moves were the walk's own, so the command is not left flagged as one.
    thisCommandFlags &= (uint16_t)~COMMAND_LINE_MOVE;
    lineChange(WINDOW_EDIT);
    return TRUE;
}

// With an argument, n lines from dot are taken, upward when negative, and the region is not
// consulted. Otherwise regionLines also places dot, so this has to run before the walk, as it does
// when passed as walkLines' argument.
static int linesToWalk(int f, int n)
{
    return f ? n : regionLines();
}

int indentRegion(int f, int n)
{
    // The argument is a number of tabs here, not of lines as in detabRegion; the lines come from
    // the region in either case.
    int tabs = f ? n : 1;
    walkLines(regionLines(), [&] {
        Window* w = currentWindow;
        w->dotOffset = 0;
        // In C mode a line with "#" in its first column stays unindented.
        bool hashLine = w->dotLine->used > 0 && w->dotLine->text[0] == '#';
        if (!((currentBuffer->modes & MODE_CMODE) && hashLine) && tabs > 0)
            lineInsert(tabs, '\t');
    });
    currentWindow->dotOffset = 0;
    return TRUE;
}

int undentRegion(int f, int n)
{
    int tabs = f ? n : 1;
    return walkLines(regionLines(), [&] {
        Window* w = currentWindow;
        for (int i = 0; i < tabs; ++i) {
            // Dot returns to the line's start before each test, so just leading tabs go, at most
            // as many as asked for; leading spaces stay.
            w->dotOffset = 0;
            if (w->dotLine->used > 0 && w->dotLine->text[0] == '\t')
                lineDelete(1, false);
        }
    });
}

// Replaces the tab at dot by the spaces that reach the next stop after `column`,
// leaving dot on the first of them.
static void tabToSpaces(int32_t column)
{
    lineDelete(1, false);
    // A tab at column 5 with hardtab 8 becomes 3 spaces, and one at column 8 becomes 8, since a
    // tab on a stop reaches the next.
    int spaces = hardtab - column % hardtab;
    lineInsert(spaces, ' ');
    backwardCharacter(FALSE, spaces);
}

int detabRegion(int f, int n)
{
    walkLines(linesToWalk(f, n), [] {
        Window* w = currentWindow;
        w->dotOffset = 0;
        // The line's length is read again on each round because expanding a tab makes it longer.
        while (w->dotOffset < w->dotLine->used) {
            if (w->dotLine->text[w->dotOffset] == '\t')
                tabToSpaces(w->dotOffset);
            forwardCharacter(FALSE, 1);
        }
    });
    currentWindow->dotOffset = 0;
    return TRUE;
}

int entabRegion(int f, int n)
{
    walkLines(linesToWalk(f, n), [] {
        Window* w = currentWindow;
        w->dotOffset = 0;
        int32_t k = 0;
        int32_t runStart = -1; // column where the open run of spaces began, -1 when none
        while (w->dotOffset < w->dotLine->used) {
            // The open run has reached the tab stop after its start. With hardtab 8, a run from
            // column 5 is closed when k is 8, and its 3 spaces become one tab. The tab covers the
            // same columns, so k needs no correction. A single space before a stop is kept.
            if (runStart >= 0 && runStart + hardtab - runStart % hardtab <= k) {
                if (k - runStart >= 2) {
                    backwardCharacter(FALSE, k - runStart);
                    lineDelete(k - runStart, false);
                    lineInsert(1, '\t');
                }
                runStart = -1;
            }
            int c = w->dotLine->text[w->dotOffset];
            if (c == '\t') {
                // Existing tabs are turned into spaces first, so that they can merge with
                // neighboring spaces into one run.
                tabToSpaces(k);
                c = ' ';
            }
            if (c == ' ') {
                if (runStart < 0)
                    runStart = k;
            } else {
                runStart = -1;
            }
            ++k;
            forwardCharacter(FALSE, 1);
        }
    });
    currentWindow->dotOffset = 0;
    return TRUE;
}

int trimRegion(int f, int n)
{
    return walkLines(linesToWalk(f, n), [] {
        Line* line = currentWindow->dotLine;
        int32_t keep = line->used;
        int32_t dot = currentWindow->dotOffset;
        // Dot bounds the scan, so blanks before it stay. For "ab" and three blanks with dot at 0,
        // keep drops from 5 to 2 and 3 characters are deleted, leaving the line end alone.
        while (keep > dot && (line->text[keep - 1] == ' ' || line->text[keep - 1] == '\t'))
            --keep;
        if (keep < line->used) {
            // Positions past the new end come back to it, in every window.
            currentWindow->dotOffset = keep;
            lineDelete(line->used - keep, false);
            currentWindow->dotOffset = dot;
        }
    });
}

} // namespace tovelin
