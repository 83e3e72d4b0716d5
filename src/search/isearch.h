// Incremental search: the pattern grows with every key typed and dot follows
// the nearest occurrence. Search keys search again, the delete key takes back
// the last key by replaying the others, and any other command key ends the
// search and then runs as the next command.
#pragma once

namespace tovelin
{

int incrementalSearch(int direction);
int forwardIncrementalSearch(int f, int n);
int reverseIncrementalSearch(int f, int n);

// Makes the terminal's next key read return key, before any real key.
void pushBackKey(int key);

} // namespace tovelin
