#include "core/undo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/line.h"

namespace tovelin
{

UndoState undoState;

namespace
{

constexpr int TYPING_RUN = 20;         // typed characters one group holds at most
constexpr int64_t GROUP_OVERHEAD = 96; // what a group costs besides its records

// A place in a buffer's text: line 1 is the first, lines hidden by narrowing
// included, so that a place stays true across narrowing and widening.
struct Place {
    int64_t line;
    int32_t offset;
};

bool operator<(Place a, Place b)
{
    return a.line != b.line ? a.line < b.line : a.offset < b.offset;
}
bool operator==(Place a, Place b)
{
    return a.line == b.line && a.offset == b.offset;
}
bool operator<=(Place a, Place b)
{
    return !(b < a);
}

// Where text beginning at `at` ends.
Place endOf(Place at, const unsigned char* text, size_t length)
{
    if (length == 0)
        return at;
    if (length < 16) {
        Place end = at;
        for (size_t i = 0; i < length; ++i)
            if (text[i] == '\n') {
                ++end.line;
                end.offset = 0;
            } else {
                ++end.offset;
            }
        return end;
    }
    const unsigned char* lastBreak = nullptr;
    int64_t breaks = 0;
    for (const unsigned char* p = text;
         (p = static_cast<const unsigned char*>(memchr(p, '\n', length - (size_t)(p - text))));
         ++p) {
        ++breaks;
        lastBreak = p;
    }
    if (!breaks)
        return {at.line, at.offset + (int32_t)length};
    return {at.line + breaks, (int32_t)(text + length - lastBreak - 1)};
}

// Where p (at or after `to`) goes when the text from `from` to `to` is taken out.
Place afterRemoval(Place p, Place from, Place to)
{
    if (p.line == to.line)
        return {from.line, from.offset + (p.offset - to.offset)};
    return {p.line - (to.line - from.line), p.offset};
}

// Where p (at or after `at`) goes when text ending at `end` is put in at `at`.
Place afterInsertion(Place p, Place at, Place end)
{
    if (p.line == at.line)
        return {end.line, end.offset + (p.offset - at.offset)};
    return {p.line + (end.line - at.line), p.offset};
}

// One change: at `at` the text `old` was taken out and `added` characters put
// in (a line break counts one). The added text is not kept: it is in the
// buffer whenever the change is undone. `end` is where the added text ends.
struct Change {
    Place at;
    std::string old;
    int64_t added;
    Place end;
};

enum GroupKind : uint8_t { PLAIN, UNDOING, REDOING };

// The changes one command made to one buffer, encoded one after another: line,
// offset, old length, added length as varints, the old text, then the
// record's size as a varint written backwards so that the group reads from
// its end as well.
// The records sit in blocks that fill one after another, so that a large
// group grows without copying what it holds; a record never spans two.
struct Records {
    static constexpr size_t FIRST_BLOCK = 64;
    static constexpr size_t BLOCK = 64 << 10;
    struct Free {
        void operator()(char* p) const { free(p); }
    };
    struct Block {
        std::unique_ptr<char, Free> data;
        size_t used;
        size_t capacity;
    };
    std::vector<Block> blocks;
    int64_t size = 0;

    // Room for `length` more bytes at the end of the last block; null when out of memory.
    char* room(size_t length)
    {
        if (blocks.empty() || blocks.back().capacity - blocks.back().used < length) {
            size_t capacity =
                blocks.empty() ? FIRST_BLOCK : std::min(BLOCK, 2 * blocks.back().capacity);
            capacity = std::max(capacity, length);
            auto* data = static_cast<char*>(malloc(capacity));
            if (!data)
                return nullptr;
            blocks.push_back({std::unique_ptr<char, Free>(data), 0, capacity});
        }
        return blocks.back().data.get() + blocks.back().used;
    }
    void wrote(size_t length)
    {
        blocks.back().used += length;
        size += (int64_t)length;
    }
    // Gives back the room the last block kept for more.
    void close()
    {
        if (blocks.empty() || blocks.back().used == blocks.back().capacity)
            return;
        Block& last = blocks.back();
        if (void* shrunk = realloc(last.data.get(), std::max<size_t>(last.used, 1))) {
            last.data.release();
            last.data.reset(static_cast<char*>(shrunk));
            last.capacity = std::max<size_t>(last.used, 1);
        }
    }
};

struct Group {
    uint64_t serial; // the command that made it
    int64_t state;   // names the text after it; equal texts may share a name
    GroupKind kind;
    Records records;
};

// Writes v at p, returning the end.
char* putVarint(char* p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = (char)(v | 0x80);
        v >>= 7;
    }
    *p++ = (char)v;
    return p;
}

uint64_t getVarint(const unsigned char*& p)
{
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char c = *p++;
        v |= (uint64_t)(c & 0x7F) << shift;
        if (!(c & 0x80))
            return v;
    }
}

// The record's size, readable from its last byte backwards.
char* putBackwardVarint(char* p, uint64_t v)
{
    unsigned char parts[10];
    int count = 0;
    do {
        parts[count++] = (unsigned char)(v & 0x7F);
        v >>= 7;
    } while (v);
    *p++ = (char)parts[count - 1];
    for (int i = count - 2; i >= 0; --i)
        *p++ = (char)(parts[i] | 0x80);
    return p;
}

uint64_t getBackwardVarint(const unsigned char*& end)
{
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char c = *--end;
        v |= (uint64_t)(c & 0x7F) << shift;
        if (!(c & 0x80))
            return v;
    }
}

struct Record {
    Place at;
    const unsigned char* old;
    size_t oldLength;
    int64_t added;
};

// Appends a record; its size, or 0 when there was no memory for it. `oldCopy`
// is where its old text now lies.
size_t encode(Records& out, Place at, const char* old, size_t oldLength, int64_t added,
              const char** oldCopy = nullptr)
{
    char* start = out.room(50 + oldLength);
    if (!start)
        return 0;
    char* p = putVarint(start, (uint64_t)at.line);
    p = putVarint(p, (uint64_t)at.offset);
    p = putVarint(p, oldLength);
    p = putVarint(p, (uint64_t)added);
    if (oldLength <= 8) // the common short text, without a call
        for (size_t i = 0; i < oldLength; ++i)
            p[i] = old[i];
    else
        memcpy(p, old, oldLength);
    if (oldCopy)
        *oldCopy = p;
    p += oldLength;
    p = putBackwardVarint(p, (uint64_t)(p - start));
    out.wrote((size_t)(p - start));
    return (size_t)(p - start);
}

// Decodes the record that ends at `end`, moving `end` to its start.
Record decodeBackward(const unsigned char*& end)
{
    const unsigned char* tail = end;
    uint64_t size = getBackwardVarint(tail);
    const unsigned char* p = tail - size;
    end = p;
    Record r;
    r.at.line = (int64_t)getVarint(p);
    r.at.offset = (int32_t)getVarint(p);
    r.oldLength = getVarint(p);
    r.added = (int64_t)getVarint(p);
    r.old = p;
    return r;
}

} // namespace

// A buffer's history: its groups oldest first, the undo walk, and where line
// numbers are known.
struct UndoLog {
    std::deque<Group> groups;
    uint64_t firstSeq = 0; // the number of groups.front(); groups count on from it
    int64_t baseState = 0; // the text before the first group kept
    int64_t savedState = 0;
    Group* last = nullptr; // groups.back(), or null
    // The last record of the last group, which the next change may still join;
    // it moves into `pending` when one does.
    bool lastJoinable = false;
    size_t lastSize = 0;
    Place lastAt{}, lastEnd{};
    const char* lastOld = nullptr;
    size_t lastOldLength = 0;
    int64_t lastAdded = 0;
    bool open = false; // the last group still takes changes of its command
    bool hasPending = false;
    Change pending; // the last change of groups.back(), still growing
    int64_t bytes = 0;
    bool applying = false;  // an undo step is running: nothing is dropped
    bool replaying = false; // a failed step is being taken back: nothing is recorded
    bool broken = false;    // a record was lost for want of memory
    uint64_t offSerial = 0; // recording is off for the rest of this command
    // The undo walk goes on while the last group is still the one it made.
    int64_t walkEnd = -1;                              // that group's number, -1 for none
    int64_t walkNext = -1;                             // the group the next undo takes back
    std::vector<std::pair<int64_t, int64_t>> redoable; // (undo group, group it took back)
    // A line whose number is known, kept up by the line primitives.
    Line* knownLine = nullptr;
    int64_t knownNumber = 0;
    int64_t hiddenAbove = -1; // lines above a narrowed region; -1 until counted

    int64_t lastSeq() const { return (int64_t)(firstSeq + groups.size()) - 1; }
    Group& at(int64_t seq) { return groups[(size_t)(seq - (int64_t)firstSeq)]; }
    int64_t stateBefore(int64_t seq)
    {
        return seq == (int64_t)firstSeq ? baseState : at(seq - 1).state;
    }
    int64_t currentState() const { return groups.empty() ? baseState : groups.back().state; }
};

namespace
{

UndoState& u = undoState;

UndoLog* logOf(Buffer* b)
{
    if (!b->undo) {
        b->undo = new (std::nothrow) UndoLog;
        if (b->undo) {
            b->undo->baseState = u.nextState++;
            b->undo->savedState = (b->flags & BUFFER_CHANGED) ? -1 : b->undo->baseState;
        }
    }
    return b->undo;
}

int64_t groupCost(const Group& g)
{
    return g.records.size + GROUP_OVERHEAD;
}

void finishPending(UndoLog& log)
{
    if (!log.hasPending)
        return;
    Group& g = *log.last;
    int64_t before = g.records.size;
    const Change& c = log.pending;
    if (!encode(g.records, c.at, c.old.data(), c.old.size(), c.added))
        log.broken = true; // out of memory: the history is dropped at the next change
    log.bytes += g.records.size - before - (int64_t)log.pending.old.size();
    log.lastJoinable = false;
    if (log.pending.old.capacity() > 4096)
        std::string().swap(log.pending.old);
    log.pending.old.clear();
    log.hasPending = false;
}

void clearLog(UndoLog& log)
{
    log.groups.clear();
    log.last = nullptr;
    log.lastJoinable = false;
    log.firstSeq = 0;
    log.hasPending = false;
    log.pending.old.clear();
    log.bytes = 0;
    log.open = false;
    log.walkEnd = log.walkNext = -1;
    log.redoable.clear();
}

// Drops the oldest groups while the history is over its limit, keeping the last.
void dropOldest(UndoLog& log)
{
    while (log.bytes > undoLimit && log.groups.size() > 1 && !log.applying) {
        log.bytes -= groupCost(log.groups.front());
        log.baseState = log.groups.front().state;
        log.groups.pop_front();
        ++log.firstSeq;
    }
}

// The first line of the ring and its number.
std::pair<Line*, int64_t> ringStart(UndoLog& log, Buffer* b)
{
    if (log.hiddenAbove < 0) {
        log.hiddenAbove = 0;
        if ((b->flags & BUFFER_NARROWED) && b->narrowTop)
            for (Line* l = b->narrowTop; l; l = l->next)
                ++log.hiddenAbove;
    }
    return {firstLine(b), log.hiddenAbove + 1};
}

// The number of `line` of b, walking out from the last line known and in
// from the start at the same time.
int64_t numberOf(UndoLog& log, Buffer* b, Line* line)
{
    Line* header = b->headerLine;
    auto [start, startNumber] = ringStart(log, b);
    if (log.knownLine == line)
        return log.knownNumber;
    Line* fromStart = start;
    int64_t n = startNumber;
    Line* up = log.knownLine;
    Line* down = log.knownLine;
    int64_t known = log.knownNumber;
    for (int64_t step = 1;; ++step) {
        if (fromStart == line) {
            known = n;
            break;
        }
        if (up) {
            up = up == header ? nullptr : up->next;
            if (up == line) {
                known += step;
                break;
            }
        }
        if (down) {
            down = down == start ? nullptr : down->prev;
            if (down == line) {
                known -= step;
                break;
            }
        }
        if (fromStart == header)
            return -1; // not a line of b
        fromStart = fromStart->next;
        ++n;
    }
    log.knownLine = line;
    log.knownNumber = known;
    return known;
}

// The line of b numbered `number`, or null when it is not in the ring.
Line* lineNumbered(UndoLog& log, Buffer* b, int64_t number)
{
    auto [line, n] = ringStart(log, b);
    if (log.knownLine && std::abs(log.knownNumber - number) < number - n) {
        line = log.knownLine;
        n = log.knownNumber;
    }
    if (number < n && line == firstLine(b))
        return nullptr;
    while (n > number) {
        line = line->prev;
        --n;
    }
    while (n < number) {
        if (line == b->headerLine)
            return nullptr;
        line = line->next;
        ++n;
    }
    log.knownLine = line;
    log.knownNumber = n;
    return line;
}

bool recording(Buffer* b)
{
    if (undoLimit <= 0)
        return false;
    UndoLog* log = b->undo;
    if (log && log->broken && !log->applying) {
        clearLog(*log);
        log->baseState = u.nextState++;
        log->savedState = -1;
        log->broken = false;
    }
    return !log || (!log->replaying && log->offSerial != u.serial);
}

// The group that takes the changes of the command now running.
Group* currentGroup(UndoLog& log)
{
    if (log.open && log.last->serial == u.serial)
        return log.last;
    finishPending(log);
    log.lastJoinable = false;
    if (log.last)
        log.last->records.close();
    log.lastJoinable = false;
    try {
        log.groups.push_back(Group{u.serial, u.nextState++, PLAIN, {}});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    log.bytes += GROUP_OVERHEAD;
    log.last = &log.groups.back();
    log.open = true;
    return log.last;
}

// A change about to be made, before it is kept.
struct NewChange {
    Place at;
    const unsigned char* old;
    size_t oldLength;
    int64_t added;
    Place end; // where the added text will end
};

// Whether c, just before the text changes, joins the pending change of the
// group: made inside the text the pending change put in, or just after or
// before it.
enum class Join { NONE, INSIDE, AFTER, BEFORE };

Join joinOf(Place at, Place end, const NewChange& c, Place oldEnd)
{
    if (at <= c.at && oldEnd <= end)
        return Join::INSIDE;
    if (c.at == end)
        return Join::AFTER;
    if (oldEnd == at)
        return Join::BEFORE;
    return Join::NONE;
}

bool joinPending(UndoLog& log, const NewChange& c)
{
    if (!log.hasPending)
        return false;
    Change& p = log.pending;
    if (p.end < c.at)
        return false; // past the change before it, as a replace-all goes
    Place oldEnd = endOf(c.at, c.old, c.oldLength);
    auto* old = reinterpret_cast<const char*>(c.old);
    switch (joinOf(p.at, p.end, c, oldEnd)) {
    case Join::INSIDE:
        p.added += c.added - (int64_t)c.oldLength;
        p.end = afterInsertion(afterRemoval(p.end, c.at, oldEnd), c.at, c.end);
        return true;
    case Join::AFTER:
        p.old.append(old, c.oldLength);
        p.added += c.added;
        p.end = c.end;
        return true;
    case Join::BEFORE:
        p.old.insert(0, old, c.oldLength);
        p.added += c.added;
        p.end = afterInsertion(afterRemoval(p.end, c.at, oldEnd), c.at, c.end);
        p.at = c.at;
        return true;
    case Join::NONE:
        break;
    }
    return false;
}

// Takes the last record back out of its block into `pending`, to grow there.
void reopenLast(UndoLog& log)
{
    log.pending.at = log.lastAt;
    log.pending.old.assign(log.lastOld, log.lastOldLength);
    log.pending.added = log.lastAdded;
    log.pending.end = log.lastEnd;
    Records& records = log.last->records;
    records.blocks.back().used -= log.lastSize;
    records.size -= (int64_t)log.lastSize;
    log.bytes += (int64_t)log.lastOldLength - (int64_t)log.lastSize;
    log.hasPending = true;
    log.lastJoinable = false;
}

// Keeps c: joined to the change before it where it can, else as a record of its own.
void keep(UndoLog& log, const NewChange& c)
{
    if (log.hasPending) {
        if (joinPending(log, c)) {
            log.bytes += (int64_t)c.oldLength;
            return;
        }
        finishPending(log);
    } else if (log.lastJoinable && !(log.lastEnd < c.at) &&
               joinOf(log.lastAt, log.lastEnd, c, endOf(c.at, c.old, c.oldLength)) != Join::NONE) {
        reopenLast(log);
        joinPending(log, c);
        log.bytes += (int64_t)c.oldLength;
        return;
    }
    Records& records = log.last->records;
    size_t size = encode(records, c.at, reinterpret_cast<const char*>(c.old), c.oldLength, c.added,
                         &log.lastOld);
    if (!size) {
        log.broken = true;
        return;
    }
    log.bytes += (int64_t)size;
    log.lastJoinable = true;
    log.lastSize = size;
    log.lastAt = c.at;
    log.lastEnd = c.end;
    log.lastOldLength = c.oldLength;
    log.lastAdded = c.added;
}

// Asks whether a change too large for the history may go ahead; when it may,
// the history is dropped and this command goes on unrecorded.
bool allowTooLarge(UndoLog& log)
{
    if (!askUndoTooLarge || askUndoTooLarge() != TRUE)
        return false;
    clearLog(log);
    log.baseState = u.nextState++;
    log.savedState = -1;
    log.offSerial = u.serial;
    return true;
}

// Makes room for `bytes` more: the oldest groups go, then a last group of an
// earlier command; past that the user decides.
bool makeRoom(UndoLog& log, int64_t bytes)
{
    if (log.applying || log.bytes + bytes <= undoLimit)
        return true;
    dropOldest(log);
    bool lastIsThisCommand =
        log.open && !log.groups.empty() && log.groups.back().serial == u.serial;
    if (!lastIsThisCommand && log.bytes + bytes > undoLimit && !log.groups.empty()) {
        finishPending(log);
        int64_t base = log.groups.back().state;
        int64_t saved = log.savedState;
        clearLog(log);
        log.baseState = base;
        log.savedState = saved;
    }
    if (log.bytes + bytes <= undoLimit)
        return true;
    return allowTooLarge(log);
}

// Where a change of currentBuffer's line is kept: its log (null when nothing
// is recorded), the line's number and the group. False when the user refused
// a change too large to undo.
struct Target {
    UndoLog* log = nullptr;
    int64_t number = 0;
};

// With `forJournal` the line's number is found even when nothing is recorded.
bool prepare(Line* line, size_t oldLength, Target& t, bool forJournal)
{
    Buffer* b = currentBuffer;
    t.log = nullptr;
    t.number = -1;
    bool recorded = recording(b);
    if (!recorded && !forJournal)
        return true;
    UndoLog* log = logOf(b);
    if (!log)
        return true;
    if (recorded && !makeRoom(*log, (int64_t)oldLength))
        return false;
    t.number = numberOf(*log, b, line);
    if (t.number < 0 || !recorded)
        return true;
    Group* g = currentGroup(*log);
    if (!g)
        return true;
    if (g->state == log->savedState)
        g->state = u.nextState++;
    t.log = log;
    return true;
}

// Keeps a change prepared for: `oldLength` characters at `offset` of the
// target's line became `added` characters ending `endBreaks` lines below, at
// endOffset.
bool keepAt(const Target& t, int32_t offset, const unsigned char* old, size_t oldLength,
            int64_t added, int64_t endBreaks, int32_t endOffset)
{
    try {
        keep(*t.log,
             {{t.number, offset}, old, oldLength, added, {t.number + endBreaks, endOffset}});
    } catch (const std::bad_alloc&) {
        t.log->broken = true;
        return allowTooLarge(*t.log);
    }
    return true;
}

const AddedText NOTHING_ADDED = {nullptr, 0, false};

// Records in currentBuffer the change of `oldLength` characters at (line,
// offset) into `added` characters ending at `end`, and tells the journal
// (unless `journal` is false) what they are once the history has it.
bool record(Line* line, int32_t offset, const unsigned char* old, size_t oldLength, int64_t added,
            int64_t endBreaks, int32_t endOffset, const AddedText& text = NOTHING_ADDED,
            bool journal = true)
{
    journal = journal && journalChange;
    Target t;
    if (!prepare(line, oldLength, t, journal))
        return false;
    if (t.log && !keepAt(t, offset, old, oldLength, added, endBreaks, endOffset))
        return false;
    if (journal && t.number > 0)
        journalChange(currentBuffer, t.number, offset, (int64_t)oldLength, text, added, false);
    return true;
}

} // namespace

void undoBoundary()
{
    Buffer* b = currentBuffer;
    if (u.typedNow > 0 && b && b->undo && !b->undo->groups.empty() &&
        b->undo->groups.back().serial == u.serial) {
        bool sameRun = u.runBuffer == b && u.runGroup == b->undo->lastSeq();
        u.runLength = (sameRun ? u.runLength : 0) + u.typedNow;
        u.runBuffer = b;
        u.runGroup = b->undo->lastSeq();
        u.runWord = u.typedWord;
        u.runSerial = u.serial;
    } else {
        u.runBuffer = nullptr;
    }
    u.typedNow = 0;
    ++u.serial;
}

void undoTyping(int n, bool wordCharacter)
{
    Buffer* b = currentBuffer;
    UndoLog* log = b->undo;
    bool continues = u.typedNow == 0 && u.runBuffer == b && u.runSerial + 1 == u.serial && log &&
                     !log->groups.empty() && u.runGroup == log->lastSeq() &&
                     log->groups.back().kind == PLAIN &&
                     log->groups.back().state != log->savedState && u.runLength + n <= TYPING_RUN &&
                     !(wordCharacter && !u.runWord);
    if (continues) {
        log->groups.back().serial = u.serial;
        log->open = true;
    } else if (u.typedNow == 0) {
        u.runBuffer = nullptr;
    }
    u.typedNow += n;
    u.typedWord = wordCharacter;
}

bool undoRoom(int64_t bytes)
{
    Buffer* b = currentBuffer;
    if (!recording(b) || bytes <= 0)
        return true;
    UndoLog* log = logOf(b);
    return !log || makeRoom(*log, bytes);
}

bool undoRecordInsert(Line* at, int32_t offset, int64_t length, int64_t breaks, int32_t endOffset,
                      AddedText added)
{
    return record(at, offset, nullptr, 0, length, breaks, endOffset, added);
}

bool undoRecordDelete(Line* at, int32_t offset, const unsigned char* text, int32_t length)
{
    return record(at, offset, text, (size_t)length, 0, 0, offset);
}

bool undoRecordDeleteBreak(Line* at)
{
    static const unsigned char lineBreak = '\n';
    return record(at, at->used, &lineBreak, 1, 0, 0, at->used);
}

bool undoRecordOverwrite(Line* at, int32_t offset, const unsigned char* old,
                         const unsigned char* fresh, int32_t length)
{
    // Only the runs that differ are kept: a replacement spliced over a line's
    // span of matches leaves the text between them as it was. Runs closer
    // than a record's own cost stay one.
    // The journal takes the same runs, once the history has them all.
    constexpr int32_t JOIN_GAP = 8;
    bool journal = journalChange != nullptr;
    Target t;
    if (!prepare(at, (size_t)length, t, journal))
        return false;
    journal = journal && t.number > 0;
    for (int pass = t.log ? 0 : 1; pass < (journal ? 2 : 1); ++pass)
        for (int32_t i = 0; i < length;) {
            if (old[i] == fresh[i]) {
                ++i;
                continue;
            }
            int32_t start = i;
            int32_t end = i + 1; // just after the last differing byte of the run
            for (i = end; i < length && i - end < JOIN_GAP; ++i)
                if (old[i] != fresh[i])
                    end = i + 1;
            if (pass == 0 && !keepAt(t, offset + start, old + start, (size_t)(end - start),
                                     end - start, 0, offset + end))
                return false;
            if (pass == 1)
                journalChange(currentBuffer, t.number, offset + start, end - start,
                              {reinterpret_cast<const char*>(fresh) + start, 0, false}, end - start,
                              false);
            i = end;
        }
    return true;
}

bool undoRecordReplace(Line* at, int32_t offset, const unsigned char* old, int32_t oldLength,
                       const char* fresh, int32_t freshLength)
{
    return record(at, offset, old, (size_t)oldLength, freshLength, 0, offset + freshLength,
                  {fresh, 0, false});
}

bool undoRecordRemoveLine(Line* at)
{
    Buffer* b = currentBuffer;
    if (!recording(b) && !journalChange)
        return true;
    std::string text(reinterpret_cast<const char*>(at->text), (size_t)at->used);
    text += '\n';
    return record(at, 0, reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0, 0, 0);
}

void undoLinkedBefore(Buffer* b, Line* line, Line* before)
{
    UndoLog* log = b->undo;
    if (!log || !log->knownLine)
        return;
    (void)line;
    if (before == log->knownLine)
        ++log->knownNumber;
    else if (before != log->knownLine->next)
        log->knownLine = nullptr;
}

void undoUnlinking(Buffer* b, Line* line)
{
    UndoLog* log = b->undo;
    if (!log || !log->knownLine)
        return;
    if (line == log->knownLine)
        log->knownLine = line->next;
    else if (line->next == log->knownLine)
        --log->knownNumber;
    else if (line->prev != log->knownLine)
        log->knownLine = nullptr;
}

void undoReplaced(Buffer* b, Line* old, Line* fresh)
{
    UndoLog* log = b->undo;
    if (log && log->knownLine == old)
        log->knownLine = fresh;
}

void undoRingChanged(Buffer* b)
{
    if (UndoLog* log = b->undo) {
        log->knownLine = nullptr;
        log->hiddenAbove = -1;
    }
}

bool undoBeforeRead(Buffer* b)
{
    bool hasText = firstLine(b) != b->headerLine;
    UndoLog* log = b->undo;
    if (!recording(b) || (b->flags & BUFFER_NARROWED) ||
        (!hasText && (!log || log->groups.empty()))) {
        undoForget(b);
        return true;
    }
    std::string text;
    try {
        for (Line* l = firstLine(b); l != b->headerLine; l = l->next) {
            text.append(reinterpret_cast<const char*>(l->text), (size_t)l->used);
            text += '\n';
        }
    } catch (const std::bad_alloc&) {
        std::string().swap(text);
        Buffer* current = currentBuffer;
        currentBuffer = b;
        bool allowed = askUndoTooLarge && askUndoTooLarge() == TRUE;
        currentBuffer = current;
        if (allowed)
            undoForget(b);
        return allowed;
    }
    if (b->undo)
        finishPending(*b->undo); // the new text read is counted into this change alone
    Buffer* current = currentBuffer;
    currentBuffer = b;
    // The journal is not told: the text read replaces its journal as a whole.
    bool allowed = undoRoom((int64_t)text.size()) &&
                   record(firstLine(b), 0, reinterpret_cast<const unsigned char*>(text.data()),
                          text.size(), 0, 0, 0, NOTHING_ADDED, false);
    currentBuffer = current;
    if (b->undo)
        b->undo->knownLine = nullptr;
    return allowed;
}

void undoAfterRead(Buffer* b)
{
    UndoLog* log = b->undo;
    if (log && !log->hasPending && log->lastJoinable)
        reopenLast(*log);
    if (log && log->hasPending && recording(b) && log->open &&
        log->groups.back().serial == u.serial) {
        // The deletion of the old text, recorded before reading, takes the new text.
        int64_t length = 0;
        int64_t lines = 0;
        for (Line* l = firstLine(b); l != b->headerLine; l = l->next) {
            length += l->used + 1;
            ++lines;
        }
        log->pending.added = length;
        log->pending.end = {1 + lines, 0};
    }
    if (log)
        log->knownLine = nullptr;
    undoMarkSaved(b);
}

void undoLinesInserted(Buffer* b, Line* first, Line* last)
{
    int64_t length = 0;
    int64_t lines = 0;
    for (Line* l = first;; l = l->next) {
        length += l->used + 1;
        ++lines;
        if (l == last)
            break;
    }
    Buffer* current = currentBuffer;
    currentBuffer = b;
    if (b->undo)
        b->undo->knownLine = nullptr;
    if (recording(b) || journalChange)
        if (UndoLog* log = logOf(b)) {
            int64_t number = numberOf(*log, b, first);
            log->knownLine = nullptr;
            if (number > 0 && journalChange) {
                std::string text;
                for (Line* l = first;; l = l->next) {
                    text.append(reinterpret_cast<const char*>(l->text), (size_t)l->used);
                    text += '\n';
                    if (l == last)
                        break;
                }
                journalChange(b, number, 0, 0, {text.data(), 0, false}, length, true);
            }
            if (number > 0 && recording(b))
                if (Group* g = currentGroup(*log)) {
                    if (g->state == log->savedState)
                        g->state = u.nextState++;
                    keep(*log, {{number, 0}, nullptr, 0, length, {number + lines, 0}});
                }
        }
    currentBuffer = current;
}

void undoMarkSaved(Buffer* b)
{
    if (UndoLog* log = logOf(b))
        log->savedState = log->currentState();
    if (u.runBuffer == b)
        u.runBuffer = nullptr;
}

int64_t undoSavedState(Buffer* b)
{
    UndoLog* log = logOf(b);
    return log ? log->savedState : -1;
}

void undoSetSavedState(Buffer* b, int64_t state)
{
    if (UndoLog* log = logOf(b))
        log->savedState = state;
}

void undoForget(Buffer* b)
{
    UndoLog* log = b->undo;
    if (!log)
        return;
    clearLog(*log);
    log->baseState = u.nextState++;
    log->savedState = (b->flags & BUFFER_CHANGED) ? -1 : log->baseState;
    log->knownLine = nullptr;
    log->hiddenAbove = -1;
    if (u.runBuffer == b)
        u.runBuffer = nullptr;
}

void undoFree(Buffer* b)
{
    delete b->undo;
    b->undo = nullptr;
    if (u.runBuffer == b)
        u.runBuffer = nullptr;
}

int64_t undoMemory(const Buffer* b)
{
    return b->undo ? b->undo->bytes : 0;
}

int64_t undoSteps(const Buffer* b)
{
    return b->undo ? (int64_t)b->undo->groups.size() : 0;
}

namespace
{

// Puts dot of currentWindow at `at`; false when that place is not in the ring.
bool moveDot(UndoLog& log, Place at)
{
    Line* line = lineNumbered(log, currentBuffer, at.line);
    if (!line || at.offset < 0 || at.offset > line->used ||
        (line == currentBuffer->headerLine && at.offset != 0))
        return false;
    currentWindow->dotLine = line;
    currentWindow->dotOffset = at.offset;
    return true;
}

// Takes out the `count` characters after dot, whole lines at a time where it can.
bool removeCharacters(int64_t count)
{
    while (count > 0) {
        Line* line = currentWindow->dotLine;
        int32_t d = currentWindow->dotOffset;
        if (line == currentBuffer->headerLine)
            return false;
        if (d == 0 && count > line->used) {
            count -= line->used + 1;
            if (lineRemove(line) != TRUE)
                return false;
            continue;
        }
        int32_t chunk = (int32_t)std::min<int64_t>(count, line->used - d);
        if (lineDelete(chunk > 0 ? chunk : 1, false) != TRUE)
            return false;
        count -= chunk > 0 ? chunk : 1;
    }
    return true;
}

// Puts text in at dot: its inner lines as whole lines, so that a long text
// costs its length.
bool insertText(const unsigned char* text, size_t length)
{
    auto* s = reinterpret_cast<const char*>(text);
    const char* end = s + length;
    const char* brk = static_cast<const char*>(memchr(s, '\n', length));
    if (!brk) {
        if (length && currentWindow->dotLine == currentBuffer->headerLine)
            return false; // text after the last line break cannot be
        return lineInsertText(s, (int32_t)length) == TRUE;
    }
    if (currentWindow->dotLine != currentBuffer->headerLine) {
        if (lineInsertText(s, (int32_t)(brk - s)) != TRUE || lineNewline() != TRUE)
            return false;
        s = brk + 1;
    }
    for (;;) {
        brk = static_cast<const char*>(memchr(s, '\n', (size_t)(end - s)));
        if (!brk)
            break;
        if (lineInsertLine(s, (int32_t)(brk - s)) != TRUE)
            return false;
        s = brk + 1;
    }
    if (s == end)
        return true;
    if (currentWindow->dotLine == currentBuffer->headerLine)
        return false;
    return lineInsertText(s, (int32_t)(end - s)) == TRUE;
}

// Undoes one record at dot: the text it added goes, its old text comes back.
// Text of the same length within one line is written over in place, so that
// a line keeps its record and its room (a replace-all undone moves nothing).
bool putBack(const Record& r)
{
    Line* line = currentWindow->dotLine;
    int32_t at = currentWindow->dotOffset;
    if (r.added > 0 && r.added == (int64_t)r.oldLength && line != currentBuffer->headerLine &&
        r.added <= line->used - at && !memchr(r.old, '\n', r.oldLength))
        return lineOverwriteAt(line, at, r.old, (int32_t)r.oldLength) == TRUE;
    return removeCharacters(r.added) && insertText(r.old, r.oldLength);
}

enum class Applied { DONE, OUTSIDE, FAILED };

// Undoes each change of the group numbered `seq`, last first; the changes it
// makes are recorded in the group at the end of the log. `where` is the place
// of the earliest change.
Applied applyInverse(UndoLog& log, int64_t seq, Place& where)
{
    const auto& blocks = log.at(seq).records.blocks;
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        auto* start = reinterpret_cast<const unsigned char*>(block->data.get());
        const unsigned char* end = start + block->used;
        while (end > start) {
            Record r = decodeBackward(end);
            if (!moveDot(log, r.at))
                return Applied::OUTSIDE;
            if (!putBack(r))
                return Applied::FAILED;
            where = r.at;
        }
    }
    return Applied::DONE;
}

// Takes back what a failed step did: its group's changes undone unrecorded, the group gone.
void takeBack(UndoLog& log)
{
    finishPending(log);
    Place ignored{};
    log.replaying = true;
    applyInverse(log, log.lastSeq(), ignored);
    log.replaying = false;
    log.bytes -= groupCost(log.groups.back());
    log.groups.pop_back();
    log.last = log.groups.empty() ? nullptr : &log.groups.back();
    log.lastJoinable = false;
}

// Undoes the group numbered `seq`, making a group of `kind` that names the text before it.
UndoOutcome invert(UndoLog& log, int64_t seq, GroupKind kind)
{
    int64_t stateAfter = log.stateBefore(seq);
    log.groups.push_back(Group{u.serial, stateAfter, kind, {}});
    log.last = &log.groups.back();
    log.lastJoinable = false;
    log.bytes += GROUP_OVERHEAD;
    log.open = true;
    log.applying = true;
    Place where = {0, 0};
    Applied applied = applyInverse(log, seq, where);
    finishPending(log);
    log.lastJoinable = false;
    log.groups.back().records.close();
    log.open = false;
    if (applied != Applied::DONE) {
        takeBack(log);
        log.applying = false;
        return applied == Applied::OUTSIDE ? UndoOutcome::OUTSIDE_NARROWING : UndoOutcome::FAILED;
    }
    log.groups.back().state = stateAfter;
    log.applying = false;
    moveDot(log, where);
    dropOldest(log);
    return UndoOutcome::DONE;
}

} // namespace

UndoOutcome undoStep(bool redo)
{
    UndoLog* log = currentBuffer->undo;
    if (log && log->broken)
        recording(currentBuffer); // drops what can no longer be undone whole
    if (!log || log->groups.empty())
        return UndoOutcome::NOTHING;
    finishPending(*log);
    log->open = false;
    if (u.runBuffer == currentBuffer)
        u.runBuffer = nullptr;
    bool walking = log->walkEnd >= 0 && log->walkEnd == log->lastSeq();
    if (!redo) {
        if (!walking) {
            log->walkNext = log->lastSeq();
            log->redoable.clear();
        }
        if (log->walkNext < (int64_t)log->firstSeq)
            return UndoOutcome::NOTHING;
        int64_t taken = log->walkNext;
        UndoOutcome outcome = invert(*log, taken, UNDOING);
        if (outcome != UndoOutcome::DONE)
            return outcome;
        log->redoable.emplace_back(log->lastSeq(), taken);
        log->walkNext = taken - 1;
        log->walkEnd = log->lastSeq();
        return outcome;
    }
    if (!walking || log->redoable.empty())
        return UndoOutcome::NOTHING;
    auto [undoGroup, taken] = log->redoable.back();
    if (undoGroup < (int64_t)log->firstSeq) {
        log->redoable.clear();
        return UndoOutcome::NOTHING;
    }
    UndoOutcome outcome = invert(*log, undoGroup, REDOING);
    if (outcome != UndoOutcome::DONE)
        return outcome;
    log->redoable.pop_back();
    log->walkNext = taken;
    log->walkEnd = log->lastSeq();
    return outcome;
}

bool undoAtSavedText()
{
    UndoLog* log = currentBuffer->undo;
    return log && log->currentState() == log->savedState;
}

void undoSizeChanged()
{
    undoLimit = int64_t(undoSize) << 20;
    for (Buffer* b = firstBuffer; b; b = b->next)
        if (b->undo) {
            if (undoLimit == 0)
                undoForget(b);
            else
                dropOldest(*b->undo);
        }
}

void undoTeardown()
{
    for (Buffer* b = firstBuffer; b; b = b->next)
        undoFree(b);
    undoState = UndoState{};
}

} // namespace tovelin
