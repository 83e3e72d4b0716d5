/*
 * Turns the text of rule files into Language records and picks the one that fits a file.
 * loadSyntaxDirectory reads the files in name order and hands their text to parseLanguage, which
 * splits it into words and feeds them line by line to parseLine, then builds the byte index once
 * the rules are complete. Styles go straight into the shared syntaxStyles, so a rule can only name
 * a style that is built in or was read before it. Languages join the shared vector only when their
 * whole file parses, and lookups return pointers into that vector, which a later load or teardown
 * can invalidate.
 */
#include "syntax/rules.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tovelin
{

// Built in so that a rule file need not define the usual classes; the colours
// are of the 256, chosen to map well to 16 and 8.
static const SyntaxStyle builtInStyles[] = {
    {"comment", 30, false, false},   {"string", 28, false, false},   {"keyword", 136, true, false},
    {"type", 133, false, false},     {"preproc", 160, false, false}, {"number", 134, false, false},
    {"constant", 134, false, false}, {"special", 166, false, false}, {"heading", 33, true, false},
    {"emphasis", -1, true, false},   {"link", 33, false, true},      {"added", 28, false, false},
    {"removed", 160, false, false},  {"changed", 30, true, false},
};

std::vector<SyntaxStyle> builtInSyntaxStyles()
{
    return {std::begin(builtInStyles), std::end(builtInStyles)};
}

// Its styles are filled from builtInStyles while static objects are being set up, in order of
// definition within a source file, so the table has to stay above this line.
RulesState rulesState;

namespace
{

// The arguments of a rule line: split at blanks, a backslash before a blank keeping it.
std::vector<std::string> splitArguments(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) {
            word += c;
            word += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

int styleIndex(const std::string& name)
{
    for (size_t k = 0; k < syntaxStyles.size(); ++k)
        if (syntaxStyles[k].name == name)
            return (int)k;
    return -1;
}

bool parseColour(const std::string& text, int& colour)
{
    if (text == "none") {
        colour = -1;
        return true;
    }
    char* end = nullptr;
    long value = strtol(text.c_str(), &end, 10);
    // A partly numeric word such as "12x" leaves end at the "x" and is refused; a number too large
    // for long comes back as the largest long and fails the range test.
    if (text.empty() || *end || value < 0 || value > 255)
        return false;
    colour = (int)value;
    return true;
}

// Reads one rule line into the language; false with a reason.
bool parseLine(const std::vector<std::string>& words, Language& language, bool& named,
               std::string& reason)
{
    const std::string& directive = words[0];
    // Compiles into the given place and, on failure, quotes the pattern in the reason. The returns
    // below use the comma operator: they set reason, then yield false.
    auto pattern = [&](const std::string& text, LinePattern& out) {
        std::string why;
        if (compileLinePattern(text, out, why))
            return true;
        reason = "pattern \"" + text + "\": " + why;
        return false;
    };
    if (directive == "language") {
        if (words.size() != 2)
            return reason = "\"language\" takes one name", false;
        if (named)
            return reason = "a second \"language\" line", false;
        language.name = words[1];
        named = true;
        return true;
    }
    if (!named)
        return reason = "rules before the \"language\" line", false;
    if (directive == "files") {
        if (words.size() < 2)
            return reason = "\"files\" takes file name patterns", false;
        language.filePatterns.insert(language.filePatterns.end(), words.begin() + 1, words.end());
        return true;
    }
    if (directive == "firstline") {
        if (words.size() != 2)
            return reason = "\"firstline\" takes one pattern", false;
        language.firstLines.emplace_back();
        return pattern(words[1], language.firstLines.back());
    }
    if (directive == "style") {
        int colour = 0;
        if (words.size() < 3 || !parseColour(words[2], colour))
            return reason = "\"style\" takes a name and a colour (0 to 255 or none)", false;
        // Starts from plain text with no background, so defining a known style again replaces all
        // of it instead of adding attributes.
        SyntaxStyle style{words[1], colour, false, false, -1};
        for (size_t k = 3; k < words.size(); ++k) {
            if (words[k] == "bold") {
                style.bold = true;
            } else if (words[k] == "underline") {
                style.underline = true;
            } else if (words[k] == "on") {
                // Steps on to the colour after "on"; the size test comes first, so an "on" that
                // ends the line never reads past the words.
                if (++k == words.size() || !parseColour(words[k], style.background))
                    return reason = "\"on\" takes a background colour (0 to 255 or none)", false;
            } else {
                return reason = "unknown style attribute \"" + words[k] + "\"", false;
            }
        }
        // A known style is overwritten in place: rules hold indexes into syntaxStyles, so the
        // index must not move, and rules already read take the new look.
        int known = styleIndex(style.name);
        if (known >= 0)
            syntaxStyles[(size_t)known] = style;
        else
            syntaxStyles.push_back(style);
        return true;
    }
    SyntaxRule rule{};
    // Zero would be a real byte, so the absence of an escape needs -1.
    rule.escape = -1;
    if (directive == "keywords")
        rule.kind = SyntaxRule::KEYWORDS;
    else if (directive == "pattern")
        rule.kind = SyntaxRule::PATTERN;
    else if (directive == "region")
        rule.kind = SyntaxRule::REGION;
    else
        return reason = "unknown rule \"" + directive + "\"", false;
    if (words.size() < 3)
        return reason = "\"" + directive + "\" takes a style and its text", false;
    rule.style = styleIndex(words[1]);
    if (rule.style < 0)
        return reason = "unknown style \"" + words[1] + "\"", false;
    if (rule.kind == SyntaxRule::KEYWORDS) {
        for (size_t k = 2; k < words.size(); ++k) {
            for (char c : words[k])
                if (!isWordByte((unsigned char)c))
                    return reason = "keyword \"" + words[k] + "\" is not a word", false;
            // The rule is appended only at the end of this function, so the present size is the
            // index it will get. emplace leaves an existing entry alone, which gives a repeated
            // keyword to its first rule.
            language.keywords.emplace(words[k], (int)language.rules.size());
            // For "int" this sets bit 2 (value 4) under "i". Words from splitArguments are never
            // empty, which both the first byte and the shift rely on.
            language.keywordLengths[(unsigned char)words[k][0]] |=
                keywordLengthBit(words[k].size());
        }
    } else if (rule.kind == SyntaxRule::PATTERN) {
        if (words.size() != 3)
            return reason = "\"pattern\" takes a style and one pattern", false;
        if (!pattern(words[2], rule.start))
            return false;
    } else {
        if (words.size() != 4 && words.size() != 5)
            return reason = "\"region\" takes a style, a start, an end and an escape character",
                   false;
        if (!pattern(words[2], rule.start) || !pattern(words[3], rule.end))
            return false;
        // Only the start is held to this; an end such as "$" may take no characters.
        if (rule.start.matchesEmpty)
            return reason = "a region's start must take a character", false;
        if (words.size() == 5) {
            if (words[4].size() != 1)
                return reason = "an escape is one character", false;
            // The cast keeps bytes from 0x80 up positive, apart from the -1 that means no escape.
            rule.escape = (unsigned char)words[4][0];
        }
    }
    language.rules.push_back(std::move(rule));
    return true;
}

// Which rules each byte may start, so that a place of a line tries only those.
void indexRules(Language& language)
{
    // Rules are visited in ascending order, so each list in rulesAt comes out in file order. The
    // lists are only appended to, so this must run once on a fresh Language.
    std::vector<bool> starts(256);
    for (size_t k = 0; k < language.rules.size(); ++k) {
        const SyntaxRule& r = language.rules[k];
        std::fill(starts.begin(), starts.end(), false);
        if (r.kind == SyntaxRule::KEYWORDS) {
            // A keyword counts only for the rule that owns it in the map, so a rule whose words
            // all belong to earlier ones is listed under no byte.
            for (const auto& [word, rule] : language.keywords)
                if (rule == (int)k)
                    starts[(unsigned char)word[0]] = true;
        } else {
            for (int b = 0; b < 256; ++b)
                starts[(size_t)b] = r.start.firstBytes[b];
        }
        for (int b = 0; b < 256; ++b)
            if (starts[(size_t)b])
                language.rulesAt[b].push_back((uint16_t)k);
    }
}

// A path ending in "/" gives an empty name, for which languageForFile skips the name patterns.
std::string baseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

bool parseLanguage(const std::string& file, const std::string& text, Language& out,
                   std::string& error)
{
    // Clears what an earlier parse left. After a failure out may be partly filled and has no
    // index, and styles already read stay in syntaxStyles.
    out = Language{};
    out.file = file;
    bool named = false;
    size_t start = 0;
    int number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // An end at text.size() puts start one past it and stops the loop. Text that ends in a
        // newline yields one more, empty line, which is skipped.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words = splitArguments(line);
        // "#" opens a comment only as the first character after any blanks; later in a line it
        // belongs to its word, so patterns can contain it.
        if (words.empty() || words[0][0] == '#')
            continue;
        std::string reason;
        if (!parseLine(words, out, named, reason)) {
            error = file + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    if (!named) {
        error = file + ":1: no \"language\" line";
        return false;
    }
    indexRules(out);
    return true;
}

void loadSyntaxDirectory(const std::string& directory, std::vector<std::string>& errors)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".syntax") == 0)
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order, yet order decides which language of a name wins, which one
    // languageForFile tries first and which styles a later file can use.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = directory + "/" + name;
        FILE* f = fopen(path.c_str(), "r");
        if (!f)
            continue;
        std::string text;
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, f)) > 0)
            text.append(block, got);
        fclose(f);
        Language language;
        std::string error;
        if (!parseLanguage(path, text, language, error)) {
            errors.push_back(error);
            continue;
        }
        // Replacing in place keeps the language's position, and with it its priority in
        // languageForFile.
        auto known = std::find_if(languages.begin(), languages.end(),
                                  [&](const Language& l) { return l.name == language.name; });
        if (known != languages.end())
            *known = std::move(language);
        else
            languages.push_back(std::move(language));
    }
}

const Language* languageForFile(const char* fileName, const unsigned char* firstLine,
                                int32_t firstLength)
{
    // File names are tried against every language before any first line is looked at, so a name
    // match beats a first-line match; within a pass the earliest language wins.
    std::string base = baseName(fileName);
    if (!base.empty())
        for (const Language& l : languages)
            for (const std::string& p : l.filePatterns)
                if (fnmatch(p.c_str(), base.c_str(), 0) == 0)
                    return &l;
    if (firstLine)
        for (const Language& l : languages)
            for (const LinePattern& p : l.firstLines) {
                int32_t end;
                // Tried at position 0 only, so the pattern must match from the line's start even
                // without "^"; end is required by the call but not used.
                if (matchLinePattern(p, firstLine, firstLength, 0, &end))
                    return &l;
            }
    return nullptr;
}

const Language* languageNamed(const char* name)
{
    for (const Language& l : languages)
        if (l.name == name)
            return &l;
    return nullptr;
}

void rulesTeardown()
{
    // Assigns into the same object, so the references syntaxStyles and languages stay bound; the
    // default member value brings the built-in styles back.
    rulesState = {};
}

} // namespace tovelin
