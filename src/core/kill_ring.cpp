/*
 * Keeps killed text in chains of chunks that grow at either end. The functions work on the entry
 * killIndex selects, so killStartNew() must come before a kill that is to stand apart. An empty
 * entry counts as full at both ends, so its first insertion allocates a chunk.
 */
#include "core/kill_ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "core/line.h"
#include "core/records.h"

namespace tovelin
{

KillRingState killRingState;

// The chunk comes back uninitialized: the caller must set next before linking it in.
static KillChunk* newChunk()
{
    auto* chunk = static_cast<KillChunk*>(malloc(sizeof(KillChunk)));
    if (!chunk)
        if (reportMessage)
            reportMessage("%%Out of memory", false);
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
            // The only chunk fills downwards from its end, so its tail is full and a later append
            // opens another chunk.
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

// On failure the characters already put in stay in the kill.
int killInsertText(bool front, const unsigned char* s, int32_t n)
{
    KillBuffer& k = killBuffers[killIndex];
    while (n > 0) {
        bool full = front ? k.frontSkip == 0 : k.lastUsed == KILL_CHUNK_SIZE;
        if (full) {
            // A character goes in the ordinary way, opening a new chunk.
            int c = front ? s[n - 1] : s[0];
            if (killInsert(front, c) != TRUE)
                return FALSE;
            if (front)
                --n;
            else
                ++s, --n;
            continue;
        }
        if (front) {
            // The tail of s goes in first. With n = 10 and frontSkip = 4, s[6..9] fill text[0..3];
            // s[5] then opens a chunk at 249, and s[0..4] land at 244 to 248.
            int32_t take = std::min<int32_t>(n, k.frontSkip);
            k.frontSkip -= take;
            memcpy(k.firstChunk->text + k.frontSkip, s + n - take, (size_t)take);
            n -= take;
        } else {
            int32_t take = std::min<int32_t>(n, KILL_CHUNK_SIZE - k.lastUsed);
            memcpy(k.lastChunk->text + k.lastUsed, s, (size_t)take);
            k.lastUsed += take;
            s += take;
            n -= take;
        }
    }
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
    // lastUsed must read full here, or the next append would write through the null lastChunk.
    k = KillBuffer{nullptr, nullptr, 0, KILL_CHUNK_SIZE};
}

void killStartNew()
{
    // After entry 15 comes entry 0, whose old text is freed.
    killIndex = (killIndex + 1) % KILL_RING_SIZE;
    killClear();
}

void killRingTeardown()
{
    // killClear() frees the entry at killIndex, so the loop steps killIndex itself; the reset
    // below brings it back into range.
    for (killIndex = 0; killIndex < KILL_RING_SIZE; ++killIndex)
        killClear();
    killRingState = KillRingState();
}

std::string killText()
{
    const KillBuffer& k = killBuffers[killIndex];
    std::string text;
    for (KillChunk* chunk = k.firstChunk; chunk; chunk = chunk->next) {
        // A sole chunk is first and last at once, so both limits apply to it.
        int from = chunk == k.firstChunk ? k.frontSkip : 0;
        int to = chunk == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
        text.append(reinterpret_cast<const char*>(chunk->text) + from, (size_t)(to - from));
    }
    return text;
}

size_t killLength()
{
    const KillBuffer& k = killBuffers[killIndex];
    size_t length = 0;
    for (KillChunk* chunk = k.firstChunk; chunk; chunk = chunk->next) {
        int from = chunk == k.firstChunk ? k.frontSkip : 0;
        int to = chunk == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
        length += (size_t)(to - from);
    }
    return length;
}

} // namespace tovelin
