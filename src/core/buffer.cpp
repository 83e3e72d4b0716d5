#include "core/buffer.h"

#include <cstdlib>
#include <cstring>

#include "command/bindings.h"
#include "command/input.h"
#include "core/line.h"
#include "display/message.h"

namespace tovelin
{

int (*readBufferFile)(Buffer* b) = nullptr;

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
    header->next = header->prev = header;

    if (!firstBuffer || strcmp(firstBuffer->bufferName, name) > 0) {
        b->next = firstBuffer;
        firstBuffer = b;
    } else {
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

int clearBuffer(Buffer* b)
{
    if (!(b->flags & BUFFER_INVISIBLE) && (b->flags & BUFFER_CHANGED)) {
        int answer = askYesNo("Discard changes");
        if (answer != TRUE)
            return answer;
    }
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    while (b->headerLine->next != b->headerLine)
        lineFree(b->headerLine->next);
    b->dotLine = b->headerLine;
    b->dotOffset = 0;
    for (int m = 0; m < MARK_COUNT; ++m) {
        b->markLines[m] = nullptr;
        b->markOffsets[m] = 0;
    }
    b->firstColumn = 0;
    return TRUE;
}

static void copyPosition(Window* to, const Window* from)
{
    to->dotLine = from->dotLine;
    to->dotOffset = from->dotOffset;
    memcpy(to->markLines, from->markLines, sizeof to->markLines);
    memcpy(to->markOffsets, from->markOffsets, sizeof to->markOffsets);
    to->firstColumn = from->firstColumn;
}

static void parkPosition(Buffer* b, const Window* w)
{
    b->dotLine = w->dotLine;
    b->dotOffset = w->dotOffset;
    memcpy(b->markLines, w->markLines, sizeof b->markLines);
    memcpy(b->markOffsets, w->markOffsets, sizeof b->markOffsets);
    b->firstColumn = w->firstColumn;
}

static void unparkPosition(Window* w, const Buffer* b)
{
    w->dotLine = b->dotLine;
    w->dotOffset = b->dotOffset;
    memcpy(w->markLines, b->markLines, sizeof w->markLines);
    memcpy(w->markOffsets, b->markOffsets, sizeof w->markOffsets);
    w->firstColumn = b->firstColumn;
}

int switchBuffer(Buffer* b)
{
    runBinding(&exbHook, FALSE, 1);
    Buffer* old = currentBuffer;
    if (--old->windowCount == 0)
        parkPosition(old, currentWindow);

    currentBuffer = b;
    if (b->active != 1) {
        if (readBufferFile)
            readBufferFile(b);
        b->dotLine = firstLine(b);
        b->dotOffset = 0;
        b->active = 1;
    }
    currentWindow->buffer = b;
    currentWindow->topLine = b->headerLine;
    currentWindow->flags |= WINDOW_FORCE | WINDOW_HARD | WINDOW_MODE;

    if (b->windowCount++ == 0) {
        unparkPosition(currentWindow, b);
    } else {
        Window* source = nullptr;
        for (Screen* s = firstScreen; s; s = s->next)
            for (Window* w = s->firstWindow; w; w = w->next)
                if (w != currentWindow && w->buffer == b) {
                    source = w;
                    break;
                }
        if (source)
            copyPosition(currentWindow, source);
    }
    runBinding(&bufHook, FALSE, 1);
    return TRUE;
}

int deleteBufferRecord(Buffer* b)
{
    if (b->windowCount != 0) {
        messageWrite("Buffer is being displayed");
        return FALSE;
    }
    if (b->execCount != 0) {
        messageWrite("%%Can not kill an executing buffer");
        return FALSE;
    }
    int status = clearBuffer(b);
    if (status != TRUE)
        return status;
    lineRelease(b->headerLine);
    if (firstBuffer == b) {
        firstBuffer = b->next;
    } else {
        Buffer* before = firstBuffer;
        while (before->next != b)
            before = before->next;
        before->next = b->next;
    }
    free(b);
    return TRUE;
}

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
        free(b);
    }
    currentBuffer = bufferListBuffer = screenListBuffer = nullptr;
}

} // namespace tovelin
