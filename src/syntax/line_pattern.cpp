/*
 * Compiles small line patterns into a list of elements and matches them by backtracking within one
 * line. compileLinePattern also works out which bytes a match can begin with, and matchLinePattern
 * and findLinePattern use that table to turn down most places before a Matcher is set up. A
 * pattern must have compiled successfully before it is matched. Text is compared by character when
 * utf8 is on and by byte otherwise.
 */
#include "syntax/line_pattern.h"

#include <algorithm>

#include "core/utf8.h"

namespace tovelin
{

namespace
{

// A byte that begins no UTF-8 character: never a code point, so it matches only itself.
constexpr int32_t RAW_BYTE = 0x110000;

// A match attempt gives up after this many steps (a pattern of nested closures).
constexpr long STEP_LIMIT = 200000;

// The character at text[at] of the pattern or the line, and its bytes.
int32_t readCode(const unsigned char* text, int32_t length, int32_t at, bool decode, int32_t* bytes)
{
    *bytes = 1;
    if (!decode || text[at] < 0x80)
        return text[at];
    Decoded d = decodeUtf8(text + at, length - at);
    *bytes = d.length;
    // A bad byte 0xFF gives 0x1100FF, above the last code point 0x10FFFF, so it cannot be confused
    // with a real character.
    return d.code >= 0 ? d.code : RAW_BYTE + text[at];
}

bool elementTakes(const LineElement& e, int32_t code)
{
    switch (e.kind) {
    case LineElement::LITERAL:
        return code == e.code;
    case LineElement::ANY:
        return true;
    case LineElement::CLASS: {
        bool held = false;
        for (size_t k = 0; k + 1 < e.ranges.size() && !held; k += 2)
            held = code >= e.ranges[k] && code <= e.ranges[k + 1];
        // Turns the answer round for a class that began with "^".
        return held != e.negated;
    }
    default:
        return false;
    }
}

// Reads a class after its "[" at text[i]; returns the index after its "]", or -1.
int compileClass(const unsigned char* text, int length, int i, LineElement& e, std::string& error)
{
    e.kind = LineElement::CLASS;
    if (i < length && text[i] == '^') {
        e.negated = true;
        ++i;
    }
    // A "]" directly after "[" or "[^" ends the class, so to be a member it has to be written with
    // a backslash.
    if (i < length && text[i] == ']') {
        error = "no characters in a character class";
        return -1;
    }
    int32_t previous = -1;
    while (i < length && text[i] != ']') {
        int32_t bytes;
        int32_t c = readCode(text, length, i, true, &bytes);
        if (c == '\\' && i + 1 < length) {
            c = readCode(text, length, ++i, true, &bytes);
        } else if (c == '-' && previous >= 0 && i + 1 < length && text[i + 1] != ']') {
            int32_t highBytes;
            int32_t high = readCode(text, length, i + 1, true, &highBytes);
            // In "a-z" the pair a,a already stored becomes a,z. Clearing previous keeps a
            // following "-" from starting a range at z. When the upper end is lower, as in "z-a",
            // the "-" is stored as a plain character instead.
            if (high >= previous) {
                e.ranges.back() = high;
                previous = -1;
                i += 1 + highBytes;
                continue;
            }
        }
        e.ranges.push_back(c);
        e.ranges.push_back(c);
        previous = c;
        i += bytes;
    }
    if (i >= length) {
        error = "a character class is not ended";
        return -1;
    }
    return i + 1;
}

// Which bytes a match through elements[from..] can begin with; false when it may take nothing.
bool addFirstBytes(const std::vector<LineElement>& elements, size_t from, bool* first)
{
    for (size_t k = from; k < elements.size(); ++k) {
        const LineElement& e = elements[k];
        if (e.kind == LineElement::LINE_START)
            continue;
        // The end of the line takes no byte, so a match may be empty and no set of first bytes
        // would cover it.
        if (e.kind == LineElement::LINE_END)
            return false;
        // Bytes from 0x80 are let through for all but an ASCII literal, since one byte does not
        // tell which character follows. The table may admit too much but must not leave out a
        // possible start.
        for (int b = 0; b < 256; ++b)
            if (b >= 0x80 || elementTakes(e, b))
                first[b] =
                    first[b] || !(e.kind == LineElement::LITERAL && e.code < 0x80 && b >= 0x80);
        // An element that may be absent lets the next one begin the match: "a*b" can start with a
        // or b.
        if (e.closure != '*' && e.closure != '?')
            return true;
    }
    return false;
}

// One attempt at one starting place; the step count is shared by all its recursive calls.
struct Matcher {
    const LinePattern& p;
    const unsigned char* text;
    int32_t length;
    bool decode;
    long steps = 0;

    bool from(size_t k, int32_t at, int32_t* end)
    {
        // Past the limit each further call fails too, so the whole attempt unwinds quickly and
        // counts as no match.
        if (++steps > STEP_LIMIT)
            return false;
        if (k == p.elements.size()) {
            *end = at;
            return true;
        }
        const LineElement& e = p.elements[k];
        if (e.kind == LineElement::LINE_START)
            return at == 0 && from(k + 1, at, end);
        if (e.kind == LineElement::LINE_END)
            return at == length && from(k + 1, at, end);
        if (!e.closure) {
            int32_t bytes;
            if (at >= length || !elementTakes(e, readCode(text, length, at, decode, &bytes)))
                return false;
            return from(k + 1, at + bytes, end);
        }
        // A closure takes as many as it can, then gives them back one at a time;
        // the last element of a pattern keeps all it took. Where each character
        // ended is kept on the stack while there are few.
        constexpr size_t KEPT = 64;
        int32_t kept[KEPT];
        std::vector<int32_t> more;
        size_t taken = 0;
        auto stop = [&](size_t n) {
            // Where the closure stands after n characters: n of 0 is the start, 64 is kept[63] and
            // 65 is more[0].
            return n == 0 ? at : n <= KEPT ? kept[n - 1] : more[n - KEPT - 1];
        };
        bool last = k + 1 == p.elements.size();
        int32_t i = at;
        while (i < length && (e.closure != '?' || taken < 1)) {
            int32_t bytes;
            if (!elementTakes(e, readCode(text, length, i, decode, &bytes)))
                break;
            i += bytes;
            if (!last) {
                if (taken < KEPT)
                    kept[taken] = i;
                else
                    more.push_back(i);
            }
            ++taken;
        }
        size_t minimum = e.closure == '+' ? 1 : 0;
        if (last) {
            if (taken < minimum)
                return false;
            *end = i;
            return true;
        }
        // Tries the longest first, down to the minimum. For "a*ab" on "aab", a* takes two, the
        // next a fails at b, one is given back and the match ends at 3. With "+" and nothing
        // taken, the loop does not run.
        for (size_t n = taken + 1; n-- > minimum;)
            if (from(k + 1, stop(n), end))
                return true;
        return false;
    }
};

} // namespace

bool compileLinePattern(const std::string& source, LinePattern& out, std::string& error)
{
    out.elements.clear();
    const auto* text = (const unsigned char*)source.data();
    int length = (int)source.size();
    bool closureAllowed = false;
    for (int i = 0; i < length;) {
        int32_t bytes;
        int32_t c = readCode(text, length, i, true, &bytes);
        // A closure sign with nothing to repeat is an ordinary character: the "*" in "*a", or the
        // second one in "a**".
        if ((c == '*' || c == '+' || c == '?') && closureAllowed) {
            out.elements.back().closure = (uint8_t)c;
            closureAllowed = false;
            ++i;
            continue;
        }
        LineElement e{LineElement::LITERAL, 0, false, c, {}};
        closureAllowed = true;
        if (c == '^' && i == 0) {
            e.kind = LineElement::LINE_START;
            closureAllowed = false;
        } else if (c == '$' && i == length - 1) {
            e.kind = LineElement::LINE_END;
            closureAllowed = false;
        } else if (c == '.') {
            e.kind = LineElement::ANY;
        } else if (c == '[') {
            int next = compileClass(text, length, i + 1, e, error);
            if (next < 0)
                return false;
            out.elements.push_back(e);
            i = next;
            continue;
        } else if (c == '\\' && i + 1 < length) {
            c = readCode(text, length, i + 1, true, &bytes);
            i += 1;
            if (c == '(' || c == ')') { // a group only groups here
                i += bytes;
                // A closure cannot apply to a group, so the "*" in "\(ab\)*" stands for itself.
                closureAllowed = false;
                continue;
            }
            e.code = c;
        }
        out.elements.push_back(e);
        i += bytes;
    }
    if (out.elements.empty()) {
        error = "an empty pattern";
        return false;
    }
    std::fill(std::begin(out.firstBytes), std::end(out.firstBytes), false);
    out.matchesEmpty = !addFirstBytes(out.elements, 0, out.firstBytes);
    out.anchored = out.elements[0].kind == LineElement::LINE_START;
    // When an empty match is possible each byte has to pass the table, or places where the pattern
    // matches nothing would be turned down.
    if (out.matchesEmpty)
        std::fill(std::begin(out.firstBytes), std::end(out.firstBytes), true);
    return true;
}

bool matchLinePattern(const LinePattern& p, const unsigned char* text, int32_t length, int32_t at,
                      int32_t* end)
{
    // At the end of the line there is no byte to test, and the elements decide whether an empty
    // match fits. On failure *end is left as it was.
    if (at < length && !p.firstBytes[text[at]])
        return false;
    Matcher m{p, text, length, utf8 != 0};
    return m.from(0, at, end);
}

int32_t findLinePattern(const LinePattern& p, const unsigned char* text, int32_t length,
                        int32_t from, int32_t* end)
{
    for (int32_t i = from; i <= length; ++i) {
        if (i < length && !p.firstBytes[text[i]])
            continue;
        if (matchLinePattern(p, text, length, i, end))
            return i;
        // The loop adds one again: if a character at 4 ends before 7, i becomes 6 here and 7 at
        // the next turn.
        if (utf8 && i < length && text[i] >= 0x80)
            i = nextCharacter(text, length, i) - 1; // matches start at characters
    }
    return -1;
}

} // namespace tovelin
