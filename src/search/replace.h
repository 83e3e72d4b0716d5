// The replacement pattern, compiled in MAGIC mode into literal pieces and
// references to the match and its groups, and the replace commands with and
// without asking.
#pragma once

#include <cstdint>

#include "search/pattern.h"

namespace tovelin
{

enum : uint16_t {
    REPLACE_END = 0,
    REPLACE_LITERAL = 1,
    REPLACE_GROUP = 10,
    REPLACE_MATCH = 11,
};

// One piece of a compiled replacement.
struct ReplacementElement {
    uint16_t kind;
    int group;  // 1 to 9 for REPLACE_GROUP
    char* text; // owned, for REPLACE_LITERAL
};

extern char replacePattern[PATTERN_SIZE]; // $replace; a line end in it is 13
extern ReplacementElement replacementElements[PATTERN_SIZE + 1];
extern bool replacementMagical; // the compiled replacement uses "&" or "\"
extern int32_t replacedLength;  // characters the last replacement inserted

// Stores a new replacement pattern, as assigning $replace does.
void setReplacePattern(const char* text);

int compileReplacement();
void clearReplacement();
int deleteAndInsert(int32_t count, const char* text, bool useCompiled);

int replaceString(int f, int n);
int queryReplaceString(int f, int n);

void replaceTeardown();

} // namespace tovelin
