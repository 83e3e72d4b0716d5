#include "core/kill_ring.h"

#include <cstdlib>
#include <cstring>

#include "command/loop.h"
#include "core/line.h"
#include "core/records.h"
#include "display/message.h"

namespace tovelin
{

KillBuffer killBuffers[KILL_RING_SIZE];
int killIndex = 0;
int32_t yankedCount = 0;
int yankflag = FALSE;

static KillChunk* newChunk()
{
    auto* chunk = static_cast<KillChunk*>(malloc(sizeof(KillChunk)));
    if (!chunk)
        messageWrite("%%Out of memory");
    return chunk;
}

int killInsert(bool front, int c)
{
    KillBuffer& k = killBuffers[killIndex];
    if (!front) {
        if (k.lastUsed == KILL_CHUNK_SIZE) {
            KillChunk* chunk = newChunk();
            if (!chunk)
                return FALSE;
            chunk->next = nullptr;
            if (!k.firstChunk)
                k.firstChunk = chunk;
            else
                k.lastChunk->next = chunk;
            k.lastChunk = chunk;
            k.lastUsed = 0;
        }
        k.lastChunk->text[k.lastUsed++] = (unsigned char)c;
        return TRUE;
    }
    if (k.frontSkip == 0) {
        KillChunk* chunk = newChunk();
        if (!chunk)
            return FALSE;
        if (!k.firstChunk) {
            chunk->next = nullptr;
            k.lastChunk = chunk;
            k.lastUsed = KILL_CHUNK_SIZE;
        } else {
            chunk->next = k.firstChunk;
        }
        k.firstChunk = chunk;
        k.frontSkip = KILL_CHUNK_SIZE;
    }
    k.firstChunk->text[--k.frontSkip] = (unsigned char)c;
    return TRUE;
}

void killClear()
{
    KillBuffer& k = killBuffers[killIndex];
    while (k.firstChunk) {
        KillChunk* next = k.firstChunk->next;
        free(k.firstChunk);
        k.firstChunk = next;
    }
    k = KillBuffer{nullptr, nullptr, 0, KILL_CHUNK_SIZE};
}

void killStartNew()
{
    killIndex = (killIndex + 1) % KILL_RING_SIZE;
    killClear();
}

void killRingInit()
{
    for (killIndex = 0; killIndex < KILL_RING_SIZE; ++killIndex)
        killBuffers[killIndex] = KillBuffer{nullptr, nullptr, 0, KILL_CHUNK_SIZE};
    killIndex = 0;
    yankedCount = 0;
    yankflag = FALSE;
}

void killRingTeardown()
{
    for (killIndex = 0; killIndex < KILL_RING_SIZE; ++killIndex)
        killClear();
    killIndex = 0;
}

std::string killText()
{
    const KillBuffer& k = killBuffers[killIndex];
    std::string text;
    for (KillChunk* chunk = k.firstChunk; chunk; chunk = chunk->next) {
        int from = chunk == k.firstChunk ? k.frontSkip : 0;
        int to = chunk == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
        text.append(reinterpret_cast<const char*>(chunk->text) + from, (size_t)(to - from));
    }
    return text;
}

// Inserts `length` bytes without line breaks at dot in one step: the room is
// made with one insertion and then filled, so a long run costs one copy.
static int insertRun(const unsigned char* text, int32_t length)
{
    if (length == 0)
        return TRUE;
    int status = lineInsert(length, ' ');
    if (status != TRUE)
        return status;
    memcpy(currentWindow->dotLine->text + currentWindow->dotOffset - length, text, (size_t)length);
    return TRUE;
}

// Inserts the current kill buffer's text at dot; returns the characters inserted.
static int32_t insertKill()
{
    const KillBuffer& k = killBuffers[killIndex];
    int32_t count = 0;
    for (KillChunk* chunk = k.firstChunk; chunk; chunk = chunk->next) {
        int from = chunk == k.firstChunk ? k.frontSkip : 0;
        int to = chunk == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
        while (from < to) {
            if (chunk->text[from] == '\r') {
                lineNewline();
                ++from;
                ++count;
                continue;
            }
            int end = from;
            while (end < to && chunk->text[end] != '\r')
                ++end;
            insertRun(chunk->text + from, end - from);
            count += end - from;
            from = end;
        }
    }
    return count;
}

static bool killBufferEmpty(int index)
{
    return killBuffers[index].firstChunk == nullptr;
}

int yank(int, int n)
{
    if (currentBuffer->modes & MODE_VIEW)
        return refuseInView();
    if (n < 0)
        return FALSE;
    if (killBufferEmpty(killIndex)) {
        yankedCount = 0;
        return TRUE;
    }
    Line* before = currentWindow->dotLine->prev;
    int32_t offset = currentWindow->dotOffset;
    while (n-- > 0)
        yankedCount = insertKill();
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
    return yank(FALSE, 1);
}

int deleteKillRing(int, int)
{
    for (int i = 0; i < KILL_RING_SIZE; ++i)
        killStartNew();
    messageWrite("[Kill ring cleared]");
    return TRUE;
}

} // namespace tovelin
