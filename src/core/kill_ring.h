// The kill ring: sixteen kill buffers of chained 250-character chunks. A kill
// grows at its end for forward deletions and at its front for backward ones,
// so a run of mixed deletions reads in text order.
#pragma once

#include <cstdint>
#include <string>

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
    KillChunk* firstChunk;
    KillChunk* lastChunk;
    int frontSkip; // unused characters at the start of the first chunk
    int lastUsed;  // used characters in the last chunk
};

extern KillBuffer killBuffers[KILL_RING_SIZE];
extern int killIndex;
extern int32_t yankedCount;
extern int yankflag; // $yankflag: yank leaves dot before the yanked text

int killInsert(bool front, int c);
// n characters of s in their order, at the end or (front) before the rest.
int killInsertText(bool front, const unsigned char* s, int32_t n);
void killClear();
void killStartNew();
void killRingInit();     // every kill buffer empty, kill buffer 0 current
void killRingTeardown(); // frees every chunk

// The current kill buffer's text, line breaks as carriage returns.
std::string killText();

} // namespace tovelin
