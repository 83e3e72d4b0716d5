// Checks of the editor's own invariants, compiled into the debug and sanitizer
// builds only (TOVELIN_CHECKS): the line rings' links, dot, marks and top lines
// inside their buffers, and the column checkpoints agreeing with the line text.
// A failed check names itself and stops the program; the optimised build has none.
#pragma once

#include "core/records.h"

#if TOVELIN_CHECKS
#define TOVELIN_ASSERT(condition)                                                                  \
    ((condition) ? (void)0 : ::tovelin::checkFailed(#condition, __FILE__, __LINE__))
#else
#define TOVELIN_ASSERT(condition) ((void)sizeof(condition))
#endif

namespace tovelin
{

#if TOVELIN_CHECKS
[[noreturn]] void checkFailed(const char* condition, const char* file, int line);
// Every buffer's ring, every window's and parked dot, marks and top line, and the checkpoints.
void checkEditor();
#else
inline void checkEditor() {}
#endif

} // namespace tovelin
