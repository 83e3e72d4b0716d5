// The kill ring: sixteen kill buffers of chained 250-character chunks. A kill
// grows at its end for forward deletions and at its front for backward ones,
// so a run of mixed deletions reads in text order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/records.h"

namespace tovelin
{

constexpr int KILL_RING_SIZE = 16;
constexpr int KILL_CHUNK_SIZE = 250;

// One piece of a kill buffer's text.
struct KillChunk {
    KillChunk* next;
    unsigned char text[KILL_CHUNK_SIZE];
};

// One kill buffer: the text runs from frontSkip of the first chunk to lastUsed of the last.
struct KillBuffer {
    KillChunk* firstChunk = nullptr;
    KillChunk* lastChunk = nullptr;
    int frontSkip = 0;              // unused characters at the start of the first chunk
    int lastUsed = KILL_CHUNK_SIZE; // used characters in the last chunk; full when empty
    bool operator==(const KillBuffer&) const = default;
};

// The kill ring and the last yank.
struct KillRingState {
    KillBuffer killBuffers[KILL_RING_SIZE] = {};
    int killIndex = 0;
    int32_t yankedCount = 0;
    int yankflag = FALSE; // $yankflag: yank leaves dot before the yanked text
    bool operator==(const KillRingState&) const = default;
};
extern KillRingState killRingState;

inline KillBuffer (&killBuffers)[KILL_RING_SIZE] = killRingState.killBuffers;
inline int& killIndex = killRingState.killIndex;
inline int32_t& yankedCount = killRingState.yankedCount;
inline int& yankflag = killRingState.yankflag;

int killInsert(bool front, int c);
// n characters of s in their order, at the end or (front) before the rest.
int killInsertText(bool front, const unsigned char* s, int32_t n);
void killClear();
void killStartNew();
void killRingTeardown(); // frees every chunk

// The current kill buffer's text, line breaks as carriage returns.
std::string killText();
// The characters of the current kill buffer, without copying them.
size_t killLength();

} // namespace tovelin
