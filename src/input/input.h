// Key input: the lowest reader (with keyboard macros), the key-code readers
// that fold control characters, special keys and prefixes into codes, and the
// yes/no question. Prompts that read whole replies build on these.
#pragma once

#include <string>

namespace tovelin
{

extern int abortKey;      // aborts a prompt (^G)
extern int quoteKey;      // makes the next key literal (^Q)
extern int lastKey;       // $lastkey: the last input value read
extern int mouseColumn;   // $xpos
extern int mouseRow;      // $ypos
extern int pushedBackKey; // one input value left by a pop-up list, or -1

int readKey();
// A key code; for a paste (KEY_PASTE) the text pasted is in pastedText.
int readCommandKey();
extern std::string pastedText;
int readPrefixedKey();
int keyToChar(int key);
// The bytes of the character a typed byte begins: in UTF-8 mode a lead byte
// takes the continuation bytes that follow it (a key that is none is left
// for the next read).
std::string readTypedCharacter(int first);
int charToKey(int c);
int askYesNo(const char* question);

} // namespace tovelin
