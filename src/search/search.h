// The search commands and the pattern prompt. The pattern, its tables and the
// scans are in pattern.h; replacement in replace.h; incremental search in isearch.h.
#pragma once

namespace tovelin
{

// Reads a pattern ended by $sterm into destination (the search pattern when
// isSearch, else the replacement pattern) and prepares it; an empty reply
// keeps the old pattern.
int readPattern(const char* prompt, char* destination, bool isSearch);

int searchForward(int f, int n);
int searchReverse(int f, int n);
int huntForward(int f, int n);
int huntBackward(int f, int n);

} // namespace tovelin
