#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/records.h"
#include "core/safe_dir.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "terminal/terminal.h"

namespace tovelin
{

extern int (*releaseAllLocks)(); // set by the locking layer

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

// Writes all of s; false on any failure.
bool writeAll(int fd, const char* s, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, s, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        s += done;
        n -= (size_t)done;
    }
    return true;
}

// How a buffer's lines go out: their terminator, and whether they are enciphered.
struct SaveFormat {
    const char* terminator;
    bool encipher;
};

bool writeLines(int fd, Line* first, Line* stop, const SaveFormat& format)
{
    std::string text;
    for (Line* l = first; l && l != stop; l = l->next) {
        text.assign((const char*)l->text, (size_t)l->used);
        if (format.encipher)
            cryptApply(reinterpret_cast<unsigned char*>(text.data()), l->used);
        text += format.terminator;
        if (!writeAll(fd, text.data(), text.size()))
            return false;
    }
    return true;
}

// The whole text of b, the lines hidden by narrowing included, in order, in the
// form a save would give its file: the same line ends, enciphered with its key.
bool writeBuffer(int fd, Buffer* b)
{
    SaveFormat format = {lineTerminator[0] ? lineTerminator : b->crlf ? "\r\n" : "\n", false};
    if (b->modes & MODE_CRYPT) {
        Buffer* current = currentBuffer;
        currentBuffer = b; // it has a key, so preparing it asks nothing
        format.encipher = prepareCryptKey() == TRUE;
        currentBuffer = current;
        cryptActive = false;
    }
    Line* header = b->headerLine;
    return writeLines(fd, b->narrowTop, nullptr, format) &&
           writeLines(fd, header->next, header, format) &&
           writeLines(fd, b->narrowBottom, nullptr, format);
}

// Creates base, else base.1, base.2 ... in the directory of `path`, held open
// while the name is chosen: never over an existing file, never through a link.
int createSaveFile(const std::string& path, const DirectoryTrust& trust)
{
    std::string directoryName, base, refusal;
    splitPath(path, directoryName, base);
    int directory = openDirectory(directoryName, trust, refusal);
    if (directory < 0)
        return -1;
    int fd = -1;
    for (int n = 0; n < 100; ++n) {
        std::string name = n == 0 ? base : base + "." + std::to_string(n);
        fd = createFileAt(directory, name.c_str(), 0600);
        if (fd >= 0 || errno != EEXIST)
            break;
    }
    close(directory);
    return fd;
}

bool saveTo(const std::string& path, Buffer* b, const DirectoryTrust& trust = {})
{
    int fd = createSaveFile(path, trust);
    if (fd < 0)
        return false;
    bool ok = writeBuffer(fd, b) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

std::string homeSaveName()
{
    const char* home = getenv("HOME");
    std::string dir = home && *home ? home : ".";
    if (dir.back() != '/')
        dir += '/';
    return dir + "tovelin.save";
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

void stopForSuspend()
{
    struct sigaction ours;
    sigaction(SIGTSTP, nullptr, &ours);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

int writeSaveFiles()
{
    int failures = 0;
    for (Buffer* b = firstBuffer; b; b = b->next) {
        if (!(b->flags & BUFFER_CHANGED) || (b->flags & BUFFER_INVISIBLE))
            continue;
        // An enciphered buffer's text is never written out in the clear.
        if ((b->modes & MODE_CRYPT) && !b->cryptKey[0]) {
            ++failures;
            continue;
        }
        bool saved = b->fileName[0] && saveTo(std::string(b->fileName) + ".save", b);
        if (!saved)
            saved = saveTo(homeSaveName(), b, DirectoryTrust{true, geteuid(), false});
        if (!saved)
            ++failures;
    }
    return failures;
}

void endAfterHangup()
{
    writeSaveFiles();
    if (releaseAllLocks)
        releaseAllLocks();
    term.close();
    term.keyboardClose();
    _exit(1);
}

} // namespace tovelin
