// File locks: a lock file in "_xlk" beside each file read for editing, the
// table of the locks this editor holds, and their release at exit. The lock
// directory is used only through a descriptor opened without following links.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovelin
{

constexpr int LOCK_TABLE_SIZE = 256;
constexpr int HOLDER_SIZE = 128;

// Which file a lock is: a lock replaced by another editor's is not removed.
struct LockIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const LockIdentity&) const = default;
};

// A lock this editor holds: the file's name as given, and the lock file made for it.
struct HeldLock {
    char* name = nullptr;
    LockIdentity identity;
    bool operator==(const HeldLock&) const = default;
};

// The locks this editor holds and what the last lock attempt found.
struct LockState {
    HeldLock heldLocks[LOCK_TABLE_SIZE] = {};
    int lockCount = 0;      // locks this editor holds
    LockIdentity lastTaken; // the lock file the last createLockFile made
    int lockErrorNumber = 0;
    char holder[HOLDER_SIZE] = {};
    std::string skippedReason; // why the file is read without a lock
    std::string takeoverNote;  // a stale lock was replaced
    bool operator==(const LockState&) const = default;
};
extern LockState lockState;

inline int& lockCount = lockState.lockCount;

int checkFileLock(const char* fileName);
// Why the last checkFileLock read the file without a lock ("the directory is not
// writable", "the lock directory is a symbolic link"), or null when it took one
// or found one held.
const char* lockSkippedReason();
// "took over the stale lock of process 123" when the last checkFileLock did, else null.
const char* lockTakeoverNote();
int lockFile(const char* fileName);
// The holder or an error text beginning "LOCK" when the lock was not taken, else
// null: taken, or not taken for lockSkippedReason(). A lock of a process of this
// machine that has ended is taken over.
const char* createLockFile(const char* fileName);
int releaseFileLocks(); // every lock this editor holds; FALSE when one could not be removed
void reportLockError(const char* text);

} // namespace tovelin
