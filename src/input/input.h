// Key input: the lowest reader (with keyboard macros), the key-code readers
// that fold control characters, special keys and prefixes into codes, and the
// yes/no question. Prompts that read whole replies build on these.
#pragma once

namespace tovelin
{

extern int abortKey;      // aborts a prompt (^G)
extern int quoteKey;      // makes the next key literal (^Q)
extern int lastKey;       // $lastkey: the last input value read
extern int mouseColumn;   // $xpos
extern int mouseRow;      // $ypos
extern int pushedBackKey; // one input value left by a pop-up list, or -1

int readKey();
int readCommandKey();
int readPrefixedKey();
int keyToChar(int key);
int charToKey(int c);
int askYesNo(const char* question);

} // namespace tovelin
