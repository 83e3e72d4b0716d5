// The late-bound calls: every place where a lower layer calls up into a
// higher one goes through one of these pointers. They are declared here and
// defined in hooks.cpp; installHooks() (command/hooks.h) fills them at
// start-up. Two are listeners rather than calls the editor needs: the program
// sets inputEndedHandler, the headless driver messageListener, and tests set
// both. A null pointer means the higher layer is not there (a unit test of a
// lower layer alone), and each caller then does without.
//
// Not here, because nothing calls up through them: the Terminal record's
// operations and the typeahead and palette slots beside it (terminal.h),
// which the driver in use fills; paintOverlay (display.h), which a pop-up
// listing sets only while it shows; the command table in use
// (input/bindings.h), which installHooks() points at the built-in one.
#pragma once

#include "core/records.h"

namespace tovelin
{

// Buffers: reads a buffer's file the first time the buffer is shown.
extern int (*readBufferFile)(Buffer* b);
// Buffers: offers to read again a buffer's file that another program
// changed, as the buffer is shown again.
extern void (*checkShownFile)(Buffer* b);

// Lines and the kill ring: writes a message on the message line; force shows
// it even while messages are held back. The text is a format without
// arguments ("%%" writes "%").
extern void (*reportMessage)(const char* text, bool force);
// A change refused in a VIEW buffer or in restricted mode: beeps and says why.
extern void (*reportRefusal)(const char* text);

// Journals: a change to b's text at line (1 for the first, lines hidden by
// narrowing counted) and offset: `removed` characters taken out and the
// characters of `added` put in (AddedText in core/undo.h). It is about to be
// made, or when `made` it is in the text already.
struct AddedText;
extern void (*journalChange)(Buffer* b, int64_t line, int32_t offset, int64_t removed,
                             const AddedText& added, int64_t addedLength, bool made);
// Journals: a yank of more than one copy of a kill is at `step`: its first
// copy begins, another begins, or it is done; `whole` says the copy before
// put in the whole kill. Each copy after the first puts in the text the
// first did, where the last one ended.
enum class YankStep { first, again, done };
extern void (*journalYank)(Buffer* b, YankStep step, bool whole);
// Journals: b's text is thrown away, so is its journal.
extern void (*journalDiscarded)(Buffer* b);
// Journals: a key is about to be read, so what changed so far goes to disk.
extern void (*waitingForKey)();
// Journals: the editor ends without a clean exit (a hang-up, input that
// ended): what they lack is written, and they stay.
extern void (*keepJournals)();
// Leaving: the user left cleanly (exit-tovel), so no journal is kept.
extern void (*leavingEditor)();

// Undo: asks whether a change too large for the undo history may go ahead
// (TRUE), in which case the history is dropped.
extern int (*askUndoTooLarge)();

// Key bindings: runs a stored macro bound to a key or a hook.
extern int (*runMacroBinding)(Buffer* b);

// Prompts: the reply from the running command line of the macro language
// (NOT_FROM_COMMAND_LINE in input/prompt.h when none runs).
extern int (*replyFromCommandLine)(const char* prompt, char* buffer, int size, int terminator);
// Prompts: shows the list of completion candidates.
extern int (*showCompletionList)(Buffer* list);

// Leaving: releases the file locks; TRUE when all were released.
extern int (*releaseAllLocks)();

// Signals: writes every changed buffer to a save file after a hang-up;
// answers the number of buffers that could not be saved.
extern int (*saveBuffersAfterHangup)();

// The terminal driver after a size change or a return from suspension: the
// screen is fitted to lastRow and columns (when resized) and, when redraw,
// drawn again; cursorOnMessageLine says the cursor was waiting there.
extern void (*redrawTerminal)(bool resized, bool redraw, int lastRow, int columns,
                              bool cursorOnMessageLine);

// The line primitives and the column checkpoints: a line's text changed, or
// its text moved to the record `to`; with `forget`, its record was freed or
// another line was linked in above it, so what was known of the line itself
// goes too. A null line stands for every line. The highlighting forgets what
// it knew below it.
extern void (*lineTextListener)(const Line* line, const Line* to, bool forget);

// The tty driver: whether a binding wants movements of the mouse with no
// button held, so that the terminal must report every movement.
extern bool (*mouseMovesBound)();

// The headless driver: input ended before an exit was asked for.
extern void (*inputEndedHandler)();

// Every message written to the message line, as shown (the headless driver
// copies them to standard error; tests collect them).
extern void (*messageListener)(const char* text);

} // namespace tovelin
