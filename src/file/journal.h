// Journals of unsaved changes: each change of a buffer is appended, off the
// key path, to a file of its own in the user's state directory, flushed to
// disk within about a second, so that a new editor can bring the text back
// after a crash. Saving, a clean exit or discarding the buffer removes it.
// The bytes of a journal are journal_format's.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/hooks.h"
#include "core/records.h"

namespace tovelin
{

extern int journalflag; // $journal: keep journals at all

// Takes a change about to be made (the journalChange hook).
struct AddedText;
void journalRecordChange(Buffer* b, int64_t line, int32_t offset, int64_t removed,
                         const AddedText& added, int64_t addedLength, bool made);
// Hands what the commands changed so far to the writer, and starts a journal
// for each changed buffer that has none; called before each key is read.
void journalHandOver();
// b's text is now its file's (saved): its journal goes, and with it the
// journals that dead editors left for the same file.
void journalSaved(Buffer* b);
// b's text was read from its file (whole when `whole`): its journal goes.
void journalRead(Buffer* b, bool whole);
// b's text was replaced by what is not its file (a filter's output): its
// journal becomes the whole text.
void journalTextReplaced(Buffer* b);
// b is thrown away: its journal goes.
void journalDiscard(Buffer* b);
// A yank of copies at `step`: the copies after the first are kept as copies
// of the first's text, not as that text again.
void journalYankStep(Buffer* b, YankStep step, bool whole);
// A clean exit: every journal goes, and the writer stops.
void journalExit();
// An exit that keeps the journals (a hang-up, input that ended): what is
// not written yet is written, waiting at most `limit`.
void journalFlush(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
// Where b's journal is, empty when it has none.
std::string journalPath(Buffer* b);

// Offers the changes a dead editor left for b's file (or for b's name, when
// it has none): when the user takes them, b (or a new buffer "<name>.recovered"
// when the file changed since) gets the recovered text. Quiet when there are none.
int offerRecovery(Buffer* b);

int recoverFile(int f, int n);

void journalTeardown(); // stops the writer and forgets every journal, removing none

} // namespace tovelin
