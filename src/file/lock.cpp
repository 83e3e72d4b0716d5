#include "file/lock.h"

#include <pwd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "command/input.h"
#include "core/records.h"
#include "display/message.h"

namespace tovelin
{

LockState lockState;

static int& lockErrorNumber = lockState.lockErrorNumber;
static char (&holder)[HOLDER_SIZE] = lockState.holder;
static const char*& skippedReason = lockState.skippedReason;

// The lock directory and lock file of a file: "dir/_xlk" and "dir/_xlk/name".
static void lockNames(const char* fileName, std::string& directory, std::string& file)
{
    const char* slash = strrchr(fileName, '/');
    std::string base = slash ? slash + 1 : fileName;
    if (!slash)
        directory = "_xlk";
    else if (slash == fileName)
        directory = "/_xlk";
    else
        directory = std::string(fileName, (size_t)(slash - fileName)) + "/_xlk";
    file = directory + "/" + base;
}

// Who holds the lock: $USER and $HOST when set, else the account's name and
// the machine's name, which a Linux login does not always put in the environment.
static std::string userName()
{
    if (const char* user = getenv("USER"); user && *user)
        return user;
    if (const struct passwd* account = getpwuid(getuid()))
        return account->pw_name;
    return "<unknown>";
}

static std::string hostName()
{
    if (const char* host = getenv("HOST"); host && *host)
        return host;
    char name[256];
    if (gethostname(name, sizeof name) == 0) {
        name[sizeof name - 1] = '\0';
        return name;
    }
    return "<unknown>";
}

// One line of someone else's lock file, trimmed, with control characters made visible.
static std::string holderLine(FILE* in)
{
    char raw[HOLDER_SIZE];
    if (!fgets(raw, sizeof raw, in))
        return "";
    size_t length = strlen(raw);
    if (length > 0 && raw[length - 1] != '\n') {
        int c; // the rest of an over-long line is dropped
        while ((c = fgetc(in)) != EOF && c != '\n') {}
    }
    while (length > 0 && strchr("\r\n \t", raw[length - 1]))
        --length;
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)raw[i];
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += (char)(c ^ 0x40);
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Only a plain file is read: a link could show another file's lines, a named pipe wait for ever.
static const char* readHolder(const std::string& file)
{
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        errno = EINVAL;
    }
    FILE* in = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!in) {
        lockErrorNumber = errno;
        if (fd >= 0)
            close(fd);
        return "LOCK ERROR -- Can not read lock file";
    }
    holderLine(in); // the process number
    std::string user = holderLine(in);
    std::string host = holderLine(in);
    std::string when = holderLine(in);
    fclose(in);
    copyBounded(holder, (user + "@" + host + " at " + when).c_str(), HOLDER_SIZE - 1);
    return holder;
}

const char* createLockFile(const char* fileName)
{
    std::string directory, file;
    lockNames(fileName, directory, file);
    skippedReason = nullptr;
    // Made with the user's umask, but never writable by everyone.
    if (mkdir(directory.c_str(), 0775) != 0 && errno != EEXIST) {
        lockErrorNumber = errno;
        if (errno == EACCES || errno == EROFS || errno == EPERM) {
            skippedReason = "the directory is not writable";
            return nullptr;
        }
        if (errno == ENOENT || errno == ENOTDIR) {
            skippedReason = "no such directory"; // a new file that cannot be saved there yet
            return nullptr;
        }
    }
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        lockErrorNumber = errno;
        if (errno == EEXIST)
            return readHolder(file);
        if (errno == EACCES || errno == EROFS || errno == EPERM) {
            skippedReason = "the lock directory is not writable"; // another user's
            return nullptr;
        }
        return "LOCK ERROR -- Can not open lock file";
    }
    time_t now = time(nullptr);
    char when[32] = "";
    ctime_r(&now, when);
    when[24] = '\0';
    char text[512];
    int length = snprintf(text, sizeof text, "%ld\n%s\n%s\n%s\n", (long)getpid(),
                          userName().c_str(), hostName().c_str(), when);
    if (length > (int)sizeof text - 1)
        length = (int)sizeof text - 1;
    bool ok = write(fd, text, (size_t)length) == length;
    lockErrorNumber = errno;
    if (close(fd) != 0 || !ok) {
        unlink(file.c_str());
        return "LOCK ERROR -- Can not open lock file";
    }
    return nullptr;
}

const char* removeLockFile(const char* fileName)
{
    std::string directory, file;
    lockNames(fileName, directory, file);
    if (unlink(file.c_str()) != 0) {
        lockErrorNumber = errno;
        return "could not remove lock file";
    }
    rmdir(directory.c_str()); // fails harmlessly while other locks remain
    return nullptr;
}

void reportLockError(const char* text)
{
    messageWrite("%s - Error # %d", text, lockErrorNumber);
}

// TRUE when the lock was taken, FALSE when the user overrides another's lock, else ABORT.
int lockFile(const char* fileName)
{
    const char* text = createLockFile(fileName);
    if (!text)
        return TRUE;
    if (strncmp(text, "LOCK", 4) != 0) {
        std::string question = std::string("File in use by ") + text + ", overide?";
        return askYesNo(question.c_str()) == TRUE ? FALSE : ABORT;
    }
    reportLockError(text);
    return ABORT;
}

const char* lockSkippedReason()
{
    return skippedReason;
}

int checkFileLock(const char* fileName)
{
    skippedReason = nullptr;
    for (int i = 0; i < lockCount; ++i)
        if (strcmp(lockTable[i], fileName) == 0)
            return TRUE;
    if (lockCount == LOCK_TABLE_SIZE) {
        messageWrite("LOCK ERROR: Lock table full");
        return ABORT;
    }
    int status = lockFile(fileName);
    if (status == ABORT)
        return ABORT;
    if (status == FALSE || skippedReason)
        return TRUE; // the reader's message says that the file is not locked
    char* copy = strdup(fileName);
    if (!copy) {
        removeLockFile(fileName);
        messageWrite("Cannot lock, out of memory");
        return ABORT;
    }
    lockTable[lockCount++] = copy;
    return TRUE;
}

int unlockFile(const char* fileName)
{
    const char* text = removeLockFile(fileName);
    if (text) {
        reportLockError(text);
        return FALSE;
    }
    return TRUE;
}

int releaseFileLocks()
{
    int status = TRUE;
    while (lockCount > 0) {
        char* name = lockTable[--lockCount];
        if (unlockFile(name) != TRUE)
            status = FALSE;
        free(name);
        lockTable[lockCount] = nullptr;
    }
    return status;
}

} // namespace tovelin
