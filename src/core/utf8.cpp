#include "core/utf8.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace tovelin
{

Utf8State utf8State;

namespace
{

struct CodeRange {
    int32_t first;
    int32_t last;
};

#include "core/width_table.inc"

template <size_t N> bool inRanges(const CodeRange (&ranges)[N], int32_t code)
{
    if (code < ranges[0].first || code > ranges[N - 1].last)
        return false;
    const CodeRange* r = std::upper_bound(
        ranges, ranges + N, code, [](int32_t c, const CodeRange& x) { return c < x.first; });
    return r != ranges && code <= r[-1].last;
}

constexpr int32_t ZERO_WIDTH_JOINER = 0x200D;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// A character that marks may join: a printable one of a well-formed sequence.
bool takesMarks(int32_t code)
{
    return code >= 0 && isPrintableCode(code);
}

// Whether a character of code `code` joins one of code `before` (both well-formed).
bool joins(int32_t before, int32_t code)
{
    if (!takesMarks(before) || code < 0x80)
        return false;
    return joinsPrevious(code) || (before == ZERO_WIDTH_JOINER && isPrintableCode(code));
}

// A regional indicator: two of them in a row are one flag.
bool isRegional(int32_t code)
{
    return code >= 0x1F1E6 && code <= 0x1F1FF;
}

// Whether the code point `code`, the second of a cluster whose first is
// `first`, joins it: as any mark does, or as the second half of a flag.
bool joinsSecond(int32_t first, int32_t code)
{
    return joins(first, code) || (isRegional(first) && isRegional(code));
}

} // namespace

int32_t codeStartBefore(const unsigned char* text, int32_t at)
{
    if (text[at - 1] < 0x80)
        return at - 1;
    for (int32_t back = 1; back <= 4 && back <= at; ++back) {
        unsigned char b = text[at - back];
        if (isContinuation(b))
            continue;
        Decoded d = decodeUtf8(text + at - back, back);
        return d.code >= 0 && d.length == back ? at - back : at - 1;
    }
    return at - 1;
}

namespace
{

struct ClusterGlyph {
    std::string text;
    int width;
};
std::vector<ClusterGlyph> clusterGlyphs;
std::unordered_map<std::string, Glyph> clusterIndex;

} // namespace

bool localeIsUtf8()
{
    static int known = -1;
    if (known < 0) {
        const char* previous = setlocale(LC_CTYPE, "");
        known = previous && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        if (!previous)
            setlocale(LC_CTYPE, "C");
    }
    return known == 1;
}

Decoded decodeUtf8(const unsigned char* s, int32_t available)
{
    unsigned char b = s[0];
    if (b < 0x80)
        return {b, 1};
    int32_t length;
    int32_t code;
    unsigned char low = 0x80;  // the range of the second byte, which rules out
    unsigned char high = 0xBF; // overlong forms, surrogates and code points past U+10FFFF
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return {-1, 1};
    }
    if (available < length || s[1] < low || s[1] > high)
        return {-1, 1};
    code = (code << 6) | (s[1] & 0x3F);
    for (int32_t i = 2; i < length; ++i) {
        if (!isContinuation(s[i]))
            return {-1, 1};
        code = (code << 6) | (s[i] & 0x3F);
    }
    return {code, length};
}

int encodeUtf8(int32_t code, char* out)
{
    if (code < 0x80) {
        out[0] = (char)code;
        return 1;
    }
    if (code < 0x800) {
        out[0] = (char)(0xC0 | (code >> 6));
        out[1] = (char)(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = (char)(0xE0 | (code >> 12));
        out[1] = (char)(0x80 | ((code >> 6) & 0x3F));
        out[2] = (char)(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (code >> 18));
    out[1] = (char)(0x80 | ((code >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((code >> 6) & 0x3F));
    out[3] = (char)(0x80 | (code & 0x3F));
    return 4;
}

// What the tables say of each code point below 0x10000, looked up once:
// bits 0-1 the width, bit 2 joins the character before.
static const uint8_t* basicPlane()
{
    static uint8_t* plane = [] {
        auto* p = new uint8_t[0x10000];
        for (int32_t c = 0; c < 0x10000; ++c) {
            int width = inRanges(zeroWidthRanges, c) ? 0 : inRanges(wideRanges, c) ? 2 : 1;
            p[c] = (uint8_t)(width | (inRanges(joiningRanges, c) ? 4 : 0));
        }
        return p;
    }();
    return plane;
}

int codeWidth(int32_t code)
{
    if (code < 0x300)
        return 1;
    if (code < 0x10000)
        return basicPlane()[code] & 3;
    if (inRanges(zeroWidthRanges, code))
        return 0;
    return inRanges(wideRanges, code) ? 2 : 1;
}

bool joinsPrevious(int32_t code)
{
    if (code < 0x300)
        return false;
    if (code < 0x10000)
        return (basicPlane()[code] & 4) != 0;
    return inRanges(joiningRanges, code);
}

int32_t clusterWidth(const unsigned char* text, int32_t end, int32_t at, int32_t* length)
{
    Decoded d = decodeUtf8(text + at, end - at);
    int32_t width = codeWidth(d.code);
    if (width == 0)
        width = 1; // a mark with nothing to join shows on a blank
    int32_t before = d.code;
    int32_t i = at + d.length;
    // Nothing below U+0300 joins, and those all begin with a byte below 0xCC.
    while (i < end && (text[i] >= 0xCC || (text[i] >= 0x80 && before == ZERO_WIDTH_JOINER))) {
        Decoded next = decodeUtf8(text + i, end - i);
        if (!(i == at + d.length ? joinsSecond(before, next.code) : joins(before, next.code)))
            break;
        width += codeWidth(next.code);
        before = next.code;
        i += next.length;
    }
    *length = i - at;
    return width;
}

int32_t nextCharacter(const unsigned char* text, int32_t end, int32_t at)
{
    if (!utf8 || (text[at] < 0x80 && (at + 1 == end || text[at + 1] < 0x80)))
        return at + 1;
    Decoded d = decodeUtf8(text + at, end - at);
    int32_t before = d.code;
    int32_t i = at + d.length;
    while (i < end && (text[i] >= 0xCC || (text[i] >= 0x80 && before == ZERO_WIDTH_JOINER))) {
        Decoded next = decodeUtf8(text + i, end - i);
        if (!(i == at + d.length ? joinsSecond(before, next.code) : joins(before, next.code)))
            break;
        before = next.code;
        i += next.length;
    }
    return i;
}

int32_t previousCharacter(const unsigned char* text, int32_t at)
{
    if (!utf8 || (text[at - 1] < 0x80))
        return at - 1;
    int32_t start = codeStartBefore(text, at);
    int32_t code = decodeUtf8(text + start, at - start).code;
    while (start > 0 && code >= 0x80) {
        int32_t before = codeStartBefore(text, start);
        int32_t beforeCode = decodeUtf8(text + before, start - before).code;
        if (!joins(beforeCode, code))
            break;
        start = before;
        code = beforeCode;
    }
    if (!isRegional(code))
        return start;
    // Flags pair the regional indicators of a run from its start: the one at
    // `start` is the second of a pair when the run up to it is even.
    int32_t run = 1;
    int32_t first = start;
    for (int32_t p = start; p > 0;) {
        int32_t before = codeStartBefore(text, p);
        if (!isRegional(decodeUtf8(text + before, p - before).code))
            break;
        ++run;
        p = before;
        if (run == 2)
            first = before;
    }
    return run % 2 == 0 ? first : start;
}

int32_t characterCount(const unsigned char* text, int32_t length)
{
    if (!utf8)
        return length;
    // Most lines are ASCII: one pass over them, eight bytes at a time, answers.
    uint64_t high = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        high |= word;
    }
    for (; i < length; ++i)
        high |= text[i];
    if (!(high & 0x8080808080808080ull))
        return length;
    int32_t count = 0;
    for (i = 0; i < length; ++count) {
        if (text[i] < 0x80 && (i + 1 == length || text[i + 1] < 0x80))
            ++i;
        else
            i = nextCharacter(text, length, i);
    }
    return count;
}

int32_t codeAt(const unsigned char* text, int32_t end, int32_t at)
{
    if (!utf8 || text[at] < 0x80)
        return text[at];
    Decoded d = decodeUtf8(text + at, end - at);
    return d.code >= 0 ? d.code : text[at];
}

// The C library's UTF-8 character tables, whatever the locale of the editor.
static locale_t unicodeLocale()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return loc;
}

int32_t upperCode(int32_t code)
{
    if (code < 0x80)
        return code >= 'a' && code <= 'z' ? code - 0x20 : code;
    locale_t loc = unicodeLocale();
    return loc ? (int32_t)towupper_l((wint_t)code, loc) : code;
}

int32_t lowerCode(int32_t code)
{
    if (code < 0x80)
        return code >= 'A' && code <= 'Z' ? code + 0x20 : code;
    locale_t loc = unicodeLocale();
    return loc ? (int32_t)towlower_l((wint_t)code, loc) : code;
}

bool isAlphanumericCode(int32_t code)
{
    if (code < 0x80)
        return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
               (code >= '0' && code <= '9');
    locale_t loc = unicodeLocale();
    return loc && iswalnum_l((wint_t)code, loc);
}

Glyph clusterGlyph(const unsigned char* text, int32_t length, int width)
{
    Decoded d = decodeUtf8(text, length);
    if (d.length == length && d.code >= 0 && codeWidth(d.code) == width)
        return (Glyph)d.code;
    // A mark with nothing to join shows on a blank of its own.
    std::string key = d.code >= 0 && codeWidth(d.code) == 0 ? " " : "";
    key.append((const char*)text, (size_t)length);
    auto found = clusterIndex.find(key);
    if (found != clusterIndex.end())
        return found->second;
    Glyph g = GLYPH_CLUSTER | (Glyph)clusterGlyphs.size();
    clusterGlyphs.push_back({key, width});
    clusterIndex.emplace(std::move(key), g);
    return g;
}

int glyphWidth(Glyph g)
{
    if (g & GLYPH_TAIL)
        return 0;
    if (g & GLYPH_CLUSTER)
        return clusterGlyphs[g & GLYPH_VALUE].width;
    int32_t code = (int32_t)(g & GLYPH_VALUE);
    return code < 0x300 ? 1 : std::max(codeWidth(code), 1);
}

void appendGlyphText(Glyph g, std::string& out)
{
    if (g & GLYPH_TAIL)
        return;
    if (g & GLYPH_CLUSTER) {
        out += clusterGlyphs[g & GLYPH_VALUE].text;
        return;
    }
    char bytes[4];
    out.append(bytes, (size_t)encodeUtf8((int32_t)(g & GLYPH_VALUE), bytes));
}

} // namespace tovelin
