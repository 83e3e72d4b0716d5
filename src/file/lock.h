// File locks: a lock file in "_xlk" beside each file read for editing, the
// table of the locks this editor holds, and their release at exit.
#pragma once

namespace tovelin
{

constexpr int LOCK_TABLE_SIZE = 256;
constexpr int HOLDER_SIZE = 128;
// The locks this editor holds and what the last lock attempt found.
struct LockState {
    char* lockTable[LOCK_TABLE_SIZE] = {};
    int lockCount = 0;
    int lockErrorNumber = 0;
    char holder[HOLDER_SIZE] = {};
    const char* skippedReason = nullptr; // no lock directory can be made: no lock is taken
    bool operator==(const LockState&) const = default;
};
extern LockState lockState;

inline char* (&lockTable)[LOCK_TABLE_SIZE] = lockState.lockTable;
inline int& lockCount = lockState.lockCount;

int checkFileLock(const char* fileName);
// Why the last checkFileLock read the file without a lock ("the directory is not
// writable"), or null when it took one or found one held.
const char* lockSkippedReason();
int lockFile(const char* fileName);
int unlockFile(const char* fileName);
// The holder or an error text beginning "LOCK" when the lock was not taken, else null.
const char* createLockFile(const char* fileName);
const char* removeLockFile(const char* fileName);
int releaseFileLocks(); // every lock this editor holds; FALSE when one could not be removed
void reportLockError(const char* text);

} // namespace tovelin
