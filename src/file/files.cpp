#include "file/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/display.h"
#include "display/message.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "file/journal.h"
#include "file/lock.h"
#include "file/save.h"
#include "input/bindings.h"
#include "input/input.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"

namespace tovelin
{

FilesState filesState;

// "[Read 2 lines]", "[OUT OF MEMORY, Read 812 lines]", "[Inserted 1 line]".
static void countMessage(const char* verb, long count, FileStatus status, const char* extra = "")
{
    char text[FILE_NAME_SIZE + 256];
    snprintf(text, sizeof text, "[%s%s %ld line%s%s]",
             status == FILE_ERROR       ? "I/O ERROR, "
             : status == FILE_NO_MEMORY ? "OUT OF MEMORY, "
             : status == FILE_ABORTED   ? "ABORTED, "
                                        : "",
             verb, count, count > 1 ? "s" : "", extra);
    messageWrite("%s", text);
}

static void linkAfter(Line* line, Line* after)
{
    line->prev = after;
    line->next = after->next;
    after->next->prev = line;
    after->next = line;
}

// Reads lines from the open file, each linked after the last; returns how reading ended.
static FileStatus readLines(Line*& last, long& count)
{
    count = 0;
    int32_t length;
    FileStatus status;
    while ((status = fileReadLine(length)) == FILE_OK) {
        if (workInterrupted())
            return FILE_ABORTED;
        Line* line = lineAllocPacked(length);
        if (!line)
            return FILE_NO_MEMORY;
        memcpy(line->text, fileLineText(), (size_t)length);
        linkAfter(line, last);
        last = line;
        ++count;
    }
    return status == FILE_END ? FILE_OK : status;
}

// A file whose every line ended in CR LF: drop that CR from the lines first..last.
static void dropCarriageReturns(Line* first, Line* last)
{
    bool lastUnterminated = fileLastLineUnterminated();
    for (Line* line = first;; line = line->next) {
        if (!(line == last && lastUnterminated) && line->used > 0 &&
            line->text[line->used - 1] == '\r')
            --line->used;
        if (line == last)
            break;
    }
}

static FileStamp stampOf(const struct stat& st)
{
    return FileStamp{(int64_t)st.st_mtim.tv_sec, (int64_t)st.st_mtim.tv_nsec, (int64_t)st.st_size,
                     (uint64_t)st.st_ino, (uint64_t)st.st_dev};
}

static bool sameStamp(const FileStamp& a, const FileStamp& b)
{
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds && a.size == b.size &&
           a.inode == b.inode && a.device == b.device;
}

static bool stampKnown(const FileStamp& s)
{
    return s.inode != 0 || s.device != 0;
}

bool fileChangedOnDisk(const Buffer* b)
{
    struct stat st;
    if (!stampKnown(b->stamp) || !b->fileName[0] || stat(b->fileName, &st) != 0)
        return false;
    return !sameStamp(b->stamp, stampOf(st));
}

void offerReread(Buffer* b)
{
    if (b != currentBuffer || !fileChangedOnDisk(b))
        return;
    if (askYesNo("File changed on disk since it was read; re-read") == TRUE)
        readIntoBuffer(b->fileName, !(b->modes & MODE_VIEW));
}

// Remembers the file as it is now, after it was written.
static void restamp(Buffer* b)
{
    struct stat st;
    b->stamp = stat(b->fileName, &st) == 0 ? stampOf(st) : FileStamp{};
}

bool refuseDirectory(const char* fileName)
{
    struct stat st;
    if (stat(fileName, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    messageWrite("%%Cannot read file: %s is a directory", fileName);
    return true;
}

int readIntoBuffer(const char* fileName, bool lock)
{
    char name[FILE_NAME_SIZE];
    copyBounded(name, fileName, FILE_NAME_SIZE - 1);
    if (refuseDirectory(name))
        return FALSE; // before the buffer is emptied
    if (lock && checkFileLock(name) == ABORT)
        return ABORT;
    // Said with the result of the read, which would otherwise hide it at once.
    std::string unlocked;
    if (lock && lockSkippedReason())
        unlocked = std::string(", not locked: ") + lockSkippedReason();
    else if (lock && lockTakeoverNote())
        unlocked = std::string(", ") + lockTakeoverNote();
    Buffer* b = currentBuffer;
    int status = askDiscardChanges(b);
    if (status != TRUE)
        return status;
    // Reading over text is a change like any other: undo brings the old text back.
    if (!undoBeforeRead(b))
        return FALSE;
    emptyBuffer(b, true);
    b->flags &= (uint8_t) ~(BUFFER_INVISIBLE | BUFFER_CHANGED | BUFFER_TRUNCATED);
    b->crlf = 0;
    b->unterminated = 0;
    b->stamp = FileStamp{};
    copyBounded(b->fileName, name, FILE_NAME_SIZE - 1);
    // The hook may not delete b, and the file is read only into the current
    // buffer (its key, its windows): a hook that went elsewhere stops the read.
    ++b->hookCount;
    runBinding(&readHook, FALSE, 1);
    --b->hookCount;
    if (currentBuffer != b) {
        messageWrite("%%Not read: the read hook went to another buffer");
        status = FALSE;
    } else {
        status = prepareCryptKey();
    }
    if (status != TRUE) {
        undoAfterRead(b);
        b->flags |= BUFFER_TRUNCATED; // emptied but not read: saving must ask
        return status;
    }

    term.keyboardClose();
    FileStatus opened = fileOpenRead(name);
    FileStatus ended = FILE_OK;
    if (opened == FILE_NOT_FOUND) {
        messageWrite("[New file%s]", unlocked.c_str());
    } else if (opened == FILE_ERROR) {
        b->flags |= BUFFER_TRUNCATED; // the buffer does not hold the file: saving must ask
    } else {
        messageWrite("[Reading file]");
        Line* last = b->headerLine;
        long count;
        ended = readLines(last, count);
        b->unterminated = fileLastLineUnterminated();
        if (ended == FILE_OK)
            b->stamp = stampOf(fileOpenedStatus());
        if (last != b->headerLine && fileAllLinesEndCrLf()) {
            b->crlf = 1;
            dropCarriageReturns(firstLine(b), last);
        }
        fileClose();
        if (ended != FILE_OK)
            b->flags |= BUFFER_TRUNCATED;
        countMessage("Read", count, ended, unlocked.c_str());
    }
    term.keyboardOpen();
    undoAfterRead(b);
    // The text is the file's now (the filter, which reads under another name, says so itself).
    if (lock || (b->modes & MODE_VIEW))
        journalRead(b, opened == FILE_OK && ended == FILE_OK);

    forEachWindow([&](Window* w) {
        if (w->buffer != b)
            return;
        w->topLine = w->dotLine = firstLine(b);
        w->dotOffset = 0;
        for (int m = 0; m < MARK_COUNT; ++m) {
            w->markLines[m] = nullptr;
            w->markOffsets[m] = 0;
        }
        w->flags |= WINDOW_MODE | WINDOW_HARD;
    });
    b->dotLine = firstLine(b);
    b->dotOffset = 0;
    if (ended == FILE_ABORTED)
        return ABORT;
    if (opened != FILE_OK && opened != FILE_NOT_FOUND)
        return FALSE;
    // What a dead editor left unsaved of this file is offered now.
    if (lock && ended == FILE_OK)
        offerRecovery(b);
    if (opened != FILE_OK || ended == FILE_ERROR)
        return FALSE;
    return TRUE;
}

int insertFromFile(const char* fileName)
{
    char name[FILE_NAME_SIZE];
    copyBounded(name, fileName, FILE_NAME_SIZE - 1);
    Buffer* b = currentBuffer;
    Window* w = currentWindow;
    // The key is settled before the file is opened, so that a refused key leaves nothing open.
    int status = prepareCryptKey();
    if (status != TRUE)
        return status;
    FileStatus opened = fileOpenRead(name);
    if (opened == FILE_NOT_FOUND) {
        messageWrite("[No such file]");
        return FALSE;
    }
    if (opened != FILE_OK)
        return FALSE;
    // Only a file that opened changes the buffer: a missing one left it marked
    // changed with nothing inserted.
    b->flags |= BUFFER_CHANGED;
    b->flags &= (uint8_t)~BUFFER_INVISIBLE;
    messageWrite("[Inserting file]");

    Line* before = w->dotLine->prev;
    lineLinkingAbove(w->dotLine);
    w->dotLine = before;
    w->dotOffset = 0;
    for (int m = 0; m < MARK_COUNT; ++m) {
        w->markLines[m] = before;
        w->markOffsets[m] = 0;
    }
    Line* last = before;
    long count;
    FileStatus ended = readLines(last, count);
    // Lines of a CR LF file join a CR LF buffer without their CRs; elsewhere they keep their bytes.
    if (last != before && b->crlf && fileAllLinesEndCrLf())
        dropCarriageReturns(before->next, last);
    fileClose();
    if (last != before)
        undoLinesInserted(b, before->next, last);
    w->dotLine = last;
    w->markLines[0] = w->markLines[0]->next;
    if (ended != FILE_OK)
        b->flags |= BUFFER_TRUNCATED;
    countMessage("Inserted", count, ended);

    w->dotLine = w->dotLine->next;
    forEachWindow([&](Window* other) {
        if (other->buffer == b)
            other->flags |= WINDOW_MODE | WINDOW_HARD;
    });
    b->dotLine = w->dotLine;
    b->dotOffset = w->dotOffset;
    memcpy(b->markLines, w->markLines, sizeof b->markLines);
    memcpy(b->markOffsets, w->markOffsets, sizeof b->markOffsets);
    b->firstColumn = w->firstColumn;
    return ended == FILE_ABORTED ? ABORT : ended == FILE_ERROR ? FALSE : TRUE;
}

int writeBuffer(const char* fileName, const char* mode)
{
    char name[FILE_NAME_SIZE];
    copyBounded(name, fileName, FILE_NAME_SIZE - 1);
    Buffer* b = currentBuffer;
    ++b->hookCount;
    runBinding(&writeHook, FALSE, 1);
    --b->hookCount;
    // The text written is the current buffer's, and what follows the write
    // (its name, its changed flag) is said of it: a hook that went elsewhere
    // would have another buffer's text written over this one's file.
    if (currentBuffer != b) {
        messageWrite("%%Not written: the write hook went to another buffer");
        return FALSE;
    }
    struct stat st;
    bool safe = ssave && mode[0] == 'w' && stat(name, &st) == 0;
    bool ownFile = mode[0] == 'w' && strcmp(name, b->fileName) == 0;
    if (ownFile && fileChangedOnDisk(b)) {
        int answer = askYesNo("File changed on disk since it was read; overwrite");
        if (answer != TRUE)
            return answer;
    }
    int prepared = prepareCryptKey();
    if (prepared != TRUE)
        return prepared;

    term.keyboardClose();
    messageWrite("[Writing...]");
    long count = 0;
    std::string kept;
    FileStatus status;
    if (safe) {
        status = saveSafely(b, name, count, kept);
    } else {
        status = fileOpenWrite(name, mode, b->crlf);
        if (status == FILE_OK) {
            status = writeLines(b, count);
            if (fileClose() != FILE_OK)
                status = FILE_ERROR;
        }
    }
    if (status == FILE_OK)
        countMessage("Wrote", count, FILE_OK);
    else if (status == FILE_KEPT_TEMPORARY)
        countMessage("Wrote", count, FILE_OK,
                     (", but " + lastSaveFailure + ": the text is in " + kept).c_str());
    if (status == FILE_OK && ownFile)
        restamp(b);
    term.keyboardOpen();
    return status == FILE_OK ? TRUE : FALSE;
}

// A file left unread (its lock refused, its key not given) keeps its name but
// not its text: saving the empty buffer over it must be confirmed.
int readFileFirstShown(Buffer* b)
{
    int status = readIntoBuffer(b->fileName, !(b->modes & MODE_VIEW));
    if (status == ABORT)
        b->flags |= BUFFER_TRUNCATED;
    return status;
}

} // namespace tovelin
