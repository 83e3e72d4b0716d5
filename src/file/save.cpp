#include "file/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "core/line.h"
#include "display/message.h"
#include "file/fileio.h"

namespace tovelin
{

// Park and Miller's minimal standard generator, until the macro language's takes over.
static int ownRandom()
{
    static int32_t state = 1;
    int32_t hi = state / 127773, lo = state % 127773;
    state = 16807 * lo - 2836 * hi;
    if (state <= 0)
        state += 2147483647;
    return state;
}

FileStatus writeLines(const Buffer* b, long& count)
{
    count = 0;
    for (const Line* line = firstLine(b); line != b->headerLine; line = line->next) {
        if (fileWriteLine(line->text, line->used) != FILE_OK)
            return FILE_ERROR;
        ++count;
    }
    return FILE_OK;
}

static std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes a directory, so that a rename in it survives a crash.
static void syncDirectory(const std::string& directory)
{
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Copies the file `from` to `to` and flushes the copy; false (errno set) on any failure.
static bool writeBackup(const char* from, const char* to)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(to, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st;
    bool ok = out >= 0 && fstat(out, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        errno = EEXIST; // not a backup of ours: leave it alone
        ok = false;
    }
    ok = ok && ftruncate(out, 0) == 0;
    static char chunk[1 << 16];
    while (ok) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, chunk + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    ok = ok && fsync(out) == 0;
    int saved = errno;
    close(in);
    if (out >= 0 && close(out) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    errno = saved;
    return ok;
}

// A file with several names, or in a directory where nothing can be created,
// is written in place, but only once a whole copy of it is safe on disk.
static FileStatus saveInPlace(const Buffer* b, const std::string& target, long& count)
{
    std::string backup = target + "~";
    if (!writeBackup(target.c_str(), backup.c_str())) {
        messageWrite("%%Not saved: cannot write the backup %s (%s)", backup.c_str(),
                     strerror(errno));
        return FILE_ERROR;
    }
    if (fileOpenWrite(target.c_str(), "w", b->crlf) != FILE_OK)
        return FILE_ERROR;
    FileStatus status = writeLines(b, count);
    if (fileClose() != FILE_OK || status != FILE_OK) {
        messageWrite("%%Write failed (%s): the old text is in %s", strerror(fileErrorNumber),
                     backup.c_str());
        return FILE_ERROR;
    }
    return FILE_OK;
}

// The temporary name: the path cut after the first character of the base name, then a number.
static std::string temporaryName(const std::string& target)
{
    size_t slash = target.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, base + 1) +
           std::to_string((int16_t)(temporaryNameNumber ? temporaryNameNumber() : ownRandom()));
}

FileStatus saveSafely(const Buffer* b, const char* fileName, long& count, std::string& keptName)
{
    count = 0;
    // A symbolic link is saved through: the temporary goes beside its target.
    char resolved[PATH_MAX];
    std::string target = realpath(fileName, resolved) ? resolved : fileName;
    struct stat original;
    if (stat(target.c_str(), &original) != 0) {
        messageWrite("%%Not saved: %s", strerror(errno));
        return FILE_ERROR;
    }
    // The rename would replace a file that its permissions keep from being written.
    if (S_ISREG(original.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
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
    if (original.st_nlink > 1)
        return saveInPlace(b, target, count);

    std::string temporary;
    FileStatus opened = FILE_NOT_FOUND;
    for (int attempt = 0; attempt < 100 && opened == FILE_NOT_FOUND; ++attempt) {
        temporary = temporaryName(target);
        opened = fileCreateExclusive(temporary.c_str(), b->crlf);
    }
    if (opened != FILE_OK)
        return saveInPlace(b, target, count);

    FileStatus status = writeLines(b, count);
    if (status == FILE_OK)
        fileTakeAttributes(original);
    if (fileClose() != FILE_OK || status != FILE_OK) {
        int reason = fileErrorNumber;
        unlink(temporary.c_str());
        messageWrite("%%Not saved (%s): the file is unchanged", strerror(reason));
        return FILE_ERROR;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        keptName = temporary;
        return FILE_KEPT_TEMPORARY;
    }
    syncDirectory(directoryOf(target));
    return FILE_OK;
}

} // namespace tovelin
