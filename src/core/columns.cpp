#include "core/columns.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/check.h"
#include "core/width.h"

namespace tovelin
{

ColumnsState columnsState;
static LineColumns (&cached)[CACHED_LINES] = columnsState.cached;
static unsigned& useClock = columnsState.useClock;

static int32_t widthAt(int c, int32_t column, bool highCaret)
{
    return screenCharWidth(c, column, highCaret);
}

// Column after the characters from..to of line, the first starting at column.
static int32_t scan(const Line* line, int32_t from, int32_t to, int32_t column, bool highCaret)
{
    const unsigned char* text = line->text;
    for (int32_t i = from; i < to; ++i) {
        int c = text[i];
        if (c >= 0x20 && c < 0x7F)
            ++column;
        else
            column += widthAt(c, column, highCaret);
    }
    return column;
}

// Checkpoint k (k > 0) is the column reached from checkpoint k - 1 over one spacing of text.
static bool checkpointAgrees(const LineColumns& e, size_t k)
{
    int32_t from = (int32_t)(k - 1) * COLUMN_CHECKPOINT_SPACING;
    return e.marks[k] ==
           scan(e.line, from, from + COLUMN_CHECKPOINT_SPACING, e.marks[k - 1], e.highCaret);
}

// The checkpoints of a long line in the current measuring mode, made empty when new.
static LineColumns* entryFor(const Line* line, bool highCaret)
{
    LineColumns* slot = &cached[0];
    for (LineColumns& e : cached) {
        if (e.line == line && e.highCaret == highCaret && e.tab == hardtab) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse)
            slot = &e;
    }
    if (slot->line != line || slot->highCaret != highCaret || slot->tab != hardtab) {
        slot->line = line;
        slot->highCaret = highCaret;
        slot->tab = hardtab;
        slot->marks.clear();
    }
    slot->lastUse = ++useClock;
    // A shortened line keeps only the checkpoints inside it.
    size_t inside = (size_t)(line->used / COLUMN_CHECKPOINT_SPACING) + 1;
    if (slot->marks.size() > inside)
        slot->marks.resize(inside);
    if (slot->marks.empty())
        slot->marks.push_back(0);
    return slot;
}

// Adds checkpoints until there is one at index k or the line ends; false when memory is short.
static bool extendTo(LineColumns& e, size_t k)
{
    size_t last = (size_t)(e.line->used / COLUMN_CHECKPOINT_SPACING);
    k = std::min(k, last);
    try {
        while (e.marks.size() <= k) {
            int32_t from = (int32_t)(e.marks.size() - 1) * COLUMN_CHECKPOINT_SPACING;
            e.marks.push_back(
                scan(e.line, from, from + COLUMN_CHECKPOINT_SPACING, e.marks.back(), e.highCaret));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t lineColumn(const Line* line, int32_t offset, bool highCaret)
{
    offset = std::clamp(offset, (int32_t)0, line->used);
    if (line->used < 2 * COLUMN_CHECKPOINT_SPACING)
        return scan(line, 0, offset, 0, highCaret);
    LineColumns* e = entryFor(line, highCaret);
    size_t k = (size_t)(offset / COLUMN_CHECKPOINT_SPACING);
    if (!extendTo(*e, k))
        return scan(line, 0, offset, 0, highCaret);
    int32_t from = (int32_t)k * COLUMN_CHECKPOINT_SPACING;
    TOVELIN_ASSERT(k == 0 || checkpointAgrees(*e, k));
    return scan(line, from, offset, e->marks[k], highCaret);
}

// Walks from offset i at column to the character that reaches past target.
static int32_t findFrom(const Line* line, int32_t i, int32_t column, int32_t target, bool highCaret,
                        int32_t* start)
{
    for (; i < line->used; ++i) {
        int32_t next = column + widthAt(line->text[i], column, highCaret);
        if (next > target)
            break;
        column = next;
    }
    *start = column;
    return i;
}

int32_t lineOffsetAtColumn(const Line* line, int32_t column, bool highCaret, int32_t* start)
{
    if (line->used < 2 * COLUMN_CHECKPOINT_SPACING || column < COLUMN_CHECKPOINT_SPACING)
        return findFrom(line, 0, 0, column, highCaret, start);
    LineColumns* e = entryFor(line, highCaret);
    // Every character takes a column at least, so the checkpoint before
    // `column` characters in is at or before the one wanted.
    size_t k = (size_t)(column / COLUMN_CHECKPOINT_SPACING);
    if (!extendTo(*e, k))
        return findFrom(line, 0, 0, column, highCaret, start);
    k = std::min(k, e->marks.size() - 1);
    auto after = std::upper_bound(e->marks.begin(), e->marks.begin() + (long)k + 1, column);
    size_t best = (size_t)(after - e->marks.begin()) - 1;
    TOVELIN_ASSERT(best == 0 || checkpointAgrees(*e, best));
    return findFrom(line, (int32_t)best * COLUMN_CHECKPOINT_SPACING, e->marks[best], column,
                    highCaret, start);
}

void columnsChanged(const Line* line, int32_t from)
{
    for (LineColumns& e : cached) {
        if (e.line != line)
            continue;
        // marks[k] stays right while the text before k * spacing is untouched.
        size_t keep = (size_t)(std::max(from, (int32_t)0) / COLUMN_CHECKPOINT_SPACING) + 1;
        if (e.marks.size() > keep)
            e.marks.resize(keep);
    }
}

void columnsMoved(const Line* from, const Line* to)
{
    for (LineColumns& e : cached) {
        if (e.line == to)
            e.line = nullptr;
    }
    for (LineColumns& e : cached) {
        if (e.line == from)
            e.line = to;
    }
}

void columnsForgetAll()
{
    for (LineColumns& e : cached) {
        e.line = nullptr;
        e.marks.clear();
    }
}

#if TOVELIN_CHECKS
void columnsCheck()
{
    for (const LineColumns& e : cached) {
        TOVELIN_ASSERT(e.line != nullptr || e.marks.size() <= 1);
        if (e.marks.size() <= 1)
            continue; // a freed line keeps only the mark at its start, which cannot be wrong
        TOVELIN_ASSERT(e.marks[0] == 0);
        TOVELIN_ASSERT(e.marks.size() <= (size_t)(e.line->used / COLUMN_CHECKPOINT_SPACING) + 1);
        for (size_t k = 1; k < e.marks.size(); ++k)
            TOVELIN_ASSERT(checkpointAgrees(e, k));
    }
}
#endif

} // namespace tovelin
