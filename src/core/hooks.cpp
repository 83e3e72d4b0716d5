/*
 * Gives each late-bound pointer its one definition, starting at null. Null is a constant
 * initializer, so it is in place before any dynamic initialization runs, and a caller that tests
 * its pointer first can run ahead of the set-up.
 */
#include "core/hooks.h"

namespace tovelin
{

int (*readBufferFile)(Buffer* b) = nullptr;
void (*checkShownFile)(Buffer* b) = nullptr;
void (*reportMessage)(const char* text, bool force) = nullptr;
void (*reportRefusal)(const char* text) = nullptr;
int (*askUndoTooLarge)() = nullptr;
void (*journalDiscarded)(Buffer* b) = nullptr;
void (*journalYank)(Buffer* b, YankStep step, bool whole) = nullptr;
void (*leavingEditor)() = nullptr;
void (*journalChange)(Buffer* b, int64_t line, int32_t offset, int64_t removed,
                      const AddedText& added, int64_t addedLength, bool made) = nullptr;
void (*waitingForKey)() = nullptr;
void (*keepJournals)() = nullptr;
int (*runMacroBinding)(Buffer* b) = nullptr;
int (*replyFromCommandLine)(const char* prompt, char* buffer, int size, int terminator) = nullptr;
int (*showCompletionList)(Buffer* list) = nullptr;
int (*releaseAllLocks)() = nullptr;
int (*saveBuffersAfterHangup)() = nullptr;
void (*redrawTerminal)(bool resized, bool redraw, int lastRow, int columns,
                       bool cursorOnMessageLine) = nullptr;
// lineRelease() calls this before it frees the record, so the line can still be read during the
// call but must not be kept after it.
void (*lineTextListener)(const Line* line, const Line* to, bool forget) = nullptr;
bool (*mouseMovesBound)() = nullptr;
void (*inputEndedHandler)() = nullptr;
void (*messageListener)(const char* text) = nullptr;

} // namespace tovelin
