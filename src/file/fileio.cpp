/*
 * Reads and writes one file at a time through a single heap block, splitting input into lines and
 * running text through the cipher while cryptActive is set. Opening a file closes the one still
 * open. Reading hands out a line straight from the block when it lies there whole and gathers it
 * in a separate buffer otherwise; writing collects output in the block until it is full. fileClose
 * writes the rest and syncs it, so its status must be checked before a write counts as done. The
 * cipher state runs on from call to call, so it must be seeded before the first line.
 */
#include "file/fileio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/message.h"
#include "file/crypt.h"

namespace tovelin
{

// The references below are other names for its fields, so assigning a fresh object in
// fileLayerTeardown resets them together.
FileIoState fileIoState;

constexpr int32_t LINE_BUFFER_START = 128;
constexpr size_t READ_BLOCK_SIZE = size_t(1) << 18;
constexpr size_t WRITE_BLOCK_SIZE = size_t(1) << 20;
// 8 MiB, which is eight full write blocks.
constexpr off_t WRITE_QUEUE_STEP = off_t(8) << 20;

// Negative while no file is open.
static int& openFile = fileIoState.openFile;
static bool& writing = fileIoState.writing;
static bool& writeFailed = fileIoState.writeFailed;
static off_t& bytesWritten = fileIoState.bytesWritten;
static off_t& bytesQueued = fileIoState.bytesQueued;
static bool& crlfOut = fileIoState.crlfOut;

static unsigned char*& block = fileIoState.block;
// When reading, blockFill is the number of bytes in the block and blockPosition the next one not
// yet used. When writing, blockFill is the number of bytes waiting and blockPosition is not used.
static size_t& blockFill = fileIoState.blockFill;
static size_t& blockPosition = fileIoState.blockPosition;
// Set once an unterminated last line has been handed out, while endOfData is set when read()
// reports the end; the block may run out before the last line is delivered.
static bool& endOfFileSeen = fileIoState.endOfFileSeen;
static bool& endOfData = fileIoState.endOfData;

static unsigned char*& lineBuffer = fileIoState.lineBuffer;
static int32_t& lineBufferSize = fileIoState.lineBufferSize;
// Points into block or lineBuffer and is never freed itself.
static unsigned char*& lineText = fileIoState.lineText;

static long& linesLf = fileIoState.linesLf;
static long& linesCrLf = fileIoState.linesCrLf;
static bool& lastUnterminated = fileIoState.lastUnterminated;
static struct stat openedStatus; // the file read, when it was opened

static void releaseLineBuffer()
{
    free(lineBuffer);
    lineBuffer = nullptr;
    lineBufferSize = 0;
}

static void releaseBlock()
{
    free(block);
    block = nullptr;
    blockFill = blockPosition = 0;
}

// Opens without waiting for the other end of a named pipe (which has no writer,
// or for a write no reader), then goes back to blocking reads and writes.
static int openWithoutWaiting(const char* name, int flags, mode_t mode = 0)
{
    int fd = open(name, flags | O_NONBLOCK, mode);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A missing file gives FILE_NOT_FOUND without a message, leaving the caller to decide what that
// means; the other failures are reported here.
FileStatus fileOpenRead(const char* name)
{
    if (openFile >= 0)
        fileClose();
    int fd = openWithoutWaiting(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fileErrorNumber = errno;
        if (errno == ENOENT || errno == ENOTDIR)
            return FILE_NOT_FOUND;
        messageWrite("%%Cannot read file: %s", strerror(errno));
        return FILE_ERROR;
    }
    struct stat st;
    // open() accepts a directory for reading and only read() would fail, so it is refused here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fileErrorNumber = EISDIR;
        messageWrite("%%Cannot read file: %s is a directory", name);
        return FILE_ERROR;
    }
    // Cleared on failure so that the status of an earlier file does not remain.
    if (fstat(fd, &openedStatus) != 0)
        openedStatus = {};
    block = static_cast<unsigned char*>(malloc(READ_BLOCK_SIZE + 1));
    if (!block) {
        close(fd);
        messageWrite("%%Out of memory");
        return FILE_ERROR;
    }
    // Set only after the block is allocated, so a failed open leaves no file marked as open.
    openFile = fd;
    writing = false;
    endOfFileSeen = endOfData = false;
    linesLf = linesCrLf = 0;
    lastUnterminated = false;
    return FILE_OK;
}

// Fills the empty block from the file; false at the end of the file or on an error.
static bool refill(bool& error)
{
    blockPosition = blockFill = 0;
    // Once read() has returned 0 it is not called again, even if the file has grown since.
    if (endOfData)
        return false;
    for (;;) {
        ssize_t n = read(openFile, block, READ_BLOCK_SIZE);
        if (n > 0) {
            blockFill = (size_t)n;
            return true;
        }
        if (n == 0) {
            endOfData = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        fileErrorNumber = errno;
        // Only ever set to true, so the caller must start it as false.
        error = true;
        return false;
    }
}

// Appends bytes to the gathered line, doubling the line buffer as it fills.
static bool gather(int32_t& length, const unsigned char* bytes, size_t count)
{
    // Keeps length, count and the terminating zero together within int32_t.
    if (count > (size_t)(INT32_MAX - 1 - length))
        return false; // longer than any line can be
    size_t needed = (size_t)length + count + 1;
    if (needed > (size_t)lineBufferSize) {
        size_t size = (size_t)lineBufferSize;
        // From 128, a need of 700 bytes goes through 256 and 512 to 1024. The cap at INT32_MAX
        // still covers the need, by the check above.
        while (size < needed)
            size = size * 2 > (size_t)INT32_MAX ? (size_t)INT32_MAX : size * 2;
        unsigned char* grown = nullptr;
        // While the counter is above 0, each growth fails on purpose without calling realloc.
        if (lineBufferAllocFailures > 0)
            --lineBufferAllocFailures;
        else
            grown = static_cast<unsigned char*>(realloc(lineBuffer, size));
        // A failed realloc leaves the old buffer valid, and lineBuffer still owns it.
        if (!grown)
            return false;
        lineBuffer = grown;
        lineBufferSize = (int32_t)size;
    }
    memcpy(lineBuffer + length, bytes, count);
    length += (int32_t)count;
    return true;
}

// Delivers the next line through fileLineText(), without its '\n' but with a '\r' before it. A
// line split between blocks, "ab" at the end of one and "cd\n" at the start of the next, is
// gathered into "abcd" with length 4.
FileStatus fileReadLine(int32_t& length)
{
    length = 0;
    if (endOfFileSeen || openFile < 0 || writing)
        return FILE_END;
    if (lineBuffer && lineBufferSize > LINE_BUFFER_START)
        releaseLineBuffer(); // a long line does not keep a large buffer alive
    if (!lineBuffer) {
        lineBuffer = static_cast<unsigned char*>(malloc(LINE_BUFFER_START));
        if (!lineBuffer)
            return FILE_NO_MEMORY;
        lineBufferSize = LINE_BUFFER_START;
    }

    bool gathered = false;
    bool error = false;
    bool terminated = false;
    for (;;) {
        if (blockPosition == blockFill && !refill(error))
            break;
        unsigned char* start = block + blockPosition;
        size_t available = blockFill - blockPosition;
        auto* feed = static_cast<unsigned char*>(memchr(start, '\n', available));
        size_t count = feed ? (size_t)(feed - start) : available;
        // Steps over the '\n' as well, so the next call starts on the following line.
        blockPosition += feed ? count + 1 : count;
        // Nothing is copied: the '\n' becomes the terminating zero, and the text stays in place
        // until a later call refills the block.
        if (feed && !gathered) {
            // The whole line lies in the block: hand it out from there.
            if (count > (size_t)INT32_MAX - 1)
                return FILE_NO_MEMORY;
            *feed = '\0';
            lineText = start;
            length = (int32_t)count;
            terminated = true;
            break;
        }
        if (!gather(length, start, count))
            return FILE_NO_MEMORY;
        gathered = true;
        if (feed) {
            terminated = true;
            break;
        }
    }
    // The part gathered before the error is dropped, not passed off as a line.
    if (error) {
        messageWrite("File read error");
        length = 0;
        return FILE_ERROR;
    }
    if (!terminated) {
        // The data ended right after a '\n', so there is no further line: "a\nb\n" gives two lines
        // and then FILE_END. Without the last '\n', b is still delivered, and the next call
        // returns FILE_END.
        if (length == 0)
            return FILE_END;
        endOfFileSeen = true;
    }
    if (gathered || !terminated) {
        lineBuffer[length] = '\0';
        lineText = lineBuffer;
    }
    lastUnterminated = !terminated;
    if (terminated) {
        if (length > 0 && lineText[length - 1] == '\r')
            ++linesCrLf;
        else
            ++linesLf;
    }
    // Deciphers in place, with the state carried over from the line before, so lines must be read
    // in order from the start of the file.
    if (cryptActive)
        cryptApply(lineText, length);
    return FILE_OK;
}

// Valid until the next fileReadLine or fileClose, which may reuse or free the memory.
const unsigned char* fileLineText()
{
    return lineText;
}

// One line ending in a bare '\n' makes this false, as does a file without any terminated line. An
// unterminated last line is not considered.
bool fileAllLinesEndCrLf()
{
    return linesCrLf > 0 && linesLf == 0;
}

bool fileLastLineUnterminated()
{
    return lastUnterminated;
}

const struct stat& fileOpenedStatus()
{
    return openedStatus;
}

// Takes over fd: it is closed here on failure and by fileClose otherwise.
static FileStatus startWriting(int fd, bool crlf)
{
    block = static_cast<unsigned char*>(malloc(WRITE_BLOCK_SIZE));
    if (!block) {
        close(fd);
        messageWrite("%%Out of memory");
        return FILE_ERROR;
    }
    openFile = fd;
    writing = true;
    writeFailed = false;
    crlfOut = crlf;
    blockFill = 0;
    bytesWritten = bytesQueued = 0;
    return FILE_OK;
}

FileStatus fileOpenWrite(const char* name, const char* mode, bool crlf)
{
    if (openFile >= 0)
        fileClose();
    // Any mode but 'a' empties an existing file at the open, before anything is written.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    int fd = openWithoutWaiting(name, flags, 0666);
    if (fd < 0) {
        fileErrorNumber = errno;
        messageWrite("Cannot open file for writing: %s", strerror(fileErrorNumber));
        return FILE_ERROR;
    }
    return startWriting(fd, crlf);
}

// For a file the caller has already opened; the caller must not close fd afterwards, even on
// failure.
FileStatus fileWriteDescriptor(int fd, bool crlf)
{
    if (openFile >= 0)
        fileClose();
    return startWriting(fd, crlf);
}

// Writes out all of `bytes`, going on after short writes and interruptions.
static bool writeAll(const unsigned char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = write(openFile, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fileErrorNumber = errno;
            return false;
        }
        // write() may take fewer bytes than asked, so the loop goes on with the rest.
        bytes += n;
        count -= (size_t)n;
    }
    return true;
}

static bool flushBlock()
{
    // After one failure every later flush fails without writing, so the message appears once and
    // no data follows a gap.
    if (writeFailed)
        return false;
    if (blockFill > 0 && !writeAll(block, blockFill)) {
        writeFailed = true;
        messageWrite("Write I/O error");
        blockFill = 0;
        return false;
    }
    bytesWritten += (off_t)blockFill;
    blockFill = 0;
    // Start the disk on what is written while the rest is still being made, so
    // that the flush at the close has little left to wait for.
    if (bytesWritten - bytesQueued >= WRITE_QUEUE_STEP) {
        // Starts the disk writes without waiting for them. The result is ignored because this is
        // only a head start; the fsync in fileClose is what reports errors.
        sync_file_range(openFile, bytesQueued, bytesWritten - bytesQueued, SYNC_FILE_RANGE_WRITE);
        bytesQueued = bytesWritten;
    }
    return true;
}

// A full block is flushed only when more bytes are to come, so the last bytes wait for a later
// call or the close.
static bool put(const unsigned char* bytes, size_t count, bool encipher)
{
    while (count > 0) {
        if (blockFill == WRITE_BLOCK_SIZE && !flushBlock())
            return false;
        size_t chunk = WRITE_BLOCK_SIZE - blockFill;
        if (chunk > count)
            chunk = count;
        memcpy(block + blockFill, bytes, chunk);
        // Works on the copy, so the caller's text stays plain. Splitting text between chunks does
        // not change the result, since the cipher state runs on.
        if (encipher)
            cryptApply(block + blockFill, (int32_t)chunk);
        blockFill += chunk;
        bytes += chunk;
        count -= chunk;
    }
    return true;
}

FileStatus fileWriteLine(const unsigned char* text, int32_t length)
{
    if (openFile < 0 || !writing || writeFailed)
        return FILE_ERROR;
    static const unsigned char lf[] = "\n";
    static const unsigned char crlf[] = "\r\n";
    bool ok = put(text, (size_t)length, cryptActive);
    // A lineTerminator that is not empty takes the place of both standard line ends. Terminators
    // are written without enciphering.
    if (ok && lineTerminator[0])
        ok = put(reinterpret_cast<const unsigned char*>(lineTerminator), strlen(lineTerminator),
                 false);
    else if (ok)
        ok = crlfOut ? put(crlf, 2, false) : put(lf, 1, false);
    return ok ? FILE_OK : FILE_ERROR;
}

// Adds no line end, so a last line can be written without one.
FileStatus fileWriteText(const unsigned char* text, int32_t length)
{
    if (openFile < 0 || !writing || writeFailed)
        return FILE_ERROR;
    return put(text, (size_t)length, cryptActive) ? FILE_OK : FILE_ERROR;
}

void fileTakeAttributes(const struct stat& original)
{
    if (openFile < 0 || !writing)
        return;
    mode_t mode = original.st_mode & 07777;
    // The owner is set before the mode because changing it can clear the setuid and setgid bits.
    // If the owner cannot be set, the group alone is tried and setuid is dropped, so 04755 becomes
    // 0755; setgid goes too when the group cannot be set.
    if (fchown(openFile, original.st_uid, original.st_gid) != 0) {
        if (fchown(openFile, (uid_t)-1, original.st_gid) != 0)
            mode &= ~(mode_t)S_ISGID; // the group is ours, not the original's
        mode &= ~(mode_t)S_ISUID;
    }
    fchmod(openFile, mode);
}

// Frees the buffers and may be called with no file open. When writing, it returns FILE_OK only if
// the last flush, the sync and the close all succeeded.
FileStatus fileClose()
{
    releaseLineBuffer();
    if (openFile < 0) {
        releaseBlock();
        return FILE_OK;
    }
    FileStatus status = FILE_OK;
    if (writing) {
        // EINVAL and EROFS from fsync mean that the descriptor, such as a pipe, does not support
        // syncing, so they are not write errors.
        if (!flushBlock())
            status = FILE_ERROR;
        else if (fsync(openFile) != 0 && errno != EINVAL && errno != EROFS) {
            fileErrorNumber = errno;
            messageWrite("Write I/O error");
            status = FILE_ERROR;
        }
        if (writeFailed)
            status = FILE_ERROR;
    }
    // close() comes first in the condition so that it runs in every case; its error matters only
    // for a write that has not failed already.
    if (close(openFile) != 0 && writing && status == FILE_OK) {
        fileErrorNumber = errno;
        messageWrite("Error closing file");
        status = FILE_ERROR;
    }
    openFile = -1;
    writing = false;
    releaseBlock();
    return status;
}

// Tests by opening for reading, so a directory counts as existing too.
bool fileExists(const char* name)
{
    int fd = openWithoutWaiting(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void fileLayerTeardown()
{
    // Must come before the reset, which would otherwise lose the descriptor and the pointers to
    // the buffers.
    fileClose();
    fileIoState = {};
}

} // namespace tovelin
