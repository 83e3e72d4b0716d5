// Moving text between buffers and files: reading a file into a buffer,
// inserting one, writing a buffer (with the safe save), visiting a file, and
// the file commands.
#pragma once

#include "core/records.h"

namespace tovelin
{

// The file commands' settings.
struct FilesState {
    int ssave = TRUE; // $ssave: write through a temporary file renamed over the original
    bool operator==(const FilesState&) const = default;
};
extern FilesState filesState;

inline int& ssave = filesState.ssave;

int readIntoBuffer(const char* fileName, bool lock);
// True, with the message said, when the name is a directory: there is nothing to read.
bool refuseDirectory(const char* fileName);
int insertFromFile(const char* fileName);
int writeBuffer(const char* fileName, const char* mode);

int visitFile(const char* fileName, bool lock);

// The buffer's file was changed by another program since the editor read or wrote it.
bool fileChangedOnDisk(const Buffer* b);
// Asks whether to read the current buffer's file again when another program changed it.
void offerReread(Buffer* b);

int readFile(int f, int n);
int insertFile(int f, int n);
int findFile(int f, int n);
int viewFile(int f, int n);
int writeFile(int f, int n);
int appendFile(int f, int n);
int saveFile(int f, int n);
int changeFileName(int f, int n);
int quickExit(int f, int n);

// Reads the file of a buffer named on the command line when a window first shows it.
int readFileFirstShown(Buffer* b);

} // namespace tovelin
