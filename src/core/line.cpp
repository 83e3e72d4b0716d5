#include "core/line.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/columns.h"
#include "core/hooks.h"
#include "core/kill_ring.h"
#include "core/undo.h"

namespace tovelin
{

// A message from the line primitives: a format without arguments ("%%" for "%").
static void say(const char* text, bool force)
{
    if (reportMessage)
        reportMessage(text, force);
}

LineState lineState;

static int32_t roundUp(int32_t length)
{
    return (length + LINE_GROWTH - 1) / LINE_GROWTH * LINE_GROWTH;
}

// Room for a line growing to `length`: long lines get an eighth more, so that
// typing into one copies it now and then rather than every few characters.
static int32_t grownCapacity(int32_t length)
{
    int64_t room = length < 4096 ? length : (int64_t)length + length / 8;
    return roundUp((int32_t)std::min<int64_t>(room, INT32_MAX - LINE_GROWTH));
}

// Whether a link can name a line at `address`.
static bool linkable([[maybe_unused]] const void* address)
{
#if TOVELIN_ADDRESS_SANITIZER
    return true;
#else
    return reinterpret_cast<uintptr_t>(address) < (uintptr_t(1) << 8 * sizeof(LineLink));
#endif
}

// A line from the heap keeps the capacity of its text area in the bytes
// before its record; a packed line has none, and holds no more than it uses.
// Eight of them, so that the record's links stay at 8-byte boundaries, where
// the leak checker looks for pointers.
constexpr size_t CAPACITY_BYTES = 8;

// A line whose text area holds `capacity` characters, `used` of them in use.
static Line* allocate(int32_t capacity, int32_t used)
{
    char* memory = nullptr;
    if (lineAllocFailures > 0)
        --lineAllocFailures;
    else
        memory = static_cast<char*>(malloc(CAPACITY_BYTES + sizeof(Line) + (size_t)capacity));
    if (memory && !linkable(memory + CAPACITY_BYTES)) {
        free(memory);
        memory = nullptr;
    }
    if (!memory) {
        say("%%Out of memory", true);
        return nullptr;
    }
    memcpy(memory, &capacity, sizeof capacity);
    auto* line = reinterpret_cast<Line*>(memory + CAPACITY_BYTES);
    line->next = line->prev = nullptr;
    line->used = used;
    return line;
}

Line* lineAlloc(int32_t length)
{
    return allocate(length, length);
}

// Lines read from files are packed into large blocks, so that a big file costs
// its text and the line headers and little more; a block is given back when its
// last line is released. The sanitizer build gives every line its own block of
// memory so that it can watch each one.
struct LineBlock {
    char* base;
    size_t used;     // bytes handed out from the start of the block
    int32_t live;    // lines of the block not yet released
    int32_t holes;   // slots of released lines waiting in the hole bins
    uint64_t serial; // names this use of the block's memory
};

constexpr size_t LINE_BLOCK_SIZE = size_t(1) << 20;
constexpr int32_t PACKED_LINE_LIMIT = 16384; // longer lines get a block of their own
static std::vector<LineBlock> lineBlocks;    // sorted by address
static LineBlock* fillingBlock = nullptr;
static uint64_t blockSerials = 0;

// The block holding p, or null when p came from malloc.
static LineBlock* blockOf(const void* p)
{
    auto* c = static_cast<const char*>(p);
    auto it = std::upper_bound(lineBlocks.begin(), lineBlocks.end(), c,
                               [](const char* a, const LineBlock& b) { return a < b.base; });
    if (it == lineBlocks.begin())
        return nullptr;
    --it;
    return c < it->base + LINE_BLOCK_SIZE ? &*it : nullptr;
}

// The bytes a packed line of `length` characters takes in its block.
static size_t slotSize(int32_t length)
{
    return sizeof(Line) + (size_t)length;
}

// The slots that released lines leave inside blocks still holding others, by
// size, for the next packed lines to take: a replace-all that packs each line
// it changes again fills the slots the old versions left. A hole names the
// serial of its block, so that one left in a block given back since, or
// filled again from its start, is known stale; stale holes are swept out once
// they outnumber the rest.
struct Hole {
    char* at;
    uint64_t serial;
};
struct HoleBins {
    std::vector<std::vector<Hole>> bySize; // holes of each size in bytes
    std::vector<uint64_t> filled;          // a bit for each size that has holes
    size_t count = 0;                      // holes in the bins, stale ones too
    size_t stale = 0;
};
static HoleBins holeBins;

static void markSize(size_t size, bool has)
{
    uint64_t bit = uint64_t(1) << (size % 64);
    if (has)
        holeBins.filled[size / 64] |= bit;
    else
        holeBins.filled[size / 64] &= ~bit;
}

// Keeps the slot of `size` bytes at `at` in `block` for a later packed line;
// one too small for any line, or one the bins have no memory for, is lost
// until its block goes.
static void keepHole(LineBlock* block, char* at, size_t size)
{
    if (size < slotSize(0))
        return;
    try {
        if (holeBins.bySize.size() <= size) {
            holeBins.filled.resize(size / 64 + 1);
            holeBins.bySize.resize(size + 1);
        }
        holeBins.bySize[size].push_back({at, block->serial});
    } catch (const std::bad_alloc&) {
        return;
    }
    markSize(size, true);
    ++block->holes;
    ++holeBins.count;
}

static void sweepStaleHoles()
{
    holeBins.count = 0;
    for (size_t size = 0; size < holeBins.bySize.size(); ++size) {
        auto& bin = holeBins.bySize[size];
        std::erase_if(bin, [](const Hole& h) {
            const LineBlock* block = blockOf(h.at);
            return !block || block->serial != h.serial;
        });
        if (bin.empty())
            std::vector<Hole>().swap(bin);
        markSize(size, !bin.empty());
        holeBins.count += bin.size();
    }
    holeBins.stale = 0;
}

// A block's slots are all free again (it is given back, or filled again from its start).
static void retireBlock(LineBlock* block)
{
    holeBins.stale += (size_t)block->holes;
    block->holes = 0;
    block->serial = ++blockSerials;
    if (holeBins.stale > 4096 && holeBins.stale > holeBins.count / 2)
        sweepStaleHoles();
}

// The smallest kept hole of at least `size` bytes, taken out of the bins with
// what it has beyond `size` kept as a hole of its own; null when there is none.
[[maybe_unused]] static char* takeHole(size_t size, LineBlock*& block)
{
    const auto& filled = holeBins.filled;
    for (size_t word = size / 64; word < filled.size(); ++word) {
        uint64_t bits = filled[word];
        if (word == size / 64)
            bits &= ~uint64_t(0) << (size % 64);
        while (bits) {
            size_t found = word * 64 + (size_t)__builtin_ctzll(bits);
            auto& bin = holeBins.bySize[found];
            while (!bin.empty()) {
                Hole h = bin.back();
                bin.pop_back();
                --holeBins.count;
                block = blockOf(h.at);
                if (!block || block->serial != h.serial) {
                    --holeBins.stale;
                    continue;
                }
                --block->holes;
                if (bin.empty())
                    markSize(found, false);
                keepHole(block, h.at + size, found - size);
                return h.at;
            }
            markSize(found, false);
            bits &= bits - 1;
        }
    }
    return nullptr;
}

[[maybe_unused]] static LineBlock* newLineBlock()
{
    // Mapped with its pages already in place: one call instead of a page fault
    // for every 4 KiB while a big file is read.
    void* p = mmap(nullptr, LINE_BLOCK_SIZE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (!linkable(static_cast<char*>(p) + LINE_BLOCK_SIZE - 1)) {
        munmap(p, LINE_BLOCK_SIZE);
        return nullptr;
    }
    LineBlock block{static_cast<char*>(p), 0, 0, 0, ++blockSerials};
    auto it = std::upper_bound(lineBlocks.begin(), lineBlocks.end(), block.base,
                               [](const char* a, const LineBlock& b) { return a < b.base; });
    size_t index = (size_t)(it - lineBlocks.begin());
    try {
        lineBlocks.insert(it, block);
    } catch (const std::bad_alloc&) {
        munmap(p, LINE_BLOCK_SIZE);
        return nullptr;
    }
    return &lineBlocks[index];
}

Line* lineAllocPacked(int32_t length)
{
#if TOVELIN_ADDRESS_SANITIZER
    return lineAlloc(length);
#else
    if (length > PACKED_LINE_LIMIT)
        return lineAlloc(length);
    if (lineAllocFailures > 0) {
        --lineAllocFailures;
        say("%%Out of memory", true);
        return nullptr;
    }
    size_t size = slotSize(length);
    LineBlock* block = nullptr;
    char* at = takeHole(size, block);
    if (!at) {
        if (!fillingBlock || fillingBlock->used + size > LINE_BLOCK_SIZE) {
            char* current = fillingBlock ? fillingBlock->base : nullptr;
            fillingBlock = newLineBlock();
            if (!fillingBlock) {
                fillingBlock = current ? blockOf(current) : nullptr;
                say("%%Out of memory", true);
                return nullptr;
            }
        }
        block = fillingBlock;
        at = block->base + block->used;
        block->used += size;
    }
    ++block->live;
    auto* line = reinterpret_cast<Line*>(at);
    line->next = line->prev = nullptr;
    line->used = length;
    return line;
#endif
}

int32_t lineCapacity(const Line* line)
{
    if (!lineBlocks.empty() && blockOf(line))
        return line->used;
    int32_t capacity;
    memcpy(&capacity, reinterpret_cast<const char*>(line) - CAPACITY_BYTES, sizeof capacity);
    return capacity;
}

void lineRelease(Line* line)
{
    columnsChanged(line, 0);
    if (lineTextListener)
        lineTextListener(line, nullptr, true);
    LineBlock* block = lineBlocks.empty() ? nullptr : blockOf(line);
    if (!block) {
        free(reinterpret_cast<char*>(line) - CAPACITY_BYTES);
        return;
    }
    if (--block->live > 0) {
        keepHole(block, reinterpret_cast<char*>(line), slotSize(line->used));
        return;
    }
    retireBlock(block);
    if (block == fillingBlock) {
        block->used = 0; // nothing lives in it: fill it again from the start
        return;
    }
    char* filling = fillingBlock ? fillingBlock->base : nullptr;
    munmap(block->base, LINE_BLOCK_SIZE);
    lineBlocks.erase(lineBlocks.begin() + (block - lineBlocks.data()));
    fillingBlock = filling ? blockOf(filling) : nullptr;
}

void lineLinkingAbove(const Line* line)
{
    if (lineTextListener)
        lineTextListener(line, nullptr, true);
}

static void linkBefore(Buffer* b, Line* line, Line* before)
{
    lineLinkingAbove(before);
    undoLinkedBefore(b, line, before);
    line->next = before;
    line->prev = before->prev;
    before->prev->next = line;
    before->prev = line;
}

static void unlink(Buffer* b, Line* line)
{
    undoUnlinking(b, line);
    line->prev->next = line->next;
    line->next->prev = line->prev;
}

// Puts `replacement` into `old`'s place in the ring.
static void relink(Buffer* b, Line* old, Line* replacement)
{
    undoReplaced(b, old, replacement);
    replacement->next = old->next;
    replacement->prev = old->prev;
    old->prev->next = replacement;
    old->next->prev = replacement;
}

int refuseInView()
{
    if (reportRefusal)
        reportRefusal("[Key illegal in VIEW mode]");
    return FALSE;
}

int refuseRestricted()
{
    if (reportRefusal)
        reportRefusal("[That command is RESTRICTED]");
    return FALSE;
}

int refuseExecuting()
{
    if (reportRefusal)
        reportRefusal("%%Can not change an executing buffer");
    return FALSE;
}

// A buffer in VIEW mode takes no change, nor one running as a macro: its run
// reads the lines as it goes, and a change may move or free them.
static bool changeRefused()
{
    if (currentBuffer->modes & MODE_VIEW) {
        refuseInView();
        return true;
    }
    if (currentBuffer->execCount != 0) {
        refuseExecuting();
        return true;
    }
    return false;
}

// Dot of the current window lies inside its line, and the line sits in a whole ring.
static void checkDot()
{
    const Line* line = currentWindow->dotLine;
    TOVELIN_ASSERT(currentWindow->buffer == currentBuffer);
    TOVELIN_ASSERT(line->next->prev == line && line->prev->next == line);
    TOVELIN_ASSERT(currentWindow->dotOffset >= 0 && currentWindow->dotOffset <= line->used);
}

static void freeLine(Buffer* owner, Line* line)
{
    TOVELIN_ASSERT(line->next->prev == line && line->prev->next == line);
    Line* next = line->next;
    forEachWindow([&](Window* w) {
        if (w->topLine == line)
            w->topLine = next;
        if (w->dotLine == line) {
            w->dotLine = next;
            w->dotOffset = 0;
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == line) {
                w->markLines[m] = next;
                w->markOffsets[m] = 0;
            }
    });
    for (Buffer* b = firstBuffer; b; b = b->next) {
        if (b->windowCount != 0)
            continue;
        if (b->dotLine == line) {
            b->dotLine = next;
            b->dotOffset = 0;
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (b->markLines[m] == line) {
                b->markLines[m] = next;
                b->markOffsets[m] = 0;
            }
    }
    unlink(owner, line);
    lineRelease(line);
}

void lineFree(Line* line)
{
    freeLine(currentBuffer, line);
}

void lineFreeAll(Buffer* b)
{
    undoForget(b);
    while (b->headerLine->next != b->headerLine)
        freeLine(b, b->headerLine->next);
}

// Flags the windows of the current buffer for a change the caller reports to the column
// checkpoints.
static void flagChange(int flag)
{
    if (currentBuffer->windowCount != 1)
        flag = WINDOW_HARD;
    if (!(currentBuffer->flags & BUFFER_CHANGED)) {
        currentBuffer->flags |= BUFFER_CHANGED;
        flag |= WINDOW_MODE;
    }
    forEachWindow([&](Window* w) {
        if (w->buffer == currentBuffer)
            w->flags |= (uint8_t)flag;
    });
}

void lineChange(int flag)
{
    columnsForgetAll();
    flagChange(flag);
}

// Puts n characters in at dot: copies of c, or the characters of s when s is given.
static int insertRun(int32_t n, int c, const char* s)
{
    checkDot();
    if (changeRefused())
        return FALSE;
    if (n == 0)
        return TRUE;
    if (n < 0)
        return FALSE;

    Line* old = currentWindow->dotLine;
    int32_t d = currentWindow->dotOffset;
    auto fill = [&](unsigned char* at) {
        if (s)
            memcpy(at, s, (size_t)n);
        else
            memset(at, c, (size_t)n);
    };
    if (old == currentBuffer->headerLine) {
        if (d != 0) {
            say("bug: linsert", false);
            return FALSE;
        }
        // At the end the characters come with a line break of their own.
        if (!undoRecordInsert(old, 0, (int64_t)n + 1, 1, 0, {s, c, true}))
            return FALSE;
        flagChange(WINDOW_EDIT);
        Line* line = allocate(roundUp(n), n);
        if (!line)
            return FALSE;
        fill(line->text);
        linkBefore(currentBuffer, line, old);
        // Windows framed at the end of the buffer start their text with the new
        // line; framed at the header they would show nothing once dot went back
        // to the end before the next redisplay.
        forEachWindow([&](Window* w) {
            if (w->topLine == old)
                w->topLine = line;
        });
        currentWindow->dotLine = line;
        currentWindow->dotOffset = n;
        return TRUE;
    }

    if (old->used > INT32_MAX - n)
        return FALSE;
    if (!undoRecordInsert(old, d, n, 0, d + n, {s, c, false}))
        return FALSE;
    flagChange(WINDOW_EDIT);
    Line* line = old;
    if (old->used + n > lineCapacity(old)) {
        line = allocate(grownCapacity(old->used + n), old->used + n);
        if (!line)
            return FALSE;
        memcpy(line->text, old->text, (size_t)d);
        memcpy(line->text + d + n, old->text + d, (size_t)(old->used - d));
        relink(currentBuffer, old, line);
        columnsMoved(old, line);
        lineRelease(old);
    } else {
        memmove(line->text + d + n, line->text + d, (size_t)(line->used - d));
        line->used += n;
    }
    fill(line->text + d);
    columnsChanged(line, d);

    forEachWindow([&](Window* w) {
        if (w->topLine == old)
            w->topLine = line;
        if (w->dotLine == old) {
            w->dotLine = line;
            if (w == currentWindow || w->dotOffset > d)
                w->dotOffset += n;
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == old) {
                w->markLines[m] = line;
                if (w->markOffsets[m] > d)
                    w->markOffsets[m] += n;
            }
    });
    return TRUE;
}

int lineInsert(int n, int c)
{
    return insertRun(n, c, nullptr);
}

int lineInsertText(const char* s, int32_t n)
{
    return insertRun(n, 0, s);
}

int lineInsertLine(const char* s, int32_t n)
{
    if (changeRefused())
        return FALSE;
    Line* before = currentWindow->dotLine;
    if (!undoRecordInsert(before, 0, (int64_t)n + 1, 1, 0, {s, 0, true}))
        return FALSE;
    flagChange(WINDOW_HARD);
    Line* line = lineAllocPacked(n);
    if (!line)
        return FALSE;
    memcpy(line->text, s, (size_t)n);
    linkBefore(currentBuffer, line, before);
    forEachWindow([&](Window* w) {
        if (w->topLine == before && w != currentWindow)
            w->topLine = line;
    });
    return TRUE;
}

int lineInsertLines(const char* text, size_t length)
{
    if (length == 0)
        return TRUE;
    if (changeRefused())
        return FALSE;
    // Every line is made first, so that a failed allocation changes nothing.
    std::vector<Line*> made;
    auto giveBack = [&]() {
        for (Line* m : made)
            lineRelease(m);
        return FALSE;
    };
    for (const char* p = text; p < text + length;) {
        const char* end = static_cast<const char*>(memchr(p, '\r', (size_t)(text + length - p)));
        Line* line = lineAllocPacked((int32_t)(end - p));
        if (!line)
            return giveBack();
        memcpy(line->text, p, (size_t)(end - p));
        try {
            made.push_back(line);
        } catch (const std::bad_alloc&) {
            lineRelease(line);
            say("%%Out of memory", true);
            return giveBack();
        }
        p = end + 1;
    }
    Line* before = currentWindow->dotLine;
    if (!undoRecordInsert(before, 0, (int64_t)length, (int64_t)made.size(), 0,
                          {text, 0, false, true}))
        return giveBack();
    flagChange(WINDOW_HARD);
    for (Line* line : made)
        linkBefore(currentBuffer, line, before);
    forEachWindow([&](Window* w) {
        if (w->topLine == before && w != currentWindow)
            w->topLine = made.front();
    });
    return TRUE;
}

int lineRemove(Line* line)
{
    if (changeRefused())
        return FALSE;
    if (line == currentBuffer->headerLine)
        return FALSE;
    if (!undoRecordRemoveLine(line))
        return FALSE;
    flagChange(WINDOW_HARD);
    lineFree(line);
    return TRUE;
}

static int overwrite(Line* line, int32_t offset, const unsigned char* s, int32_t n, int flag)
{
    if (changeRefused())
        return FALSE;
    // Bytes that stay as they are at either end are not part of the change.
    while (n > 0 && line->text[offset] == *s) {
        ++offset;
        ++s;
        --n;
    }
    while (n > 0 && line->text[offset + n - 1] == s[n - 1])
        --n;
    if (n == 0)
        return TRUE;
    if (!undoRecordOverwrite(line, offset, line->text + offset, s, n))
        return FALSE;
    flagChange(flag);
    memcpy(line->text + offset, s, (size_t)n);
    columnsChanged(line, offset);
    return TRUE;
}

int lineOverwriteAt(Line* line, int32_t offset, const unsigned char* s, int32_t n)
{
    return overwrite(line, offset, s, n, WINDOW_HARD);
}

int lineSplice(int32_t d, const char* s, int32_t n)
{
    if (changeRefused())
        return FALSE;
    Line* line = currentWindow->dotLine;
    int32_t start = currentWindow->dotOffset;
    if (line == currentBuffer->headerLine || d > line->used - start)
        return FALSE;
    int32_t same = std::min(d, n);
    int status =
        overwrite(line, start, reinterpret_cast<const unsigned char*>(s), same, WINDOW_EDIT);
    currentWindow->dotOffset = start + same;
    if (status == TRUE && n > d)
        status = lineInsertText(s + d, n - d);
    else if (status == TRUE && n < d)
        status = lineDelete(d - n, false);
    currentWindow->dotOffset = start + (status == TRUE ? n : 0);
    return status;
}

int32_t lineEditsMove(const LineEdit* edits, size_t count, int32_t place)
{
    int32_t shift = 0;
    for (size_t i = 0; i < count; ++i) {
        const LineEdit& e = edits[i];
        int32_t at = e.offset + shift;
        if (e.inserted > e.length) {
            if (place > at + e.length)
                place += e.inserted - e.length;
        } else if (e.inserted < e.length) {
            int32_t kept = at + e.inserted;
            if (place >= kept)
                place = std::max(kept, place - (e.length - e.inserted));
        }
        shift += e.inserted - e.length;
    }
    return place;
}

// Records the edit of `line` whose old text is at `old` and new text at
// `fresh`, `offset` being where it starts once the edits before it are made:
// only the bytes between the ends they share are kept.
static bool recordEdit(Line* line, int32_t offset, const unsigned char* old, int32_t length,
                       const char* fresh, int32_t inserted)
{
    auto* now = reinterpret_cast<const unsigned char*>(fresh);
    int32_t front = 0;
    while (front < length && front < inserted && old[front] == now[front])
        ++front;
    int32_t back = 0;
    while (back < length - front && back < inserted - front &&
           old[length - 1 - back] == now[inserted - 1 - back])
        ++back;
    if (length - front - back == 0 && inserted - front - back == 0)
        return true;
    return undoRecordReplace(line, offset + front, old + front, length - front - back,
                             fresh + front, inserted - front - back);
}

int lineSpliceEdits(int32_t d, const char* s, int32_t n, const LineEdit* edits, size_t count)
{
    checkDot();
    if (changeRefused())
        return FALSE;
    Line* old = currentWindow->dotLine;
    int32_t start = currentWindow->dotOffset;
    if (old == currentBuffer->headerLine || d > old->used - start ||
        (n > d && old->used > INT32_MAX - (n - d)))
        return FALSE;
    int32_t length = old->used - d + n;
    Line* line = old;
    if (length > lineCapacity(old)) {
        // The text is final for now: a packed line stays packed, with no room
        // to spare, and takes the slot another line left where one fits.
        line = !lineBlocks.empty() && blockOf(old) ? lineAllocPacked(length)
                                                   : allocate(grownCapacity(length), length);
        if (!line)
            return FALSE;
    }
    size_t made = 0;
    int32_t shift = 0;
    for (; made < count; ++made) {
        const LineEdit& e = edits[made];
        int32_t at = e.offset + shift;
        if (!recordEdit(old, at, old->text + e.offset, e.length, s + (at - start), e.inserted))
            break;
        shift += e.inserted - e.length;
    }
    // What of s goes in, and where the old text resumes after it.
    int32_t taken = made == count ? n : edits[made].offset + shift - start;
    int32_t resume = made == count ? start + d : edits[made].offset;
    if (made == 0) {
        if (line != old)
            lineRelease(line);
        return count == 0 ? TRUE : FALSE;
    }
    flagChange(WINDOW_EDIT);
    int32_t tail = old->used - resume;
    if (line == old) {
        memmove(line->text + start + taken, old->text + resume, (size_t)tail);
        memcpy(line->text + start, s, (size_t)taken);
    } else {
        memcpy(line->text, old->text, (size_t)start);
        memcpy(line->text + start, s, (size_t)taken);
        memcpy(line->text + start + taken, old->text + resume, (size_t)tail);
        relink(currentBuffer, old, line);
        columnsMoved(old, line);
    }
    line->used = start + taken + tail;
    forEachWindow([&](Window* w) {
        if (w->topLine == old)
            w->topLine = line;
        if (w->dotLine == old) {
            w->dotLine = line;
            w->dotOffset =
                w == currentWindow ? start + taken : lineEditsMove(edits, made, w->dotOffset);
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == old) {
                w->markLines[m] = line;
                w->markOffsets[m] = lineEditsMove(edits, made, w->markOffsets[m]);
            }
    });
    if (line != old)
        lineRelease(old);
    columnsChanged(line, start);
    return made == count ? TRUE : FALSE;
}

int lineInsertString(const char* s)
{
    if (!s)
        return TRUE;
    for (; *s; ++s) {
        int status = *s == '\r' ? lineNewline() : lineInsert(1, (unsigned char)*s);
        if (status != TRUE) {
            say("%%Can not insert string", false);
            return status;
        }
    }
    return TRUE;
}

int lineInsertText(const char* text, size_t length)
{
    if (changeRefused())
        return FALSE;
    for (size_t i = 0; i < length;) {
        if (text[i] == '\r' || text[i] == '\n') {
            // CR, LF and CR LF each end one line.
            i += text[i] == '\r' && i + 1 < length && text[i + 1] == '\n' ? 2 : 1;
            Window* w = currentWindow;
            if (w->dotLine->next == currentBuffer->headerLine && w->dotOffset == w->dotLine->used) {
                // The break ends the buffer's last line, which a file's last
                // line end does already: dot goes to the end of the buffer,
                // and no empty line is added there.
                w->dotLine = currentBuffer->headerLine;
                w->dotOffset = 0;
                w->flags |= WINDOW_MOVE;
                continue;
            }
            if (lineNewline() != TRUE)
                return FALSE;
            continue;
        }
        size_t run = 0;
        while (i + run < length && text[i + run] != '\r' && text[i + run] != '\n' &&
               run < (size_t)INT32_MAX / 2)
            ++run;
        // The run goes in as one insertion.
        if (lineInsertText(text + i, (int32_t)run) != TRUE)
            return FALSE;
        i += run;
    }
    return TRUE;
}

int lineOverwriteChar(int c)
{
    Line* line = currentWindow->dotLine;
    int32_t d = currentWindow->dotOffset;
    if (d < line->used && (line->text[d] != '\t' || d % 8 == 7)) {
        int status = lineDelete(1, false);
        if (status != TRUE)
            return status;
    }
    return lineInsert(1, c);
}

int lineOverwriteString(const char* s)
{
    if (!s)
        return TRUE;
    for (; *s; ++s) {
        int status = *s == '\r' ? lineNewline() : lineOverwriteChar((unsigned char)*s);
        if (status != TRUE) {
            say("%%Out of memory while overwriting", false);
            return status;
        }
    }
    return TRUE;
}

int lineNewline()
{
    checkDot();
    if (changeRefused())
        return FALSE;
    Line* line = currentWindow->dotLine;
    int32_t d = currentWindow->dotOffset;
    if (!undoRecordInsert(line, d, 1, 1, 0, {"", 0, true}))
        return FALSE;
    flagChange(WINDOW_HARD);
    Line* upper = lineAlloc(d);
    if (!upper)
        return FALSE;
    memcpy(upper->text, line->text, (size_t)d);
    columnsChanged(line, 0);
    memmove(line->text, line->text + d, (size_t)(line->used - d));
    line->used -= d;
    linkBefore(currentBuffer, upper, line);

    forEachWindow([&](Window* w) {
        if (w->topLine == line)
            w->topLine = upper;
        if (w->dotLine == line) {
            if (w->dotOffset < d)
                w->dotLine = upper;
            else
                w->dotOffset -= d;
        }
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == line) {
                if (w->markOffsets[m] < d)
                    w->markLines[m] = upper;
                else
                    w->markOffsets[m] -= d;
            }
    });
    return TRUE;
}

// After `chunk` characters from offset s of `line` were removed.
static void fixAfterRemoval(Line* line, int32_t s, int32_t chunk)
{
    auto pull = [&](int32_t& offset) {
        if (offset >= s)
            offset = offset - chunk < s ? s : offset - chunk;
    };
    forEachWindow([&](Window* w) {
        if (w->dotLine == line)
            pull(w->dotOffset);
        for (int m = 0; m < MARK_COUNT; ++m)
            if (w->markLines[m] == line)
                pull(w->markOffsets[m]);
    });
}

static void removeText(Line* line, int32_t from, int32_t chunk)
{
    columnsChanged(line, from);
    memmove(line->text + from, line->text + from + chunk, (size_t)(line->used - from - chunk));
    line->used -= chunk;
}

static int deleteForward(int32_t n, bool kill)
{
    while (n > 0) {
        Line* line = currentWindow->dotLine;
        if (line == currentBuffer->headerLine)
            return FALSE;
        int32_t d = currentWindow->dotOffset;
        int32_t chunk = line->used - d < n ? line->used - d : n;
        if (chunk == 0) {
            // The final line break of a non-empty last line cannot go: that is the end.
            if (line->next == currentBuffer->headerLine && line->used > 0)
                return FALSE;
            flagChange(WINDOW_HARD);
            if (lineDeleteNewline() != TRUE)
                return FALSE;
            if (kill && killInsert(false, '\r') != TRUE)
                return FALSE;
            --n;
            continue;
        }
        if (!undoRecordDelete(line, d, line->text + d, chunk))
            return FALSE;
        flagChange(WINDOW_EDIT);
        if (kill && killInsertText(false, line->text + d, chunk) != TRUE)
            return FALSE;
        removeText(line, d, chunk);
        fixAfterRemoval(line, d, chunk);
        n -= chunk;
    }
    return TRUE;
}

static int deleteBackward(int32_t n, bool kill)
{
    while (n < 0) {
        Line* line = currentWindow->dotLine;
        int32_t d = currentWindow->dotOffset;
        if (line == firstLine(currentBuffer) && d == 0)
            return FALSE;
        int32_t chunk = d < -n ? d : -n;
        if (chunk == 0) {
            // From the end of the buffer the step back over a non-empty last
            // line's line break removes nothing, so the kill gets nothing.
            bool removesBreak = line != currentBuffer->headerLine || line->prev->used == 0;
            flagChange(WINDOW_HARD);
            currentWindow->dotLine = line->prev;
            currentWindow->dotOffset = line->prev->used;
            if (lineDeleteNewline() != TRUE)
                return FALSE;
            if (kill && removesBreak && killInsert(true, '\r') != TRUE)
                return FALSE;
            ++n;
            continue;
        }
        if (!undoRecordDelete(line, d - chunk, line->text + d - chunk, chunk))
            return FALSE;
        flagChange(WINDOW_EDIT);
        if (kill && killInsertText(true, line->text + d - chunk, chunk) != TRUE)
            return FALSE;
        int32_t s = d - chunk;
        removeText(line, s, chunk);
        currentWindow->dotOffset = s;
        fixAfterRemoval(line, s, chunk);
        n += chunk;
    }
    return TRUE;
}

int lineDelete(int32_t n, bool kill)
{
    checkDot();
    if (changeRefused())
        return FALSE;
    if (!undoRoom(n > 0 ? (int64_t)n : -(int64_t)n))
        return FALSE;
    if (n > 0)
        return deleteForward(n, kill);
    return deleteBackward(n, kill);
}

int lineDeleteNewline()
{
    checkDot();
    if (changeRefused())
        return FALSE;
    Line* upper = currentWindow->dotLine;
    Line* lower = upper->next;
    if (lower == currentBuffer->headerLine) {
        if (upper->used == 0) {
            if (!undoRecordDeleteBreak(upper))
                return FALSE;
            lineFree(upper);
        }
        return TRUE;
    }
    if (!undoRecordDeleteBreak(upper))
        return FALSE;
    if (lower->used <= lineCapacity(upper) - upper->used) {
        memcpy(upper->text + upper->used, lower->text, (size_t)lower->used);
        int32_t shift = upper->used;
        forEachWindow([&](Window* w) {
            if (w->topLine == lower)
                w->topLine = upper;
            if (w->dotLine == lower) {
                w->dotLine = upper;
                w->dotOffset += shift;
            }
            for (int m = 0; m < MARK_COUNT; ++m)
                if (w->markLines[m] == lower) {
                    w->markLines[m] = upper;
                    w->markOffsets[m] += shift;
                }
        });
        upper->used += lower->used;
        unlink(currentBuffer, lower);
        lineRelease(lower);
        return TRUE;
    }
    Line* joined = lineAlloc(upper->used + lower->used);
    if (!joined)
        return FALSE;
    memcpy(joined->text, upper->text, (size_t)upper->used);
    memcpy(joined->text + upper->used, lower->text, (size_t)lower->used);
    undoUnlinking(currentBuffer, lower);
    undoReplaced(currentBuffer, upper, joined);
    joined->next = lower->next;
    joined->prev = upper->prev;
    upper->prev->next = joined;
    lower->next->prev = joined;
    int32_t shift = upper->used;
    forEachWindow([&](Window* w) {
        if (w->topLine == upper || w->topLine == lower)
            w->topLine = joined;
        if (w->dotLine == upper)
            w->dotLine = joined;
        else if (w->dotLine == lower) {
            w->dotLine = joined;
            w->dotOffset += shift;
        }
        for (int m = 0; m < MARK_COUNT; ++m) {
            if (w->markLines[m] == upper)
                w->markLines[m] = joined;
            else if (w->markLines[m] == lower) {
                w->markLines[m] = joined;
                w->markOffsets[m] += shift;
            }
        }
    });
    lineRelease(upper);
    lineRelease(lower);
    return TRUE;
}

int lineAppend(Buffer* buffer, const char* s, int32_t length)
{
    Line* line = lineAlloc(length);
    if (!line)
        return FALSE;
    memcpy(line->text, s, (size_t)length);
    undoForget(buffer);
    linkBefore(buffer, line, buffer->headerLine);
    TOVELIN_ASSERT(buffer->headerLine->prev == line && line->prev->next == line);
    if (buffer->dotLine == buffer->headerLine)
        buffer->dotLine = line;
    return TRUE;
}

int lineAppend(Buffer* buffer, const char* s)
{
    return lineAppend(buffer, s, (int32_t)strlen(s));
}

const char* currentLineText()
{
    static char text[128];
    Line* line = currentWindow->dotLine;
    int32_t count = line->used < 127 ? line->used : 127;
    memcpy(text, line->text, (size_t)count);
    text[count] = '\0';
    return text;
}

} // namespace tovelin
