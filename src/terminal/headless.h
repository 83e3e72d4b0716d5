// The headless driver: an in-memory screen grid for scripted use and tests.
// Input comes from standard input; messages are copied to standard error;
// the final screen goes to the file named by TOVELIN_SCREEN.
#pragma once

#include <string>
#include <vector>

namespace tovelin
{

void useHeadlessTerminal();

// The grid as it stands, one string per row with trailing blanks removed.
std::vector<std::string> headlessScreenRows();

// Writes the grid to the file named by TOVELIN_SCREEN, if set.
void headlessWriteScreenFile();

// Feeds input from a string instead of standard input (in-process tests).
void headlessSetInput(const std::string& bytes);

// Called when input ends before an exit was asked for; set by the program entry.
extern void (*inputEndedHandler)();

} // namespace tovelin
