// File locks: a lock file in "_xlk" beside each file read for editing, the
// table of the locks this editor holds, and their release at exit. The lock
// directory is used only through a descriptor opened without following links.
#pragma once

namespace tovelin
{

constexpr int LOCK_TABLE_SIZE = 256;
extern int lockCount; // locks this editor holds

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
