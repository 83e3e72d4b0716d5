#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/records.h"
#include "terminal/terminal.h"

namespace tovelin
{

namespace
{

volatile sig_atomic_t pendingSignals = 0;
void (*restoreTerminal)() = nullptr;
int wakePipe[2] = {-1, -1}; // a byte is written for each signal, so that a wait wakes up

void noteSignal(int sig)
{
    int bit = sig == SIGWINCH  ? SIGNAL_RESIZE
              : sig == SIGTSTP ? SIGNAL_SUSPEND
              : sig == SIGCONT ? SIGNAL_CONTINUE
                               : SIGNAL_HANGUP;
    if (bit == SIGNAL_HANGUP && (pendingSignals & SIGNAL_HANGUP)) {
        // A second one: the editor did not get round to the first (it is busy
        // and not reading keys), so leave now without saving.
        if (restoreTerminal)
            restoreTerminal();
        _exit(1);
    }
    pendingSignals = pendingSignals | bit;
    int saved = errno;
    if (wakePipe[1] >= 0)
        (void)!write(wakePipe[1], "", 1);
    errno = saved;
}

// A fault or an abort: put the terminal back, then let the signal do what it
// would have done, through whatever handler was there before (the default,
// or a sanitizer's).
struct sigaction previousActions[NSIG];

void crashed(int sig, siginfo_t* info, void*)
{
    if (restoreTerminal)
        restoreTerminal();
    sigaction(sig, &previousActions[sig], nullptr);
    // A real fault happens again as the faulting instruction is retried; a
    // signal that was sent is sent again.
    if (sig == SIGABRT || info->si_code <= 0)
        raise(sig);
}

void handle(int sig, void (*handler)(int), void (*detailed)(int, siginfo_t*, void*), int flags)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    if (detailed)
        action.sa_sigaction = detailed;
    else
        action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, &previousActions[sig]);
    // A signal ignored when the editor started (nohup, a background job) stays ignored.
    bool ignorable = sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM;
    if (ignorable && previousActions[sig].sa_handler == SIG_IGN)
        sigaction(sig, &previousActions[sig], nullptr);
}

void brokenPipe(int) {}

// A closed pipe (a reader gone, standard error closed) makes a write fail with
// EPIPE instead of ending the editor. A handler, not SIG_IGN, so that the
// programs the editor starts get the default action back.
void ignoreBrokenPipes()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = brokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

void installSignalHandlers(void (*restore)())
{
    restoreTerminal = restore;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    // SIGINT can only come from outside (the terminal's ^C is a key here); it
    // ends the editor as a hang-up does, with the changed buffers saved.
    for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGINT, SIGWINCH, SIGTSTP, SIGCONT})
        handle(sig, noteSignal, nullptr, 0); // no SA_RESTART: the key read must see EINTR
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        handle(sig, nullptr, crashed, SA_SIGINFO | SA_NODEFER);
    signal(SIGXFSZ, SIG_IGN); // a file-size limit is a write error, not the end of the editor
    ignoreBrokenPipes();
}

void installHangupHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGINT})
        handle(sig, noteSignal, nullptr, 0);
    signal(SIGXFSZ, SIG_IGN);
    ignoreBrokenPipes();
}

int signalWakeDescriptor()
{
    return wakePipe[0];
}

int takePendingSignals()
{
    char drain[64];
    if (wakePipe[0] >= 0)
        while (read(wakePipe[0], drain, sizeof drain) > 0) {}
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    int taken = pendingSignals;
    pendingSignals = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return taken;
}

bool hangupPending()
{
    return (pendingSignals & SIGNAL_HANGUP) != 0;
}

void stopForSuspend()
{
    struct sigaction ours;
    sigaction(SIGTSTP, nullptr, &ours);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

void endAfterHangup()
{
    if (saveBuffersAfterHangup)
        saveBuffersAfterHangup();
    if (keepJournals)
        keepJournals();
    if (releaseAllLocks)
        releaseAllLocks();
    term.close();
    term.keyboardClose();
    _exit(1);
}

} // namespace tovelin
