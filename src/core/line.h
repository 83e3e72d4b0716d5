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
// (no line break among them); dot ends after them.
int lineSplice(int32_t d, const char* s, int32_t n);
// One replacement inside a line: `length` characters at `offset` of the line's
// text became `inserted` characters.
struct LineEdit {
    int32_t offset;
    int32_t length;
    int32_t inserted;
};
// Replaces the d characters after dot on its line by the n characters of s,
// which are those characters with the edits made (in order, apart, none
// holding a line break). The history and the journal keep each edit as a
// change of its own, trimmed to the bytes that differ, so that a line with a
// few short replacements costs them those bytes and not the line's text. The
// line is given its final size: a packed one is packed again. Dot ends after
// the new text; other dots and the marks on the line move as the edits made
// one at a time would move them. When the history refuses an edit, the edits
// before it are made and FALSE is returned.
int lineSpliceEdits(int32_t d, const char* s, int32_t n, const LineEdit* edits, size_t count);
// Where `place` of a line's text goes when the edits are made one at a time:
// an insertion moves the places after the match's end, a deletion pulls the
// places after the kept characters back to them.
int32_t lineEditsMove(const LineEdit* edits, size_t count, int32_t place);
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
