// Line editing primitives: every change to a buffer's text goes through these.
// They work at dot of currentWindow in currentBuffer, keep the ring of lines
// whole, move every window's dot and marks, and flag what must be redrawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"

namespace tovelin
{

constexpr int LINE_GROWTH = 16;

// Fails the given number of later line allocations from now on (tests of low memory).
// The line allocator's state.
struct LineState {
    int lineAllocFailures = 0;
    bool operator==(const LineState&) const = default;
};
extern LineState lineState;

inline int& lineAllocFailures = lineState.lineAllocFailures;

Line* lineAlloc(int32_t length);
// A line of exactly `length` characters packed with others; for reading files.
Line* lineAllocPacked(int32_t length);
// The characters a line's text area can hold.
int32_t lineCapacity(const Line* line);
// Gives back a line's memory, whichever way it was allocated; never free() a line.
void lineRelease(Line* line);
void lineFree(Line* line);
// Frees every line of b's ring, and its undo history with them.
void lineFreeAll(Buffer* b);
// Flags the current buffer changed for a caller that rewrites line text itself;
// what was known of columns on long lines is forgotten.
void lineChange(int flag);
int lineInsert(int n, int c);
// n characters of s (no line break among them) at dot.
int lineInsertText(const char* s, int32_t n);
// A line holding the n characters of s, put in before dot's line; dot stays.
int lineInsertLine(const char* s, int32_t n);
// The lines of text (each ended by a line break, as is the text) put in
// before dot's line as one change; dot stays.
int lineInsertLines(const char* text, size_t length);
// Takes out a line of the current buffer with its line break.
int lineRemove(Line* line);
// Writes n characters of s over those of line from offset, in place.
int lineOverwriteAt(Line* line, int32_t offset, const unsigned char* s, int32_t n);
// Replaces the d characters after dot on its line by the n characters of s
// (no line break among them); dot ends after them. A settled line is not
// expected to grow again soon: a packed one stays packed, at its exact size.
int lineSplice(int32_t d, const char* s, int32_t n, bool settled = false);
int lineInsertString(const char* s);
// Inserts text at dot as it is: CR, LF and CR LF each break the line, and
// nothing else is done to it (no indentation, no wrapping, no overwriting).
int lineInsertText(const char* text, size_t length);
int lineOverwriteChar(int c);
int lineOverwriteString(const char* s);
int lineNewline();
int lineDelete(int32_t n, bool kill);
int lineDeleteNewline();
int lineAppend(Buffer* buffer, const char* s);
int lineAppend(Buffer* buffer, const char* s, int32_t length);
// For a caller that links lines in itself (reading a file into a buffer):
// lines are about to go in above `line`, which no longer follows the line it did.
void lineLinkingAbove(const Line* line);
const char* currentLineText();
int refuseInView();
int refuseRestricted();
int refuseExecuting(); // a change to a buffer that runs as a macro

// The first text line of a buffer (its header line when the buffer is empty).
inline Line* firstLine(const Buffer* b)
{
    return b->headerLine->next;
}

} // namespace tovelin
