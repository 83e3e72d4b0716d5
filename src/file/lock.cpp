#include "file/lock.h"

#include <pwd.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/records.h"
#include "core/safe_dir.h"
#include "display/message.h"
#include "input/input.h"

namespace tovelin
{

LockState lockState;

constexpr const char* LOCK_DIRECTORY = "_xlk";

static HeldLock (&heldLocks)[LOCK_TABLE_SIZE] = lockState.heldLocks;
static LockIdentity& lastTaken = lockState.lastTaken;
static int& lockErrorNumber = lockState.lockErrorNumber;
static char (&holder)[HOLDER_SIZE] = lockState.holder;
static std::string& skippedReason = lockState.skippedReason;
static std::string& takeoverNote = lockState.takeoverNote;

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

// A lock directory opened and checked, and the file's base name in it.
struct LockPlace {
    int parent = -1;
    int directory = -1;
    std::string base;
    LockPlace() = default;
    LockPlace(const LockPlace&) = delete;
    LockPlace& operator=(const LockPlace&) = delete;
    ~LockPlace()
    {
        if (directory >= 0)
            close(directory);
        if (parent >= 0)
            close(parent);
    }
};

// Opens the lock directory of a file (making it when `create`), refusing one
// that is a link or that someone other than the user, root or the owner of
// the file's directory could change; false with skippedReason set.
static bool openLockPlace(const char* fileName, bool create, LockPlace& place)
{
    std::string directory;
    splitPath(fileName, directory, place.base);
    place.parent = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (place.parent < 0) {
        lockErrorNumber = errno;
        skippedReason =
            errno == ENOENT || errno == ENOTDIR
                ? "no such directory" // a new file that cannot be saved there yet
                : std::string("the directory cannot be opened (") + strerror(errno) + ")";
        return false;
    }
    struct stat parentStatus;
    if (fstat(place.parent, &parentStatus) != 0)
        parentStatus.st_uid = geteuid();
    // Made with the user's umask, but never writable by everyone.
    if (create && mkdirat(place.parent, LOCK_DIRECTORY, 0775) != 0 && errno != EEXIST) {
        lockErrorNumber = errno;
        if (errno == EACCES || errno == EROFS || errno == EPERM)
            skippedReason = "the directory is not writable";
        else
            skippedReason =
                std::string("the lock directory cannot be made (") + strerror(errno) + ")";
        return false;
    }
    DirectoryTrust trust{true, parentStatus.st_uid, false};
    std::string refusal;
    place.directory =
        openDirectoryAt(place.parent, LOCK_DIRECTORY, trust, refusal, "the lock directory");
    if (place.directory < 0) {
        lockErrorNumber = errno;
        skippedReason = refusal;
        return false;
    }
    return true;
}

// Only a plain file is read: a link could show another file's lines, a named pipe wait for ever.
// `pid` and `host` get the holder's process number and machine.
static const char* readHolder(const LockPlace& place, long& pid, std::string& host)
{
    int fd =
        openat(place.directory, place.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    std::string process = holderLine(in);
    std::string user = holderLine(in);
    host = holderLine(in);
    std::string when = holderLine(in);
    fclose(in);
    char* end = nullptr;
    pid = strtol(process.c_str(), &end, 10);
    if (process.empty() || *end)
        pid = 0;
    copyBounded(holder, (user + "@" + host + " at " + when).c_str(), HOLDER_SIZE - 1);
    return holder;
}

// A lock left by a process of this machine that no longer runs (or by this one).
static bool staleLock(long pid, const std::string& host)
{
    if (pid <= 0 || host != hostName())
        return false;
    if (pid == (long)getpid())
        return true;
    return kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

// Writes this editor's lock into `fd`, the file `name` of the lock directory;
// false (skippedReason set) when it cannot be written, in which case nothing is
// left behind.
static bool writeLock(const LockPlace& place, const std::string& name, int fd)
{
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
    int reason = errno;
    struct stat st;
    ok = ok && fstat(fd, &st) == 0;
    if (close(fd) != 0 && ok) {
        reason = errno;
        ok = false;
    }
    if (!ok) {
        lockErrorNumber = reason;
        unlinkat(place.directory, name.c_str(), 0);
        unlinkat(place.parent, LOCK_DIRECTORY, AT_REMOVEDIR); // fails while other locks remain
        skippedReason = std::string("the lock could not be written (") + strerror(reason) + ")";
        return false;
    }
    lastTaken = {st.st_dev, st.st_ino};
    return true;
}

// Makes the lock file; false with lockErrorNumber set (EEXIST: someone holds it).
// The lock is written whole under a name of this process's and then linked into
// place, so that an editor killed between making the file and writing it never
// leaves an empty lock, which would name no process and so never be seen as stale.
static bool makeLock(const LockPlace& place)
{
    std::string written = "." + place.base + "." + std::to_string((long)getpid()) + ".new";
    int fd = createFileAt(place.directory, written.c_str(), 0644);
    if (fd < 0 && errno == EEXIST) { // left by a killed editor that had this process number
        unlinkat(place.directory, written.c_str(), 0);
        fd = createFileAt(place.directory, written.c_str(), 0644);
    }
    if (fd < 0) {
        lockErrorNumber = errno;
        return false;
    }
    errno = 0;
    if (!writeLock(place, written, fd))
        return false;
    bool linked =
        linkat(place.directory, written.c_str(), place.directory, place.base.c_str(), 0) == 0;
    int reason = errno;
    unlinkat(place.directory, written.c_str(), 0);
    if (!linked && (reason == EPERM || reason == EOPNOTSUPP || reason == ENOSYS)) {
        // A file system without hard links: make the lock in place, as best it can be.
        fd = createFileAt(place.directory, place.base.c_str(), 0644);
        if (fd < 0) {
            lockErrorNumber = errno;
            return false;
        }
        errno = 0;
        return writeLock(place, place.base, fd);
    }
    if (!linked) {
        lockErrorNumber = reason;
        lastTaken = {};
        return false;
    }
    return true;
}

const char* createLockFile(const char* fileName)
{
    skippedReason.clear();
    takeoverNote.clear();
    lastTaken = {};
    LockPlace place;
    if (!openLockPlace(fileName, true, place))
        return nullptr;
    for (int attempt = 0;; ++attempt) {
        if (makeLock(place) || !skippedReason.empty())
            return nullptr;
        if (lockErrorNumber != EEXIST)
            break;
        long pid = 0;
        std::string host;
        const char* text = readHolder(place, pid, host);
        if (attempt > 0 || !staleLock(pid, host))
            return text;
        unlinkat(place.directory, place.base.c_str(), 0);
        takeoverNote = "took over the stale lock of process " + std::to_string(pid);
    }
    if (lockErrorNumber == EACCES || lockErrorNumber == EROFS || lockErrorNumber == EPERM)
        skippedReason = "the lock directory is not writable"; // another user's
    else
        skippedReason =
            std::string("the lock could not be made (") + strerror(lockErrorNumber) + ")";
    return nullptr;
}

// Replaces another editor's lock with this one's, when the user overrides it.
static bool takeOverLock(const char* fileName)
{
    LockPlace place;
    if (!openLockPlace(fileName, false, place))
        return false;
    unlinkat(place.directory, place.base.c_str(), 0);
    return makeLock(place);
}

// Removes a lock this editor made, unless the file in its place is no longer that one.
static const char* removeLock(const HeldLock& lock)
{
    LockPlace place;
    if (!openLockPlace(lock.name, false, place))
        return "could not remove lock file";
    struct stat st;
    if (fstatat(place.directory, place.base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        lockErrorNumber = errno;
        return "could not remove lock file";
    }
    long pid = 0;
    std::string host;
    bool ours = st.st_dev == lock.identity.device && st.st_ino == lock.identity.inode &&
                readHolder(place, pid, host) == holder && pid == (long)getpid();
    if (!ours)
        return nullptr; // another editor took it over: it is theirs now
    if (unlinkat(place.directory, place.base.c_str(), 0) != 0) {
        lockErrorNumber = errno;
        return "could not remove lock file";
    }
    unlinkat(place.parent, LOCK_DIRECTORY,
             AT_REMOVEDIR); // fails harmlessly while other locks remain
    return nullptr;
}

void reportLockError(const char* text)
{
    messageWrite("%s - Error # %d", text, lockErrorNumber);
}

// TRUE when the lock was taken, FALSE when the user overrides another's lock
// and it could not be taken over, else ABORT.
int lockFile(const char* fileName)
{
    const char* text = createLockFile(fileName);
    if (!text)
        return TRUE;
    if (strncmp(text, "LOCK", 4) != 0) {
        std::string question = std::string("File in use by ") + text + ", overide?";
        if (askYesNo(question.c_str()) != TRUE)
            return ABORT;
        return takeOverLock(fileName) ? TRUE : FALSE;
    }
    reportLockError(text);
    return ABORT;
}

const char* lockSkippedReason()
{
    return skippedReason.empty() ? nullptr : skippedReason.c_str();
}

const char* lockTakeoverNote()
{
    return takeoverNote.empty() ? nullptr : takeoverNote.c_str();
}

int checkFileLock(const char* fileName)
{
    skippedReason.clear();
    takeoverNote.clear();
    for (int i = 0; i < lockCount; ++i)
        if (strcmp(heldLocks[i].name, fileName) == 0)
            return TRUE;
    if (lockCount == LOCK_TABLE_SIZE) {
        messageWrite("LOCK ERROR: Lock table full");
        return ABORT;
    }
    int status = lockFile(fileName);
    if (status == ABORT)
        return ABORT;
    if (status == FALSE || !skippedReason.empty())
        return TRUE; // the reader's message says that the file is not locked
    char* copy = strdup(fileName);
    if (!copy) {
        removeLock(HeldLock{const_cast<char*>(fileName), lastTaken});
        messageWrite("Cannot lock, out of memory");
        return ABORT;
    }
    heldLocks[lockCount++] = HeldLock{copy, lastTaken};
    return TRUE;
}

int releaseFileLocks()
{
    int status = TRUE;
    while (lockCount > 0) {
        HeldLock& lock = heldLocks[--lockCount];
        if (const char* text = removeLock(lock)) {
            reportLockError(text);
            status = FALSE;
        }
        free(lock.name);
        lock = HeldLock{};
    }
    return status;
}

} // namespace tovelin
