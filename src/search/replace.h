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
    bool operator==(const ReplacementElement&) const = default;
};

// The replacement pattern, its compiled form and the text the last replacement undoes.
struct ReplaceState {
    char replacePattern[PATTERN_SIZE] = ""; // $replace; a line end in it is 13
    ReplacementElement replacementElements[PATTERN_SIZE + 1] = {};
    bool replacementMagical = false; // the compiled replacement uses "&" or "\"
    int32_t replacedLength = 0;      // characters the last replacement inserted
    char* undoText = nullptr;
    bool operator==(const ReplaceState&) const = default;
};
extern ReplaceState replaceState;

inline char (&replacePattern)[PATTERN_SIZE] = replaceState.replacePattern;
inline ReplacementElement (&replacementElements)[PATTERN_SIZE + 1] =
    replaceState.replacementElements;
inline bool& replacementMagical = replaceState.replacementMagical;
inline int32_t& replacedLength = replaceState.replacedLength;

// Stores a new replacement pattern, as assigning $replace does.
void setReplacePattern(const char* text);

int compileReplacement();
void clearReplacement();
int deleteAndInsert(int32_t count, const char* text, bool useCompiled);

int replaceString(int f, int n);
int queryReplaceString(int f, int n);

void replaceTeardown();

} // namespace tovelin
