/*
 * Opens directories and creates files through descriptors, so that a check and its later use
 * concern the same directory. Directory opens that need checking end in openDirectoryAt, which
 * passes the result through finishOpen to acceptable, where the opened descriptor is examined, not
 * the path again. Failures come back as -1, mostly with a sentence in `refusal`.
 * openStateDirectory builds on this: it makes the parents, then the last directory, then opens
 * that one under the strict rules. A returned descriptor is the caller's to close.
 */
#include "core/safe_dir.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tovelin
{

static bool trustedOwner(uid_t owner, const DirectoryTrust& trust)
{
    return owner == geteuid() || owner == 0 || owner == trust.alsoTrusted;
}

// Whether a directory opened as `fd` may hold the editor's files; else the reason.
static bool acceptable(int fd, const DirectoryTrust& trust, std::string& refusal,
                       const std::string& what)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        refusal = what + " cannot be examined";
        return false;
    }
    // Unchecked trust skips owner and mode, though the fstat above must still have succeeded.
    if (!trust.checked)
        return true;
    if (!trustedOwner(st.st_uid, trust)) {
        refusal = what + " belongs to another user";
        errno = EPERM;
        return false;
    }
    // With privateOnly, a group or world write bit refuses the directory, sticky or not. Otherwise
    // only world write counts, and the sticky bit excuses it, since it stops users from removing
    // each other's files: mode 1777 passes, 0777 does not, and 0775 passes only without
    // privateOnly.
    mode_t othersWrite = trust.privateOnly ? (S_IWGRP | S_IWOTH) : S_IWOTH;
    bool sticky = (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & othersWrite) && !(sticky && !trust.privateOnly)) {
        refusal = what + " is writable by others";
        errno = EPERM;
        return false;
    }
    return true;
}

static int finishOpen(int fd, const DirectoryTrust& trust, std::string& refusal, const char* what)
{
    if (fd < 0) {
        // Kept aside because building the message may change errno, which callers are promised.
        int reason = errno;
        if (reason == ELOOP)
            refusal = std::string(what) + " is a symbolic link";
        else if (reason == ENOTDIR)
            refusal = std::string(what) + " is not a directory";
        else
            refusal = std::string(what) + ": " + strerror(reason);
        errno = reason;
        return -1;
    }
    if (!acceptable(fd, trust, refusal, what)) {
        // close() may overwrite the errno that tells why the directory was refused.
        int reason = errno;
        close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

int openDirectory(const std::string& path, const DirectoryTrust& trust, std::string& refusal,
                  const char* what)
{
    return openDirectoryAt(AT_FDCWD, path.c_str(), trust, refusal, what);
}

int openDirectoryAt(int parent, const char* name, const DirectoryTrust& trust, std::string& refusal,
                    const char* what)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // With O_DIRECTORY and O_NOFOLLOW together, a symbolic link can be reported as ENOTDIR.
    // Looking at the name itself tells a link from a plain file, so that finishOpen words the
    // refusal correctly.
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP) &&
        fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        errno = ELOOP;
    return finishOpen(fd, trust, refusal, what);
}

int createFileAt(int directory, const char* name, mode_t mode)
{
    // O_EXCL makes an existing name, even a dangling link, fail with EEXIST; createTemporaryAt
    // relies on that to try another name.
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::string randomLetters(int length)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[64];
    // Longer requests are cut to the buffer: asking for 100 gives 64 letters.
    if (length > (int)sizeof bytes)
        length = (int)sizeof bytes;
    // May return fewer bytes than asked, or -1 rather than wait; the loop below fills from the
    // first byte not obtained.
    ssize_t got = getrandom(bytes, (size_t)length, GRND_NONBLOCK);
    // Without the random source (early boot), the clock and the process still vary.
    for (ssize_t i = got < 0 ? 0 : got; i < length; ++i) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The index term makes neighbouring bytes differ even when the clock has not moved between
        // them.
        bytes[i] = (unsigned char)(now.tv_nsec ^ (getpid() << 3) ^ (i * 131));
    }
    std::string out;
    // The array's size includes its closing null, hence the minus one: 62 characters, so byte 200
    // picks index 14, 'O'.
    for (int i = 0; i < length; ++i)
        out += letters[bytes[i] % (sizeof letters - 1)];
    return out;
}

int createTemporaryAt(int directory, const std::string& prefix, std::string& name)
{
    // Only a name already taken is worth another try; any other error would likely repeat and is
    // returned at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + randomLetters(8);
        int fd = createFileAt(directory, name.c_str(), 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes each missing directory of `path` (mode 0700) and opens the last one.
static int makeDirectories(const std::string& path, std::string& refusal)
{
    // An empty or relative path starts from the working directory.
    int fd = open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = path[0] == '/' ? 1 : 0;
    while (fd >= 0 && start < path.size()) {
        size_t slash = path.find('/', start);
        // Doubled slashes give empty parts, which are skipped: "/a//b" yields "a", "", "b".
        std::string part = path.substr(start, slash == std::string::npos ? slash : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (part.empty())
            continue;
        // EEXIST may also mean a plain file; the O_DIRECTORY open below then fails and ends the
        // walk.
        if (mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
            refusal = "the state directory " + path + ": " + strerror(errno);
            close(fd);
            return -1;
        }
        // Links are followed here, unlike in the last part of the state directory's path. The old
        // descriptor must stay open until this call, which resolves against it.
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    if (fd < 0)
        refusal = "the state directory " + path + ": " + strerror(errno);
    return fd;
}

int openStateDirectory(std::string& path, std::string& refusal)
{
    const char* state = getenv("XDG_STATE_HOME");
    const char* home = getenv("HOME");
    // A relative XDG_STATE_HOME is ignored and HOME is tried instead.
    if (state && state[0] == '/')
        path = std::string(state) + "/tovelin";
    else if (home && *home)
        path = std::string(home) + "/.local/state/tovelin";
    else {
        refusal = "no state directory: HOME is not set";
        return -1;
    }
    std::string parent, base;
    splitPath(path, parent, base);
    int above = makeDirectories(parent, refusal);
    if (above < 0)
        return -1;
    // An existing directory keeps its own mode, so the check below must still judge it.
    if (mkdirat(above, base.c_str(), 0700) != 0 && errno != EEXIST) {
        refusal = "the state directory " + path + ": " + strerror(errno);
        close(above);
        return -1;
    }
    // Naming the user again as alsoTrusted admits no further owner.
    DirectoryTrust trust{true, geteuid(), true};
    int fd = openDirectoryAt(above, base.c_str(), trust, refusal, "the state directory");
    close(above);
    return fd;
}

void splitPath(const std::string& path, std::string& directory, std::string& base)
{
    // A trailing slash leaves `base` empty: "a/b/" gives "a/b" and "".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory = ".";
        base = path;
        return;
    }
    directory = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
}

} // namespace tovelin
