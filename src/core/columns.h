// Where a line's characters fall on the screen, measured from the line's start
// with the widths of core/width.h. Long lines keep checkpoints, so that finding
// a column near an earlier one costs the distance and not the line's length.
// The line primitives report what they change; any other change forgets all.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

namespace tovelin
{

// Lines shorter than this are measured from their start each time.
constexpr int32_t COLUMN_CHECKPOINT_SPACING = 1024;

// Where a character starts, and its column.
struct Checkpoint {
    int32_t offset = 0;
    int32_t column = 0;
    bool operator==(const Checkpoint&) const = default;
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
    bool operator==(const LineColumns&) const = default;
};

constexpr int CACHED_LINES = 4;

// The column checkpoints of the lines measured last.
struct ColumnsState {
    LineColumns cached[CACHED_LINES] = {};
    unsigned useClock = 0;
    bool operator==(const ColumnsState&) const = default;
};
extern ColumnsState columnsState;

// Column where the character at offset starts (offsets past the end count as the end).
int32_t lineColumn(const Line* line, int32_t offset, bool highCaret);

// The first character whose span reaches past column (line->used when none
// does); *start receives the column where that character starts.
int32_t lineOffsetAtColumn(const Line* line, int32_t column, bool highCaret, int32_t* start);

// The text of line from offset `from` on has changed, or is about to.
void columnsChanged(const Line* line, int32_t from);
// The text of line now lives in another record (reallocation); what was known moves with it.
void columnsMoved(const Line* from, const Line* to);
// Anything may have changed: forget every checkpoint.
void columnsForgetAll();
#if TOVELIN_CHECKS
// Every checkpoint kept agrees with its line's text: the text was not changed behind lineChange.
void columnsCheck();
#endif

} // namespace tovelin
