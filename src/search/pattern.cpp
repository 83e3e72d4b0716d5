#include "search/pattern.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/chars.h"
#include "display/message.h"
#include "terminal/interrupt.h"

namespace tovelin
{

char searchPattern[PATTERN_SIZE] = "";
char reversedPattern[PATTERN_SIZE] = "";
int16_t patternLength = 0;
int16_t forwardSkip[256];
int16_t backwardSkip[256];
int16_t forwardJump = 0;
int16_t backwardJump = 0;
PatternElement forwardElements[PATTERN_SIZE];
PatternElement backwardElements[PATTERN_SIZE];
bool patternMagical = false;
int groupCount = 0;
GroupRecord groupRecords[GROUP_COUNT + 1];
Line* matchLine = nullptr;
int32_t matchOffset = 0;
int32_t matchLength = 0;
char* matchText = nullptr;
int searchpnt = 0;

static char* groupTexts[GROUP_COUNT + 1];
static unsigned compileGeneration = 1; // grows whenever the compiled lists change

// Without EXACT a lower-case letter stands for its upper case.
static inline bool same(int a, int b, bool exact)
{
    return exact ? a == b : toUpper(a) == toUpper(b);
}

static bool exactMode()
{
    return (currentWindow->buffer->modes & MODE_EXACT) != 0;
}

bool charsMatch(int a, int b)
{
    return same(a & 0xFF, b & 0xFF, exactMode());
}

const char* groupText(int n)
{
    const char* text = n >= 0 && n <= GROUP_COUNT ? (n == 0 ? matchText : groupTexts[n]) : nullptr;
    return text ? text : "";
}

int nextCharacter(Line*& line, int32_t& offset, int direction)
{
    if (direction == FORWARD) {
        if (offset == line->used) {
            line = line->next;
            offset = 0;
            return '\r';
        }
        return line->text[offset++];
    }
    if (offset == 0) {
        line = line->prev;
        offset = line->used;
        return '\r';
    }
    return line->text[--offset];
}

bool atBufferEdge(const Line* line, int32_t offset, int direction)
{
    const Line* header = currentBuffer->headerLine;
    if (direction == FORWARD)
        return line == header;
    return offset == 0 && line->prev == header;
}

namespace
{

// A place in the text between two characters; line ends count as the character 13.
struct Cursor {
    Line* line;
    int32_t offset;
    bool operator==(const Cursor&) const = default;
};

// The text a search sees runs from the start of the first line to the line
// end of the last; a match taking that line end leaves dot on the header line.
inline int readChar(Cursor& c, int direction, const Line* header)
{
    if (direction == FORWARD) {
        if (c.line == header)
            return -1;
        if (c.offset < c.line->used)
            return c.line->text[c.offset++];
        c.line = c.line->next;
        c.offset = 0;
        return '\r';
    }
    if (c.offset > 0)
        return c.line->text[--c.offset];
    if (c.line->prev == header)
        return -1;
    c.line = c.line->prev;
    c.offset = c.line->used;
    return '\r';
}

} // namespace

// Where a scan from dot begins; false when no text lies in the direction.
// Dot on the header line stands after the last line's end.
static bool startAtDot(Cursor& c, int direction)
{
    Line* header = currentBuffer->headerLine;
    c = {currentWindow->dotLine, currentWindow->dotOffset};
    if (c.line != header)
        return true;
    c.offset = 0;
    return direction == BACKWARD && header->prev != header;
}

static void placeDot(const Cursor& c)
{
    currentWindow->dotLine = c.line;
    currentWindow->dotOffset = c.offset;
    currentWindow->flags |= WINDOW_MOVE;
}

// The characters that match one pattern character, when there are at most two
// and none is a line end: such a character is found with memchr.
namespace
{
struct LiteralChars {
    int count; // 0: not found this way
    unsigned char chars[2];
};
} // namespace

static LiteralChars literalChars(int operand, bool exact)
{
    static struct {
        int operand = -1;
        bool exact = false;
        unsigned version = 0;
        LiteralChars chars{};
    } cache;
    if (cache.operand == operand && cache.exact == exact && cache.version == charTablesVersion)
        return cache.chars;
    LiteralChars l{0, {}};
    for (int c = 0; c < 256; ++c) {
        if (!same(c, operand, exact))
            continue;
        if (c == '\r' || l.count == 2) {
            l.count = 0;
            break;
        }
        l.chars[l.count++] = (unsigned char)c;
    }
    cache.operand = operand;
    cache.exact = exact;
    cache.version = charTablesVersion;
    cache.chars = l;
    return l;
}

static const unsigned char* findIn(const unsigned char* text, size_t size, const LiteralChars& l)
{
    auto* first = static_cast<const unsigned char*>(memchr(text, l.chars[0], size));
    if (l.count == 1)
        return first;
    size_t limit = first ? (size_t)(first - text) : size;
    auto* second = static_cast<const unsigned char*>(memchr(text, l.chars[1], limit));
    return second ? second : first;
}

static const unsigned char* findLastIn(const unsigned char* text, size_t size,
                                       const LiteralChars& l)
{
    auto* last = static_cast<const unsigned char*>(memrchr(text, l.chars[0], size));
    if (l.count == 1)
        return last;
    size_t from = last ? (size_t)(last - text) + 1 : 0;
    auto* other = static_cast<const unsigned char*>(memrchr(text + from, l.chars[1], size - from));
    return other ? other : last;
}

// The first of the characters at or after `from`; false when none is left.
static bool findForward(Cursor from, const LiteralChars& l, const Line* header, Cursor& at)
{
    for (Line* line = from.line; line != header; line = line->next, from.offset = 0) {
        const unsigned char* p =
            findIn(line->text + from.offset, (size_t)(line->used - from.offset), l);
        if (p) {
            at = {line, (int32_t)(p - line->text)};
            return true;
        }
    }
    return false;
}

// The last of the characters before `from`; false when none is left.
static bool findBackward(Cursor from, const LiteralChars& l, const Line* header, Cursor& at)
{
    Line* line = from.line;
    int32_t offset = from.offset;
    if (line == header) {
        line = line->prev;
        offset = line->used;
    }
    for (; line != header; line = line->prev, offset = line->used) {
        const unsigned char* p = findLastIn(line->text, (size_t)offset, l);
        if (p) {
            at = {line, (int32_t)(p - line->text)};
            return true;
        }
    }
    return false;
}

void buildSkipTables()
{
    int length = (int)strlen(searchPattern);
    for (int i = 0; i < length; ++i)
        reversedPattern[i] = searchPattern[length - 1 - i];
    reversedPattern[length] = '\0';
    patternLength = (int16_t)length;
    matchLength = length;
    for (int c = 0; c < 256; ++c)
        forwardSkip[c] = backwardSkip[c] = (int16_t)length;
    auto set = [](int16_t* table, int c, int value) {
        table[c] = (int16_t)value;
        if (isLetter(c))
            table[swapCase(c)] = (int16_t)value;
    };
    for (int i = 0; i < length - 1; ++i) {
        set(forwardSkip, (unsigned char)searchPattern[i], length - 1 - i);
        set(backwardSkip, (unsigned char)reversedPattern[i], length - 1 - i);
    }
    if (length == 0) {
        forwardJump = backwardJump = 0;
        return;
    }
    int last = (unsigned char)searchPattern[length - 1];
    int first = (unsigned char)searchPattern[0];
    forwardJump = (int16_t)(forwardSkip[last] + length - 1);
    backwardJump = (int16_t)(backwardSkip[first] + length - 1);
    set(forwardSkip, last, 0);
    set(backwardSkip, first, 0);
}

void setSearchPattern(const char* text)
{
    copyBounded(searchPattern, text, PATTERN_SIZE - 1);
    buildSkipTables();
    clearPattern();
}

// The skip step forward: on to the next place where the pattern's last
// character fits, then back to where that candidate starts.
static bool skipForward(Cursor& c, int k, int length, const Line* header)
{
    Line* line = c.line;
    int32_t offset = c.offset;
    if (line == header)
        return false;
    while (k != 0) {
        offset += k;
        while (offset > line->used) {
            offset -= line->used + 1;
            line = line->next;
            if (line == header)
                return false;
        }
        k = forwardSkip[offset == line->used ? '\r' : line->text[offset]];
    }
    int32_t back = length - 1;
    while (back > offset) {
        back -= offset + 1;
        line = line->prev;
        offset = line->used;
    }
    c = {line, offset - back};
    return true;
}

// The skip step backward: on to the next place where the pattern's first
// character fits, then forward to where that candidate ends.
static bool skipBackward(Cursor& c, int k, int length, const Line* header)
{
    Line* line = c.line;
    int32_t offset = c.offset;
    ++k;
    while (k != 0) {
        offset -= k;
        while (offset < 0) {
            line = line->prev;
            if (line == header)
                return false;
            offset += line->used + 1;
        }
        k = backwardSkip[offset == line->used ? '\r' : line->text[offset]];
    }
    int32_t ahead = length;
    while (offset + ahead > line->used) {
        ahead -= line->used - offset + 1;
        line = line->next;
        offset = 0;
    }
    c = {line, offset + ahead};
    return true;
}

// Records a found match and moves dot to the end the caller asked for.
static int foundMatch(Cursor near, Cursor far, int direction, bool dotAtEnd)
{
    placeDot((dotAtEnd != (direction == BACKWARD)) ? far : near);
    Cursor start = direction == FORWARD ? near : far;
    matchLine = start.line;
    matchOffset = start.offset;
    return saveMatch();
}

// A scan stopped by the abort key.
static int aborted()
{
    messageWrite("[Aborted]");
    return ABORT;
}

// A pattern of one character is looked for with memchr, line by line.
static int scanForCharacter(const LiteralChars& l, int direction, bool dotAtEnd, int n)
{
    const Line* header = currentBuffer->headerLine;
    Cursor cursor;
    if (!startAtDot(cursor, direction))
        return FALSE;
    matchLength = 1;
    for (;;) {
        if (workInterrupted())
            return aborted();
        Cursor at;
        if (direction == FORWARD ? !findForward(cursor, l, header, at)
                                 : !findBackward(cursor, l, header, at))
            return FALSE;
        Cursor after{at.line, at.offset + 1};
        Cursor near = direction == FORWARD ? at : after;
        Cursor far = direction == FORWARD ? after : at;
        if (foundMatch(near, far, direction, dotAtEnd) == ABORT)
            return ABORT;
        if (n <= 1)
            return TRUE;
        --n;
        cursor = far;
    }
}

int plainScan(int direction, bool dotAtEnd, int n)
{
    int length = patternLength;
    if (length <= 0)
        return FALSE;
    if (length == 1) {
        LiteralChars l = literalChars((unsigned char)searchPattern[0], exactMode());
        if (l.count > 0)
            return scanForCharacter(l, direction, dotAtEnd, n);
    }
    const auto* pattern = reinterpret_cast<const unsigned char*>(
        direction == FORWARD ? searchPattern : reversedPattern);
    int jump = direction == FORWARD ? forwardJump : backwardJump;
    bool exact = exactMode();
    const Line* header = currentBuffer->headerLine;
    auto skip = direction == FORWARD ? skipForward : skipBackward;

    Cursor cursor;
    if (!startAtDot(cursor, direction) || !skip(cursor, length - 1, length, header))
        return FALSE;
    for (;;) {
        if (workInterrupted())
            return aborted();
        Cursor read = cursor;
        int i = 0;
        while (i < length) {
            int c = readChar(read, direction, header);
            if (c < 0 || !same(c, pattern[i], exact))
                break;
            ++i;
        }
        if (i < length) {
            if (!skip(cursor, jump, length, header))
                return FALSE;
            continue;
        }
        matchLength = length;
        if (foundMatch(cursor, read, direction, dotAtEnd) == ABORT)
            return ABORT;
        if (n <= 1)
            return TRUE;
        --n;
        cursor = read;
        if (!skip(cursor, length - 1, length, header))
            return FALSE;
    }
}

void dropCompiledPattern()
{
    ++compileGeneration;
    for (PatternElement* e = forwardElements; e->kind != ELEMENT_END; ++e)
        free(e->members);
    forwardElements[0] = {ELEMENT_END, 0, nullptr};
    backwardElements[0] = {ELEMENT_END, 0, nullptr};
    patternMagical = false;
    groupCount = 0;
}

void clearPattern()
{
    dropCompiledPattern();
    free(matchText);
    matchText = nullptr;
    for (int g = 1; g <= GROUP_COUNT; ++g) {
        free(groupTexts[g]);
        groupTexts[g] = nullptr;
    }
}

static inline bool inClass(const unsigned char* members, int c)
{
    return (members[c >> 3] >> (c & 7)) & 1;
}

static inline void addToClass(unsigned char* members, int c)
{
    members[c >> 3] = (unsigned char)(members[c >> 3] | (1 << (c & 7)));
}

// Reads a class after its "[" at pattern[i]; returns the index after its "]",
// or -1 after the message when it cannot be compiled.
static int compileClass(const unsigned char* pattern, int i, PatternElement& element)
{
    bool negated = pattern[i] == '^';
    if (negated)
        ++i;
    if (pattern[i] == ']') {
        messageWrite("%%No characters in character class");
        return -1;
    }
    auto* members = static_cast<unsigned char*>(calloc(1, 32));
    if (!members) {
        messageForce("%%Out of memory");
        return -1;
    }
    element = {negated ? ELEMENT_NOT_CLASS : ELEMENT_CLASS, 0, members};
    // A "-" first in the class (after "[" or "[^") is a member, not a range.
    int previous = -1;
    while (pattern[i] != ']') {
        int c = pattern[i];
        if (c == '\0' || (c == '\\' && pattern[i + 1] == '\0')) {
            messageWrite("%%Character class not ended");
            return -1;
        }
        if (c == '\\') {
            c = pattern[++i];
        } else if (c == '-' && previous >= 0 && pattern[i + 1] != ']' && pattern[i + 1] != '\0' &&
                   pattern[i + 1] >= previous) {
            c = pattern[++i];
            for (int r = previous + 1; r <= c; ++r)
                addToClass(members, r);
            previous = c;
            ++i;
            continue;
        }
        addToClass(members, c);
        previous = c;
        ++i;
    }
    return i + 1;
}

// Ends a failed compilation: the partial list is closed and everything freed.
static int compileFailed(int count)
{
    forwardElements[count] = {ELEMENT_END, 0, nullptr};
    clearPattern();
    return FALSE;
}

int compilePattern()
{
    ++compileGeneration;
    if (patternMagical)
        clearPattern();
    const auto* pattern = reinterpret_cast<const unsigned char*>(searchPattern);
    int length = (int)strlen(searchPattern);
    int count = 0;
    int openGroups[GROUP_COUNT];
    int open = 0;
    int groups = 0;
    bool closureAllowed = false;
    bool magical = false;
    int i = 0;
    while (i < length) {
        int c = pattern[i];
        PatternElement& e = forwardElements[count];
        e = {ELEMENT_LITERAL, c, nullptr};
        bool allowNext = true;
        if (c == '^' && i == 0) {
            e.kind = ELEMENT_LINE_START;
            allowNext = closureAllowed;
            magical = true;
        } else if (c == '$' && i == length - 1) {
            e.kind = ELEMENT_LINE_END;
            allowNext = closureAllowed;
            magical = true;
        } else if (c == '.') {
            e.kind = ELEMENT_ANY;
            magical = true;
        } else if (c == '[') {
            int next = compileClass(pattern, i + 1, e);
            if (next < 0)
                return compileFailed(e.members ? count + 1 : count);
            i = next;
            ++count;
            closureAllowed = true;
            magical = true;
            continue;
        } else if ((c == '*' || c == '+' || c == '?') && closureAllowed) {
            forwardElements[count - 1].kind |= c == '*'   ? CLOSURE_ANY
                                               : c == '+' ? CLOSURE_MANY
                                                          : CLOSURE_ONE;
            closureAllowed = false;
            magical = true;
            ++i;
            continue;
        } else if (c == '\\' && i + 1 < length) {
            magical = true;
            int escaped = pattern[++i];
            if (escaped == '(') {
                if (groups == GROUP_COUNT) {
                    messageWrite("Too many groups");
                    return compileFailed(count);
                }
                e = {ELEMENT_GROUP_BEGIN, ++groups, nullptr};
                openGroups[open++] = groups;
                allowNext = false;
            } else if (escaped == ')' && open > 0) {
                e = {ELEMENT_GROUP_END, openGroups[--open], nullptr};
                allowNext = false;
            } else {
                e.operand = escaped;
            }
        } else if (c == '\\') {
            magical = true; // a backslash at the end stands for itself
        }
        closureAllowed = allowNext;
        ++count;
        ++i;
    }
    forwardElements[count] = {ELEMENT_END, 0, nullptr};
    patternMagical = magical;
    groupCount = groups;
    if (open > 0) {
        messageWrite("Group not ended");
        return compileFailed(count);
    }
    for (int k = 0; k < count; ++k)
        backwardElements[k] = forwardElements[count - 1 - k];
    backwardElements[count] = {ELEMENT_END, 0, nullptr};
    return TRUE;
}

namespace
{

// One position tried by the matcher that failed there (the failure memory).
struct Attempt {
    const PatternElement* element;
    Line* line;
    int32_t offset;
    bool operator==(const Attempt&) const = default;
};
struct AttemptHash {
    size_t operator()(const Attempt& a) const
    {
        size_t h = reinterpret_cast<size_t>(a.element) * 31 + reinterpret_cast<size_t>(a.line);
        return h * 1000003u + (size_t)a.offset;
    }
};

// Whether the rest of a pattern matches from a place depends only on the
// place, never on how the earlier elements got there. Two facts follow.
// A closure that failed from a place, having given back every character of
// its run, fails from every later place of that run too: each closure keeps
// its last failed run. And with two closures or more, where one closure's
// give-backs meet the other's, a scan that has tried many places remembers
// the failures, so that closures after closures stay polynomial; that memory
// is bounded.
constexpr long MEMORY_AFTER_TRIES = 1L << 16;
constexpr size_t MEMORY_LIMIT = 1u << 20;

// The run of a closure that failed: from its start to where its characters end.
struct FailedRun {
    bool known;
    Cursor start;
    Cursor end;
};

struct MatchContext {
    int direction;
    bool exact;
    const Line* header;
    const PatternElement* list;
    const bool (*accepts)[256]; // what each closure of the list accepts
    bool rememberFailures;      // the list has two closures or more
    long tries;
    std::unordered_set<Attempt, AttemptHash> failures;
    FailedRun runs[PATTERN_SIZE]; // by the closure's index in the list
};

} // namespace

static bool elementMatches(const PatternElement& e, int c, bool exact)
{
    if (c < 0)
        return false; // the buffer's edge matches nothing
    switch (e.kind & 0xFF) {
    case ELEMENT_LITERAL:
        return same(c, e.operand, exact);
    case ELEMENT_ANY:
        return c != '\r';
    case ELEMENT_CLASS:
        return inClass(e.members, c) || (!exact && isLetter(c) && inClass(e.members, swapCase(c)));
    case ELEMENT_NOT_CLASS:
        return !inClass(e.members, c) &&
               (exact || !isLetter(c) || !inClass(e.members, swapCase(c)));
    default:
        messageWrite("%%mceq: what is %d?", e.kind);
        return false;
    }
}

// For each closure of a list, the characters it accepts, kept while the
// compiled pattern, EXACT and the letters stay.
static const bool (*closureTables(const PatternElement* list, bool exact))[256]
{
    static bool tables[2][PATTERN_SIZE][256];
    static unsigned builtFor[2][2];
    static bool builtExact[2];
    int which = list == forwardElements ? 0 : 1;
    if (builtFor[which][0] != compileGeneration || builtFor[which][1] != charTablesVersion ||
        builtExact[which] != exact) {
        builtFor[which][0] = compileGeneration;
        builtFor[which][1] = charTablesVersion;
        builtExact[which] = exact;
        for (const PatternElement* e = list; e->kind != ELEMENT_END; ++e)
            if (e->kind & CLOSURE_FLAGS)
                for (int c = 0; c < 256; ++c)
                    tables[which][e - list][c] = elementMatches(*e, c, exact);
    }
    return tables[which];
}

static bool matchFrom(const PatternElement* e, Cursor& cursor, MatchContext& m);

// Tries the rest of the list after a closure, with the failure memory.
static bool tryRest(const PatternElement* e, Cursor& cursor, MatchContext& m)
{
    bool remember = m.rememberFailures && ++m.tries > MEMORY_AFTER_TRIES;
    Attempt attempt{e, cursor.line, cursor.offset};
    if (remember && m.failures.count(attempt))
        return false;
    if (matchFrom(e, cursor, m))
        return true;
    if (remember && m.failures.size() < MEMORY_LIMIT)
        m.failures.insert(attempt);
    return false;
}

// How far the characters a closure accepts run from c, at most `limit` of
// them: c moves to the run's end, and the count is returned.
static int32_t runOf(const bool* accepts, Cursor& c, int32_t limit, const MatchContext& m)
{
    int32_t taken = 0;
    if (m.direction == FORWARD) {
        while (taken < limit && c.line != m.header) {
            const unsigned char* text = c.line->text;
            int32_t i = c.offset;
            int32_t stop = c.line->used - i < limit - taken ? c.line->used : i + (limit - taken);
            while (i < stop && accepts[text[i]])
                ++i;
            taken += i - c.offset;
            c.offset = i;
            if (i < c.line->used || taken == limit || !accepts['\r'])
                break;
            c = {c.line->next, 0};
            ++taken;
        }
        return taken;
    }
    while (taken < limit) {
        const unsigned char* text = c.line->text;
        int32_t i = c.offset;
        int32_t stop = i < limit - taken ? 0 : i - (limit - taken);
        while (i > stop && accepts[text[i - 1]])
            --i;
        taken += c.offset - i;
        c.offset = i;
        if (i > 0 || taken == limit || c.line->prev == m.header || !accepts['\r'])
            break;
        c = {c.line->prev, c.line->prev->used};
        ++taken;
    }
    return taken;
}

// Whether place p lies within a failed run, at or after its start: on the
// run's first line after the start, or on its last line before the end.
static bool withinRun(const FailedRun& run, const Cursor& p, int direction)
{
    auto notBefore = [direction](int32_t a, int32_t b) {
        return direction == FORWARD ? a >= b : a <= b;
    };
    if (!run.known)
        return false;
    bool oneLine = run.start.line == run.end.line;
    if (p.line == run.start.line && notBefore(p.offset, run.start.offset))
        return !oneLine || notBefore(run.end.offset, p.offset);
    return !oneLine && p.line == run.end.line && notBefore(run.end.offset, p.offset);
}

// A closure takes as many characters as it can, then gives them back one at
// a time until the rest of the list matches.
static bool matchClosure(const PatternElement* e, Cursor& cursor, MatchContext& m)
{
    bool bounded = (e->kind & CLOSURE_ONE) != 0;
    FailedRun& failed = m.runs[e - m.list];
    if (!bounded && withinRun(failed, cursor, m.direction))
        return false;
    int32_t minimum = (e->kind & CLOSURE_MANY) ? 1 : 0;
    Cursor end = cursor;
    int32_t taken = runOf(m.accepts[e - m.list], end, bounded ? 1 : INT32_MAX, m);
    Cursor runEnd = end;
    int32_t before = matchLength;
    int back = m.direction == FORWARD ? BACKWARD : FORWARD;
    for (; taken >= minimum && !workInterrupted(); --taken) {
        matchLength = before + taken;
        Cursor rest = end;
        if (tryRest(e + 1, rest, m)) {
            cursor = rest;
            return true;
        }
        if (taken > 0)
            readChar(end, back, m.header);
    }
    matchLength = before;
    if (!bounded && !interruptSeen())
        failed = {true, cursor, runEnd};
    return false;
}

// Matches the list from e on; on success the cursor moves to the match's end.
static bool matchFrom(const PatternElement* e, Cursor& cursor, MatchContext& m)
{
    Cursor c = cursor;
    int32_t before = matchLength;
    bool forward = m.direction == FORWARD;
    for (;; ++e) {
        if (e->kind & CLOSURE_FLAGS) {
            if (!matchClosure(e, c, m))
                break;
            cursor = c;
            return true;
        }
        switch (e->kind) {
        case ELEMENT_END:
            cursor = c;
            return true;
        case ELEMENT_GROUP_BEGIN:
            groupRecords[e->operand].line = c.line;
            groupRecords[e->operand].offset = c.offset;
            groupRecords[e->operand].size = forward ? -matchLength : matchLength;
            continue;
        case ELEMENT_GROUP_END:
            groupRecords[e->operand].endCount = forward ? matchLength : -matchLength;
            continue;
        case ELEMENT_LINE_START:
            if (c.offset != 0 || c.line == m.header)
                break;
            continue;
        case ELEMENT_LINE_END:
            if (c.offset != c.line->used || c.line == m.header)
                break;
            continue;
        default:
            if (!elementMatches(*e, readChar(c, m.direction, m.header), m.exact))
                break;
            ++matchLength;
            continue;
        }
        break;
    }
    matchLength = before;
    return false;
}

// Where matches can begin: the first element that reads a character, when
// every match must read one it accepts, turned into a table of characters.
// The table is kept while the compiled pattern, EXACT and the letters stay.
namespace
{
struct StartTable {
    bool usable;      // false when a match may begin with any character, or none
    bool atLineStart; // forward lists opening with "^" begin only at line starts
    bool accepts[256];
    LiteralChars few; // the accepted characters when there are one or two
};
} // namespace

static const StartTable& startTable(const PatternElement* list, bool exact)
{
    static StartTable tables[2];
    static unsigned builtFor[2][2];
    static bool builtExact[2];
    int which = list == forwardElements ? 0 : 1;
    StartTable& t = tables[which];
    if (builtFor[which][0] == compileGeneration && builtFor[which][1] == charTablesVersion &&
        builtExact[which] == exact)
        return t;
    builtFor[which][0] = compileGeneration;
    builtFor[which][1] = charTablesVersion;
    builtExact[which] = exact;
    t.usable = false;
    t.atLineStart = false;
    t.few = {0, {}};
    for (const PatternElement* e = list;; ++e) {
        int kind = e->kind & 0xFF;
        if (kind == ELEMENT_GROUP_BEGIN || kind == ELEMENT_GROUP_END)
            continue;
        if (kind == ELEMENT_LINE_START) {
            // Read backward, a "^" is the last thing a match meets: it says
            // nothing of where the scan may begin.
            if (which == 0)
                t.atLineStart = true;
            continue;
        }
        if (kind == ELEMENT_END || kind == ELEMENT_LINE_END ||
            (e->kind & (CLOSURE_ANY | CLOSURE_ONE)))
            return t;
        int accepted = 0;
        for (int c = 0; c < 256; ++c) {
            t.accepts[c] = elementMatches(*e, c, exact);
            if (t.accepts[c] && accepted++ < 2)
                t.few.chars[accepted - 1] = (unsigned char)c;
        }
        t.few.count = accepted <= 2 && !t.accepts['\r'] ? accepted : 0;
        t.usable = true;
        return t;
    }
}

// Moves the cursor to the next place a match could begin; false at the edge.
static bool nextCandidate(Cursor& c, int direction, const StartTable& t, const Line* header)
{
    if (!t.usable && !t.atLineStart)
        return !atBufferEdge(c.line, c.offset, direction);
    if (direction == BACKWARD) {
        for (;;) {
            int32_t i = c.offset;
            const unsigned char* text = c.line->text;
            if (t.few.count > 0) {
                const unsigned char* p = findLastIn(text, (size_t)i, t.few);
                i = p ? (int32_t)(p - text) + 1 : 0;
            }
            while (i > 0 && !t.accepts[text[i - 1]])
                --i;
            c.offset = i;
            if (i > 0)
                return true;
            if (c.line->prev == header)
                return false;
            if (t.accepts['\r'])
                return true;
            c = {c.line->prev, c.line->prev->used};
        }
    }
    for (;;) {
        Line* line = c.line;
        if (line == header)
            return false;
        int32_t i = c.offset;
        int32_t used = line->used;
        if (t.atLineStart && i != 0) {
            i = used + 1; // this line is past
        } else if (!t.usable) {
            return true;
        } else if (t.atLineStart) {
            if (i < used && !t.accepts[line->text[i]])
                i = used + 1;
        } else {
            const unsigned char* text = line->text;
            if (t.few.count > 0) {
                const unsigned char* p = findIn(text + i, (size_t)(used - i), t.few);
                i = p ? (int32_t)(p - text) : used;
            }
            while (i < used && !t.accepts[text[i]])
                ++i;
        }
        if (i < used || (i == used && t.accepts['\r'])) {
            c.offset = i;
            return true;
        }
        if (line->next == header)
            return false;
        c = {line->next, 0};
    }
}

// A literal character that every match holds, found with memchr: when none
// is left in the scan's direction, no match is; the last such element of the
// list is chosen, the one the start table says least about.
static const PatternElement* requiredLiteral(const PatternElement* list)
{
    const PatternElement* found = nullptr;
    for (const PatternElement* e = list; e->kind != ELEMENT_END; ++e) {
        int closure = e->kind & CLOSURE_FLAGS;
        if ((e->kind & 0xFF) == ELEMENT_LITERAL && e->operand != '\r' &&
            (closure == 0 || closure == CLOSURE_MANY))
            found = e;
    }
    return found;
}

namespace
{
// Where the scan last saw the required literal, so that it is looked for
// again only once the candidates have passed it.
struct LiteralWatch {
    LiteralChars chars;
    bool seen;    // at holds the next occurrence
    bool reached; // a candidate stood on at's line
    Cursor at;
};
} // namespace

// Whether the required literal still lies ahead of a match starting at c.
static bool literalAhead(LiteralWatch& w, const Cursor& c, int direction, const Line* header)
{
    if (w.seen) {
        if (c.line == w.at.line) {
            w.reached = true;
            if (direction == FORWARD ? c.offset <= w.at.offset : c.offset > w.at.offset)
                return true;
        } else if (!w.reached) {
            return true; // the candidates have not come to its line yet
        }
    }
    w.seen = direction == FORWARD ? findForward(c, w.chars, header, w.at)
                                  : findBackward(c, w.chars, header, w.at);
    w.reached = w.seen && w.at.line == c.line;
    return w.seen;
}

int patternScan(int direction, bool dotAtEnd, int n)
{
    const PatternElement* list = direction == FORWARD ? forwardElements : backwardElements;
    bool exact = exactMode();
    int closures = 0;
    for (const PatternElement* e = list; e->kind != ELEMENT_END; ++e)
        closures += (e->kind & CLOSURE_FLAGS) != 0;
    MatchContext m{direction,
                   exact,
                   currentBuffer->headerLine,
                   list,
                   closureTables(list, exact),
                   closures >= 2,
                   0,
                   {},
                   {}};
    const StartTable& starts = startTable(list, m.exact);
    const PatternElement* literal = requiredLiteral(list);
    LiteralWatch watch{
        literal ? literalChars(literal->operand, m.exact) : LiteralChars{0, {}}, false, false, {}};
    Cursor cursor;
    if (!startAtDot(cursor, direction))
        return FALSE;
    // When the list opens with a closure that failed from here, it fails from
    // every later place its characters reach too: those are skipped.
    bool leadingRun = (list->kind & (CLOSURE_ANY | CLOSURE_MANY)) != 0;
    while (nextCandidate(cursor, direction, starts, m.header)) {
        if (workInterrupted())
            return aborted();
        if (watch.chars.count > 0 && !literalAhead(watch, cursor, direction, m.header))
            return FALSE;
        matchLength = 0;
        Cursor end = cursor;
        if (matchFrom(list, end, m)) {
            if (foundMatch(cursor, end, direction, dotAtEnd) == ABORT)
                return ABORT;
            if (n <= 1)
                return TRUE;
            --n;
            if (!(end == cursor)) {
                cursor = end; // the next occurrence starts after this one
                continue;
            }
        } else if (interruptSeen()) {
            return aborted();
        } else if (leadingRun) {
            runOf(m.accepts[0], cursor, INT32_MAX, m);
        }
        readChar(cursor, direction, m.header);
    }
    return FALSE;
}

int saveMatch()
{
    free(matchText);
    matchText = static_cast<char*>(malloc((size_t)matchLength + 1));
    if (!matchText) {
        messageForce("%%Out of memory");
        return ABORT;
    }
    const Line* header = currentBuffer->headerLine;
    Cursor c{matchLine, matchOffset};
    for (int32_t i = 0; i < matchLength; ++i)
        matchText[i] = (char)readChar(c, FORWARD, header);
    matchText[matchLength] = '\0';
    for (int g = 1; g <= groupCount; ++g) {
        GroupRecord& record = groupRecords[g];
        int32_t size = record.size + record.endCount;
        if (size < 0)
            size = 0;
        free(groupTexts[g]);
        groupTexts[g] = static_cast<char*>(malloc((size_t)size + 1));
        if (!groupTexts[g]) {
            messageForce("%%Out of memory");
            return ABORT;
        }
        Cursor gc{record.line, record.offset};
        for (int32_t i = 0; i < size; ++i)
            groupTexts[g][i] = (char)readChar(gc, FORWARD, header);
        groupTexts[g][size] = '\0';
    }
    return TRUE;
}

void searchTeardown()
{
    clearPattern();
    searchPattern[0] = reversedPattern[0] = '\0';
    patternLength = 0;
    matchLine = nullptr;
    matchOffset = matchLength = 0;
    searchpnt = 0;
}

} // namespace tovelin
