// Motion of dot: by characters, lines, pages and paragraphs, to line numbers
// and marks; the translation between offsets in a line and display columns,
// the goal column of vertical motion, and the word-character test.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

constexpr int LEAD_SIZE = 128;   // $paralead and $fmtlead, terminator included
constexpr int WCHARS_SIZE = 256; // $wchars, terminator included

// The motion settings and the goal column.
struct MotionState {
    int32_t goalColumn = 0;           // $target: the column vertical motion aims for
    int overlap = 2;                  // $overlap: lines a page keeps from the last one
    char paralead[LEAD_SIZE] = " \t"; // $paralead: first characters of indented paragraph starts
    char fmtlead[LEAD_SIZE] = "";     // $fmtlead: first characters of formatter lines
    char wchars[WCHARS_SIZE] = "";    // $wchars: the word characters; empty for the built-in rule
    bool operator==(const MotionState&) const = default;
};
extern MotionState motionState;

inline int32_t& goalColumn = motionState.goalColumn;
inline int& overlap = motionState.overlap;
inline char (&paralead)[LEAD_SIZE] = motionState.paralead;
inline char (&fmtlead)[LEAD_SIZE] = motionState.fmtlead;
inline char (&wchars)[WCHARS_SIZE] = motionState.wchars;

// Display column of dot; with leadingBlanks it stops at the first non-blank.
int32_t currentColumn(bool leadingBlanks);
int32_t columnAt(const Line* line, int32_t offset);
int32_t offsetForGoal(const Line* line);
int moveToColumn(int32_t column);
// Whether character c (a code point in UTF-8 mode) belongs to words: letters
// and digits of any script and "_", or those of $wchars when it is set.
bool isWordChar(int c);
// Bytes from one position to a later one, a line end counting one.
int32_t bytesBetween(const Line* fromLine, int32_t fromOffset, const Line* toLine,
                     int32_t toOffset);
bool inWord();

int forwardCharacter(int f, int n);
int backwardCharacter(int f, int n);
// Move dot n bytes (a line end is one), for callers that measure text in bytes.
int forwardBytes(int32_t n);
int backwardBytes(int32_t n);
// The bytes that n characters from dot span (before dot, as a negative count,
// when n is negative), a line end counting one; past the buffer's edge each
// missing character counts one.
int32_t bytesOfCharacters(int n);
int beginningOfLine(int f, int n);
int endOfLine(int f, int n);
int beginningOfFile(int f, int n);
int endOfFile(int f, int n);
int nextLine(int f, int n);
int32_t lineNumberFromText(const char* text);
int gotoLineNumber(int f, int32_t line);
int previousLine(int f, int n);
int gotoLine(int f, int n);
int nextPage(int f, int n);
int previousPage(int f, int n);
int nextParagraph(int f, int n);
int previousParagraph(int f, int n);
int setMark(int f, int n);
int removeMark(int f, int n);
int exchangePointAndMark(int f, int n);
int gotoMark(int f, int n);

} // namespace tovelin
