/*
 * Starts other programs in a forked child and blocks until they end, with helpers for temporary
 * files, quoting and word splitting. Both runners reset the child's signals before exec and turn
 * the wait status into one number: the exit status, 128 plus a fatal signal, or -1. A failed exec
 * shows as 127 from the shell runner but as -1 from the direct one. Nothing here deletes a
 * temporary file; that is left to the caller.
 */
#include "terminal/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tovelin
{

std::string temporaryDirectory()
{
    for (const char* name : {"TMPDIR", "TMP"}) {
        const char* value = getenv(name);
        if (value && *value) {
            std::string dir = value;
            // "/var/tmp//" becomes "/var/tmp", while a lone "/" is kept.
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    return "/tmp";
}

std::string makeTemporaryFile()
{
    std::string name = temporaryDirectory() + "/tovelinXXXXXX";
    // mkstemp writes the chosen letters over the X's in name itself.
    int fd = mkstemp(name.data()); // mode 0600, created exclusively
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Waits for the child, retrying when a signal interrupts the wait.
static int waitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // As shells report it: a child killed by SIGKILL (9) gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The child starts with the signal dispositions a program expects.
static void resetSignalsInChild()
{
    // Exec resets handlers but keeps ignored signals ignored, such as SIGXFSZ, and keeps the
    // blocked mask.
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGWINCH,
                    SIGXFSZ, SIGCHLD})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int runShellLine(const std::string& line)
{
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        resetSignalsInChild();
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        // _exit skips the atexit handlers inherited from the editor, which would restore the
        // terminal from the child.
        _exit(127);
    }
    return waitFor(child);
}

int runProgram(const std::string& path, const std::vector<std::string>& arguments)
{
    // A pipe closed on exec tells whether the program started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0)
        return -1;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (child == 0) {
        close(report[0]);
        resetSignalsInChild();
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file after a
    // successful exec.
    close(report[1]);
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    // Also reaps a child whose exec failed, so no zombie is left.
    int status = waitFor(child);
    return got > 0 ? -1 : status;
}

} // namespace tovelin
