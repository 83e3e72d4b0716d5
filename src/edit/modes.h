// The buffer and global modes and the window colours, which share the mode
// commands, and the messages written from the keyboard.
#pragma once

namespace tovelin
{

constexpr int COLOUR_COUNT = 16;
extern const char* const colourNames[COLOUR_COUNT];

// Adds or deletes the mode or colour a reply names (the reply is upper-cased in
// place); FALSE with "No such mode!" when it names neither.
int changeMode(char* reply, bool adding, bool global);

int addMode(int f, int n);
int deleteMode(int f, int n);
int addGlobalMode(int f, int n);
int deleteGlobalMode(int f, int n);
int writeMessage(int f, int n);

} // namespace tovelin
