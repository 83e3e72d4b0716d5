// The commands that hand the terminal to other programs (a shell, a command
// line, a program, a pipe into a buffer, a filter over the buffer) and the
// directory listing.
#pragma once

namespace tovelin
{

int iShell(int f, int n);
int shellCommand(int f, int n);
int executeProgram(int f, int n);
int pipeCommand(int f, int n);
int filterBuffer(int f, int n);
int showFiles(int f, int n);

} // namespace tovelin
