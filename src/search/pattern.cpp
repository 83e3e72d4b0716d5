#include "search/pattern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/chars.h"
#include "core/utf8.h"
#include "display/message.h"
#include "terminal/interrupt.h"

namespace tovelin
{

PatternState patternState;

static char* (&groupTexts)[GROUP_COUNT + 1] = patternState.groupTexts;
static unsigned compileGeneration =
    1; // grows whenever the compiled lists change; never reset, caches key on it

// Without EXACT a lower-case letter stands for its upper case.
static inline bool same(int a, int b, bool exact)
{
    return exact ? a == b : toUpper(a) == toUpper(b);
}

// A byte that begins no UTF-8 character, as the matcher reads it in UTF-8 mode:
// never a code point, so that it matches only itself.
constexpr int RAW_BYTE = 0x110000;

// Characters read by code point (UTF-8 mode): without EXACT the cases of any script match.
static inline bool sameCode(int a, int b, bool exact)
{
    if (a < 0x80 && b < 0x80)
        return same(a, b, exact);
    if (exact || a >= RAW_BYTE || b >= RAW_BYTE)
        return a == b;
    return a == b || upperCode(a) == upperCode(b) || lowerCode(a) == lowerCode(b);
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

// Reads one character as readChar does; in UTF-8 mode a whole code point (a
// byte of no character as RAW_BYTE plus the byte).
inline int readCode(Cursor& c, int direction, const Line* header)
{
    if (!utf8)
        return readChar(c, direction, header);
    const unsigned char* text = c.line->text;
    if (direction == FORWARD) {
        if (c.line == header || c.offset >= c.line->used || text[c.offset] < 0x80)
            return readChar(c, direction, header);
        Decoded d = decodeUtf8(text + c.offset, c.line->used - c.offset);
        int b = text[c.offset];
        c.offset += d.length;
        return d.code >= 0 ? d.code : RAW_BYTE + b;
    }
    if (c.offset == 0 || text[c.offset - 1] < 0x80)
        return readChar(c, direction, header);
    int32_t start = codeStartBefore(text, c.offset);
    Decoded d = decodeUtf8(text + start, c.offset - start);
    c.offset = start;
    return d.code >= 0 ? d.code : RAW_BYTE + text[start];
}

// Bytes between two cursors one character apart.
inline int32_t stepBytes(const Cursor& a, const Cursor& b)
{
    return a.line == b.line ? std::abs(a.offset - b.offset) : 1;
}

// Whether a cursor stands at the start of a character (not inside a UTF-8 sequence).
inline bool atCharacterStart(const Cursor& c)
{
    const unsigned char* text = c.line->text;
    if (!utf8 || c.offset >= c.line->used || (text[c.offset] & 0xC0) != 0x80)
        return true;
    for (int32_t back = 1; back <= 3 && back <= c.offset; ++back) {
        int32_t from = c.offset - back;
        if ((text[from] & 0xC0) == 0x80)
            continue;
        Decoded d = decodeUtf8(text + from, c.line->used - from);
        return d.code < 0 || d.length <= back;
    }
    return true;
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

// Two characters are looked for in windows that double from a small one, so
// that finding the nearer costs about its distance even when the other is
// nowhere: a scan that asks again from each place stays linear.
constexpr size_t FIRST_WINDOW = 64;
constexpr size_t LAST_WINDOW = size_t(1) << 16;

static const unsigned char* findIn(const unsigned char* text, size_t size, const LiteralChars& l)
{
    if (l.count == 1)
        return static_cast<const unsigned char*>(memchr(text, l.chars[0], size));
    for (size_t from = 0, window = FIRST_WINDOW; from < size;
         from += window, window = std::min(window * 2, LAST_WINDOW)) {
        const unsigned char* part = text + from;
        size_t n = std::min(window, size - from);
        auto* first = static_cast<const unsigned char*>(memchr(part, l.chars[0], n));
        size_t limit = first ? (size_t)(first - part) : n;
        auto* second = static_cast<const unsigned char*>(memchr(part, l.chars[1], limit));
        if (second || first)
            return second ? second : first;
    }
    return nullptr;
}

static const unsigned char* findLastIn(const unsigned char* text, size_t size,
                                       const LiteralChars& l)
{
    if (l.count == 1)
        return static_cast<const unsigned char*>(memrchr(text, l.chars[0], size));
    for (size_t end = size, window = FIRST_WINDOW; end > 0;
         end -= std::min(window, end), window = std::min(window * 2, LAST_WINDOW)) {
        size_t n = std::min(window, end);
        const unsigned char* part = text + end - n;
        auto* last = static_cast<const unsigned char*>(memrchr(part, l.chars[0], n));
        size_t from = last ? (size_t)(last - part) + 1 : 0;
        auto* other = static_cast<const unsigned char*>(memrchr(part + from, l.chars[1], n - from));
        if (other || last)
            return other ? other : last;
    }
    return nullptr;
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

// Records a found match and moves dot to the end the caller asked for. Only
// a MAGIC scan records groups: a plain match has none, whatever the pattern
// compiled to before (the group records may name lines deleted since).
static int foundMatch(Cursor near, Cursor far, int direction, bool dotAtEnd, bool withGroups)
{
    placeDot((dotAtEnd != (direction == BACKWARD)) ? far : near);
    Cursor start = direction == FORWARD ? near : far;
    matchLine = start.line;
    matchOffset = start.offset;
    return saveMatch(withGroups);
}

// A scan stopped by the abort key.
static int aborted()
{
    messageWrite("[Aborted]");
    return ABORT;
}

// Whether the plain scan must compare whole characters: UTF-8 text searched
// without EXACT for a pattern with a character beyond ASCII, whose other
// case may have other bytes.
static bool needsCodeScan(bool exact)
{
    if (!utf8 || exact)
        return false;
    for (const char* p = searchPattern; *p; ++p)
        if ((unsigned char)*p >= 0x80)
            return true;
    return false;
}

// The plain scan a character at a time, for needsCodeScan.
static int codeScan(int direction, bool dotAtEnd, int n)
{
    std::vector<int> codes;
    const auto* pattern = (const unsigned char*)searchPattern;
    for (int32_t i = 0; i < patternLength;) {
        Decoded d = decodeUtf8(pattern + i, patternLength - i);
        codes.push_back(d.code >= 0 ? d.code : RAW_BYTE + pattern[i]);
        i += d.length;
    }
    if (direction == BACKWARD)
        std::reverse(codes.begin(), codes.end());
    const Line* header = currentBuffer->headerLine;
    Cursor cursor;
    if (!startAtDot(cursor, direction))
        return FALSE;
    for (;;) {
        Cursor read = cursor;
        int32_t bytes = 0;
        size_t i = 0;
        for (; i < codes.size(); ++i) {
            Cursor before = read;
            int c = readCode(read, direction, header);
            if (c < 0 || !sameCode(c, codes[i], false))
                break;
            bytes += stepBytes(before, read);
        }
        if (i == codes.size()) {
            matchLength = bytes;
            if (foundMatch(cursor, read, direction, dotAtEnd, false) == ABORT)
                return ABORT;
            if (n <= 1)
                return TRUE;
            --n;
            cursor = read;
            continue;
        }
        if (readCode(cursor, direction, header) < 0)
            return FALSE;
        if (workInterrupted())
            return aborted();
    }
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
        if (foundMatch(near, far, direction, dotAtEnd, false) == ABORT)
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
    if (needsCodeScan(exactMode()))
        return codeScan(direction, dotAtEnd, n);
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
        if (foundMatch(cursor, read, direction, dotAtEnd, false) == ABORT)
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
    for (PatternElement* e = forwardElements; e->kind != ELEMENT_END; ++e) {
        free(e->members);
        free(e->ranges);
    }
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

// The character at pattern[i] and its bytes: a code point in UTF-8 mode.
static int patternCode(const unsigned char* pattern, int i, int* length)
{
    *length = 1;
    if (!utf8 || pattern[i] < 0x80)
        return pattern[i];
    Decoded d = decodeUtf8(pattern + i, (int32_t)strlen((const char*)pattern + i));
    *length = d.length;
    return d.code >= 0 ? d.code : RAW_BYTE + pattern[i];
}

// Adds the characters low..high to a class: to its bitmap below 0x100, else to its ranges.
static bool addRange(PatternElement& element, std::vector<int32_t>& ranges, int low, int high)
{
    for (int c = low; c <= high && c < 0x100; ++c)
        addToClass(element.members, c);
    if (high >= 0x100) {
        ranges.push_back(std::max(low, 0x100));
        ranges.push_back(high);
    }
    return true;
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
    element = {negated ? ELEMENT_NOT_CLASS : ELEMENT_CLASS, 0, members, nullptr};
    std::vector<int32_t> ranges;
    // A "-" first in the class (after "[" or "[^") is a member, not a range.
    int previous = -1;
    int length;
    while (pattern[i] != ']') {
        int c = patternCode(pattern, i, &length);
        if (c == '\0' || (c == '\\' && pattern[i + 1] == '\0')) {
            messageWrite("%%Character class not ended");
            return -1;
        }
        if (c == '\\') {
            c = patternCode(pattern, ++i, &length);
        } else if (c == '-' && previous >= 0 && pattern[i + 1] != ']' && pattern[i + 1] != '\0') {
            int high = patternCode(pattern, i + 1, &length);
            if (high >= previous) {
                addRange(element, ranges, previous + 1, high);
                previous = high;
                i += 1 + length;
                continue;
            }
            length = 1;
        }
        addRange(element, ranges, c, c);
        previous = c;
        i += length;
    }
    if (!ranges.empty()) {
        ranges.push_back(-1);
        element.ranges = static_cast<int32_t*>(malloc(ranges.size() * sizeof(int32_t)));
        if (!element.ranges) {
            messageForce("%%Out of memory");
            return -1;
        }
        std::copy(ranges.begin(), ranges.end(), element.ranges);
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
        int bytes;
        int c = patternCode(pattern, i, &bytes);
        i += bytes - 1; // a UTF-8 character is one literal
        PatternElement& e = forwardElements[count];
        e = {ELEMENT_LITERAL, c, nullptr, nullptr};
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

// Whether a class holds code point c (UTF-8 text).
static bool classHolds(const PatternElement& e, int c)
{
    if (c < 0x100)
        return inClass(e.members, c);
    for (const int32_t* r = e.ranges; r && r[0] >= 0; r += 2)
        if (c >= r[0] && c <= r[1])
            return true;
    return false;
}

// An element against a character beyond ASCII of UTF-8 text.
static bool codeMatches(const PatternElement& e, int c, bool exact)
{
    switch (e.kind & 0xFF) {
    case ELEMENT_LITERAL:
        return sameCode(c, e.operand, exact);
    case ELEMENT_ANY:
        return true;
    case ELEMENT_CLASS:
    case ELEMENT_NOT_CLASS: {
        bool held = classHolds(e, c);
        if (!exact && !held && c < RAW_BYTE)
            held = classHolds(e, upperCode(c)) || classHolds(e, lowerCode(c));
        return held == ((e.kind & 0xFF) == ELEMENT_CLASS);
    }
    default:
        return false;
    }
}

static bool elementMatches(const PatternElement& e, int c, bool exact)
{
    if (c < 0)
        return false; // the buffer's edge matches nothing
    if (utf8 && c >= 0x80)
        return codeMatches(e, c, exact);
    switch (e.kind & 0xFF) {
    case ELEMENT_LITERAL:
        return utf8 ? sameCode(c, e.operand, exact) : same(c, e.operand, exact);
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
    static int builtUtf8[2];
    int which = list == forwardElements ? 0 : 1;
    if (builtFor[which][0] != compileGeneration || builtFor[which][1] != charTablesVersion ||
        builtExact[which] != exact || builtUtf8[which] != utf8) {
        builtFor[which][0] = compileGeneration;
        builtFor[which][1] = charTablesVersion;
        builtExact[which] = exact;
        builtUtf8[which] = utf8;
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
// them: c moves to the run's end; returns the characters, and their bytes in
// `bytes`. Single-byte characters go through the table a line at a time; a
// line end or a UTF-8 character is read as the matcher reads it.
static int32_t runOf(const PatternElement* e, const bool* accepts, Cursor& c, int32_t limit,
                     const MatchContext& m, int32_t& bytes)
{
    int32_t taken = 0;
    bytes = 0;
    while (taken < limit) {
        const unsigned char* text = c.line->text;
        int32_t i = c.offset;
        if (m.direction == FORWARD && c.line != m.header) {
            int32_t used = c.line->used;
            int32_t stop = used - i < limit - taken ? used : i + (limit - taken);
            while (i < stop && accepts[text[i]] && (!utf8 || text[i] < 0x80))
                ++i;
            taken += i - c.offset;
        } else if (m.direction == BACKWARD) {
            int32_t stop = i < limit - taken ? 0 : i - (limit - taken);
            while (i > stop && accepts[text[i - 1]] && (!utf8 || text[i - 1] < 0x80))
                --i;
            taken += c.offset - i;
        }
        bytes += std::abs(i - c.offset);
        c.offset = i;
        if (taken == limit || workInterrupted())
            break;
        Cursor next = c;
        if (!elementMatches(*e, readCode(next, m.direction, m.header), m.exact))
            break;
        bytes += stepBytes(c, next);
        c = next;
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
    int32_t takenBytes = 0;
    int32_t taken = runOf(e, m.accepts[e - m.list], end, bounded ? 1 : INT32_MAX, m, takenBytes);
    Cursor runEnd = end;
    int32_t before = matchLength;
    int back = m.direction == FORWARD ? BACKWARD : FORWARD;
    for (; taken >= minimum && !workInterrupted(); --taken) {
        matchLength = before + takenBytes;
        Cursor rest = end;
        if (tryRest(e + 1, rest, m)) {
            cursor = rest;
            return true;
        }
        if (taken > 0) {
            Cursor after = end;
            readCode(end, back, m.header);
            takenBytes -= stepBytes(end, after);
        }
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
        default: {
            Cursor at = c;
            if (!elementMatches(*e, readCode(c, m.direction, m.header), m.exact))
                break;
            matchLength += stepBytes(at, c);
            continue;
        }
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

// Whether a character beyond ASCII matches the ASCII character c when cases
// fold (the Kelvin sign matches k, the long s matches s); the case tables
// map nothing from beyond U+20000 to ASCII.
static bool foldedFromBeyondAscii(int c)
{
    static bool table[128];
    static bool built = false;
    if (!built) {
        bool upper[128] = {}, lower[128] = {};
        for (int32_t code = 0x80; code < 0x20000; ++code) {
            int32_t u = upperCode(code), l = lowerCode(code);
            if (u >= 0 && u < 0x80)
                upper[u] = true;
            if (l >= 0 && l < 0x80)
                lower[l] = true;
        }
        for (int b = 0; b < 128; ++b)
            table[b] = upper[upperCode(b)] || lower[lowerCode(b)];
        built = true;
    }
    return c >= 0 && c < 0x80 && table[c];
}

// Whether an element can match a character beyond ASCII of UTF-8 text.
static bool matchesBeyondAscii(const PatternElement& e, bool exact)
{
    if ((e.kind & 0xFF) != ELEMENT_LITERAL || e.operand >= 0x80)
        return true;
    return !exact && foldedFromBeyondAscii(e.operand);
}

static const StartTable& startTable(const PatternElement* list, bool exact)
{
    static StartTable tables[2];
    static unsigned builtFor[2][2];
    static bool builtExact[2];
    int which = list == forwardElements ? 0 : 1;
    StartTable& t = tables[which];
    static int builtUtf8[2];
    if (builtFor[which][0] == compileGeneration && builtFor[which][1] == charTablesVersion &&
        builtExact[which] == exact && builtUtf8[which] == utf8)
        return t;
    builtFor[which][0] = compileGeneration;
    builtFor[which][1] = charTablesVersion;
    builtExact[which] = exact;
    builtUtf8[which] = utf8;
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
        // In UTF-8 text a byte from 0x80 may begin any character beyond ASCII.
        bool beyond = utf8 && matchesBeyondAscii(*e, exact);
        int accepted = 0;
        for (int c = 0; c < 256; ++c) {
            t.accepts[c] = c >= 0x80 && utf8 ? beyond : elementMatches(*e, c, exact);
            if (t.accepts[c] && accepted++ < 2)
                t.few.chars[accepted - 1] = (unsigned char)c;
        }
        t.few.count = accepted <= 2 && !t.accepts[(unsigned char)'\r'] ? accepted : 0;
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
            if (t.accepts[(unsigned char)'\r'])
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
        if (i < used || (i == used && t.accepts[(unsigned char)'\r'])) {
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
// In UTF-8 text only an ASCII character is one byte, and without EXACT a
// letter may also stand for a character beyond ASCII that folds to it.
static LiteralChars requiredLiteral(const PatternElement* list, bool exact)
{
    const PatternElement* found = nullptr;
    for (const PatternElement* e = list; e->kind != ELEMENT_END; ++e) {
        int closure = e->kind & CLOSURE_FLAGS;
        if ((e->kind & 0xFF) == ELEMENT_LITERAL && e->operand != '\r' &&
            (closure == 0 || closure == CLOSURE_MANY))
            found = e;
    }
    if (!found ||
        (utf8 && (found->operand >= 0x80 || (!exact && foldedFromBeyondAscii(found->operand)))))
        return {0, {}};
    return literalChars(found->operand, exact);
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
    LiteralWatch watch{requiredLiteral(list, m.exact), false, false, {}};
    Cursor cursor;
    if (!startAtDot(cursor, direction))
        return FALSE;
    // When the list opens with a closure that failed from here, it fails from
    // every later place its characters reach too: those are skipped.
    bool leadingRun = (list->kind & (CLOSURE_ANY | CLOSURE_MANY)) != 0;
    while (nextCandidate(cursor, direction, starts, m.header)) {
        if (workInterrupted())
            return aborted();
        if (!atCharacterStart(cursor)) {
            readChar(cursor, direction, m.header); // inside a UTF-8 character
            continue;
        }
        if (watch.chars.count > 0 && !literalAhead(watch, cursor, direction, m.header))
            return FALSE;
        matchLength = 0;
        Cursor end = cursor;
        if (matchFrom(list, end, m)) {
            if (foundMatch(cursor, end, direction, dotAtEnd, true) == ABORT)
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
            int32_t bytes;
            runOf(list, m.accepts[0], cursor, INT32_MAX, m, bytes);
        }
        readCode(cursor, direction, m.header);
    }
    return FALSE;
}

int saveMatch(bool withGroups)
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
    for (int g = 1; g <= GROUP_COUNT; ++g) {
        if (!withGroups || g > groupCount) {
            free(groupTexts[g]);
            groupTexts[g] = nullptr;
            continue;
        }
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
    patternState = {};
}

} // namespace tovelin
