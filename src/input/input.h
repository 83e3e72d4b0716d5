// Key input: the lowest reader (with keyboard macros), the key-code readers
// that fold control characters, special keys and prefixes into codes, and the
// yes/no question. Prompts that read whole replies build on these.
#pragma once

#include <string>

#include "input/keys.h"

namespace tovelin
{

// The special keys and what the last key read left behind.
struct InputState {
    int abortKey = KEY_CTRL | 'G'; // aborts a prompt (^G)
    int quoteKey = KEY_CTRL | 'Q'; // makes the next key literal (^Q)
    int lastKey = 0;               // $lastkey: the last input value read
    int mouseColumn = 0;           // $xpos
    int mouseRow = 0;              // $ypos
    int pushedBackKey = -1;        // one input value left by a pop-up list, or -1
    std::string pastedText;        // the text of the last paste (KEY_PASTE)
    bool operator==(const InputState&) const = default;
};
extern InputState inputState;

inline int& abortKey = inputState.abortKey;
inline int& quoteKey = inputState.quoteKey;
inline int& lastKey = inputState.lastKey;
inline int& mouseColumn = inputState.mouseColumn;
inline int& mouseRow = inputState.mouseRow;
inline int& pushedBackKey = inputState.pushedBackKey;

int readKey();
// A key code; for a paste (KEY_PASTE) the text pasted is in pastedText.
int readCommandKey();
inline std::string& pastedText = inputState.pastedText;
int readPrefixedKey();
int keyToChar(int key);
// The bytes of the character a typed byte begins: in UTF-8 mode a lead byte
// takes the continuation bytes that follow it (a key that is none is left
// for the next read).
std::string readTypedCharacter(int first);
int charToKey(int c);
int askYesNo(const char* question);

} // namespace tovelin
