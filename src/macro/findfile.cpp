#include "macro/findfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/records.h"
#include "display/display.h"
#include "display/message.h"
#include "file/files.h"
#include "macro/exec.h"
#include "view/buffer_commands.h"
#include "view/window.h"

namespace tovelin
{

static std::string found;

// A file counts when it can be opened for reading and is not a directory.
static bool readable(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    bool file = fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    close(fd);
    return file;
}

static bool tryIn(const std::string& directory, const char* name)
{
    std::string path = directory;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    if (!readable(path))
        return false;
    found = path;
    return true;
}

// The real path of a file or directory, or empty when there is none.
static std::string realPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? std::string(resolved) : std::string();
}

// The directories holding the editor's own files, in search order. An
// installed program looks beside itself first (<prefix>/share/tovelin for
// <prefix>/bin/tovelin), so an installation made with any prefix, or moved,
// finds its own files; then the prefix it was built for. Only a program
// still in its build tree reads the source tree's data directory, first, so
// that it shows the files it was built with and not an older installed copy.
static std::vector<std::string> dataDirectories()
{
    std::vector<std::string> directories;
    std::string program = realPath("/proc/self/exe");
    std::string buildTree = realPath(TOVELIN_BUILD_DIR);
    bool inBuildTree =
        !program.empty() && !buildTree.empty() && program.rfind(buildTree + "/", 0) == 0;
    if (inBuildTree)
        directories.push_back(TOVELIN_SOURCE_DATA_DIR);
    size_t slash = program.rfind('/');
    if (slash != std::string::npos) {
        std::string bin = program.substr(0, slash);
        size_t parent = bin.rfind('/');
        if (parent != std::string::npos)
            directories.push_back(bin.substr(0, parent) + "/share/tovelin");
    }
    directories.push_back(TOVELIN_DATA_DIR);
    directories.push_back("/usr/share/tovelin");
    return directories;
}

std::vector<std::string> syntaxDirectories()
{
    // The shipped rules come from one data directory, the first that has
    // them, as the help file does: an older installed copy adds nothing.
    std::vector<std::string> list;
    struct stat st;
    for (const std::string& d : dataDirectories())
        if (stat((d + "/syntax").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            list.push_back(d + "/syntax");
            break;
        }
    if (const char* dpath = getenv("DPATH")) {
        std::vector<std::string> entries;
        std::string all = dpath;
        for (size_t start = 0;;) {
            size_t end = all.find(':', start);
            std::string entry = all.substr(start, end - start);
            if (!entry.empty())
                entries.push_back(entry + "/syntax");
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        list.insert(list.end(), entries.rbegin(), entries.rend());
    }
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (config && *config)
        list.push_back(std::string(config) + "/tovelin/syntax");
    else if (home && *home)
        list.push_back(std::string(home) + "/.config/tovelin/syntax");
    return list;
}

const char* findFile(const char* name, bool homeFirst, bool currentDirectory)
{
    if (strchr(name, '/')) {
        if (!readable(name))
            return nullptr;
        found = name;
        return found.c_str();
    }
    const char* home = getenv("HOME");
    if (homeFirst && home && *home && tryIn(home, name))
        return found.c_str();
    if (currentDirectory && tryIn("", name))
        return found.c_str();
    if (const char* dpath = getenv("DPATH")) {
        std::string entries = dpath;
        size_t start = 0;
        for (;;) {
            size_t end = entries.find(':', start);
            std::string entry = entries.substr(start, end - start);
            // An empty entry is skipped: it would bring the current directory back.
            if (!entry.empty() && tryIn(entry, name))
                return found.c_str();
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (const std::string& directory : dataDirectories())
        if (tryIn(directory, name))
            return found.c_str();
    return nullptr;
}

int startupFile(const char* name)
{
    std::string fileName = *name ? name : "tovel.rc";
    const char* slash = strrchr(fileName.c_str(), '/');
    if (*name && !strchr(slash ? slash + 1 : fileName.c_str(), '.'))
        fileName += ".cmd";
    const char* path = findFile(fileName.c_str(), true, *name != '\0');
    if (!path)
        return TRUE;
    std::string copy = path;
    return runCommandFile(copy.c_str());
}

int help(int, int)
{
    Buffer* b = findBuffer("tovel.hlp", false, 0);
    std::string path;
    if (!b) {
        const char* where = findFile("tovel.hlp", false);
        if (!where) {
            messageWrite("[Help file is not online]");
            return FALSE;
        }
        path = where;
    }
    if (splitCurrentWindow(FALSE, 1) != TRUE)
        return FALSE;
    if (b)
        switchBuffer(b);
    else if (visitFile(path.c_str(), false) != TRUE)
        return FALSE;
    currentBuffer->modes |= MODE_VIEW;
    currentBuffer->flags |= BUFFER_INVISIBLE | BUFFER_OWN_FILE;
    markModeLines();
    return TRUE;
}

} // namespace tovelin
