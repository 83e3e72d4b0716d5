#include "edit/kill_commands.h"

#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/records.h"
#include "display/message.h"
#include "input/bindings.h"
#include "input/loop.h"

namespace tovelin
{

void killPrepare()
{
    if (!(lastCommandFlags & COMMAND_KILL))
        killStartNew();
    thisCommandFlags |= COMMAND_KILL;
}

// A place in a kill buffer's text.
struct KillPlace {
    KillChunk* chunk;
    int index;
};

static int chunkStart(const KillBuffer& k, const KillChunk* chunk)
{
    return chunk == k.firstChunk ? k.frontSkip : 0;
}

static int chunkEnd(const KillBuffer& k, const KillChunk* chunk)
{
    return chunk == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
}

// Moves past the end of a chunk onto the next one; false at the end of the text.
static bool settle(const KillBuffer& k, KillPlace& p)
{
    while (p.chunk && p.index >= chunkEnd(k, p.chunk)) {
        p.chunk = p.chunk->next;
        if (p.chunk)
            p.index = chunkStart(k, p.chunk);
    }
    return p.chunk != nullptr;
}

// Inserts the characters from p up to the next line break at dot in one step,
// gathered from the chunks first, so that a long line of a kill costs one
// insertion and not one per chunk.
static int32_t insertRun(const KillBuffer& k, KillPlace& p)
{
    int32_t length = 0;
    for (KillPlace scan = p; settle(k, scan) && scan.chunk->text[scan.index] != '\r';) {
        int end = chunkEnd(k, scan.chunk);
        const unsigned char* text = scan.chunk->text;
        const void* lineEnd = memchr(text + scan.index, '\r', (size_t)(end - scan.index));
        int stop = lineEnd ? (int)(static_cast<const unsigned char*>(lineEnd) - text) : end;
        length += stop - scan.index;
        scan.index = stop;
    }
    std::string run;
    run.reserve((size_t)length);
    for (int32_t left = length; left > 0;) {
        settle(k, p);
        int take = chunkEnd(k, p.chunk) - p.index;
        if (take > left)
            take = left;
        run.append(reinterpret_cast<const char*>(p.chunk->text) + p.index, (size_t)take);
        p.index += take;
        left -= take;
    }
    // A run that cannot go in is still stepped over, so that the yank ends.
    if (length == 0 || lineInsertText(run.data(), length) != TRUE)
        return 0;
    return length;
}

// Puts the whole lines at the front of `pending` in before dot's line and
// keeps what follows the last line break.
static void insertWholeLines(std::string& pending, int32_t& count)
{
    const void* last = memrchr(pending.data(), '\r', pending.size());
    if (!last)
        return;
    size_t length = (size_t)(static_cast<const char*>(last) - pending.data()) + 1;
    if (lineInsertLines(pending.data(), length) == TRUE)
        count += (int32_t)length;
    pending.erase(0, length);
}

// Inserts the current kill buffer's text at dot; returns the characters inserted.
// Once dot's line is split, the whole lines of the kill go in as lines of
// their own, many at a time: one copy of their text, not a copy into dot's
// line and another out of it.
static int32_t insertKill()
{
    constexpr size_t BATCH = 1 << 16;
    const KillBuffer& k = killBuffers[killIndex];
    KillPlace p{k.firstChunk, k.frontSkip};
    int32_t count = 0;
    while (settle(k, p)) {
        if (p.chunk->text[p.index] != '\r') {
            count += insertRun(k, p);
            continue;
        }
        ++p.index;
        if (lineNewline() != TRUE)
            continue;
        ++count;
        if (currentWindow->dotOffset != 0)
            continue;
        std::string pending;
        while (settle(k, p)) {
            int end = chunkEnd(k, p.chunk);
            pending.append(reinterpret_cast<const char*>(p.chunk->text + p.index),
                           (size_t)(end - p.index));
            p.index = end;
            if (pending.size() >= BATCH)
                insertWholeLines(pending, count);
        }
        insertWholeLines(pending, count);
        if (!pending.empty() && lineInsertText(pending.data(), (int32_t)pending.size()) == TRUE)
            count += (int32_t)pending.size();
    }
    return count;
}

// The characters of a kill, line breaks counted.
static int64_t killLength(const KillBuffer& k)
{
    int64_t length = 0;
    for (const KillChunk* chunk = k.firstChunk; chunk; chunk = chunk->next)
        length += chunkEnd(k, chunk) - chunkStart(k, chunk);
    return length;
}

static bool killBufferEmpty(int index)
{
    return killBuffers[index].firstChunk == nullptr;
}

int yank(int, int n)
{
    if (n < 0)
        return FALSE;
    if (killBufferEmpty(killIndex)) {
        yankedCount = 0;
        return TRUE;
    }
    Line* before = currentWindow->dotLine->prev;
    int32_t offset = currentWindow->dotOffset;
    // The journal keeps the copies after the first as copies of it.
    bool copies = n > 1 && journalYank;
    int64_t whole = copies ? killLength(killBuffers[killIndex]) : 0;
    for (int copy = 0; copy < n; ++copy) {
        if (copies)
            journalYank(currentBuffer, copy == 0 ? YankStep::first : YankStep::again,
                        copy == 0 || yankedCount == whole);
        yankedCount = insertKill();
    }
    if (copies)
        journalYank(currentBuffer, YankStep::done, yankedCount == whole);
    if (yankflag) {
        currentWindow->dotLine = before->next;
        currentWindow->dotOffset = offset;
        currentWindow->flags |= WINDOW_MOVE;
    }
    thisCommandFlags |= COMMAND_YANK;
    return TRUE;
}

// Steps back to the previous non-empty kill buffer n times; without argument nothing.
int cycleRing(int f, int n)
{
    if (!f)
        return TRUE;
    for (uint16_t steps = (uint16_t)n; steps > 0; --steps) {
        int start = killIndex;
        do
            killIndex = (killIndex + KILL_RING_SIZE - 1) % KILL_RING_SIZE;
        while (killBufferEmpty(killIndex) && killIndex != start);
    }
    return TRUE;
}

// After a yank, replaces the yanked text by the previous kill.
int yankPop(int f, int n)
{
    bool afterYank = (lastCommandFlags & COMMAND_YANK) != 0;
    if (afterYank && !f)
        cycleRing(TRUE, 1);
    else
        cycleRing(f, n);
    if (afterYank) {
        // With $yankflag the yanked text lies after dot, not before it.
        int32_t count = yankflag ? yankedCount : -yankedCount;
        int status = lineDelete(count, false);
        if (status != TRUE)
            return status;
    }
    return runCommand(yank, FALSE, 1);
}

int deleteKillRing(int, int)
{
    for (int i = 0; i < KILL_RING_SIZE; ++i)
        killStartNew();
    messageWrite("[Kill ring cleared]");
    return TRUE;
}

int lineReplace(const char* s)
{
    currentWindow->dotOffset = 0;
    killPrepare();
    Line* line = currentWindow->dotLine;
    if (line == currentBuffer->headerLine)
        return FALSE;
    // The last line has no line break of its own to kill; breaking the new
    // text would leave an empty line behind it, one the file never had.
    bool last = line->next == currentBuffer->headerLine;
    int status = lineDelete(line->used + 1, true);
    if (status != TRUE && !last)
        return status;
    status = lineInsertString(s);
    if (status != TRUE)
        return status;
    if (last) {
        currentWindow->dotOffset = 0;
        currentWindow->flags |= WINDOW_MOVE;
        return TRUE;
    }
    status = lineNewline();
    if (currentWindow->dotLine->prev != currentBuffer->headerLine) {
        currentWindow->dotLine = currentWindow->dotLine->prev;
        currentWindow->dotOffset = 0;
        currentWindow->flags |= WINDOW_MOVE;
    }
    return status;
}

} // namespace tovelin
