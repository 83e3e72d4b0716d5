// Finding the editor's own files (the startup file, command files, the help
// file) along the search path, running the startup file, and showing the help
// file. Reading and writing text files is the file layer's.
#pragma once

#include <string>
#include <vector>

namespace tovelin
{

// The path of a readable file of that name, or null. A name holding "/" is
// tried alone; otherwise $HOME (when homeFirst), the current directory (unless
// told not to), each directory of $DPATH, then the data directories. The text
// stays valid until the next search.
const char* findFile(const char* name, bool homeFirst, bool currentDirectory = true);

// The directories that may hold highlighting rules, lowest precedence first:
// "syntax" in the first data directory that has one, in each directory of $DPATH, then
// ~/.config/tovelin/syntax ($XDG_CONFIG_HOME/tovelin/syntax when that is set).
std::vector<std::string> syntaxDirectories();

// Runs the startup file "tovel.rc" (empty name) or a command file (".cmd" is
// added to a name without "."); TRUE when there is no such file. The default
// startup file is never taken from the current directory: a file lying in
// whatever directory the editor starts in must not run commands unasked.
int startupFile(const char* name);

// Shows the help file read-only in a new window.
int help(int f, int n);

} // namespace tovelin
