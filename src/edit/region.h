// The region (the text between dot and mark 0) and the commands on it:
// kill, copy, case, narrowing, and the line-by-line indent, undent, detab,
// entab and trim.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

// A span of text in the current buffer, computed on demand and never kept.
struct Region {
    Line* startLine;
    int32_t startOffset;
    int32_t size; // characters, each line end counting as one
};

int getRegion(Region* region);

// Calls visit(line, offset) for each character of the region in order; a line
// end is visited with offset == line->used. A visit returning false stops the walk.
template <typename Visit> bool walkRegion(const Region& region, Visit visit)
{
    Line* line = region.startLine;
    int32_t offset = region.startOffset;
    for (int32_t left = region.size; left > 0; --left) {
        if (!visit(line, offset))
            return false;
        if (offset == line->used) {
            line = line->next;
            offset = 0;
        } else {
            ++offset;
        }
    }
    return true;
}

// The character at offset, a line end reading as a carriage return.
inline int regionChar(const Line* line, int32_t offset)
{
    return offset == line->used ? '\r' : line->text[offset];
}
int regionLines();
char* regionText(const Region& region, char* destination);
const char* regionValue(char* destination); // at least 128 bytes

int killRegion(int f, int n);
int copyRegion(int f, int n);
int caseRegionLower(int f, int n);
int caseRegionUpper(int f, int n);
int narrowToRegion(int f, int n);
int widenFromRegion(int f, int n);
int indentRegion(int f, int n);
int undentRegion(int f, int n);
int detabRegion(int f, int n);
int entabRegion(int f, int n);
int trimRegion(int f, int n);

} // namespace tovelin
