// Writing a buffer's lines to a file so that the file always holds the whole
// old or the whole new text: a temporary file beside it renamed over it, or,
// where that cannot be done, a flushed backup first and then a write in place.
#pragma once

#include <string>

#include "core/records.h"
#include "file/fileio.h"

namespace tovelin
{

// Writes every line of b's ring. `count` gets the lines written.
FileStatus writeLines(const Buffer* b, long& count);

// Saves b over an existing file. On FILE_KEPT_TEMPORARY the text is in `keptName`
// and lastSaveFailure says which step failed and why. Every failure leaves the
// file as it was and has been told on the message line.
FileStatus saveSafely(const Buffer* b, const char* fileName, long& count, std::string& keptName);

// What the last failed save found.
struct SaveState {
    std::string lastSaveFailure = {}; // "renaming it over f.txt failed (Permission denied)"
    bool operator==(const SaveState&) const = default;
};
extern SaveState saveState;

inline std::string& lastSaveFailure = saveState.lastSaveFailure;

} // namespace tovelin
