// The search pattern and the last match: the skip tables of the literal scan,
// the compiled MAGIC pattern and its matcher, and the match and group texts.
// Reading patterns and the search commands are in search.h.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

constexpr int PATTERN_SIZE = 128; // pattern characters plus the terminator
constexpr int GROUP_COUNT = 9;

enum Direction { FORWARD = 0, BACKWARD = 1 };

// Kind codes of a compiled pattern element; the closure flags sit above them.
enum : uint16_t {
    ELEMENT_END = 0,
    ELEMENT_LITERAL = 2,
    ELEMENT_ANY = 3,
    ELEMENT_CLASS = 4,
    ELEMENT_NOT_CLASS = 5,
    ELEMENT_LINE_START = 6,
    ELEMENT_LINE_END = 7,
    ELEMENT_GROUP_BEGIN = 8,
    ELEMENT_GROUP_END = 9,
    CLOSURE_ANY = 0x100,  // zero or more
    CLOSURE_MANY = 0x200, // one or more
    CLOSURE_ONE = 0x400,  // zero or one
    CLOSURE_FLAGS = CLOSURE_ANY | CLOSURE_MANY | CLOSURE_ONE,
};

// One element of a compiled MAGIC pattern.
struct PatternElement {
    uint16_t kind;
    int operand;            // the literal character or the group number
    unsigned char* members; // 32-byte bitmap of a class, owned by the forward list
    int32_t* ranges;        // a class's code points from 0x100 (UTF-8 text): pairs ended by -1
    bool operator==(const PatternElement&) const = default;
};

// Where a group matched: its start and the two halves of its length.
struct GroupRecord {
    Line* line;
    int32_t offset;
    int32_t size;     // minus the match length when the group began (forward scans)
    int32_t endCount; // the match length when the group ended (forward scans)
    bool operator==(const GroupRecord&) const = default;
};

// The search pattern, its compiled forms and the last match.
struct PatternState {
    char searchPattern[PATTERN_SIZE] = ""; // $search; a line end in it is 13
    char reversedPattern[PATTERN_SIZE] = "";
    int16_t patternLength = 0;
    int16_t forwardSkip[256] = {};
    int16_t backwardSkip[256] = {};
    int16_t forwardJump = 0;
    int16_t backwardJump = 0;
    PatternElement forwardElements[PATTERN_SIZE] = {};
    PatternElement backwardElements[PATTERN_SIZE] = {};
    bool patternMagical = false;
    int groupCount = 0;
    GroupRecord groupRecords[GROUP_COUNT + 1] = {}; // index 1 to 9
    Line* matchLine = nullptr;
    int32_t matchOffset = 0;
    int32_t matchLength = 0;
    char* matchText = nullptr; // $match, also group 0
    int searchpnt = 0;         // $searchpnt: 1 or 2 leave dot at the near end of a match
    char* groupTexts[GROUP_COUNT + 1] = {};
    bool operator==(const PatternState&) const = default;
};
extern PatternState patternState;

inline char (&searchPattern)[PATTERN_SIZE] = patternState.searchPattern;
inline char (&reversedPattern)[PATTERN_SIZE] = patternState.reversedPattern;
inline int16_t& patternLength = patternState.patternLength;
inline int16_t (&forwardSkip)[256] = patternState.forwardSkip;
inline int16_t (&backwardSkip)[256] = patternState.backwardSkip;
inline int16_t& forwardJump = patternState.forwardJump;
inline int16_t& backwardJump = patternState.backwardJump;
inline PatternElement (&forwardElements)[PATTERN_SIZE] = patternState.forwardElements;
inline PatternElement (&backwardElements)[PATTERN_SIZE] = patternState.backwardElements;
inline bool& patternMagical = patternState.patternMagical;
inline int& groupCount = patternState.groupCount;
inline GroupRecord (&groupRecords)[GROUP_COUNT + 1] = patternState.groupRecords;
inline Line*& matchLine = patternState.matchLine;
inline int32_t& matchOffset = patternState.matchOffset;
inline int32_t& matchLength = patternState.matchLength;
inline char*& matchText = patternState.matchText;
inline int& searchpnt = patternState.searchpnt;

// The text of group n of the last match (0 is the whole match); never null.
const char* groupText(int n);

// Stores a new search pattern (at most 127 characters) with its tables; the
// MAGIC compilation is left to the next hunt.
void setSearchPattern(const char* text);

int nextCharacter(Line*& line, int32_t& offset, int direction);
bool atBufferEdge(const Line* line, int32_t offset, int direction);
bool charsMatch(int a, int b);

void buildSkipTables();
int compilePattern();
void clearPattern();
// Drops only the compiled lists, for a pattern changed without a new compilation.
void dropCompiledPattern();
int plainScan(int direction, bool dotAtEnd, int n);
int patternScan(int direction, bool dotAtEnd, int n);
int saveMatch(bool withGroups); // the groups too after a MAGIC scan

void searchTeardown(); // frees the compiled pattern and match texts, empties the patterns

} // namespace tovelin
