#include "search/pattern.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "core/chars.h"
#include "display/message.h"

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

int plainScan(int direction, bool dotAtEnd, int n)
{
    int length = patternLength;
    if (length <= 0)
        return FALSE;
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
// place, never on how the earlier elements got there. Once a scan has tried
// many places, it remembers the failures so that closures over closures stay
// polynomial; the memory is bounded.
constexpr long MEMORY_AFTER_TRIES = 1L << 16;
constexpr size_t MEMORY_LIMIT = 1u << 20;

struct MatchContext {
    int direction;
    bool exact;
    const Line* header;
    long tries;
    std::unordered_set<Attempt, AttemptHash> failures;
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

static bool matchFrom(const PatternElement* e, Cursor& cursor, MatchContext& m);

// Tries the rest of the list after a closure, with the failure memory.
static bool tryRest(const PatternElement* e, Cursor& cursor, MatchContext& m)
{
    bool remember = ++m.tries > MEMORY_AFTER_TRIES;
    Attempt attempt{e, cursor.line, cursor.offset};
    if (remember && m.failures.count(attempt))
        return false;
    if (matchFrom(e, cursor, m))
        return true;
    if (remember && m.failures.size() < MEMORY_LIMIT)
        m.failures.insert(attempt);
    return false;
}

// A closure takes as many characters as it can, then gives them back one at
// a time until the rest of the list matches.
static bool matchClosure(const PatternElement* e, Cursor& cursor, MatchContext& m)
{
    int32_t minimum = (e->kind & CLOSURE_MANY) ? 1 : 0;
    int32_t limit = (e->kind & CLOSURE_ONE) ? 1 : INT32_MAX;
    Cursor end = cursor;
    int32_t taken = 0;
    while (taken < limit) {
        Cursor next = end;
        if (!elementMatches(*e, readChar(next, m.direction, m.header), m.exact))
            break;
        end = next;
        ++taken;
    }
    int32_t before = matchLength;
    int back = m.direction == FORWARD ? BACKWARD : FORWARD;
    for (; taken >= minimum; --taken) {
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
        for (int c = 0; c < 256; ++c)
            t.accepts[c] = elementMatches(*e, c, exact);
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

int patternScan(int direction, bool dotAtEnd, int n)
{
    const PatternElement* list = direction == FORWARD ? forwardElements : backwardElements;
    MatchContext m{direction, exactMode(), currentBuffer->headerLine, 0, {}};
    const StartTable& starts = startTable(list, m.exact);
    Cursor cursor;
    if (!startAtDot(cursor, direction))
        return FALSE;
    // When the list opens with a closure that failed from here, it fails from
    // every later place its characters reach too: those are skipped.
    bool leadingRun = (list->kind & (CLOSURE_ANY | CLOSURE_MANY)) != 0;
    while (nextCandidate(cursor, direction, starts, m.header)) {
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
        } else if (leadingRun) {
            Cursor next = cursor;
            while (elementMatches(*list, readChar(next, direction, m.header), m.exact))
                cursor = next;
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
