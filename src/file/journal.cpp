#include "file/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "core/safe_dir.h"
#include "core/undo.h"
#include "display/message.h"
#include "file/files.h"
#include "input/input.h"
#include "input/prompt.h"
#include "view/buffer_commands.h"
#include "view/popup.h"

namespace tovelin
{

int journalflag = TRUE;

namespace
{

constexpr int64_t SNAPSHOT_LIMIT = 8 << 20;  // texts up to this size start with a copy
constexpr size_t HAND_OVER_SIZE = 256 << 10; // a long command hands over this much at a time
constexpr auto WRITER_PAUSE = std::chrono::milliseconds(200);
const char MAGIC[] = "tovelin journal 1\n";

// A journal file as the writer sees it.
struct JournalFile {
    int fd = -1;
    std::string name;        // in the journal directory
    std::string handed;      // bytes waiting to be appended
    std::string replacement; // a whole new journal to put in its place (compaction)
    bool replace = false;
    bool remove = false; // unlink it and close
};

// A buffer's journal as the editor sees it.
struct Journal {
    std::shared_ptr<JournalFile> file;
    std::string local;    // changes of the command now running
    int64_t size = 0;     // bytes of the journal so far
    int64_t textSize = 0; // of the text when the journal started or was compacted
    int64_t changes = 0;
};

struct JournalState {
    std::map<Buffer*, Journal> journals;
    int directory = -1;
    bool directoryTried = false;
    std::string refusal; // why there is no journal directory
    bool refusalShown = false;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::shared_ptr<JournalFile>> work; // files with something to do
    std::thread writer;
    bool stopping = false;
    std::chrono::steady_clock::time_point lastHandOver;
};
JournalState j;

void putVarint(std::string& out, uint64_t v)
{
    while (v >= 0x80) {
        out += (char)(v | 0x80);
        v >>= 7;
    }
    out += (char)v;
}

bool getVarint(const char*& p, const char* end, uint64_t& v)
{
    v = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        auto c = (unsigned char)*p++;
        v |= (uint64_t)(c & 0x7F) << shift;
        if (!(c & 0x80))
            return true;
    }
    return false;
}

uint64_t fnv(const char* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
    return h;
}

// Letters, digits and "._-" as they are, every other byte as %XX.
std::string encodeName(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += (char)c;
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string decodeName(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string absolutePath(const char* name)
{
    if (name[0] == '/')
        return name;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return name;
    return std::string(cwd) + "/" + name;
}

// What a journal stands for: "f" and the file's path, or "b" and the buffer's name.
std::string subjectOf(const Buffer* b)
{
    return b->fileName[0] ? "f" + absolutePath(b->fileName) : "b" + std::string(b->bufferName);
}

// The start of every journal name for a subject; the editor's process number follows.
std::string prefixOf(const std::string& subject)
{
    std::string name = encodeName(subject);
    if (name.size() > 180) {
        char hex[24];
        snprintf(hex, sizeof hex, "h%016llx",
                 (unsigned long long)fnv(subject.data(), subject.size()));
        name = hex;
    }
    return name + ".";
}

bool ownedByDeadEditor(long pid)
{
    return pid > 0 && pid != (long)getpid() && kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

void writerLoop()
{
    std::unique_lock<std::mutex> held(j.lock);
    for (;;) {
        j.wake.wait_for(held, WRITER_PAUSE, [] { return j.stopping || !j.work.empty(); });
        std::vector<std::shared_ptr<JournalFile>> files;
        files.swap(j.work);
        struct Job {
            std::shared_ptr<JournalFile> file;
            std::string bytes, replacement;
            bool replace, remove;
        };
        std::vector<Job> jobs;
        for (auto& f : files) {
            jobs.push_back(
                {f, std::move(f->handed), std::move(f->replacement), f->replace, f->remove});
            f->handed.clear();
            f->replacement.clear();
            f->replace = false;
        }
        bool stop = j.stopping;
        int directory = j.directory;
        held.unlock();
        for (Job& job : jobs) {
            JournalFile& f = *job.file;
            if (job.remove) {
                if (f.fd >= 0)
                    close(f.fd);
                f.fd = -1;
                unlinkat(directory, f.name.c_str(), 0);
                continue;
            }
            if (job.replace) {
                // The compacted journal is written whole beside the old one and
                // then renamed over it, so that a crash leaves one or the other.
                std::string temporary;
                int fd = createTemporaryAt(directory, "compacting.", temporary);
                if (fd >= 0) {
                    bool ok =
                        write(fd, job.replacement.data(), job.replacement.size()) ==
                            (ssize_t)job.replacement.size() &&
                        fsync(fd) == 0 &&
                        renameat(directory, temporary.c_str(), directory, f.name.c_str()) == 0;
                    if (ok) {
                        if (f.fd >= 0)
                            close(f.fd);
                        f.fd = fd;
                    } else {
                        close(fd);
                        unlinkat(directory, temporary.c_str(), 0);
                    }
                }
            }
            if (!job.bytes.empty() && f.fd >= 0 &&
                write(f.fd, job.bytes.data(), job.bytes.size()) == (ssize_t)job.bytes.size())
                fdatasync(f.fd);
        }
        held.lock();
        if (stop && j.work.empty())
            return;
    }
}

// The journal directory, opened once; -1 when it is unusable, which is said
// once, at the first change that cannot be journaled (not when only looked in).
int journalDirectory(bool quiet = false)
{
    if (!j.directoryTried) {
        j.directoryTried = true;
        std::string path;
        int state = openStateDirectory(path, j.refusal);
        if (state >= 0) {
            if (mkdirat(state, "journal", 0700) != 0 && errno != EEXIST)
                j.refusal = "the journal directory: " + std::string(strerror(errno));
            else
                j.directory =
                    openDirectoryAt(state, "journal", DirectoryTrust{true, geteuid(), true},
                                    j.refusal, "the journal directory");
            close(state);
        }
        if (j.directory >= 0)
            j.writer = std::thread(writerLoop);
    }
    if (j.directory < 0 && !quiet && !j.refusalShown) {
        j.refusalShown = true;
        messageWrite("[No journal of changes: %s]", j.refusal.c_str());
    }
    return j.directory;
}

std::string textOf(const Buffer* b)
{
    std::string text;
    for (const Line* l = firstLine(b); l != b->headerLine; l = l->next) {
        text.append(reinterpret_cast<const char*>(l->text), (size_t)l->used);
        text += '\n';
    }
    return text;
}

int64_t sizeOf(const Buffer* b)
{
    int64_t size = 0;
    for (const Line* l = firstLine(b); l != b->headerLine; l = l->next)
        size += l->used + 1;
    return size;
}

// The journal's opening: who wrote it, what text it starts from, and (for a
// small text, or one that is not its file's) that text itself.
std::string header(const Buffer* b, bool withText)
{
    std::string h = MAGIC;
    h += "pid " + std::to_string((long)getpid()) + "\n";
    h += "time " + std::to_string((long long)time(nullptr)) + "\n";
    h += "subject " + encodeName(subjectOf(b)) + "\n";
    std::string text = withText ? textOf(b) : std::string();
    if (b->fileName[0]) {
        // The file as last read or written: its stamp, and a hash of the text
        // (of its first lines and its size when the text is not copied here).
        std::string sample = text;
        if (!withText)
            for (const Line* l = firstLine(b); l != b->headerLine && sample.size() < 65536;
                 l = l->next)
                sample.append(reinterpret_cast<const char*>(l->text), (size_t)l->used) += '\n';
        char line[200];
        snprintf(line, sizeof line, "base %lld %lld %lld %016llx\n", (long long)b->stamp.size,
                 (long long)b->stamp.seconds, (long long)b->stamp.nanoseconds,
                 (unsigned long long)fnv(sample.data(), sample.size(), (uint64_t)sizeOf(b)));
        h += line;
    }
    if (withText) {
        h += "text " + std::to_string(text.size()) + "\n";
        h += text;
    }
    h += "changes\n";
    return h;
}

bool journaled(const Buffer* b)
{
    return journalflag && !(b->flags & BUFFER_INVISIBLE) && !(b->modes & MODE_CRYPT) &&
           b->bufferName[0] != '[';
}

void handOver(Journal& journal, bool compact, const Buffer* b)
{
    std::lock_guard<std::mutex> held(j.lock);
    JournalFile& f = *journal.file;
    if (compact) {
        f.replacement = header(b, true);
        f.replace = true;
        f.handed.clear();
        journal.size = (int64_t)f.replacement.size();
        journal.textSize = sizeOf(b);
        journal.local.clear();
    } else {
        f.handed += journal.local;
        journal.local.clear();
    }
    j.work.push_back(journal.file);
    j.wake.notify_one();
}

// The journal of b, started at its first change.
Journal* journalOf(Buffer* b)
{
    auto it = j.journals.find(b);
    if (it != j.journals.end())
        return &it->second;
    if (journalDirectory() < 0)
        return nullptr;
    auto file = std::make_shared<JournalFile>();
    file->name = prefixOf(subjectOf(b)) + std::to_string((long)getpid()) + ".journal";
    unlinkat(j.directory, file->name.c_str(), 0); // an earlier journal of this editor for it
    file->fd = createFileAt(j.directory, file->name.c_str(), 0600);
    if (file->fd < 0)
        return nullptr;
    Journal& journal = j.journals[b];
    journal.file = file;
    bool withText = sizeOf(b) <= SNAPSHOT_LIMIT || (b->flags & BUFFER_CHANGED) || !b->fileName[0];
    journal.local = header(b, withText);
    journal.size = (int64_t)journal.local.size();
    journal.textSize = sizeOf(b);
    return &journal;
}

void forget(Buffer* b, bool removeFile)
{
    auto it = j.journals.find(b);
    if (it == j.journals.end())
        return;
    if (removeFile) {
        std::lock_guard<std::mutex> held(j.lock);
        it->second.file->remove = true;
        j.work.push_back(it->second.file);
        j.wake.notify_one();
    }
    j.journals.erase(it);
}

// A journal read back.
struct Found {
    std::string name;
    long pid = 0;
    long long started = 0;
    time_t written = 0;
    bool hasText = false;
    std::string text;
    long long baseSize = -1, baseSeconds = 0, baseNanoseconds = 0;
    unsigned long long baseHash = 0;
    std::string records; // the changes, as written
    int64_t changes = 0;
};

bool readJournal(const std::string& name, Found& found)
{
    int fd = openat(j.directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    std::string all;
    if (fstat(fd, &st) == 0) {
        found.written = st.st_mtime;
        all.resize((size_t)st.st_size);
        ssize_t got = read(fd, all.data(), all.size());
        all.resize(got > 0 ? (size_t)got : 0);
    }
    close(fd);
    if (all.compare(0, strlen(MAGIC), MAGIC) != 0)
        return false;
    size_t p = strlen(MAGIC);
    auto nextLine = [&](std::string& line) {
        size_t end = all.find('\n', p);
        if (end == std::string::npos)
            return false;
        line = all.substr(p, end - p);
        p = end + 1;
        return true;
    };
    std::string line;
    for (;;) {
        if (!nextLine(line))
            return false;
        if (line == "changes")
            break;
        if (line.rfind("pid ", 0) == 0)
            found.pid = atol(line.c_str() + 4);
        else if (line.rfind("time ", 0) == 0)
            found.started = atoll(line.c_str() + 5);
        else if (line.rfind("base ", 0) == 0)
            sscanf(line.c_str() + 5, "%lld %lld %lld %llx", &found.baseSize, &found.baseSeconds,
                   &found.baseNanoseconds, &found.baseHash);
        else if (line.rfind("text ", 0) == 0) {
            size_t length = (size_t)atoll(line.c_str() + 5);
            if (p + length > all.size())
                return false;
            found.hasText = true;
            found.text = all.substr(p, length);
            p += length;
        }
    }
    found.name = name;
    found.records = all.substr(p);
    // Count the whole records; a last one cut short by the crash is left out.
    const char* r = found.records.data();
    const char* end = r + found.records.size();
    const char* whole = r;
    for (;;) {
        uint64_t at, offset, removed, length;
        if (!getVarint(r, end, at) || !getVarint(r, end, offset) || !getVarint(r, end, removed) ||
            !getVarint(r, end, length) || (uint64_t)(end - r) < length)
            break;
        r += length;
        whole = r;
        ++found.changes;
    }
    found.records.resize((size_t)(whole - found.records.data()));
    return true;
}

// The journals that dead editors left for a subject, newest first.
std::vector<Found> staleJournals(const std::string& subject)
{
    std::vector<Found> out;
    if (journalDirectory(true) < 0)
        return out;
    int fd = dup(j.directory);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return out;
    }
    std::string prefix = subject.empty() ? std::string() : prefixOf(subject);
    lseek(fd, 0, SEEK_SET);
    rewinddir(dir);
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".journal") != 0)
            continue;
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0)
            continue;
        Found found;
        if (readJournal(name, found) && ownedByDeadEditor(found.pid))
            out.push_back(std::move(found));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const Found& a, const Found& b) { return a.written > b.written; });
    return out;
}

// Replays the journal's changes on its starting text, kept as lines with an
// empty last one standing for the end; false when a change does not fit.
bool replay(const Found& found, std::string start, std::vector<std::string>& lines)
{
    lines.clear();
    size_t from = 0;
    for (size_t brk; (brk = start.find('\n', from)) != std::string::npos; from = brk + 1)
        lines.push_back(start.substr(from, brk - from));
    if (from != start.size())
        return false;
    lines.emplace_back();
    const char* r = found.records.data();
    const char* end = r + found.records.size();
    while (r < end) {
        uint64_t line, offset, removed, length;
        getVarint(r, end, line);
        getVarint(r, end, offset);
        getVarint(r, end, removed);
        getVarint(r, end, length);
        std::string added(r, (size_t)length);
        r += length;
        if (line < 1 || line > lines.size() || offset > lines[line - 1].size())
            return false;
        size_t last = (size_t)line - 1;
        size_t at = (size_t)offset;
        for (uint64_t left = removed; left > 0;) {
            size_t room = lines[last].size() - at;
            if (left <= room) {
                at += (size_t)left;
                left = 0;
            } else {
                left -= room + 1;
                if (++last >= lines.size())
                    return false;
                at = 0;
            }
        }
        std::string joined =
            lines[line - 1].substr(0, (size_t)offset) + added + lines[last].substr(at);
        std::vector<std::string> pieces;
        size_t s = 0;
        for (size_t brk; (brk = joined.find('\n', s)) != std::string::npos; s = brk + 1)
            pieces.push_back(joined.substr(s, brk - s));
        pieces.push_back(joined.substr(s));
        lines.erase(lines.begin() + (long)(line - 1), lines.begin() + (long)last + 1);
        lines.insert(lines.begin() + (long)(line - 1), pieces.begin(), pieces.end());
    }
    return !lines.empty() && lines.back().empty();
}

void setText(Buffer* b, const std::vector<std::string>& lines)
{
    emptyBuffer(b);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        lineAppend(b, lines[i].data(), (int32_t)lines[i].size());
    b->dotLine = firstLine(b);
    b->dotOffset = 0;
}

} // namespace

void journalRecordChange(Buffer* b, int64_t line, int32_t offset, int64_t removed,
                         const AddedText& added, int64_t addedLength)
{
    if (!journaled(b))
        return;
    Journal* journal = journalOf(b);
    if (!journal)
        return;
    std::string& out = journal->local;
    size_t before = out.size();
    putVarint(out, (uint64_t)line);
    putVarint(out, (uint64_t)offset);
    putVarint(out, (uint64_t)removed);
    putVarint(out, (uint64_t)addedLength);
    int64_t plain = addedLength - (added.lineBreak ? 1 : 0);
    if (added.text)
        out.append(added.text, (size_t)plain);
    else
        out.append((size_t)plain, (char)added.fill);
    if (added.lineBreak)
        out += '\n';
    journal->size += (int64_t)(out.size() - before);
    ++journal->changes;
    // A long command hands its changes over as it goes.
    // A long command hands its changes over as it goes (the change is not made
    // yet, so the journal is not compacted here).
    if (out.size() >= HAND_OVER_SIZE ||
        (journal->changes % 1024 == 0 &&
         std::chrono::steady_clock::now() - j.lastHandOver > std::chrono::milliseconds(500))) {
        j.lastHandOver = std::chrono::steady_clock::now();
        handOver(*journal, false, b);
    }
}

void journalHandOver()
{
    j.lastHandOver = std::chrono::steady_clock::now();
    for (auto it = j.journals.begin(); it != j.journals.end();) {
        Buffer* b = it->first;
        Journal& journal = it->second;
        ++it;
        if (!journaled(b)) { // enciphered since, or journals turned off: never in the clear
            forget(b, true);
            continue;
        }
        if (journal.local.empty())
            continue;
        // Past a few times the text's size the journal is written again as the text.
        bool compact = journal.size > 4 * journal.textSize + (1 << 20) &&
                       journal.size > 4 * sizeOf(b) + (1 << 20);
        handOver(journal, compact, b);
    }
}

void journalSaved(Buffer* b)
{
    forget(b, true);
    if (journalDirectory(true) < 0)
        return;
    for (const Found& found : staleJournals(subjectOf(b)))
        unlinkat(j.directory, found.name.c_str(), 0);
}

void journalDiscard(Buffer* b)
{
    forget(b, true);
}

void journalTextReplaced(Buffer* b)
{
    forget(b, true);
    if (!journaled(b))
        return;
    if (Journal* journal = journalOf(b))
        handOver(*journal, false, b);
}

void journalExit()
{
    while (!j.journals.empty())
        forget(j.journals.begin()->first, true);
    journalTeardown();
}

int offerRecovery(Buffer* b)
{
    if (!journalflag || (b->modes & MODE_CRYPT))
        return TRUE;
    std::vector<Found> found = staleJournals(subjectOf(b));
    if (found.empty())
        return TRUE;
    const Found& last = found.front();
    char when[64];
    struct tm local;
    localtime_r(&last.written, &local);
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    char question[160];
    snprintf(question, sizeof question, "Recover unsaved changes from %s (%lld changes)", when,
             (long long)last.changes);
    if (askYesNo(question) != TRUE) {
        messageWrite("[Changes kept; M-X recover-file offers them again]");
        return TRUE;
    }
    // A journal without its text starts from the file as it was read: it must still be so.
    bool fileAsBefore = last.baseSize == b->stamp.size && last.baseSeconds == b->stamp.seconds &&
                        last.baseNanoseconds == b->stamp.nanoseconds;
    std::vector<std::string> lines;
    if (!last.hasText && !fileAsBefore) {
        messageWrite("[Cannot recover: the file changed since]");
        return FALSE;
    }
    if (!replay(last, last.hasText ? last.text : textOf(b), lines)) {
        messageWrite("[Cannot recover: the journal does not fit the text]");
        return FALSE;
    }
    Buffer* target = b;
    if (b->fileName[0] && last.hasText && last.baseSize >= 0 && !fileAsBefore) {
        std::string name = std::string(b->bufferName) + ".recovered";
        target = findBuffer(name.c_str(), true, 0);
        if (!target)
            return FALSE;
    }
    setText(target, lines);
    target->flags |= BUFFER_CHANGED;
    forEachWindow([&](Window* w) {
        if (w->buffer == target) {
            w->topLine = w->dotLine = firstLine(target);
            w->dotOffset = 0;
            w->flags |= WINDOW_HARD | WINDOW_MODE;
        }
    });
    messageWrite("[Recovered %D changes%s%s]", (int32_t)last.changes, target == b ? "" : " into ",
                 target == b ? "" : target->bufferName);
    return TRUE;
}

std::string listStaleJournals()
{
    std::string out;
    for (const Found& found : staleJournals("")) {
        char when[64];
        struct tm local;
        localtime_r(&found.written, &local);
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        size_t dot = found.name.rfind('.', found.name.size() - 9);
        std::string subject = decodeName(found.name.substr(0, dot));
        out += std::string(when) + "  " + std::to_string(found.changes) + " changes  " +
               (subject[0] == 'f' ? subject.substr(1) : "buffer " + subject.substr(1)) + "\n";
    }
    return out;
}

int recoverFile(int, int)
{
    std::string list = listStaleJournals();
    if (list.empty()) {
        messageWrite("[No unsaved changes to recover]");
        return FALSE;
    }
    Buffer* shown = findBuffer("[Journals]", true, BUFFER_INVISIBLE);
    if (!shown)
        return FALSE;
    emptyBuffer(shown);
    for (size_t from = 0, brk; (brk = list.find('\n', from)) != std::string::npos; from = brk + 1)
        lineAppend(shown, list.data() + from, (int32_t)(brk - from));
    popupList(shown);
    const char* name = readFileName("Recover file (empty: this buffer)");
    if (!name)
        return FALSE;
    if (!name[0])
        return offerRecovery(currentBuffer);
    for (Buffer* b = firstBuffer; b; b = b->next)
        if (!(b->flags & BUFFER_INVISIBLE) && strcmp(b->fileName, name) == 0) {
            switchBuffer(b);
            return offerRecovery(b);
        }
    return visitFile(name, true); // reading the file offers its changes
}

void journalTeardown()
{
    {
        std::lock_guard<std::mutex> held(j.lock);
        j.stopping = true;
        j.wake.notify_one();
    }
    if (j.writer.joinable())
        j.writer.join();
    if (j.directory >= 0)
        close(j.directory);
    for (auto& [b, journal] : j.journals)
        if (journal.file->fd >= 0)
            close(journal.file->fd);
    j.journals.clear();
    j.work.clear();
    j.directory = -1;
    j.directoryTried = false;
    j.refusal.clear();
    j.refusalShown = false;
    j.stopping = false;
}

} // namespace tovelin
