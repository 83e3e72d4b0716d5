// The undo history of each buffer: every change of its text, kept in groups
// (one a command) so that undo and redo can walk back and forth through it.
// The line primitives record the changes; the editor loop only says where one
// command ends. Undo and redo are themselves changes, so no state is lost.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

// The recording state shared by every buffer's history.
struct UndoState {
    uint64_t serial = 1;         // the command now running
    int64_t nextState = 1;       // the next new text's name
    int typedNow = 0;            // characters typed by this command
    bool typedWord = false;      // the last of them was a word character
    Buffer* runBuffer = nullptr; // the buffer of the run of typing the last command went on
    int64_t runGroup = -1;
    int runLength = 0;
    bool runWord = false;
    uint64_t runSerial = 0;
    // $undosize: the most memory, in megabytes, one buffer's history may hold;
    // the oldest groups go first, and 0 keeps no history. undoLimit is the
    // same in bytes.
    int undoSize = 256;
    int64_t undoLimit = int64_t(256) << 20;
    bool operator==(const UndoState&) const = default;
};
extern UndoState undoState;

inline int& undoSize = undoState.undoSize;
inline int64_t& undoLimit = undoState.undoLimit;
void undoSizeChanged();

// Ends the group of the command now running; the next change starts a new one.
void undoBoundary();
// n typed characters are about to go in: a run of typed characters stays one
// group up to 20 characters or the first character of the next word.
void undoTyping(int n, bool wordCharacter);
// Makes sure the current group may grow by `bytes` of deleted text; false when
// the user refused a change too large to undo.
bool undoRoom(int64_t bytes);

// Called by the line primitives just before they change currentBuffer's text.
// A refused record (false) means the change must not be made.
// The text an insertion puts in: `text`, or `length` copies of `fill`,
// followed by a line break when `lineBreak` (length counts it). In a text
// that ends lines with '\r', as a kill does, `carriageBreaks` says so.
struct AddedText {
    const char* text;
    int fill;
    bool lineBreak;
    bool carriageBreaks = false;
};
bool undoRecordInsert(Line* at, int32_t offset, int64_t length, int64_t breaks, int32_t endOffset,
                      AddedText added);
bool undoRecordDelete(Line* at, int32_t offset, const unsigned char* text, int32_t length);
bool undoRecordDeleteBreak(Line* at); // the line break after at's text
// old is the text now at offset, fresh the text that takes its place; only the
// bytes that differ are kept.
bool undoRecordOverwrite(Line* at, int32_t offset, const unsigned char* old,
                         const unsigned char* fresh, int32_t length);
bool undoRecordRemoveLine(Line* at); // at's text and its line break
// oldLength characters at offset (`old`) become the freshLength characters of
// `fresh`; neither holds a line break.
bool undoRecordReplace(Line* at, int32_t offset, const unsigned char* old, int32_t oldLength,
                       const char* fresh, int32_t freshLength);

// What the primitives tell the history of lines entering and leaving the ring.
void undoLinkedBefore(Buffer* b, Line* line, Line* before);
void undoUnlinking(Buffer* b, Line* line);
void undoReplaced(Buffer* b, Line* old, Line* fresh);
// The ring was relinked wholesale (narrowing, lines read from a file).
void undoRingChanged(Buffer* b);

// Records that b's whole text is about to be replaced by a file's (read-file,
// filter-buffer); false when the user refused. undoAfterRead records the text read.
bool undoBeforeRead(Buffer* b);
void undoAfterRead(Buffer* b);
// Lines [first, last] were linked into b before its line `before` (insert-file).
void undoLinesInserted(Buffer* b, Line* first, Line* last);

// The text of b now equals its file (read or saved): the changed flag clears
// when undo or redo comes back to this text.
void undoMarkSaved(Buffer* b);
// Whether the saved text is b's text now, and setting it back (for a command
// that reads a file into b that is not b's file).
int64_t undoSavedState(Buffer* b);
void undoSetSavedState(Buffer* b, int64_t state);

// Drops b's history: its text changed in a way the history cannot follow.
void undoForget(Buffer* b);
void undoFree(Buffer* b);

// Bytes b's history holds now, and its groups (steps of undo).
int64_t undoMemory(const Buffer* b);
int64_t undoSteps(const Buffer* b);

enum class UndoOutcome { DONE, NOTHING, OUTSIDE_NARROWING, FAILED };
// Undoes (or redoes) one step of currentBuffer's history at its place, leaving
// dot where the change was. A step that cannot be made whole is taken back.
UndoOutcome undoStep(bool redo);
// Whether currentBuffer's text is the one last read or saved.
bool undoAtSavedText();

void undoTeardown();

} // namespace tovelin
