#include "core/columns.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/hooks.h"
#include "core/width.h"

namespace tovelin
{

// Where a character starts, and its column.
struct Checkpoint {
    int32_t offset;
    int32_t column;
};

// Checkpoints about every COLUMN_CHECKPOINT_SPACING bytes of one long line, as
// far as they have been needed: marks[k] is the first character that starts at
// or after offset k * spacing (a UTF-8 character or cluster may straddle it).
struct LineColumns {
    const Line* line;
    bool highCaret;
    int tab;  // hardtab when measured
    int text; // utf8 when measured
    unsigned lastUse;
    std::vector<Checkpoint> marks;
};

constexpr int CACHED_LINES = 4;
static LineColumns cached[CACHED_LINES];
static unsigned useClock = 0;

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

// Adds checkpoints until there is one at index k or the line ends; false when memory is short.
static bool extendTo(LineColumns& e, size_t k)
{
    size_t last = (size_t)(e.line->used / COLUMN_CHECKPOINT_SPACING);
    k = std::min(k, last);
    try {
        while (e.marks.size() <= k) {
            int32_t to = (int32_t)e.marks.size() * COLUMN_CHECKPOINT_SPACING;
            Checkpoint previous = e.marks.back();
            Checkpoint next = scan(e.line, previous.offset, to, previous.column, e.highCaret);
            // The character that straddles `to` starts the next stretch.
            if (next.offset < to && next.offset < e.line->used) {
                int32_t length;
                next.column += characterWidth(e.line->text, e.line->used, next.offset, next.column,
                                              e.highCaret, &length);
                next.offset += length;
            }
            e.marks.push_back(next);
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
        return scan(line, 0, offset, 0, highCaret).column;
    LineColumns* e = entryFor(line, highCaret);
    size_t k = (size_t)(offset / COLUMN_CHECKPOINT_SPACING);
    if (!extendTo(*e, k))
        return scan(line, 0, offset, 0, highCaret).column;
    // A checkpoint may lie just past offset when a character straddles k * spacing.
    while (k > 0 && e->marks[k].offset > offset)
        --k;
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

} // namespace tovelin
