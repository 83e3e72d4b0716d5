// The small editing commands at dot: tabs and soft tabs, transposition,
// quoting a key, breaking lines (with the C-mode and wrap rules), deleting
// and killing characters and lines, blank lines, fences, the position report.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

// The editing settings.
struct EditingState {
    int softtab = 0; // $softtab: handle-tab inserts spaces to multiples of it; 0 for a tab
    bool operator==(const EditingState&) const = default;
};
extern EditingState editingState;

inline int& softtab = editingState.softtab;

// 1-based number of a line of a buffer; the header line numbers one past the last line.
int32_t lineNumber(const Buffer* buffer, const Line* line);

// The character at dot, the byte 13 at the end of a line.
int charAtDot();

int handleTab(int f, int n);
int transposeCharacters(int f, int n);
int quoteCharacter(int f, int n);
int openLine(int f, int n);
int newline(int f, int n);
int newlineAndIndent(int f, int n);
int deleteNextCharacter(int f, int n);
int deletePreviousCharacter(int f, int n);
int killToEndOfLine(int f, int n);
int deleteBlankLines(int f, int n);
int bufferPosition(int f, int n);
int setFillColumn(int f, int n);
int gotoMatchingFence(int f, int n);
int insertString(int f, int n);
int overwriteString(int f, int n);

// Inserts n spaces and leaves dot before them.
int insertSpace(int f, int n);

} // namespace tovelin
