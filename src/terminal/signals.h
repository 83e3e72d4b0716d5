// Signals: the handlers only note what arrived; the tty driver's key read
// acts on it. A hang-up or termination saves every changed buffer to a
// ".save" file first; a crash restores the terminal and takes its course.
#pragma once

namespace tovelin
{

enum : int {
    SIGNAL_RESIZE = 0x01,   // SIGWINCH
    SIGNAL_HANGUP = 0x02,   // SIGHUP, SIGTERM, SIGQUIT
    SIGNAL_SUSPEND = 0x04,  // SIGTSTP from outside
    SIGNAL_CONTINUE = 0x08, // SIGCONT
};

// Installs the handlers. restore must be async-signal-safe: it puts the
// terminal back when a crash or a second hang-up leaves no time for more.
void installSignalHandlers(void (*restore)());

// Only the hang-up and termination handlers, for a run without a terminal:
// a scripted job that is killed still saves its work and releases its locks.
void installHangupHandlers();

// A descriptor that becomes readable when a signal arrives (-1 if none could
// be made): a wait on input watches it too, so no signal is missed.
int signalWakeDescriptor();

// The signals noted since the last call, as SIGNAL_ bits.
int takePendingSignals();

// A hang-up, termination, quit or interrupt has arrived and not yet been acted on.
bool hangupPending();

// Stops the process for SIGTSTP with its default action; returns once continued.
void stopForSuspend();

// The end after a hang-up or termination: save files, locks released,
// terminal restored, exit status 1.
[[noreturn]] void endAfterHangup();

} // namespace tovelin
