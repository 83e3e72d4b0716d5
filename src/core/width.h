// Display widths: the one place that decides how many columns a byte takes.
// The display, motion, the mode line and the mouse all ask here.
#pragma once

#include <cstdint>

namespace tovelin
{

// The setting every column measure uses.
struct WidthState {
    int hardtab = 8; // $hardtab: tab stops every hardtab columns
    bool operator==(const WidthState&) const = default;
};
extern WidthState widthState;

inline int& hardtab = widthState.hardtab;

// Columns byte c takes when it starts at the given column.
inline int32_t charWidth(int c, int32_t column)
{
    c &= 0xFF;
    if (c == '\t')
        return hardtab - column % hardtab;
    if (c < 0x20 || c == 0x7F)
        return 2;
    return 1;
}

// Column after byte c drawn at the given column.
inline int32_t nextColumn(int c, int32_t column)
{
    return column + charWidth(c, column);
}

// Columns byte c takes on the screen; with highCaret ($disphigh) a byte from
// 0x80 shows as "^!" followed by the byte less 0x80, a control among them
// (tab included) as "^" and a letter.
inline int32_t screenCharWidth(int c, int32_t column, bool highCaret)
{
    c &= 0xFF;
    if (highCaret && c >= 0x80) {
        c -= 0x80;
        return 2 + ((c < 0x20 || c == 0x7F) ? 2 : 1);
    }
    return charWidth(c, column);
}

} // namespace tovelin
