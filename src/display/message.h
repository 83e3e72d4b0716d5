// The message line (the terminal's last row): messages, the last message text
// kept for $lastmesg, and the message-line cursor column used by prompts.
// The line is written straight through the terminal, not the virtual screen.
#pragma once

namespace tovelin
{

constexpr int LAST_MESSAGE_SIZE = 128;

// The message line's state and settings.
struct MessageState {
    int discmd = 1; // $discmd: messages are shown
    int disinp = 1; // $disinp: prompt input is echoed
    bool messagePresent =
        false; // a message is on the line and must be erased before the next command
    char lastMessage[LAST_MESSAGE_SIZE] = "";
    int lastMessageLength = 0;
    unsigned char pending[4] = {};
    int pendingLength = 0;
    bool operator==(const MessageState&) const = default;
};
extern MessageState messageState;

inline int& discmd = messageState.discmd;
inline int& disinp = messageState.disinp;
inline bool& messagePresent = messageState.messagePresent;
inline char (&lastMessage)[LAST_MESSAGE_SIZE] = messageState.lastMessage;

void messageChar(int c);
// Writes one byte of text at the message-line cursor and moves the cursor past
// what shows; the bytes of a UTF-8 character show together once it is whole.
void messagePut(int c);
void messageWrite(const char* format, ...);
void messageForce(const char* text);
void messageErase();
void messageEraseForced();

} // namespace tovelin
