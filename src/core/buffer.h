// The buffer list: finding and creating buffers by name (the list stays
// sorted), clearing them, showing one in the current window with the
// hand-over of dot and marks, and the buffer commands.
#pragma once

#include "core/records.h"

namespace tovelin
{

Buffer* findBuffer(const char* name, bool create, int flags);
// Asks before the changes of a visible changed buffer are thrown away.
int askDiscardChanges(Buffer* b);
// Asks, then empties b and drops its undo history.
int clearBuffer(Buffer* b);
// Empties b without a question, keeping its undo history for the caller to record.
void emptyBuffer(Buffer* b);
int switchBuffer(Buffer* b);
int deleteBufferRecord(Buffer* b);
Buffer* nextVisibleBuffer();
int anyChangedBuffer();

// Fills "[Buffers]" with the listing of "list-buffers"; invisible buffers too when `all`.
int makeBufferList(bool all);

int selectBuffer(int f, int n);
int nextBuffer(int f, int n);
int deleteBuffer(int f, int n);
int nameBuffer(int f, int n);
int popBuffer(int f, int n);
int listBuffers(int f, int n);
int unmarkBuffer(int f, int n);

// Reads a not yet active buffer's file when a window first shows it; set by the file layer.
extern int (*readBufferFile)(Buffer* b);
// Offers to read again a buffer's file that another program changed, as the buffer is shown.
extern void (*checkShownFile)(Buffer* b);

void buffersTeardown(); // frees every buffer and its lines

} // namespace tovelin
