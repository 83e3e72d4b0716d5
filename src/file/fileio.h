// The text-file layer: the one open file, read line by line in large blocks
// and written through a large block, with the line terminator of $lterm.
// It knows nothing of buffers; every failure is reported here, once.
#pragma once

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
extern char lineTerminator[LINE_TERMINATOR_SIZE]; // $lterm; empty: the buffer's own line end

// Set while the file being read or written belongs to a CRYPT buffer.
extern bool cryptActive;

// Fails the given number of later growths of the line buffer (tests of low memory).
extern int lineBufferAllocFailures;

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
extern int fileErrorNumber;

bool fileExists(const char* name);

void fileLayerTeardown();

} // namespace tovelin
