// Display widths: the one place that decides how many columns a character
// takes. The display, motion, the mode line and the mouse all ask here.
#pragma once

#include <cstdint>

#include "core/utf8.h"

namespace tovelin
{

// The setting every column measure uses.
struct WidthState {
    int hardtab = 8; // $hardtab: tab stops every hardtab columns
    bool operator==(const WidthState&) const = default;
};
extern WidthState widthState;

inline int& hardtab = widthState.hardtab;

// Columns the visible form of a byte that begins no UTF-8 character takes ("<FF>").
constexpr int32_t RAW_BYTE_WIDTH = 4;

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

// Columns of the UTF-8 character (cluster) at text[at] when it starts at
// column; *length receives its bytes. Controls keep their "^X" form, a C1
// control shows as "^!" and its "^X" form, a byte of no character as "<FF>",
// and a cluster takes the columns of its characters, a lone mark one.
int32_t utf8CharacterWidth(const unsigned char* text, int32_t end, int32_t at, int32_t column,
                           int32_t* length);

// Columns of the character at text[at] of text[0..end) starting at column;
// *length receives its bytes (1 outside UTF-8 mode). highCaret ($disphigh)
// counts only for 8-bit text.
inline int32_t characterWidth(const unsigned char* text, int32_t end, int32_t at, int32_t column,
                              bool highCaret, int32_t* length)
{
    int c = text[at];
    if (!utf8 || (c < 0x80 && (at + 1 == end || text[at + 1] < 0x80))) {
        *length = 1;
        return screenCharWidth(c, column, highCaret && !utf8);
    }
    return utf8CharacterWidth(text, end, at, column, length);
}

} // namespace tovelin
