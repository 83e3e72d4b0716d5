// The message line (the terminal's last row): messages, the last message text
// kept for $lastmesg, and the message-line cursor column used by prompts.
// The line is written straight through the terminal, not the virtual screen.
#pragma once

namespace tovelin
{

constexpr int LAST_MESSAGE_SIZE = 128;

extern int discmd;          // $discmd: messages are shown
extern int disinp;          // $disinp: prompt input is echoed
extern bool messagePresent; // a message is on the line and must be erased before the next command
extern char lastMessage[LAST_MESSAGE_SIZE];

void messageChar(int c);
// Writes one byte of text at the message-line cursor and moves the cursor past
// what shows; the bytes of a UTF-8 character show together once it is whole.
void messagePut(int c);
void messageWrite(const char* format, ...);
void messageForce(const char* text);
void messageErase();
void messageEraseForced();

} // namespace tovelin
