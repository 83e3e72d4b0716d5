/*
 * Keeps the buffers on one singly linked list in strcmp order of their names, with findBuffer
 * serving as both lookup and constructor. Each buffer's text is a circular ring of lines closed by
 * a header line, which is there even when the text is empty. Emptying a buffer leaves its record
 * on the list, while the teardown frees lines, undo log and record together.
 */
#include "core/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "core/line.h"
#include "core/undo.h"

namespace tovelin
{

Buffer* findBuffer(const char* name, bool create, int flags)
{
    for (Buffer* b = firstBuffer; b; b = b->next)
        if (strcmp(b->bufferName, name) == 0)
            return b;
    if (!create)
        return nullptr;
    auto* b = static_cast<Buffer*>(calloc(1, sizeof(Buffer)));
    if (!b)
        return nullptr;
    Line* header = lineAlloc(0);
    if (!header) {
        free(b);
        return nullptr;
    }
    // A header linked to itself is the empty text: a walk from header->next to the header takes no
    // steps.
    header->next = header->prev = header;

    if (!firstBuffer || strcmp(firstBuffer->bufferName, name) > 0) {
        b->next = firstBuffer;
        firstBuffer = b;
    } else {
        // With "a" and "c" listed, "b" stops after "a", because "c" compares greater, and is
        // linked between them.
        Buffer* after = firstBuffer;
        while (after->next && strcmp(after->next->bufferName, name) <= 0)
            after = after->next;
        b->next = after->next;
        after->next = b;
    }
    b->headerLine = header;
    b->dotLine = header;
    b->active = 1;
    b->flags = (uint8_t)flags;
    b->modes = globalModes;
    copyBounded(b->bufferName, name, BUFFER_NAME_SIZE - 1);
    return b;
}

void emptyBuffer(Buffer* b, bool keepHistory)
{
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    if (!keepHistory && journalDiscarded)
        journalDiscarded(b);
    UndoLog* history = keepHistory ? b->undo : nullptr;
    if (history)
        b->undo = nullptr; // freeing the lines one by one tells it nothing
    lineFreeAll(b);
    if (history) {
        b->undo = history;
        undoRingChanged(b);
    }
    // Dot and marks may still name lines just freed, so all are reset before anyone follows them.
    b->dotLine = b->headerLine;
    b->dotOffset = 0;
    for (int m = 0; m < MARK_COUNT; ++m) {
        b->markLines[m] = nullptr;
        b->markOffsets[m] = 0;
    }
    b->firstColumn = 0;
}

// Searches onward from currentBuffer, wrapping at the list's end, and gives null when no other
// buffer is visible. currentBuffer must be on the list, since meeting it again ends the walk.
Buffer* nextVisibleBuffer()
{
    Buffer* b = currentBuffer;
    for (;;) {
        b = b->next ? b->next : firstBuffer;
        if (b == currentBuffer)
            return nullptr;
        if (!(b->flags & BUFFER_INVISIBLE))
            return b;
    }
}

int anyChangedBuffer()
{
    for (Buffer* b = firstBuffer; b; b = b->next)
        if ((b->flags & BUFFER_CHANGED) && !(b->flags & BUFFER_INVISIBLE))
            return TRUE;
    return FALSE;
}

void buffersTeardown()
{
    while (firstBuffer) {
        Buffer* b = firstBuffer;
        firstBuffer = b->next;
        Line* header = b->headerLine;
        for (Line* line = header->next; line != header;) {
            Line* next = line->next;
            lineRelease(line);
            line = next;
        }
        lineRelease(header);
        undoFree(b);
        free(b);
    }
    currentBuffer = bufferListBuffer = screenListBuffer = nullptr;
}

} // namespace tovelin
