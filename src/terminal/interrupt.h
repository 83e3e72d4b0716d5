// Stopping long work: macro loops, pattern scans, replace-all, fill and the
// reading of files call workInterrupted() as they go. Every few hundred steps
// it looks at the clock, and every few milliseconds at the signals and at the
// keys typed: a hang-up or termination ends the editor there (as at a key
// read, with the changed buffers saved), and the abort key, once the work has
// lasted a little while, stops it.
#pragma once

#include <cstdint>

namespace tovelin
{

// The byte that interrupts a long command, and whether it came.
struct InterruptState {
    int interruptByte = 0x07; // what the keyboard sends for the abort key (^G), or -1 for none
    bool interrupted = false;
    unsigned steps = 0;
    int64_t lastLook = 0;  // when signals and keys were last looked at (monotonic ns)
    int64_t workBegan = 0; // the first look since the editor last waited for a key, or 0
    bool operator==(const InterruptState&) const = default;
};
extern InterruptState interruptState;

inline int& interruptByte = interruptState.interruptByte;

// True once the abort key was typed during the work, and until the editor
// next waits for a command key; the work stops at once, its text consistent.
// A loop of small steps (a scan's characters, a file's lines) calls it as it
// is; a loop whose steps may each take long (a macro's lines, the keys of a
// keyboard macro, each of which may run a command of any length) passes
// `longSteps`, and the clock is looked at every time.
bool workInterrupted(bool longSteps = false);

// Whether the abort key was seen, without looking again.
bool interruptSeen();

// The editor is about to wait for a command: the abort is over.
void clearInterrupt();

// Work that must be finished whatever is typed, such as putting back the text
// that an aborted command took away: while it lasts no abort is looked for,
// and an abort seen before it is seen again after it.
struct InterruptPause {
    bool wasInterrupted;
    int byte;
    InterruptPause();
    ~InterruptPause();
    InterruptPause(const InterruptPause&) = delete;
    InterruptPause& operator=(const InterruptPause&) = delete;
};

} // namespace tovelin
