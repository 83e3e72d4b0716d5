// Patterns of the editor's MAGIC syntax matched within one line of text, for
// the highlighting rules: literals, ".", classes "[a-z]" and "[^...]", the
// closures "*", "+" and "?", "^" and "$", "\" before a character that stands
// for itself, and "\(" "\)" groups (which only group). In UTF-8 text a
// character beyond ASCII is one element. The search commands have their own
// matcher, which works across lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovelin
{

// One element of a compiled line pattern.
struct LineElement {
    enum Kind : uint8_t { LITERAL, ANY, CLASS, LINE_START, LINE_END } kind;
    uint8_t closure;             // 0, '*', '+' or '?'
    bool negated;                // a "[^...]" class
    int32_t code;                // the literal character
    std::vector<int32_t> ranges; // a class: pairs of first and last characters
    bool operator==(const LineElement&) const = default;
};

// A compiled pattern; firstBytes says which bytes a match can begin with.
struct LinePattern {
    std::vector<LineElement> elements;
    bool firstBytes[256];
    bool matchesEmpty; // a match may take no characters
    bool anchored;     // it starts with "^": it matches only at the line's start
    bool operator==(const LinePattern&) const = default;
};

// Compiles pattern text; false with a reason when it cannot be compiled.
bool compileLinePattern(const std::string& text, LinePattern& out, std::string& error);

// Whether the pattern matches text[at..] of text[0..length); *end receives
// where the longest match found first ends.
bool matchLinePattern(const LinePattern& p, const unsigned char* text, int32_t length, int32_t at,
                      int32_t* end);

// The first match at or after `from`: its start, or -1; *end as above.
int32_t findLinePattern(const LinePattern& p, const unsigned char* text, int32_t length,
                        int32_t from, int32_t* end);

} // namespace tovelin
