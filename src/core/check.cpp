#include "core/check.h"

#if TOVELIN_CHECKS

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/columns.h"
#include "core/line.h"

namespace tovelin
{

void checkFailed(const char* condition, const char* file, int line)
{
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}

// Lines sorted by address, looked up by bisection.
using LineSet = std::vector<const Line*>;

static bool inRing(const LineSet& ring, const Line* line)
{
    return std::binary_search(ring.begin(), ring.end(), line);
}

static void addMarks(LineSet& named, Line* const* lines)
{
    for (int m = 0; m < MARK_COUNT; ++m)
        if (lines[m])
            named.push_back(lines[m]);
}

// The lines that the dots, marks and top lines of a buffer's windows (or its
// parked dot and marks) name: few, however long the buffer.
static LineSet namedLines(const Buffer* b)
{
    LineSet named;
    int windows = 0;
    for (const Screen* s = firstScreen; s; s = s->next)
        for (const Window* w = s->firstWindow; w; w = w->next)
            if (w->buffer == b) {
                ++windows;
                named.push_back(w->dotLine);
                named.push_back(w->topLine);
                addMarks(named, w->markLines);
            }
    if (windows == 0 && b->dotLine) {
        named.push_back(b->dotLine);
        addMarks(named, b->markLines);
    }
    std::sort(named.begin(), named.end());
    return named;
}

// The lines among `named` that are in the buffer's ring. Walks the ring from
// the header: every link is mirrored, so the walk comes back to the header.
// The check runs after every command, so the walk looks each line up among
// the few named ones rather than collecting the whole ring.
static LineSet ringOf(const Buffer* b, const LineSet& named)
{
    LineSet found;
    const Line* header = b->headerLine;
    TOVELIN_ASSERT(header != nullptr);
    const Line* line = header;
    do {
        TOVELIN_ASSERT(line->next != nullptr && line->prev != nullptr);
        TOVELIN_ASSERT(line->next->prev == line);
        TOVELIN_ASSERT(line->used >= 0 && line->used <= lineCapacity(line));
        if (inRing(named, line))
            found.push_back(line);
        line = line->next;
    } while (line != header);
    std::sort(found.begin(), found.end());
    return found;
}

// A position is a line of the buffer's ring (the header line stands for its end) and an
// offset inside that line.
static void checkPosition(const LineSet& ring, const Line* line, int32_t offset)
{
    TOVELIN_ASSERT(inRing(ring, line));
    TOVELIN_ASSERT(offset >= 0 && offset <= line->used);
}

static void checkMarks(const LineSet& ring, Line* const* lines, const int32_t* offsets)
{
    for (int m = 0; m < MARK_COUNT; ++m)
        if (lines[m])
            checkPosition(ring, lines[m], offsets[m]);
}

void checkEditor()
{
    for (const Buffer* b = firstBuffer; b; b = b->next) {
        LineSet ring = ringOf(b, namedLines(b));
        int windows = 0;
        for (const Screen* s = firstScreen; s; s = s->next)
            for (const Window* w = s->firstWindow; w; w = w->next) {
                if (w->buffer != b)
                    continue;
                ++windows;
                checkPosition(ring, w->dotLine, w->dotOffset);
                TOVELIN_ASSERT(inRing(ring, w->topLine));
                checkMarks(ring, w->markLines, w->markOffsets);
            }
        TOVELIN_ASSERT(windows == b->windowCount);
        if (windows == 0 && b->dotLine) {
            checkPosition(ring, b->dotLine, b->dotOffset);
            checkMarks(ring, b->markLines, b->markOffsets);
        }
    }
    TOVELIN_ASSERT(currentWindow == nullptr || currentWindow->buffer == currentBuffer);
    columnsCheck();
}

} // namespace tovelin

#endif
