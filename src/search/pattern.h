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
};

// Where a group matched: its start and the two halves of its length.
struct GroupRecord {
    Line* line;
    int32_t offset;
    int32_t size;     // minus the match length when the group began (forward scans)
    int32_t endCount; // the match length when the group ended (forward scans)
};

extern char searchPattern[PATTERN_SIZE]; // $search; a line end in it is 13
extern char reversedPattern[PATTERN_SIZE];
extern int16_t patternLength;
extern int16_t forwardSkip[256];
extern int16_t backwardSkip[256];
extern int16_t forwardJump;
extern int16_t backwardJump;
extern PatternElement forwardElements[PATTERN_SIZE];
extern PatternElement backwardElements[PATTERN_SIZE];
extern bool patternMagical;
extern int groupCount;
extern GroupRecord groupRecords[GROUP_COUNT + 1]; // index 1 to 9
extern Line* matchLine;
extern int32_t matchOffset;
extern int32_t matchLength;
extern char* matchText; // $match, also group 0
extern int searchpnt;   // $searchpnt: 1 or 2 leave dot at the near end of a match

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
int saveMatch();

void searchTeardown(); // frees the compiled pattern and match texts, empties the patterns

} // namespace tovelin
