// Incremental search: the pattern grows with every key typed and dot follows
// the nearest occurrence. Search keys search again, the delete key takes back
// the last key by replaying the others, and any other command key ends the
// search and then runs as the next command.
#pragma once

#include <cstdint>

#include "search/pattern.h"

namespace tovelin
{
constexpr int KEY_RECORD_SIZE = 256;

// The running incremental search: its keys, the replay position and the pattern it started from.
struct IsearchState {
    uint16_t keyRecord[KEY_RECORD_SIZE] = {}; // the keys of the running search, closed by 0
    int16_t recordCount = 0;
    int16_t replayPosition = -1; // next key to replay, or -1 while keys come from the keyboard
    int pushedBack = -1;
    int (*realGetChar)() = nullptr;
    char savedPattern[PATTERN_SIZE] = {};
    bool operator==(const IsearchState&) const = default;
};
extern IsearchState isearchState;

int incrementalSearch(int direction);
int forwardIncrementalSearch(int f, int n);
int reverseIncrementalSearch(int f, int n);

// Makes the terminal's next key read return key, before any real key.
void pushBackKey(int key);
void isearchTeardown(); // gives the terminal back its reader and forgets the search

} // namespace tovelin
