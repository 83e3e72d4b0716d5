#include "file/save_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/records.h"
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

// Creates base, else base.1, base.2 ...: never over an existing file.
int createSaveFile(const std::string& base)
{
    for (int n = 0; n < 100; ++n) {
        std::string name = n == 0 ? base : base + "." + std::to_string(n);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool saveTo(const std::string& base, Buffer* b)
{
    int fd = createSaveFile(base);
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
            saved = saveTo(homeSaveName(), b);
        if (!saved)
            ++failures;
    }
    return failures;
}

} // namespace tovelin
