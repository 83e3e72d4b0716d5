// Highlighting rules as data: a language says which files it is for (name
// patterns and a first-line pattern) and how its text is coloured (keywords,
// single-line patterns, and regions whose state carries across lines). Rule
// files ("*.syntax") are parsed here; colouring a line is highlight.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/line_pattern.h"

namespace tovelin
{

// How a class of text looks: a colour and a background of the 256 (-1 for
// the window's own), and bold and underline, which monochrome terminals
// show alone.
struct SyntaxStyle {
    std::string name;
    int colour;
    bool bold;
    bool underline;
    int background = -1;
    bool operator==(const SyntaxStyle&) const = default;
};

// One rule of a language, tried in file order at each place of a line.
struct SyntaxRule {
    enum Kind { KEYWORDS, PATTERN, REGION } kind;
    int style;         // index in syntaxStyles
    LinePattern start; // the pattern, or where a region starts
    LinePattern end;   // where a region ends ("$": at the line's end)
    int escape;        // a region's escape byte (the next character never ends it), or -1
    bool operator==(const SyntaxRule&) const = default;
};

// Looks words up by a view of the line's text, with no copy of them.
struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
};

// A language: its name, the files it is for, and its rules.
struct Language {
    std::string name;
    std::vector<std::string> filePatterns; // shell patterns of base names: "*.c", "Makefile"
    std::vector<LinePattern> firstLines;   // patterns a file's first line may match
    std::vector<SyntaxRule> rules;
    // Each keyword and the first "keywords" rule that has it: a word is looked up once.
    std::unordered_map<std::string, int, WordHash, std::equal_to<>> keywords;
    // For each first byte, the lengths of the keywords that start with it (bit
    // n - 1 for n bytes, the last bit for 64 or more): most words need no look-up.
    uint64_t keywordLengths[256] = {};
    // For each byte, in file order, the rules that may start with it.
    std::vector<uint16_t> rulesAt[256];
    std::string file; // where it was read from
    bool operator==(const Language&) const = default;
};

// The bytes of words, which keywords are and in which no rule starts:
// letters, digits, "_" and the bytes of characters beyond ASCII.
constexpr struct WordBytes {
    bool of[256];
    constexpr WordBytes() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c == '_' || c >= 0x80 || (c >= '0' && c <= '9') ||
                    ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    }
} wordBytes;
inline bool isWordByte(unsigned char c)
{
    return wordBytes.of[c];
}

// The bit of Language::keywordLengths for a word of n bytes.
inline uint64_t keywordLengthBit(size_t n)
{
    return uint64_t(1) << (n < 64 ? n - 1 : 63);
}

// The built-in classes of text: comment, string, keyword and the others.
std::vector<SyntaxStyle> builtInSyntaxStyles();

// The styles and languages read.
struct RulesState {
    std::vector<SyntaxStyle> styles = builtInSyntaxStyles(); // then those rule files add
    std::vector<Language> languages; // every language read; a later one of a name wins
    bool operator==(const RulesState&) const = default;
};
extern RulesState rulesState;
inline std::vector<SyntaxStyle>& syntaxStyles = rulesState.styles;
inline std::vector<Language>& languages = rulesState.languages;

// Parses the text of a rule file; on an error, false with "file:line: reason".
bool parseLanguage(const std::string& file, const std::string& text, Language& out,
                   std::string& error);

// Reads every "*.syntax" file of a directory; a file that cannot be parsed is
// left out and its error added to errors. A language of a name already known
// replaces it.
void loadSyntaxDirectory(const std::string& directory, std::vector<std::string>& errors);

// The language for a file name (its base name against the patterns), else by
// its first line; null when none fits.
const Language* languageForFile(const char* fileName, const unsigned char* firstLine,
                                int32_t firstLength);
const Language* languageNamed(const char* name);

// Built-in styles back, no languages.
void rulesTeardown();

} // namespace tovelin
