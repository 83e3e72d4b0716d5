// Directory search for file-name completion: the names in a directory that
// begin with a typed text, one at a time. Directories carry a trailing "/".
// Listing directories for "show-files" and running programs live elsewhere.
#pragma once

namespace tovelin
{

// The first name matching the typed text (its directory part, the name, and
// "/" for a directory), or null when nothing matches. The text stays valid
// until the next call of either function.
const char* firstFileMatch(const char* text);
// The next name of the same search, or null when there are no more.
const char* nextFileMatch();

} // namespace tovelin
