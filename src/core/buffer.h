// The buffer list: finding and creating buffers by name (the list stays
// sorted) and clearing them. Showing a buffer in a window and the buffer
// commands are in view/buffer_commands.h.
#pragma once

#include "core/records.h"

namespace tovelin
{

Buffer* findBuffer(const char* name, bool create, int flags);
// Drops every line of b: dot at the end, no marks, unchanged. Its undo
// history goes too, unless the caller records the emptying itself.
void emptyBuffer(Buffer* b, bool keepHistory = false);
Buffer* nextVisibleBuffer();
int anyChangedBuffer();

void buffersTeardown(); // frees every buffer and its lines

} // namespace tovelin
