/*
 * Turns a journal into bytes and back: a header, then batches of change records, each batch with
 * its length in front and a checksum behind. The writing half builds strings for the header, for
 * single records and for the frame of a batch. parseJournal checks those frames and gathers the
 * records of the good batches into one run of bytes, which replayChanges then applies in order to
 * the base text. Records give places as line and byte offset in the text as the earlier records
 * left it, so they can't be reordered or skipped. GapText holds the text during the replay.
 */
#include "file/journal_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tovelin
{

namespace
{

// Journals of the second form, which an editor of before may have left, sum
// their batches a byte at a time; the third sums eight bytes at a time.
const char MAGIC[] = "tovelin journal 3\n";
const char MAGIC_BYTEWISE[] = "tovelin journal 2\n";
constexpr char BATCH = 'C';

// Still needed to read journals that start with MAGIC_BYTEWISE. Both constants are part of that
// form: with others, its batches would fail their sums and be dropped.
uint32_t bytewiseChecksum(const char* p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)p[i]) * 16777619u;
    return h;
}

// Shifts with xor and multiplications by odd numbers can each be undone, so two different inputs
// never give the same 64-bit output.
uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

// Four sums of eight-byte words side by side, so that a batch of megabytes
// costs what reading it does: a multiply each word, with no sum waiting on
// another. Each step is one to one on its sum, so any one changed word
// changes the result.
uint32_t checksum(const char* p, size_t n)
{
    constexpr uint64_t K = 0x9e3779b97f4a7c15ull;
    uint64_t h[4] = {1, 2, 3, 4};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t w;
            // memcpy because p need not be aligned for a uint64_t. The word is taken in the
            // machine's own byte order, so the sum depends on that order too.
            memcpy(&w, p + i + 8 * lane, 8);
            h[lane] = (h[lane] ^ w) * K;
        }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h[0] = (h[0] ^ w) * K;
    }
    // The last 0 to 7 bytes, filled up with zeros. A tail of "a" and one of "a" and a zero byte
    // give the same word here; the length mixed in below tells them apart.
    uint64_t rest = 0;
    memcpy(&rest, p + i, n - i);
    h[1] = (h[1] ^ rest) * K;
    uint64_t x = mix(n);
    for (uint64_t lane : h)
        x = mix(x ^ lane);
    return (uint32_t)(x ^ (x >> 32));
}

// A text with a gap at the place of the last change, so that changes made
// one after another down the text cost what they move and not the whole text.
struct GapText {
    // The text is bytes[0, gap) followed by bytes[gapEnd, end); what lies between is spare room
    // with no meaning. line and column must describe the gap's place whenever moveTo is called,
    // since it counts from there.
    std::string bytes;
    size_t gap = 0;     // where the gap starts
    size_t gapEnd = 0;  // where the text after it starts
    int64_t line = 1;   // of the gap
    int64_t column = 0; // of the gap, from its line's start

    explicit GapText(std::string text) : bytes(std::move(text)), gapEnd(0)
    {
        size_t size = bytes.size();
        bytes.insert(0, size / 8 + 64, '\0');
        gapEnd = bytes.size() - size;
    }
    size_t after() const { return bytes.size() - gapEnd; }
    std::string following(size_t n) const { return bytes.substr(gapEnd, n); }
    // Shifts only the bytes between the old and the new place to the other side of the gap;
    // memmove, as the two ranges may overlap. It leaves line and column alone, so the caller has
    // to set them.
    void moveGap(size_t to) // to: a position in the text without the gap
    {
        if (to < gap) {
            size_t n = gap - to;
            memmove(&bytes[gapEnd - n], &bytes[to], n);
            gap -= n;
            gapEnd -= n;
        } else if (to > gap) {
            size_t n = to - gap;
            memmove(&bytes[gap], &bytes[gapEnd], n);
            gap += n;
            gapEnd += n;
        }
    }
    // Finds the line by counting breaks from the gap, down or up, and not from the start of the
    // text. False when the line isn't there or the offset would pass the line's end; the gap may
    // have moved by then.
    bool moveTo(uint64_t toLine, uint64_t offset)
    {
        if (toLine < 1)
            return false;
        size_t start; // of the line, in the text without the gap
        if ((int64_t)toLine == line) {
            // With the gap at 10 and column 4, the line starts at 6.
            start = gap - (size_t)column;
        } else if ((int64_t)toLine > line) {
            const char* p = bytes.data() + gapEnd;
            const char* end = bytes.data() + bytes.size();
            for (uint64_t left = toLine - (uint64_t)line; left > 0; --left) {
                p = static_cast<const char*>(memchr(p, '\n', (size_t)(end - p)));
                if (!p)
                    return false;
                // Just past a break is a line start even at the end of the text, so the place
                // after the last line can be reached and appended to.
                ++p;
            }
            start = gap + (size_t)(p - (bytes.data() + gapEnd));
        } else {
            const char* p = bytes.data() + gap - column; // the start of the gap's line
            for (uint64_t left = (uint64_t)line - toLine; left > 0; --left) {
                --p; // the break that ends the line above
                while (p > bytes.data() && p[-1] != '\n')
                    --p;
            }
            start = (size_t)(p - bytes.data());
        }
        // First to the line's start, so that the whole line lies in one piece after the gap and
        // the offset can be checked there.
        moveGap(start);
        line = (int64_t)toLine;
        column = 0;
        if (offset > after() || memchr(bytes.data() + gapEnd, '\n', (size_t)offset))
            return false;
        moveGap(start + (size_t)offset);
        column = (int64_t)offset;
        return true;
    }
    // Removing is only widening the gap over the bytes after it, line breaks included. The gap's
    // own line and column stay the same.
    bool remove(uint64_t n)
    {
        if (n > after())
            return false;
        gapEnd += (size_t)n;
        return true;
    }
    // s must not point into bytes, which may be reallocated here. The room added grows with the
    // text, so a long run of insertions seldom has to make more.
    void insert(const char* s, size_t n)
    {
        if (gapEnd - gap < n) {
            size_t room = n + bytes.size() / 4 + 64;
            bytes.insert(gap, room, '\0');
            gapEnd += room;
        }
        memcpy(&bytes[gap], s, n);
        gap += n;
        for (const char* p = s;
             (p = static_cast<const char*>(memchr(p, '\n', n - (size_t)(p - s)))); ++p) {
            ++line;
            // Counts from the last break: for "ab\ncd" the break at 2 gives -3, and the 5 added
            // below makes column 2, the length of "cd". Without a break the column just grows by
            // n.
            column = -(int64_t)(p - s) - 1;
        }
        column += (int64_t)n;
    }
    std::string take()
    {
        bytes.erase(gap, gapEnd - gap);
        return std::move(bytes);
    }
};

} // namespace

// Seven bits a byte, lowest first, the high bit set on all but the last: 300 becomes AC 02.
void putVarint(std::string& out, uint64_t v)
{
    while (v >= 0x80) {
        out += (char)(v | 0x80);
        v >>= 7;
    }
    out += (char)v;
}

// False when the bytes end within a number or when ten bytes go by without a last one. p has moved
// on even then, so a caller can't try again from it.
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

void appendChange(std::string& out, int64_t line, int32_t offset, int64_t removed,
                  const char* added, int64_t addedLength)
{
    putVarint(out, (uint64_t)line);
    putVarint(out, (uint64_t)offset);
    putVarint(out, (uint64_t)removed);
    putVarint(out, (uint64_t)addedLength);
    out.append(added, (size_t)addedLength);
}

void appendCopy(std::string& out, int64_t line, int32_t offset, int64_t fromLine,
                int32_t fromOffset, int64_t length)
{
    // Lines count from 1, so a 0 where a change has its line marks a copy. The order of the five
    // numbers is the one replayChanges reads.
    putVarint(out, 0);
    for (int64_t v : {line, (int64_t)offset, fromLine, (int64_t)fromOffset, length})
        putVarint(out, (uint64_t)v);
}

std::string journalHeaderBytes(const JournalHeader& h)
{
    std::string out = MAGIC;
    out += "pid " + std::to_string(h.pid) + "\n";
    out += "boot " + encodeJournalName(h.boot) + "\n";
    out += "start " + std::to_string(h.processStart) + "\n";
    out += "time " + std::to_string(h.started) + "\n";
    out += "subject " + encodeJournalName(h.subject) + "\n";
    if (h.hasBase) {
        char line[160];
        snprintf(line, sizeof line, "base %lld %lld %lld %016llx\n", h.baseSize, h.baseSeconds,
                 h.baseNanoseconds, (unsigned long long)h.baseHash);
        out += line;
    }
    if (h.hasText) {
        // The text goes in raw, with its length in front, so a line "changes" within it can't end
        // the header.
        out += "text " + std::to_string(h.text.size()) + "\n";
        out += h.text;
    }
    out += "changes\n";
    return out;
}

// Needs only the length, so the head, the records and the tail can be written one after another
// without joining them.
std::string journalBatchHead(size_t length)
{
    std::string out(1, BATCH);
    putVarint(out, length);
    return out;
}

std::string journalBatchTail(const std::string& records)
{
    uint32_t sum = checksum(records.data(), records.size());
    std::string out;
    // Lowest byte first, as parseJournal puts it together again.
    for (int i = 0; i < 4; ++i)
        out += (char)(sum >> (8 * i));
    return out;
}

std::string journalBatch(const std::string& records)
{
    return journalBatchHead(records.size()) + records + journalBatchTail(records);
}

// False means the header is unusable: wrong first line, no "changes" line, a text cut short or no
// subject. A damaged batch is no failure: reading stops there and the batches before it are kept.
// Unknown header keys are skipped.
bool parseJournal(const std::string& bytes, ParsedJournal& out)
{
    out = ParsedJournal{};
    bool bytewise = bytes.compare(0, sizeof MAGIC_BYTEWISE - 1, MAGIC_BYTEWISE) == 0;
    // p below skips the first line by the length of MAGIC, whichever of the two was found.
    static_assert(sizeof MAGIC == sizeof MAGIC_BYTEWISE);
    if (!bytewise && bytes.compare(0, sizeof MAGIC - 1, MAGIC) != 0)
        return false;
    size_t p = sizeof MAGIC - 1;
    JournalHeader& h = out.header;
    for (;;) {
        size_t end = bytes.find('\n', p);
        if (end == std::string::npos)
            return false;
        std::string line = bytes.substr(p, end - p);
        p = end + 1;
        if (line == "changes")
            break;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        const char* value = space == std::string::npos ? "" : line.c_str() + space + 1;
        if (key == "pid") {
            h.pid = atol(value);
        } else if (key == "boot") {
            h.boot = decodeJournalName(value);
        } else if (key == "start") {
            h.processStart = atoll(value);
        } else if (key == "time") {
            h.started = atoll(value);
        } else if (key == "subject") {
            h.subject = decodeJournalName(value);
        } else if (key == "base") {
            unsigned long long hash = 0;
            // All four numbers must be read, or the journal counts as having no base.
            h.hasBase = sscanf(value, "%lld %lld %lld %llx", &h.baseSize, &h.baseSeconds,
                               &h.baseNanoseconds, &hash) == 4;
            h.baseHash = hash;
        } else if (key == "text") {
            size_t length = (size_t)atoll(value);
            if (length > bytes.size() - p)
                return false;
            h.hasText = true;
            h.text = bytes.substr(p, length);
            p += length;
        }
    }
    if (h.subject.empty())
        return false;
    const char* at = bytes.data() + p;
    const char* end = bytes.data() + bytes.size();
    while (at < end && *at == BATCH) {
        const char* q = at + 1;
        uint64_t length;
        // The length is compared with what is left before it is subtracted, so the subtraction
        // can't wrap round; the 4 is the sum behind the records.
        if (!getVarint(q, end, length) || length > (uint64_t)(end - q) ||
            (uint64_t)(end - q) - length < 4)
            break;
        uint32_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum |= (uint32_t)(unsigned char)q[length + (size_t)i] << (8 * i);
        if (sum != (bytewise ? bytewiseChecksum : checksum)(q, (size_t)length))
            break;
        // Count the batch's records; one that overruns it spoils the batch.
        const char* r = q;
        const char* batchEnd = q + length;
        int64_t count = 0;
        bool whole = true;
        while (r < batchEnd && whole) {
            uint64_t v[6];
            whole = getVarint(r, batchEnd, v[0]);
            int numbers = whole && v[0] == 0 ? 6 : 4; // a copy record, or a change
            for (int i = 1; i < numbers; ++i)
                whole = whole && getVarint(r, batchEnd, v[i]);
            if (whole && numbers == 4) {
                whole = v[3] <= (uint64_t)(batchEnd - r);
                r += whole ? v[3] : 0;
            }
            count += whole;
        }
        if (!whole)
            break;
        // Only after the whole batch has passed, so out.records never ends within a record.
        out.records.append(q, (size_t)length);
        out.changes += count;
        at = batchEnd + 4;
    }
    return true;
}

// The text must be empty or end in a line break, before and after. It is moved into the GapText,
// so once a record has failed the caller no longer has the old text.
bool replayChanges(const std::string& records, std::string& text)
{
    if (!text.empty() && text.back() != '\n')
        return false;
    GapText g(std::move(text));
    const char* p = records.data();
    const char* end = p + records.size();
    while (p < end) {
        uint64_t line, offset, removed, length;
        if (!getVarint(p, end, line))
            return false;
        if (line == 0) {
            uint64_t v[5]; // line, offset, from line, from offset, length
            for (uint64_t& x : v)
                if (!getVarint(p, end, x))
                    return false;
            if (!g.moveTo(v[2], v[3]) || v[4] > g.after())
                return false;
            // Taken out as a string of its own before the gap moves to the target, since the move
            // shifts bytes and the insertion may reallocate them.
            std::string copied = g.following((size_t)v[4]);
            if (!g.moveTo(v[0], v[1]))
                return false;
            g.insert(copied.data(), copied.size());
            continue;
        }
        if (!getVarint(p, end, offset) || !getVarint(p, end, removed) ||
            !getVarint(p, end, length) || length > (uint64_t)(end - p))
            return false;
        if (!g.moveTo(line, offset) || !g.remove(removed))
            return false;
        g.insert(p, (size_t)length);
        p += length;
    }
    text = g.take();
    return text.empty() || text.back() == '\n';
}

// Reads at most the first 65536 bytes; of what follows, only the size counts. A change further on
// that keeps the size gives the same hash.
uint64_t textHash(const char* start, size_t available, int64_t size)
{
    uint64_t h = 1469598103934665603ull ^ (uint64_t)size;
    size_t n = available < 65536 ? available : 65536;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)start[i]) * 1099511628211ull;
    return h;
}

// Letters, digits and "._-" as they are, every other byte as %XX.
std::string encodeJournalName(const std::string& s)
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

// "a%20b" becomes "a b". A '%' without two hex digits after it is kept as it is.
std::string decodeJournalName(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && isxdigit((unsigned char)s[i + 1]) &&
            isxdigit((unsigned char)s[i + 2])) {
            out += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace tovelin
