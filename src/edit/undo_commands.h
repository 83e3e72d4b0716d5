// The commands that walk the current buffer's undo history back and forth;
// the history itself and its recording live in core/undo.
#pragma once

namespace tovelin
{

int undoChange(int f, int n);
int redoChange(int f, int n);

// "Change too large to undo; continue?" for the history's limit.
int askChangeTooLarge();

} // namespace tovelin
