// Showing a buffer in the current window, with the hand-over of dot and
// marks and the buffer hooks, deleting a buffer with its bindings, and the
// buffer commands.
#pragma once

#include "core/records.h"

namespace tovelin
{

// Asks whether to discard b's changes when it is a changed visible buffer;
// refuses a buffer running as a macro. TRUE, else the answer.
int askDiscardChanges(Buffer* b);
// Empties b, first asking as above; the answer when it is not yes.
int clearBuffer(Buffer* b);
int switchBuffer(Buffer* b);
int deleteBufferRecord(Buffer* b);

// Fills "[Buffers]" with the listing of "list-buffers"; invisible buffers too when `all`.
int makeBufferList(bool all);

int selectBuffer(int f, int n);
int nextBuffer(int f, int n);
int deleteBuffer(int f, int n);
int setSyntax(int f, int n);
// Reads the highlighting rules if $syntax wants them, and shows each rule file
// that could not be read; FALSE when there was one.
int showSyntaxErrors();
int nameBuffer(int f, int n);
int popBuffer(int f, int n);
int listBuffers(int f, int n);
int unmarkBuffer(int f, int n);

} // namespace tovelin
