#include "file/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "core/safe_dir.h"
#include "core/undo.h"
#include "display/message.h"
#include "file/files.h"
#include "file/journal_format.h"
#include "input/input.h"
#include "input/prompt.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/window.h"

namespace tovelin
{

int journalflag = TRUE;

namespace
{

constexpr int64_t SNAPSHOT_LIMIT = 8 << 20;  // an unchanged file's text up to this is copied in
constexpr size_t HAND_OVER_SIZE = 256 << 10; // a long command hands over this much at a time
constexpr auto HAND_OVER_PAUSE = std::chrono::milliseconds(400); // or after this long
constexpr auto WRITER_PAUSE = std::chrono::milliseconds(250);    // changes gather this long
// A command that changes much (a yank of a large region, a replace over the
// whole text) makes changes faster than the disk takes them: past the first
// size the writer starts at once, and past the second the command waits for
// it, so that what waits to be written stays a few megabytes.
constexpr size_t HURRY_SIZE = 4 << 20;
constexpr size_t WAITING_LIMIT = 16 << 20;
constexpr int64_t COMPACT_SLACK = 1 << 20;

// A journal file as the writer sees it. The fields under the writer's lock
// are handed, replacement, replace, compaction, remove and queued.
struct JournalFile {
    std::string name;                // in the journal directory
    std::vector<std::string> handed; // changes waiting to be appended, a batch each
    std::string replacement;         // a whole new journal to put in its place
    bool replace = false;
    bool compaction = false;        // the replacement is a compaction, not the journal's start
    bool remove = false;            // unlink it and close
    bool queued = false;            // on the writer's list
    std::atomic<bool> gone = false; // removed: what is still to be written is not
    // The writer's own.
    int fd = -1;
    int64_t whole = 0;            // bytes known written
    std::atomic<int> failure = 0; // errno of the write that failed: nothing more is written
};

// A buffer's journal as the editor sees it.
struct Journal {
    std::shared_ptr<JournalFile> file;
    std::string local;                // changes not handed over yet
    int64_t size = 0;                 // bytes of the journal so far
    int64_t textSize = 0;             // of the text when the journal started or was compacted
    std::string fileName, bufferName; // as when it started: a new name starts a new journal
    bool failed = false;              // told: no more changes are kept
};

// A yank of more than one copy, as the journal follows it. The changes of
// each copy after the first are not kept as they come: at the copy's end they
// become one copy record of the first copy's text, when they only put in as
// many characters as the first did, beginning where the last one ended; when
// not, the journal is written again as the text. A journal written in the
// meantime lacks only the copy under way.
struct YankCopies {
    Buffer* buffer = nullptr; // null when none is under way
    bool sound = false;       // every change so far only put text in, all of it recorded
    bool inFirst = false;
    int64_t fromLine = 0; // where the first copy's text starts
    int32_t fromOffset = 0;
    int64_t length = 0; // characters the first copy put in
    // The copy under way: where it began, what it put in so far, and whether
    // changes of it were left out.
    bool begun = false;
    int64_t line = 0;
    int32_t offset = 0;
    int64_t added = 0;
    bool skipped = false;
};

struct JournalState {
    std::map<Buffer*, Journal> journals;
    YankCopies yank;
    Buffer* lastBuffer = nullptr; // the last one looked up, and its journal
    Journal* lastJournal = nullptr;
    std::set<Buffer*> asFile;          // whose text is their file's, as read or saved
    std::vector<std::string> declined; // journals of buffers without files the user said no to
    int directory = -1;
    std::string directoryPath;
    bool directoryTried = false;
    std::string refusal; // why there is no journal directory
    bool refusalShown = false;
    int changesSinceClock = 0;
    std::chrono::steady_clock::time_point lastHandOver{};
};
JournalState j;

// The writer thread and what it shares with the editor.
struct Writer {
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::shared_ptr<JournalFile>> work;
    std::thread thread;
    bool stopping = false;
    bool hurry = false;   // a flush waits, or much is waiting: no pause
    size_t waiting = 0;   // bytes of changes handed over and not yet written
    uint64_t handed = 0;  // hand-overs so far
    uint64_t written = 0; // of those, the ones written
};
Writer writer;

// What identifies this editor's process beyond its number.
std::string bootId()
{
    static std::string id = [] {
        std::string text;
        if (FILE* f = fopen("/proc/sys/kernel/random/boot_id", "re")) {
            char line[64];
            if (fgets(line, sizeof line, f))
                text = line;
            fclose(f);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    return id;
}

// A process's state letter and its start in clock ticks after boot; false
// when there is no such process (or /proc does not say).
bool processStatus(long pid, char& state, long long& start)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = fopen(path, "re");
    if (!f)
        return false;
    char line[1024];
    size_t n = fread(line, 1, sizeof line - 1, f);
    fclose(f);
    line[n] = '\0';
    const char* p = strrchr(line, ')'); // the name may hold anything but ends the field
    if (!p || !p[1] || !p[2])
        return false;
    state = p[2];
    // Fields after the name: the state is the 3rd, the start time the 22nd.
    for (int field = 2; field < 22 && p; ++field)
        p = strchr(p + 1, ' ');
    start = p ? atoll(p + 1) : -1;
    return true;
}

long long processStart(long pid)
{
    char state;
    long long start;
    return processStatus(pid, state, start) ? start : -1;
}

// Whether the editor that wrote a journal has ended: it ran before the
// last boot, or its process is gone, a zombie, or another program's now.
bool ownerGone(const JournalHeader& h)
{
    if (h.pid <= 0)
        return true;
    if (!h.boot.empty() && !bootId().empty() && h.boot != bootId())
        return true;
    char state;
    long long start;
    if (processStatus(h.pid, state, start))
        return state == 'Z' || state == 'X' || (h.processStart > 0 && start != h.processStart);
    return kill((pid_t)h.pid, 0) != 0 && errno == ESRCH;
}

// Writes the pieces in order, as many at a time as the system takes.
bool writeAll(int fd, std::vector<iovec>& pieces)
{
    size_t next = 0;
    for (;;) {
        while (next < pieces.size() && pieces[next].iov_len == 0)
            ++next;
        if (next == pieces.size())
            break;
        int count = (int)std::min<size_t>(pieces.size() - next, IOV_MAX);
        ssize_t n = writev(fd, &pieces[next], count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // Past the pieces written whole, and into the one written in part.
        auto done = (size_t)n;
        for (; next < pieces.size() && done >= pieces[next].iov_len; ++next)
            done -= pieces[next].iov_len;
        if (done > 0) {
            pieces[next].iov_base = static_cast<char*>(pieces[next].iov_base) + done;
            pieces[next].iov_len -= done;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::vector<iovec> whole{{const_cast<char*>(bytes.data()), bytes.size()}};
    return writeAll(fd, whole);
}

struct Job {
    std::shared_ptr<JournalFile> file;
    std::vector<std::string> batches;
    std::string replacement;
    bool replace, compaction, remove;
};

void perform(Job& job, int directory)
{
    JournalFile& f = *job.file;
    if (job.remove) {
        if (f.fd >= 0)
            close(f.fd);
        f.fd = -1;
        unlinkat(directory, f.name.c_str(), 0);
        return;
    }
    if (f.failure || f.gone)
        return;
    if (job.replace) {
        // The new journal is written whole beside the old one (if any) and then
        // renamed over it, so that a crash leaves one or the other.
        std::string temporary;
        int fd =
            createTemporaryAt(directory, job.compaction ? "compacting." : "starting.", temporary);
        bool ok = fd >= 0 && writeAll(fd, job.replacement) && fdatasync(fd) == 0 &&
                  renameat(directory, temporary.c_str(), directory, f.name.c_str()) == 0;
        if (!ok) {
            f.failure = errno ? errno : EIO;
            if (fd >= 0) {
                close(fd);
                unlinkat(directory, temporary.c_str(), 0);
            }
            return;
        }
        fsync(directory);
        if (f.fd >= 0)
            close(f.fd);
        f.fd = fd;
        f.whole = (int64_t)job.replacement.size();
    }
    if (job.batches.empty() || f.fd < 0)
        return;
    // Framed here, off the key path: each batch with its length and checksum,
    // written from where it lies rather than copied into one string.
    std::vector<std::string> frames;
    frames.reserve(2 * job.batches.size()); // so that the pieces' places stay
    std::vector<iovec> pieces;
    int64_t size = 0;
    for (std::string& batch : job.batches) {
        std::string& head = frames.emplace_back(journalBatchHead(batch.size()));
        std::string& tail = frames.emplace_back(journalBatchTail(batch));
        for (std::string* piece : {&head, &batch, &tail}) {
            pieces.push_back({piece->data(), piece->size()});
            size += (int64_t)piece->size();
        }
    }
    bool ok = writeAll(f.fd, pieces) && (f.gone || fdatasync(f.fd) == 0);
    job.batches.clear();
    if (!ok) {
        // What did go in is taken back, so that the journal ends on a whole batch.
        f.failure = errno ? errno : EIO;
        if (ftruncate(f.fd, f.whole) != 0)
            f.failure = errno;
        return;
    }
    f.whole += size;
}

void writerLoop(int directory)
{
    std::unique_lock<std::mutex> held(writer.lock);
    for (;;) {
        writer.wake.wait(held, [] { return writer.stopping || !writer.work.empty(); });
        if (writer.work.empty())
            return;
        // The changes of a few keys go out in one write.
        writer.wake.wait_for(held, WRITER_PAUSE, [] { return writer.stopping || writer.hurry; });
        writer.hurry = false;
        uint64_t serial = writer.handed;
        std::vector<Job> jobs;
        for (auto& f : writer.work) {
            jobs.push_back({f, std::move(f->handed), std::move(f->replacement), f->replace,
                            f->compaction, f->remove});
            f->handed.clear();
            f->replacement.clear();
            f->replace = f->compaction = f->queued = false;
        }
        writer.work.clear();
        held.unlock();
        size_t written = 0;
        for (Job& job : jobs) {
            for (const std::string& batch : job.batches)
                written += batch.size();
            perform(job, directory);
        }
        jobs.clear();
        held.lock();
        writer.waiting -= std::min(written, writer.waiting);
        writer.written = serial;
        writer.done.notify_all();
    }
}

// Puts f on the writer's list; under the writer's lock.
void queue(const std::shared_ptr<JournalFile>& f)
{
    // Only a writer waiting for work is woken: one that gathers takes this too.
    bool idle = writer.work.empty();
    if (!f->queued) {
        f->queued = true;
        writer.work.push_back(f);
    }
    ++writer.handed;
    if (idle)
        writer.wake.notify_one();
}

// The journal directory, opened once; -1 when it is unusable, which is said
// once, at the first change that cannot be journaled (not when only looked in).
int journalDirectory(bool quiet = false)
{
    if (!j.directoryTried) {
        j.directoryTried = true;
        int state = openStateDirectory(j.directoryPath, j.refusal);
        if (state >= 0) {
            if (mkdirat(state, "journal", 0700) != 0 && errno != EEXIST)
                j.refusal = "the journal directory: " + std::string(strerror(errno));
            else
                j.directory =
                    openDirectoryAt(state, "journal", DirectoryTrust{true, geteuid(), true},
                                    j.refusal, "the journal directory");
            close(state);
        }
        j.directoryPath += "/journal";
        if (j.directory >= 0) {
            writer.stopping = false;
            writer.thread = std::thread(writerLoop, j.directory);
        }
    }
    if (j.directory < 0 && !quiet && !j.refusalShown) {
        j.refusalShown = true;
        messageWrite("[No journal of changes: %s]", j.refusal.c_str());
    }
    return j.directory;
}

// Lines hidden by narrowing count: a journal's places are in the whole text.
template <typename Each> void forEachLine(const Buffer* b, Each each)
{
    if (b->flags & BUFFER_NARROWED)
        for (const Line* l = b->narrowTop; l; l = l->next)
            each(l);
    for (const Line* l = firstLine(b); l != b->headerLine; l = l->next)
        each(l);
    if (b->flags & BUFFER_NARROWED)
        for (const Line* l = b->narrowBottom; l; l = l->next)
            each(l);
}

std::string textOf(const Buffer* b)
{
    size_t size = 0;
    forEachLine(b, [&](const Line* l) { size += (size_t)l->used + 1; });
    std::string text;
    text.reserve(size);
    forEachLine(b, [&](const Line* l) {
        text.append(reinterpret_cast<const char*>(l->text), (size_t)l->used);
        text += '\n';
    });
    return text;
}

int64_t sizeOf(const Buffer* b)
{
    int64_t size = 0;
    forEachLine(b, [&](const Line* l) { size += l->used + 1; });
    return size;
}

// The first 64 KB of b's text and its size, as textHash takes them.
uint64_t hashOf(const Buffer* b)
{
    std::string start;
    int64_t size = 0;
    forEachLine(b, [&](const Line* l) {
        size += l->used + 1;
        if (start.size() < 65536)
            start.append(reinterpret_cast<const char*>(l->text), (size_t)l->used) += '\n';
    });
    return textHash(start.data(), start.size(), size);
}

// What a journal stands for: "f" and the file's path with its links
// resolved, or "b" and the buffer's name.
std::string subjectOf(const Buffer* b)
{
    if (!b->fileName[0])
        return "b" + std::string(b->bufferName);
    char resolved[PATH_MAX];
    if (realpath(b->fileName, resolved))
        return "f" + std::string(resolved);
    std::string directory, base;
    splitPath(b->fileName, directory, base);
    if (realpath(directory.c_str(), resolved))
        return "f" + std::string(resolved) + (strcmp(resolved, "/") == 0 ? "" : "/") + base;
    return "f" + std::string(b->fileName);
}

// The start of every journal name for a subject; the editor's number follows.
std::string prefixOf(const std::string& subject)
{
    std::string name = encodeJournalName(subject);
    if (name.size() > 160) {
        char hex[24];
        snprintf(
            hex, sizeof hex, "h%016llx",
            (unsigned long long)textHash(subject.data(), subject.size(), (int64_t)subject.size()));
        name = hex;
    }
    return name + ".";
}

JournalHeader headerOf(const Buffer* b, bool withText, bool fromFile)
{
    JournalHeader h;
    h.pid = (long)getpid();
    h.boot = bootId();
    h.processStart = processStart(h.pid);
    h.started = (long long)time(nullptr);
    h.subject = subjectOf(b);
    if (b->fileName[0]) {
        h.hasBase = true;
        h.baseSize = b->stamp.size;
        h.baseSeconds = b->stamp.seconds;
        h.baseNanoseconds = b->stamp.nanoseconds;
        h.baseHash = fromFile ? hashOf(b) : 0;
    }
    if (withText) {
        h.hasText = true;
        h.text = textOf(b);
    }
    return h;
}

bool journaled(const Buffer* b)
{
    // An enciphered text is never kept in the clear, so not at all.
    return journalflag && !(b->flags & BUFFER_INVISIBLE) && !(b->modes & MODE_CRYPT) &&
           b->bufferName[0] != '[';
}

void forget(Buffer* b, bool removeFile)
{
    auto it = j.journals.find(b);
    if (it == j.journals.end())
        return;
    if (removeFile && j.directory >= 0) {
        // Gone from the directory now; the writer closes it (and removes it
        // again should a start or compaction it was writing put it back).
        unlinkat(j.directory, it->second.file->name.c_str(), 0);
        it->second.file->gone = true;
        std::lock_guard<std::mutex> held(writer.lock);
        it->second.file->remove = true;
        queue(it->second.file);
    }
    j.journals.erase(it);
    j.lastBuffer = nullptr;
    j.lastJournal = nullptr;
}

// The journal of b, started now with what identifies its text (and the text
// itself, unless it is a large file's as read), or null when there can be none.
Journal* startJournal(Buffer* b)
{
    if (journalDirectory() < 0)
        return nullptr;
    bool fromFile = j.asFile.count(b) != 0;
    j.asFile.erase(b);
    int64_t size = sizeOf(b);
    auto file = std::make_shared<JournalFile>();
    file->name = prefixOf(subjectOf(b)) + std::to_string((long)getpid()) + "-" + randomLetters(6) +
                 ".journal";
    file->replacement =
        journalHeaderBytes(headerOf(b, !fromFile || size <= SNAPSHOT_LIMIT, fromFile));
    file->replace = true;
    Journal& journal = j.journals[b];
    journal.file = file;
    journal.size = (int64_t)file->replacement.size();
    journal.textSize = size;
    journal.fileName = b->fileName;
    journal.bufferName = b->bufferName;
    {
        std::lock_guard<std::mutex> held(writer.lock);
        queue(file);
    }
    j.lastBuffer = b;
    j.lastJournal = &journal;
    return &journal;
}

Journal* journalOf(Buffer* b)
{
    if (b == j.lastBuffer)
        return j.lastJournal;
    auto it = j.journals.find(b);
    if (it == j.journals.end())
        return startJournal(b);
    j.lastBuffer = b;
    j.lastJournal = &it->second;
    return j.lastJournal;
}

// Gives the writer the changes kept so far, or (compact) the whole text in
// place of the journal.
void handOver(Journal& journal, const Buffer* b, bool compact)
{
    // The whole text holds the copy under way as far as it went.
    if (compact && j.yank.buffer == b && !j.yank.inFirst)
        j.yank.sound = j.yank.skipped = false;
    std::string replacement;
    if (compact) {
        replacement = journalHeaderBytes(headerOf(b, true, false));
        journal.size = (int64_t)replacement.size();
        journal.textSize = sizeOf(b);
    } else {
        journal.size += 16; // about what the writer's framing adds
    }
    std::unique_lock<std::mutex> held(writer.lock);
    JournalFile& f = *journal.file;
    if (compact) {
        for (const std::string& batch : f.handed)
            writer.waiting -= std::min(batch.size(), writer.waiting);
        f.replacement.swap(replacement);
        f.replace = f.compaction = true;
        f.handed.clear();
        journal.local.clear();
    } else {
        writer.waiting += journal.local.size();
        f.handed.push_back(std::move(journal.local));
        journal.local = std::string();
    }
    queue(journal.file);
    if (writer.waiting >= HURRY_SIZE) {
        writer.hurry = true;
        writer.wake.notify_one();
    }
    if (writer.thread.joinable())
        writer.done.wait(held, [] { return writer.waiting < WAITING_LIMIT || writer.stopping; });
}

void setText(Buffer* b, const std::string& text)
{
    emptyBuffer(b);
    for (size_t from = 0, brk; (brk = text.find('\n', from)) != std::string::npos; from = brk + 1)
        lineAppend(b, text.data() + from, (int32_t)(brk - from));
    b->dotLine = firstLine(b);
    b->dotOffset = 0;
    b->flags |= BUFFER_CHANGED;
    forEachWindow([&](Window* w) {
        if (w->buffer == b) {
            w->topLine = w->dotLine = firstLine(b);
            w->dotOffset = 0;
            w->flags |= WINDOW_HARD | WINDOW_MODE;
        }
    });
}

// A journal that a dead editor left.
struct Stale {
    std::string name;
    time_t written = 0;
    ParsedJournal journal;
};

bool readJournalFile(const std::string& name, Stale& out)
{
    int fd = openat(j.directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::string bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
    if (ok) {
        out.written = st.st_mtime;
        bytes.resize((size_t)st.st_size);
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += (size_t)n;
        }
        bytes.resize(got);
    }
    close(fd);
    out.name = name;
    return ok && parseJournal(bytes, out.journal);
}

// The journals that dead editors left for a subject (every subject when
// empty), newest first.
std::vector<Stale> staleJournals(const std::string& subject)
{
    std::vector<Stale> out;
    if (journalDirectory(true) < 0)
        return out;
    int fd = openat(j.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return out;
    }
    std::string prefix = subject.empty() ? std::string() : prefixOf(subject);
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".journal") != 0 ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        Stale found;
        if (readJournalFile(name, found) && ownerGone(found.journal.header) &&
            (subject.empty() || found.journal.header.subject == subject))
            out.push_back(std::move(found));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const Stale& a, const Stale& b) { return a.written > b.written; });
    return out;
}

std::string timeText(time_t when)
{
    char text[64];
    struct tm local;
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string describe(const std::string& subject)
{
    return subject[0] == 'f' ? subject.substr(1) : "buffer " + subject.substr(1);
}

// The text a journal recovers for b, or false (with a message) when it
// cannot be had; `asBefore` says whether b's file is still the one the
// journal's changes were made on.
bool recoveredText(Buffer* b, const Stale& stale, std::string& text, bool& asBefore)
{
    const JournalHeader& h = stale.journal.header;
    text = h.hasText ? h.text : textOf(b);
    asBefore =
        !b->fileName[0] ||
        (h.hasBase && h.baseSize == b->stamp.size && h.baseSeconds == b->stamp.seconds &&
         h.baseNanoseconds == b->stamp.nanoseconds && (h.hasText || h.baseHash == hashOf(b)));
    if (!h.hasText && !asBefore) {
        messageWrite("[Unsaved changes of %s were kept, but the file changed since: they stay "
                     "until it is saved]",
                     b->bufferName);
        return false;
    }
    if (!replayChanges(stale.journal.records, text)) {
        messageWrite("[Unsaved changes of %s were kept, but they do not fit their text]",
                     b->bufferName);
        return false;
    }
    return true;
}

// Puts the recovered text in b, or in a new buffer "<name>.recovered" when
// b's file changed since the journal began.
int recover(Buffer* b, const Stale& stale, const std::string& text, bool asBefore)
{
    Buffer* target = b;
    if (!asBefore) {
        std::string name = std::string(b->bufferName) + ".recovered";
        target = findBuffer(name.c_str(), true, 0);
        if (!target)
            return FALSE;
    }
    setText(target, text);
    j.asFile.erase(target);
    // The old journal goes once this editor's, with the whole text, is on disk.
    if (journaled(target) && startJournal(target)) {
        journalFlush();
        unlinkat(j.directory, stale.name.c_str(), 0);
    }
    char counted[32];
    snprintf(counted, sizeof counted, "%lld", (long long)stale.journal.changes);
    if (target == b)
        messageWrite("[Recovered %s changes]", counted);
    else
        messageWrite("[Recovered %s changes into %s: the file changed since]", counted,
                     target->bufferName);
    return TRUE;
}

} // namespace

void journalRecordChange(Buffer* b, int64_t line, int32_t offset, int64_t removed,
                         const AddedText& added, int64_t addedLength, bool made)
{
    if (!journaled(b)) {
        j.asFile.erase(b);
        return;
    }
    // A journal started after the change has it in its text already.
    YankCopies& y = j.yank;
    if (y.buffer == b) {
        if (!y.begun) {
            y.begun = true;
            y.line = line;
            y.offset = offset;
        }
        y.added += addedLength;
        y.sound = y.sound && removed == 0;
    }
    if (made && b != j.lastBuffer && !j.journals.count(b)) {
        j.asFile.erase(b);
        startJournal(b);
        if (y.buffer == b)
            y.sound = false;
        return;
    }
    Journal* journal = journalOf(b);
    if (!journal || journal->failed)
        return;
    if (y.buffer == b && !y.inFirst && y.sound) {
        y.skipped = true; // kept as a copy of the first, at the copy's end
        return;
    }
    std::string& out = journal->local;
    size_t before = out.size();
    char numbers[40];
    char* p = numbers;
    for (uint64_t v :
         {(uint64_t)line, (uint64_t)offset, (uint64_t)removed, (uint64_t)addedLength}) {
        for (; v >= 0x80; v >>= 7)
            *p++ = (char)(v | 0x80);
        *p++ = (char)v;
    }
    out.append(numbers, (size_t)(p - numbers));
    int64_t plain = addedLength - (added.lineBreak ? 1 : 0);
    if (added.text) {
        size_t start = out.size();
        out.append(added.text, (size_t)plain);
        // The journal ends lines as the buffer does.
        char* end = out.data() + out.size();
        if (added.carriageBreaks)
            for (char* q = out.data() + start;
                 (q = static_cast<char*>(memchr(q, '\r', (size_t)(end - q)))); ++q)
                *q = '\n';
    } else
        out.append((size_t)plain, (char)added.fill);
    if (added.lineBreak)
        out += '\n';
    journal->size += (int64_t)(out.size() - before);
    // A long command hands its changes over as it goes (the change is not
    // made yet, so the journal is not compacted here).
    bool due = out.size() >= HAND_OVER_SIZE;
    if (!due && ++j.changesSinceClock >= 256) {
        j.changesSinceClock = 0;
        due = std::chrono::steady_clock::now() - j.lastHandOver > HAND_OVER_PAUSE;
    }
    if (due) {
        j.lastHandOver = std::chrono::steady_clock::now();
        handOver(*journal, b, false);
    }
}

void journalYankStep(Buffer* b, YankStep step, bool whole)
{
    YankCopies& y = j.yank;
    if (step == YankStep::first) {
        auto it = j.journals.find(b);
        y = {};
        y.buffer = b;
        y.inFirst = true;
        y.sound = journaled(b) && (it == j.journals.end() || !it->second.failed);
        return;
    }
    if (y.buffer != b)
        return;
    auto it = j.journals.find(b);
    Journal* journal = it == j.journals.end() ? nullptr : &it->second;
    y.sound = y.sound && whole && journal && !journal->failed && y.begun;
    if (y.inFirst) {
        y.fromLine = y.line;
        y.fromOffset = y.offset;
        y.length = y.added;
        y.inFirst = false;
    } else if (y.sound && y.added == y.length) {
        size_t before = journal->local.size();
        appendCopy(journal->local, y.line, y.offset, y.fromLine, y.fromOffset, y.length);
        journal->size += (int64_t)(journal->local.size() - before);
    } else if (y.skipped && journal && !journal->failed) {
        y.sound = false;
        handOver(*journal, b, true);
    }
    if (step == YankStep::done) {
        y = {};
        return;
    }
    y.begun = y.skipped = false;
    y.added = 0;
}

void journalHandOver()
{
    j.lastHandOver = std::chrono::steady_clock::now();
    for (auto it = j.journals.begin(); it != j.journals.end();) {
        Buffer* b = it->first;
        Journal& journal = it->second;
        ++it;
        // Enciphered since, journals turned off, or a new name: this one goes.
        if (!journaled(b) || journal.fileName != b->fileName ||
            journal.bufferName != b->bufferName) {
            forget(b, true);
            continue;
        }
        if (journal.failed)
            continue;
        if (int failure = journal.file->failure) {
            journal.failed = true;
            journal.local.clear();
            messageWrite("[Unsaved changes of %s are no longer kept: %s]", b->bufferName,
                         strerror(failure));
            continue;
        }
        if (journal.local.empty())
            continue;
        // Past a few times the text's size the journal is written again as the text.
        bool compact = journal.size > 4 * journal.textSize + COMPACT_SLACK;
        if (compact) {
            journal.textSize = sizeOf(b);
            compact = journal.size > 4 * journal.textSize + COMPACT_SLACK;
        }
        handOver(journal, b, compact);
    }
    // A changed buffer without a journal (its name changed, it was recovered,
    // journals were turned on) starts one now with its whole text.
    for (Buffer* b = firstBuffer; b; b = b->next)
        if ((b->flags & BUFFER_CHANGED) && journaled(b) && !j.journals.count(b) &&
            !(j.directoryTried && j.directory < 0)) {
            j.asFile.erase(b);
            startJournal(b);
        }
}

void journalSaved(Buffer* b)
{
    forget(b, true);
    j.asFile.insert(b);
    if (journalDirectory(true) < 0)
        return;
    for (const Stale& stale : staleJournals(subjectOf(b)))
        unlinkat(j.directory, stale.name.c_str(), 0);
}

void journalRead(Buffer* b, bool whole)
{
    forget(b, true);
    if (whole)
        j.asFile.insert(b);
    else
        j.asFile.erase(b);
}

void journalTextReplaced(Buffer* b)
{
    j.asFile.erase(b);
    auto it = j.journals.find(b);
    if (it == j.journals.end())
        return; // the changed buffer gets one before the next key
    Journal& journal = it->second;
    if (journaled(b) && !journal.failed && journal.fileName == b->fileName &&
        journal.bufferName == b->bufferName)
        handOver(journal, b, true); // in place of the old, so that one of them is always there
    else
        forget(b, true);
}

void journalDiscard(Buffer* b)
{
    forget(b, true);
    j.asFile.erase(b);
}

void journalExit()
{
    if (j.directory >= 0)
        for (const std::string& name : j.declined)
            unlinkat(j.directory, name.c_str(), 0);
    while (!j.journals.empty())
        forget(j.journals.begin()->first, true);
    journalTeardown();
}

void journalFlush(std::chrono::milliseconds limit)
{
    for (auto& [b, journal] : j.journals)
        if (!journal.failed && !journal.local.empty())
            handOver(journal, b, false);
    if (!writer.thread.joinable())
        return;
    std::unique_lock<std::mutex> held(writer.lock);
    uint64_t target = writer.handed;
    writer.hurry = true;
    writer.wake.notify_one();
    writer.done.wait_for(held, limit, [&] { return writer.written >= target; });
}

std::string journalPath(Buffer* b)
{
    auto it = j.journals.find(b);
    return it == j.journals.end() ? std::string() : j.directoryPath + "/" + it->second.file->name;
}

int offerRecovery(Buffer* b)
{
    if (!journalflag || (b->modes & MODE_CRYPT))
        return TRUE;
    std::vector<Stale> found = staleJournals(subjectOf(b));
    if (found.empty())
        return TRUE;
    const Stale& last = found.front();
    std::string text;
    bool asBefore;
    if (!recoveredText(b, last, text, asBefore))
        return FALSE;
    // Changes that came to what the file holds now (it was saved after them) are no question.
    if (b->fileName[0] && text == textOf(b)) {
        unlinkat(j.directory, last.name.c_str(), 0);
        return TRUE;
    }
    char question[160];
    snprintf(question, sizeof question, "Recover unsaved changes from %s (%lld changes)",
             timeText(last.written).c_str(), (long long)last.journal.changes);
    int answer = askYesNo(question);
    if (answer != TRUE) {
        // A buffer without a file is never saved as such: its changes stay until a clean exit.
        if (!b->fileName[0])
            j.declined.push_back(last.name);
        messageWrite(b->fileName[0]
                         ? "[The changes are kept until the file is saved: M-X recover-file]"
                         : "[The changes are kept until you leave: M-X recover-file]");
        return answer == ABORT ? ABORT : TRUE;
    }
    if (b->flags & BUFFER_NARROWED) {
        messageWrite("%%Widen the buffer first");
        return FALSE;
    }
    return recover(b, last, text, asBefore);
}

int recoverFile(int, int)
{
    std::vector<Stale> found = staleJournals("");
    if (found.empty()) {
        messageWrite("[No unsaved changes to recover]");
        return FALSE;
    }
    Buffer* shown = findBuffer("[Journals]", true, BUFFER_INVISIBLE);
    if (!shown)
        return FALSE;
    emptyBuffer(shown);
    for (const Stale& stale : found) {
        std::string line = timeText(stale.written) + "  " + std::to_string(stale.journal.changes) +
                           " changes  " + describe(stale.journal.header.subject);
        lineAppend(shown, line.data(), (int32_t)line.size());
    }
    popupList(shown);
    const char* reply = readFileName("Recover file or buffer (empty: this buffer)");
    if (!reply)
        return FALSE;
    std::string name = reply;
    if (name.empty())
        name = currentBuffer->fileName[0] ? currentBuffer->fileName : currentBuffer->bufferName;
    for (const Stale& stale : found) {
        const std::string& subject = stale.journal.header.subject;
        if (subject[0] == 'b' && subject.substr(1) == name) {
            Buffer* b = findBuffer(name.c_str(), true, 0);
            if (!b || switchBuffer(b) != TRUE)
                return FALSE;
            return offerRecovery(b);
        }
    }
    for (Buffer* b = firstBuffer; b; b = b->next)
        if (!(b->flags & BUFFER_INVISIBLE) && b->fileName[0] && name == b->fileName) {
            if (switchBuffer(b) != TRUE)
                return FALSE;
            if (staleJournals(subjectOf(b)).empty()) {
                messageWrite("[No unsaved changes of %s]", name.c_str());
                return FALSE;
            }
            return offerRecovery(b);
        }
    return visitFile(name.c_str(), true); // reading the file offers its changes
}

void journalTeardown()
{
    {
        std::lock_guard<std::mutex> held(writer.lock);
        writer.stopping = true;
        writer.wake.notify_one();
    }
    if (writer.thread.joinable())
        writer.thread.join();
    for (auto& [b, journal] : j.journals)
        if (journal.file->fd >= 0)
            close(journal.file->fd);
    if (j.directory >= 0)
        close(j.directory);
    j = JournalState{};
    journalflag = TRUE;
    writer.work.clear();
    writer.stopping = writer.hurry = false;
    writer.waiting = 0;
    writer.handed = writer.written = 0;
}

} // namespace tovelin
