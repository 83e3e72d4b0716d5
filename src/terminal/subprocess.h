// Running other programs: a command line through /bin/sh, a program with its
// arguments and no shell, and the temporary files that pipes and filters use.
// The terminal is handed over in cooked mode around each run.
#pragma once

#include <string>
#include <vector>

namespace tovelin
{

// $TMPDIR, else $TMP, else /tmp, without a trailing "/".
std::string temporaryDirectory();
// Creates an empty file of mode 0600 there and returns its name; empty on failure.
std::string makeTemporaryFile();
// The text as one shell word, whatever characters it holds.
std::string shellQuote(const std::string& text);
// Words split at blanks and tabs.
std::vector<std::string> splitWords(const std::string& text);

// Runs the line through /bin/sh -c and waits; the exit status, or -1 when it could not run.
int runShellLine(const std::string& line);
// Runs the program at `path` with the arguments (argv[0] included) and waits;
// -1 when it could not be started.
int runProgram(const std::string& path, const std::vector<std::string>& arguments);

} // namespace tovelin
