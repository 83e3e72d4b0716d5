#include "terminal/dirsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tovelin
{

namespace
{

// The matches of the last search, read whole when it starts and handed out in
// name order, so that completion lists come out the same on every file system.
std::vector<std::string> matches;
size_t nextMatch = 0;
std::string result;

const char* handOut()
{
    if (nextMatch >= matches.size()) {
        matches.clear();
        nextMatch = 0;
        return nullptr;
    }
    result = matches[nextMatch++];
    return result.c_str();
}

} // namespace

const char* firstFileMatch(const char* text)
{
    matches.clear();
    nextMatch = 0;
    const char* slash = strrchr(text, '/');
    std::string directory(text, slash ? (size_t)(slash - text + 1) : 0);
    std::string prefix = slash ? slash + 1 : text;

    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return nullptr;
    while (const dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        std::string path = directory + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            path += '/';
        matches.push_back(path);
    }
    closedir(dir);
    std::sort(matches.begin(), matches.end());
    return handOut();
}

const char* nextFileMatch()
{
    return handOut();
}

} // namespace tovelin
