#include "file/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/line.h"
#include "core/safe_dir.h"
#include "display/message.h"
#include "file/fileio.h"

namespace tovelin
{

SaveState saveState;

FileStatus writeLines(const Buffer* b, long& count)
{
    count = 0;
    for (const Line* line = firstLine(b); line != b->headerLine; line = line->next) {
        bool last = line->next == b->headerLine && !b->narrowBottom;
        FileStatus status = last && b->unterminated ? fileWriteText(line->text, line->used)
                                                    : fileWriteLine(line->text, line->used);
        if (status != FILE_OK)
            return FILE_ERROR;
        ++count;
    }
    return FILE_OK;
}

// Writes all of n bytes to fd; false (errno set) on any failure.
static bool writeAll(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        bytes += w;
        n -= (size_t)w;
    }
    return true;
}

// Copies the open file `in` into the open file `out` and flushes it; false (errno set) on failure.
static bool copyFile(int in, int out)
{
    static char chunk[1 << 16];
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return fsync(out) == 0;
        if (!writeAll(out, chunk, (size_t)n))
            return false;
    }
}

// Writes a flushed copy of `original` as `name` in `directory`: a new file
// made beside it and renamed into place, so that no file planted under that
// name is ever written to. False with errno set.
static bool writeCopyAs(int original, int directory, const std::string& name)
{
    std::string temporary;
    int out = createTemporaryAt(directory, ".", temporary);
    if (out < 0)
        return false;
    bool ok = lseek(original, 0, SEEK_SET) == 0 && copyFile(original, out);
    int reason = errno;
    if (close(out) != 0 && ok) {
        reason = errno;
        ok = false;
    }
    ok = ok && renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
    if (!ok) {
        reason = reason ? reason : errno;
        unlinkat(directory, temporary.c_str(), 0);
        errno = reason;
        return false;
    }
    fsync(directory);
    return true;
}

// The backup of a file whose directory takes no new file: in the user's
// state directory, named after the whole path ("/a/b" gives "%a%b~").
static bool writeBackupElsewhere(int original, const std::string& target, std::string& where)
{
    std::string state, refusal;
    int directory = openStateDirectory(state, refusal);
    if (directory < 0) {
        where = refusal;
        return false;
    }
    std::string name;
    for (char c : target)
        name += c == '/' ? '%' : c;
    name += '~';
    bool ok = writeCopyAs(original, directory, name);
    int reason = errno;
    close(directory);
    where = state + "/" + name;
    errno = reason;
    return ok;
}

// A file with several names, another user's file, or a file in a directory
// where nothing can be created, is written in place, but only once a whole copy of it is safe on
// disk:
// "<name>~" beside it, else in the user's state directory.
static FileStatus saveInPlace(const Buffer* b, int directory, const std::string& target,
                              const std::string& base, long& count)
{
    int original = openat(directory, base.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (original < 0) {
        lastSaveFailure = std::string("opening it failed (") + strerror(errno) + ")";
        messageWrite("%%Not saved: %s", lastSaveFailure.c_str());
        return FILE_ERROR;
    }
    std::string backup = target + "~";
    if (!writeCopyAs(original, directory, base + "~")) {
        std::string besideReason = strerror(errno);
        if (!writeBackupElsewhere(original, target, backup)) {
            lastSaveFailure = "cannot write the backup " + backup + " (" + strerror(errno) + ")";
            messageWrite("%%Not saved: %s", lastSaveFailure.c_str());
            close(original);
            return FILE_ERROR;
        }
    }
    if (ftruncate(original, 0) != 0 || lseek(original, 0, SEEK_SET) != 0 ||
        fileWriteDescriptor(original, b->crlf) != FILE_OK) {
        lastSaveFailure = std::string("emptying it failed (") + strerror(errno) + ")";
        messageWrite("%%Not saved: %s; the old text is in %s", lastSaveFailure.c_str(),
                     backup.c_str());
        close(original);
        return FILE_ERROR;
    }
    FileStatus status = writeLines(b, count);
    if (fileClose() != FILE_OK || status != FILE_OK) {
        lastSaveFailure = std::string("writing it failed (") + strerror(fileErrorNumber) + ")";
        messageWrite("%%Write failed (%s): the old text is in %s", strerror(fileErrorNumber),
                     backup.c_str());
        return FILE_ERROR;
    }
    return FILE_OK;
}

FileStatus saveSafely(const Buffer* b, const char* fileName, long& count, std::string& keptName)
{
    count = 0;
    lastSaveFailure.clear();
    // A symbolic link is saved through: the temporary goes beside its target.
    char resolved[PATH_MAX];
    std::string target = realpath(fileName, resolved) ? resolved : fileName;
    std::string directoryName, base;
    splitPath(target, directoryName, base);
    std::string refusal;
    int directory = openDirectory(directoryName, DirectoryTrust{}, refusal);
    if (directory < 0) {
        messageWrite("%%Not saved: %s", refusal.c_str());
        return FILE_ERROR;
    }
    struct DirectoryCloser {
        int fd;
        ~DirectoryCloser() { close(fd); }
    } closer{directory};

    struct stat original;
    if (fstatat(directory, base.c_str(), &original, 0) != 0) {
        messageWrite("%%Not saved: %s", strerror(errno));
        return FILE_ERROR;
    }
    // The rename would replace a file that its permissions keep from being written.
    if (S_ISREG(original.st_mode) && faccessat(directory, base.c_str(), W_OK, AT_EACCESS) != 0) {
        messageWrite("%%Not saved: the file is read-only (%s)", strerror(errno));
        return FILE_ERROR;
    }
    if (!S_ISREG(original.st_mode)) {
        // A device or a pipe is written to, never replaced.
        if (fileOpenWrite(target.c_str(), "w", b->crlf) != FILE_OK)
            return FILE_ERROR;
        FileStatus status = writeLines(b, count);
        return fileClose() == FILE_OK && status == FILE_OK ? FILE_OK : FILE_ERROR;
    }
    // A file of several names, or another user's: a new file renamed over it
    // would part the names, or become the user's own (and a directory such as
    // /tmp refuses the rename outright).
    if (original.st_nlink > 1 || (original.st_uid != geteuid() && geteuid() != 0))
        return saveInPlace(b, directory, target, base, count);

    // The temporary name is the base name's first letter and random letters,
    // so that no one can make the name ready in advance.
    std::string temporary;
    int fd = createTemporaryAt(directory, base.substr(0, 1), temporary);
    if (fd < 0)
        return saveInPlace(b, directory, target, base, count);
    if (fileWriteDescriptor(fd, b->crlf) != FILE_OK) {
        unlinkat(directory, temporary.c_str(), 0);
        return FILE_ERROR;
    }
    FileStatus status = writeLines(b, count);
    if (status == FILE_OK)
        fileTakeAttributes(original);
    if (fileClose() != FILE_OK || status != FILE_OK) {
        int reason = fileErrorNumber;
        unlinkat(directory, temporary.c_str(), 0);
        messageWrite("%%Not saved (%s): the file is unchanged", strerror(reason));
        return FILE_ERROR;
    }
    if (renameat(directory, temporary.c_str(), directory, base.c_str()) != 0) {
        lastSaveFailure =
            std::string("renaming it over ") + base + " failed (" + strerror(errno) + ")";
        keptName = directoryName == "/" ? "/" + temporary : directoryName + "/" + temporary;
        return FILE_KEPT_TEMPORARY;
    }
    fsync(directory); // so that the rename survives a crash
    return FILE_OK;
}

} // namespace tovelin
