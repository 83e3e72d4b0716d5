#include "core/columns.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/check.h"
#include "core/hooks.h"
#include "core/width.h"

namespace tovelin
{

ColumnsState columnsState;
static LineColumns (&cached)[CACHED_LINES] = columnsState.cached;
static unsigned& useClock = columnsState.useClock;

// Walks the characters from offset `from` (a character's start, at column)
// while they end at or before `to`; returns where it stopped and its column.
static Checkpoint scan(const Line* line, int32_t from, int32_t to, int32_t column, bool highCaret)
{
    const unsigned char* text = line->text;
    int32_t end = line->used;
    int32_t i = from;
    while (i < to) {
        int c = text[i];
        if (c >= 0x20 && c < 0x7F && (i + 1 == end || text[i + 1] < 0x80)) {
            ++column;
            ++i;
            continue;
        }
        int32_t length;
        int32_t width = characterWidth(text, end, i, column, highCaret, &length);
        if (i + length > to)
            break;
        column += width;
        i += length;
    }
    return {i, column};
}

// The checkpoints of a long line in the current measuring mode, made empty when new.
static LineColumns* entryFor(const Line* line, bool highCaret)
{
    LineColumns* slot = &cached[0];
    for (LineColumns& e : cached) {
        if (e.line == line && e.highCaret == highCaret && e.tab == hardtab && e.text == utf8) {
            slot = &e;
            break;
        }
        if (e.lastUse < slot->lastUse)
            slot = &e;
    }
    if (slot->line != line || slot->highCaret != highCaret || slot->tab != hardtab ||
        slot->text != utf8) {
        slot->line = line;
        slot->highCaret = highCaret;
        slot->tab = hardtab;
        slot->text = utf8;
        slot->marks.clear();
    }
    slot->lastUse = ++useClock;
    // A shortened line keeps only the checkpoints inside it.
    size_t inside = (size_t)(line->used / COLUMN_CHECKPOINT_SPACING) + 1;
    if (slot->marks.size() > inside)
        slot->marks.resize(inside);
    if (slot->marks.empty())
        slot->marks.push_back({0, 0});
    return slot;
}

// The checkpoint k of e's line, measured from checkpoint k - 1.
static Checkpoint nextCheckpoint(const LineColumns& e, size_t k)
{
    int32_t to = (int32_t)k * COLUMN_CHECKPOINT_SPACING;
    Checkpoint previous = e.marks[k - 1];
    Checkpoint next = scan(e.line, previous.offset, to, previous.column, e.highCaret);
    // The character that straddles `to` starts the next stretch.
    if (next.offset < to && next.offset < e.line->used) {
        int32_t length;
        next.column += characterWidth(e.line->text, e.line->used, next.offset, next.column,
                                      e.highCaret, &length);
        next.offset += length;
    }
    return next;
}

// Checkpoint k (k > 0) is still what its line's text gives from checkpoint k - 1.
static bool checkpointAgrees(const LineColumns& e, size_t k)
{
    return e.marks[k] == nextCheckpoint(e, k);
}

// Adds checkpoints until there is one at index k or the line ends; false when memory is short.
static bool extendTo(LineColumns& e, size_t k)
{
    size_t last = (size_t)(e.line->used / COLUMN_CHECKPOINT_SPACING);
    k = std::min(k, last);
    try {
        while (e.marks.size() <= k)
            e.marks.push_back(nextCheckpoint(e, e.marks.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t lineColumn(const Line* line, int32_t offset, bool highCaret)
{
    offset = std::clamp(offset, (int32_t)0, line->used);
    if (line->used < 2 * COLUMN_CHECKPOINT_SPACING)
        return scan(line, 0, offset, 0, highCaret).column;
    LineColumns* e = entryFor(line, highCaret);
    size_t k = (size_t)(offset / COLUMN_CHECKPOINT_SPACING);
    if (!extendTo(*e, k))
        return scan(line, 0, offset, 0, highCaret).column;
    // A checkpoint may lie just past offset when a character straddles k * spacing.
    while (k > 0 && e->marks[k].offset > offset)
        --k;
    TOVELIN_ASSERT(k == 0 || checkpointAgrees(*e, k));
    return scan(line, e->marks[k].offset, offset, e->marks[k].column, highCaret).column;
}

// Walks from offset i at column to the character that reaches past target.
static int32_t findFrom(const Line* line, int32_t i, int32_t column, int32_t target, bool highCaret,
                        int32_t* start)
{
    while (i < line->used) {
        int32_t length;
        int32_t next =
            column + characterWidth(line->text, line->used, i, column, highCaret, &length);
        if (next > target)
            break;
        column = next;
        i += length;
    }
    *start = column;
    return i;
}

int32_t lineOffsetAtColumn(const Line* line, int32_t column, bool highCaret, int32_t* start)
{
    if (line->used < 2 * COLUMN_CHECKPOINT_SPACING || column < COLUMN_CHECKPOINT_SPACING)
        return findFrom(line, 0, 0, column, highCaret, start);
    LineColumns* e = entryFor(line, highCaret);
    // Every byte takes a column at least in 8-bit text, so there the checkpoint
    // before `column` bytes in is at or before the one wanted; in UTF-8 text a
    // character may take fewer columns than bytes, so checkpoints are added
    // until one lies past the column.
    size_t k = (size_t)(column / COLUMN_CHECKPOINT_SPACING);
    if (!extendTo(*e, k))
        return findFrom(line, 0, 0, column, highCaret, start);
    size_t last = (size_t)(line->used / COLUMN_CHECKPOINT_SPACING);
    while (utf8 && e->marks.back().column <= column && e->marks.size() <= last)
        if (!extendTo(*e, e->marks.size()))
            return findFrom(line, 0, 0, column, highCaret, start);
    auto after = std::upper_bound(e->marks.begin(), e->marks.end(), column,
                                  [](int32_t c, const Checkpoint& m) { return c < m.column; });
    const Checkpoint& best = *(after - 1);
    TOVELIN_ASSERT(after - 1 == e->marks.begin() ||
                   checkpointAgrees(*e, (size_t)(after - 1 - e->marks.begin())));
    return findFrom(line, best.offset, best.column, column, highCaret, start);
}

void columnsChanged(const Line* line, int32_t from)
{
    if (lineTextListener)
        lineTextListener(line, nullptr, false);
    for (LineColumns& e : cached) {
        if (e.line != line)
            continue;
        // A checkpoint stays right while the text before it is untouched; one at
        // `from` itself goes too, since a mark inserted there joins the character before.
        size_t keep = 1;
        while (keep < e.marks.size() && e.marks[keep].offset < from)
            ++keep;
        e.marks.resize(keep);
    }
}

void columnsMoved(const Line* from, const Line* to)
{
    if (lineTextListener)
        lineTextListener(from, to, false);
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
    if (lineTextListener)
        lineTextListener(nullptr, nullptr, false);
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
        // A freed line keeps only the mark at its start, which cannot be wrong; an entry
        // measured under other settings is made anew before it is used again.
        if (e.marks.size() <= 1 || e.tab != hardtab || e.text != utf8)
            continue;
        TOVELIN_ASSERT(e.marks[0] == Checkpoint{});
        TOVELIN_ASSERT(e.marks.size() <= (size_t)(e.line->used / COLUMN_CHECKPOINT_SPACING) + 1);
        for (size_t k = 1; k < e.marks.size(); ++k)
            TOVELIN_ASSERT(checkpointAgrees(e, k));
    }
}
#endif

} // namespace tovelin
