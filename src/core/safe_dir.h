// Directories the editor makes its own files in (locks, temporaries, backups,
// save files, the state directory), opened once and used through the
// descriptor, so that no symbolic link or rename can send a created or
// removed file elsewhere. Knows nothing of buffers or messages.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovelin
{

// Who may own a directory the editor trusts with its files.
struct DirectoryTrust {
    bool checked = false;     // false: any owner, any mode (a directory the user named)
    uid_t alsoTrusted = 0;    // besides the user and root: usually the parent's owner
    bool privateOnly = false; // no one else may write in it at all
};

// Opens `path` as a directory, never through a symbolic link in its last part,
// and checks its owner and mode. On failure: -1, with `refusal` saying why
// ("the lock directory is a symbolic link") and errno set.
int openDirectory(const std::string& path, const DirectoryTrust& trust, std::string& refusal,
                  const char* what = "the directory");
int openDirectoryAt(int parent, const char* name, const DirectoryTrust& trust, std::string& refusal,
                    const char* what = "the directory");

// Creates a new file in a directory: O_CREAT | O_EXCL | O_NOFOLLOW, for writing.
int createFileAt(int directory, const char* name, mode_t mode);

// Creates a new file named `prefix` and random letters, mode 0600; `name` gets
// the name used. -1 with errno set when none could be made.
int createTemporaryAt(int directory, const std::string& prefix, std::string& name);

// `length` random letters and digits, from the system's random source.
std::string randomLetters(int length);

// The user's state directory ($XDG_STATE_HOME/tovelin, else
// ~/.local/state/tovelin), made private when missing; -1 with `refusal` when
// it cannot be made or is not the user's own. `path` gets its name.
int openStateDirectory(std::string& path, std::string& refusal);

// Splits "a/b/c" into "a/b" and "c" ("." for a name without "/", "/" for "/c").
void splitPath(const std::string& path, std::string& directory, std::string& base);

} // namespace tovelin
