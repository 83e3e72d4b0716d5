// Motion of dot: by characters, lines and pages, to line numbers and marks,
// and the translation between offsets in a line and display columns.
#pragma once

#include <cstdint>

namespace tovelin
{

// Display column of dot; with leadingBlanks it stops at the first non-blank.
int32_t currentColumn(bool leadingBlanks);

int forwardCharacter(int f, int n);
int backwardCharacter(int f, int n);

} // namespace tovelin
