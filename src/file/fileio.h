// The text-file layer: the one open file, read line by line in large blocks
// and written through a large block, with the line terminator of $lterm.
// It knows nothing of buffers; every failure is reported here, once.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include <sys/stat.h>

#include <cstdint>

namespace tovelin
{

enum FileStatus : int16_t {
    FILE_OK = 0,
    FILE_NOT_FOUND = 1,
    FILE_END = 2,
    FILE_ERROR = 3,
    FILE_NO_MEMORY = 4,
    FILE_KEPT_TEMPORARY = 6,
    FILE_ABORTED = 7, // the abort key stopped the reading
};

constexpr int LINE_TERMINATOR_SIZE = 128;
// The line reader and writer: the open file, its blocks and the line end setting.
struct FileIoState {
    char lineTerminator[LINE_TERMINATOR_SIZE] = ""; // $lterm; empty: the buffer's own line end
    bool cryptActive = false;
    int lineBufferAllocFailures = 0;
    int fileErrorNumber = 0;
    int openFile = -1;
    bool writing = false;
    bool writeFailed = false;
    off_t bytesWritten = 0; // since the file was opened for writing
    off_t bytesQueued = 0;  // handed to the disk so far
    bool crlfOut = false;
    unsigned char* block = nullptr;      // read or write block
    size_t blockFill = 0;                // bytes in the block (read: from the file; write: pending)
    size_t blockPosition = 0;            // read: next byte not yet taken
    bool endOfFileSeen = false;          // the last line had no line end: nothing more to read
    bool endOfData = false;              // read() has returned 0
    unsigned char* lineBuffer = nullptr; // a line that crosses blocks is gathered here
    int32_t lineBufferSize = 0;
    unsigned char* lineText = nullptr; // the line last read: in the block or in lineBuffer
    long linesLf = 0;                  // lines ended by a bare line feed
    long linesCrLf = 0;                // lines ended by CR LF
    bool lastUnterminated = false;
    bool operator==(const FileIoState&) const = default;
};
extern FileIoState fileIoState;

inline char (&lineTerminator)[LINE_TERMINATOR_SIZE] = fileIoState.lineTerminator;

// Set while the file being read or written belongs to a CRYPT buffer.
inline bool& cryptActive = fileIoState.cryptActive;

// Fails the given number of later growths of the line buffer (tests of low memory).
inline int& lineBufferAllocFailures = fileIoState.lineBufferAllocFailures;

// Opens a file for reading. FILE_NOT_FOUND (no message) when it does not exist;
// FILE_ERROR with a message when it exists but cannot be read (a directory, no permission).
FileStatus fileOpenRead(const char* name);

// Reads the next line: every byte before the line feed, carriage returns and NUL
// bytes included. The text stays valid until the next call.
FileStatus fileReadLine(int32_t& length);
const unsigned char* fileLineText();

// After the last line: every line ended with CR LF (the last may have had no line end).
bool fileAllLinesEndCrLf();
// The line last read had no line end (it was the last of the file).
bool fileLastLineUnterminated();
// The file opened by the last fileOpenRead, as it was when opened.
const struct stat& fileOpenedStatus();

// Opens for writing: mode "w" creates or truncates, "a" appends. `crlf` is the
// line end written when $lterm is empty.
FileStatus fileOpenWrite(const char* name, const char* mode, bool crlf);
// Starts writing to a file the caller opened; the descriptor is closed by fileClose.
FileStatus fileWriteDescriptor(int fd, bool crlf);
FileStatus fileWriteLine(const unsigned char* text, int32_t length);
// Writes a last line without a line end.
FileStatus fileWriteText(const unsigned char* text, int32_t length);
// Gives the file being written the permission bits, owner and group of `original`
// (owner and group only as far as the editor may set them).
void fileTakeAttributes(const struct stat& original);
// Releases the line buffer and closes the file; a file written is flushed to disk first.
FileStatus fileClose();

// The system's error number of the last failed file operation.
inline int& fileErrorNumber = fileIoState.fileErrorNumber;

bool fileExists(const char* name);

void fileLayerTeardown();

} // namespace tovelin
