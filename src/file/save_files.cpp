#include "file/save_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/records.h"
#include "core/safe_dir.h"
#include "file/crypt.h"
#include "file/fileio.h"

namespace tovelin
{

namespace
{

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
    const Line* unterminated; // the last line, when its file had no final line end
};

bool writeLines(int fd, Line* first, Line* stop, const SaveFormat& format)
{
    std::string text;
    for (Line* l = first; l && l != stop; l = l->next) {
        text.assign((const char*)l->text, (size_t)l->used);
        if (format.encipher)
            cryptApply(reinterpret_cast<unsigned char*>(text.data()), l->used);
        if (l != format.unterminated)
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
    Line* header = b->headerLine;
    Line* last = header->prev != header ? header->prev : nullptr;
    for (Line* l = b->narrowBottom; l; l = l->next)
        last = l;
    SaveFormat format = {lineTerminator[0] ? lineTerminator
                         : b->crlf         ? "\r\n"
                                           : "\n",
                         false, b->unterminated ? last : nullptr};
    if (b->modes & MODE_CRYPT) {
        Buffer* current = currentBuffer;
        currentBuffer = b; // it has a key, so preparing it asks nothing
        format.encipher = prepareCryptKey() == TRUE;
        currentBuffer = current;
        cryptActive = false;
    }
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

} // namespace tovelin
