#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "core/chars.h"
#include "core/line.h"
#include "core/utf8.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "search/pattern.h"

namespace tovelin
{
namespace
{

class PatternTest : public EditorTest
{
  protected:
    void TearDown() override
    {
        searchTeardown();
        EditorTest::TearDown();
    }

    // Searches `text` (lines split at '\n') from its start, or from its end
    // backward, for a MAGIC pattern; returns the match text or "<none>".
    std::string find(const std::string& pattern, const std::string& content,
                     int direction = FORWARD, uint16_t modes = MODE_MAGIC)
    {
        setText(content);
        currentBuffer->modes = modes;
        if (direction == BACKWARD)
            currentWindow->dotLine = currentBuffer->headerLine, currentWindow->dotOffset = 0;
        setSearchPattern(pattern.c_str());
        if (compilePattern() != TRUE)
            return std::string("<error> ") + lastMessage;
        int status = patternMagical ? patternScan(direction, direction == FORWARD, 1)
                                    : plainScan(direction, direction == FORWARD, 1);
        return status == TRUE ? std::string(matchText) : "<none>";
    }

    // Where dot stands, as "line:offset".
    std::string dot() const
    {
        int index = 0;
        for (Line* l = firstLine(currentBuffer); l != currentWindow->dotLine; l = l->next)
            ++index;
        return std::to_string(index) + ":" + std::to_string(currentWindow->dotOffset);
    }
};

TEST_F(PatternTest, MagicPatternsTable)
{
    const struct {
        const char* pattern;
        const char* text;
        const char* match;
    } cases[] = {
        {"b.d", "abcd", "bcd"},
        {"^ab", "xab\nab", "ab"}, // ^ first: only at a line start
        {"x^y", "ax^yb", "x^y"},  // ^ elsewhere is literal
        {"c$", "cx\nac", "c"},    // $ last: only at a line end
        {"a$b", "a$b", "a$b"},    // $ elsewhere is literal
        {"^$", "ab\n\ncd", ""},   // an empty line
        {"^a*b", "xb\nab", "ab"},
        {"^[^x]", "x\nxy\nz", "z"},
        {"^", "ab", ""},
        {"[a-c]+", "xxbcaz", "bca"},          // a range
        {"[c-a]+", "b-ca", "-ca"},            // reversed ends: c, "-" and a
        {"[-a]+", "b-a-c", "-a-"},            // "-" first is a member
        {"[a-]+", "b-a-c", "-a-"},            // "-" last is a member
        {"[^-a]+", "-abc-", "bc"},            // "-" first after "^" is a member
        {"[b-b]+", "abbc", "bb"},             // equal ends: only that character
        {"[\\]]", "a]b", "]"},                // an escaped "]" is a member
        {"[^a]", "a\nb", "\r"},               // a negated class matches a line end
        {"a.*", "abc\ndef", "abc"},           // "." stops at the line end
        {"a[^x]*", "abc\ndef", "abc\rdef\r"}, // a negated class crosses it, the last one too
        {"ab*c", "ac", "ac"},
        {"ab+c", "ac abbc", "abbc"},
        {"ab?c", "abbc abc", "abc"},
        {"a**", "aa*", "aa*"},       // a second closure mark is literal
        {"*a", "x*a", "*a"},         // so is one with nothing before it
        {"a\\.b", "axb a.b", "a.b"}, // an escaped metacharacter is literal
        {"a\\", "xa\\", "a\\"},      // a backslash at the end stands for itself
        {"\\)a", ")a", ")a"},        // a close with no group open is literal
        {"a.*b", "aXbXb", "aXbXb"},  // closures are greedy
        {"a.*bX", "aXbXbY", "aXbX"}, // and give back what the rest needs
        {"x[0-9]*y", "x123 x12y", "x12y"},
        {"a.\rb", "xay\nb", "ay\rb"}, // a line end in the pattern
        {"q", "abc", "<none>"},
        {"c[^x]*z", "abc\ndef", "<none>"}, // a closure running into the edge
        {"[", "a[", "<error> %Character class not ended"},
        {"[ab", "a", "<error> %Character class not ended"},
        {"[a\\", "a", "<error> %Character class not ended"},
        {"[]a]", "a", "<error> %No characters in character class"},
        {"[^]a]", "a", "<error> %No characters in character class"},
        {"\\(a", "a", "<error> Group not ended"},
        {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)", "a",
         "<error> Too many groups"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.pattern, c.text), c.match) << "pattern " << c.pattern << " in " << c.text;
}

TEST_F(PatternTest, ExactDecidesCaseInLiteralsAndClasses)
{
    const struct {
        const char* pattern;
        const char* text;
        uint16_t modes;
        const char* match;
    } cases[] = {
        {"abc", "xABCx", 0, "ABC"},
        {"ABC", "xabcx", 0, "abc"},
        {"abc", "xABC abc", MODE_EXACT, "abc"},
        {"a[b-c]+", "xABCx", MODE_MAGIC, "ABC"},
        {"[^b]+", "xBbx", MODE_MAGIC, "x"},
        {"[b]", "B", MODE_MAGIC | MODE_EXACT, "<none>"},
        {"[^b]", "B", MODE_MAGIC | MODE_EXACT, "B"},
        {"a.c", "xA.Cx", 0, "A.C"}, // not MAGIC: literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.pattern, c.text, FORWARD, c.modes), c.match)
            << "pattern " << c.pattern << " in " << c.text << " modes " << c.modes;
}

TEST_F(PatternTest, GroupsRecordTheirTextsForwardAndBackward)
{
    for (int direction : {FORWARD, BACKWARD}) {
        EXPECT_EQ(find("\\(a[0-9]*\\)-\\(b.\\)", "x a12-bc y", direction), "a12-bc");
        EXPECT_EQ(groupCount, 2);
        EXPECT_STREQ(groupText(1), "a12") << direction;
        EXPECT_STREQ(groupText(2), "bc") << direction;
        EXPECT_STREQ(groupText(0), "a12-bc");
    }
    EXPECT_EQ(find("\\(x\\(y*\\)\\)z", "xz", FORWARD), "xz");
    EXPECT_STREQ(groupText(1), "x");
    EXPECT_STREQ(groupText(2), "");
}

// A plain hunt after MAGIC is turned off has no groups: the records of the
// last MAGIC match may name lines deleted since.
TEST_F(PatternTest, PlainMatchAfterAMagicOneHasNoGroups)
{
    EXPECT_EQ(find("\\(ab\\)", "ab\n\\(ab\\)"), "ab");
    EXPECT_STREQ(groupText(1), "ab");
    lineFree(firstLine(currentBuffer)); // the line group 1 was found on
    currentBuffer->modes = 0;
    currentWindow->dotLine = firstLine(currentBuffer);
    currentWindow->dotOffset = 0;
    ASSERT_EQ(plainScan(FORWARD, true, 1), TRUE);
    EXPECT_STREQ(matchText, "\\(ab\\)");
    EXPECT_STREQ(groupText(1), "");
}

TEST_F(PatternTest, DotLandsAfterAForwardMatchAndOnABackwardOne)
{
    find("b.d", "abcd abcd");
    EXPECT_EQ(dot(), "0:4");
    find("b.d", "abcd abcd", BACKWARD);
    EXPECT_EQ(dot(), "0:6");
    find("bc", "abcd abcd", BACKWARD, 0);
    EXPECT_EQ(dot(), "0:6");
    find("d\ra", "abcd\nabcd", FORWARD, 0);
    EXPECT_EQ(dot(), "1:1");
}

TEST_F(PatternTest, AnchorsAloneAreFoundBackward)
{
    const struct {
        const char* pattern;
        const char* match;
        const char* dot;
    } cases[] = {
        {"^", "", "2:0"},
        {"^\\(\\)", "", "2:0"},
        {"$", "", "2:2"},
        {"^c", "c", "2:0"},
    };
    for (const auto& c : cases) {
        find("b", "ab\ncd\ncd", BACKWARD); // a list that begins with a character first
        EXPECT_EQ(find(c.pattern, "ab\ncd\ncd", BACKWARD), c.match) << c.pattern;
        EXPECT_EQ(dot(), c.dot) << c.pattern;
    }
}

// The last line's end is text like any other line end; nothing lies after it,
// and no scan runs on from it into the first line.
TEST_F(PatternTest, TheLastLinesEndIsFoundAndEndsTheText)
{
    const struct {
        const char* pattern;
        int direction;
        uint16_t modes;
        const char* match;
        const char* dot;
    } cases[] = {
        {"c\r", FORWARD, 0, "c\r", "1:0"},
        {"c\r", BACKWARD, 0, "c\r", "0:2"},
        {"c[^x]", FORWARD, MODE_MAGIC, "c\r", "1:0"},
        {"c$", BACKWARD, MODE_MAGIC, "c", "0:2"},
        {"c\r\r", FORWARD, 0, "<none>", "0:0"},
        {"\ra", FORWARD, 0, "<none>", "0:0"},
        {"[^x]a", FORWARD, MODE_MAGIC, "<none>", "0:0"},
        {"c\r^", FORWARD, MODE_MAGIC, "<none>", "0:0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find(c.pattern, "abc", c.direction, c.modes), c.match) << c.pattern;
        EXPECT_EQ(dot(), c.dot) << c.pattern;
    }
    setText("abc");
    currentBuffer->modes = 0;
    setSearchPattern("c\r");
    EXPECT_EQ(plainScan(FORWARD, true, 2), FALSE) << "a second occurrence would wrap";
}

TEST_F(PatternTest, CountedScansFindTheNthOccurrence)
{
    setText("aXa aXa\naXa");
    currentBuffer->modes = 0;
    setSearchPattern("aXa");
    ASSERT_EQ(plainScan(FORWARD, true, 3), TRUE);
    EXPECT_EQ(dot(), "1:3");
    EXPECT_EQ(plainScan(FORWARD, true, 1), FALSE);
    EXPECT_EQ(dot(), "1:3") << "a failed scan leaves dot";
    ASSERT_EQ(plainScan(BACKWARD, false, 2), TRUE);
    EXPECT_EQ(dot(), "0:4");

    setText("aaaa");
    currentBuffer->modes = MODE_MAGIC;
    setSearchPattern("a.");
    ASSERT_EQ(compilePattern(), TRUE);
    ASSERT_EQ(patternScan(FORWARD, true, 2), TRUE);
    EXPECT_EQ(dot(), "0:4") << "adjacent occurrences both count";
}

// The literal scan against a plain reading of the text, in both directions and cases.
TEST_F(PatternTest, PlainScanAgreesWithNaiveSearchOnRandomTexts)
{
    std::mt19937 random(7);
    const char alphabet[] = "abAB\n";
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; };
    for (int round = 0; round < 3000; ++round) {
        std::string content, pattern;
        int length = (int)(random() % 30);
        for (int i = 0; i < length; ++i)
            content += alphabet[random() % 5];
        int patternSize = 1 + (int)(random() % 4);
        for (int i = 0; i < patternSize; ++i)
            pattern += alphabet[random() % 5];
        bool exact = random() % 2;
        std::string flat = content, wanted = pattern;
        for (char& c : flat)
            c = c == '\n' ? '\r' : exact ? c : fold(c);
        flat += '\r'; // the last line's end
        for (char& c : wanted)
            c = c == '\n' ? '\r' : exact ? c : fold(c);
        std::string typed = pattern;
        for (char& c : typed)
            if (c == '\n')
                c = '\r';
        for (int direction : {FORWARD, BACKWARD}) {
            size_t at = direction == FORWARD ? flat.find(wanted) : flat.rfind(wanted);
            std::string expected =
                at == std::string::npos ? "<none>" : (content + "\n").substr(at, wanted.size());
            for (char& c : expected)
                if (c == '\n')
                    c = '\r';
            EXPECT_EQ(find(typed, content, direction, exact ? MODE_EXACT : 0), expected)
                << "pattern '" << pattern << "' in '" << content << "' direction " << direction;
        }
    }
}

// Random MAGIC patterns against the standard library's backtracking matcher,
// which takes the same leftmost, greedy choice.
TEST_F(PatternTest, PatternScanAgreesWithStandardRegexOnRandomPatterns)
{
    std::mt19937 random(11);
    const char* atoms[][2] = {{"a", "a"},       {"b", "b"},       {".", "."},
                              {"[ab]", "[ab]"}, {"[^a]", "[^a]"}, {"[a-c]", "[a-c]"},
                              {"\\.", "\\."},   {"\r", "\\r"}};
    const char* closures[] = {"", "", "*", "+", "?"};
    for (int round = 0; round < 2000; ++round) {
        std::string ours, theirs;
        int groups = 0, open = 0;
        int atomCount = 1 + (int)(random() % 5);
        for (int i = 0; i < atomCount; ++i) {
            if (groups < 9 && random() % 5 == 0) {
                ours += "\\(", theirs += "(";
                ++groups, ++open;
            }
            auto& atom = atoms[random() % 8];
            const char* closure = closures[random() % 5];
            ours += atom[0], ours += closure;
            theirs += atom[1], theirs += closure;
            if (open > 0 && random() % 3 == 0) {
                ours += "\\)", theirs += ")";
                --open;
            }
        }
        for (; open > 0; --open)
            ours += "\\)", theirs += ")";
        std::string content;
        int length = (int)(random() % 16);
        for (int i = 0; i < length; ++i)
            content += "ab.c\n"[random() % 5];
        std::string flat = content;
        for (char& c : flat)
            if (c == '\n')
                c = '\r';
        flat += '\r'; // the last line's end
        std::smatch m;
        std::regex re(theirs, std::regex::ECMAScript);
        std::string expected = std::regex_search(flat, m, re) ? m.str(0) : "<none>";
        if (expected != "<none>" && m.position(0) == (long)flat.size())
            expected = "<none>"; // nothing starts at the buffer's edge
        EXPECT_EQ(find(ours, content, FORWARD, MODE_MAGIC | MODE_EXACT), expected)
            << "pattern " << theirs << " in '" << flat << "'";
        if (expected != "<none>") {
            for (int g = 1; g <= groups; ++g)
                EXPECT_EQ(groupText(g), m[g].str()) << "group " << g << " of " << theirs;
        }
    }
}

// Patterns arriving from outside are data: whatever they hold, the matcher
// stays inside the buffer and returns in reasonable time (run under the
// sanitizers, reads outside the lines would be reported).
TEST_F(PatternTest, RandomPatternsNeitherReadOutsideNorHang)
{
    std::mt19937 random(3);
    const char pieces[] = "ab.^$[]-*+?\\()\rx";
    auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        int size = 1 + (int)(random() % 20);
        for (int i = 0; i < size; ++i)
            pattern += pieces[random() % (sizeof pieces - 1)];
        std::string content;
        int length = (int)(random() % 40);
        for (int i = 0; i < length; ++i)
            content += "ab\nx]\\"[random() % 6];
        for (int direction : {FORWARD, BACKWARD})
            find(pattern, content, direction, random() % 2 ? MODE_MAGIC : MODE_MAGIC | MODE_EXACT);
    }
    // Closures over closures: exponential for a matcher without memory.
    std::string line(300, 'a');
    EXPECT_EQ(find("a*a*a*a*a*a*a*a*a*a*a*a*b", line), "<none>");
    EXPECT_EQ(find("[^b]*[^b]*[^b]*c", line + "\n" + line), "<none>");
    EXPECT_EQ(find("a[^b]*[^b]*[^b]*c", line + "\n" + line), "<none>");
    // One closure and a character it must be followed by: a rescan of the
    // closure's run from every start would be quadratic.
    std::string es(100000, 'e');
    EXPECT_EQ(find("e[^x]*Q", es), "<none>");
    EXPECT_EQ(find("e[^x]*Q", es + "xQ"), "<none>");
    EXPECT_EQ(find("e[^x]*Q", es + "xQ", BACKWARD), "<none>");
    EXPECT_EQ(find("[0-9]+Q", std::string(50000, '7') + "\n" + es + "Q"), "<none>");
    EXPECT_EQ(find("e[^x]*Q", es + "Q").size(), es.size() + 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A character every match holds is looked for first; where it is, and what
// lies between, decide nothing else.
TEST_F(PatternTest, ARequiredCharacterIsFoundOnAnyLineBothWays)
{
    const struct {
        const char* pattern;
        const char* text;
        int direction;
        const char* match;
    } cases[] = {
        {"a[^x]*Q", "ab\nc\nQ", FORWARD, "ab\rc\rQ"}, // the Q two lines on
        {"a[^x]*Q", "Q ab\nc", FORWARD, "<none>"},    // only before the start
        {"a[^x]*Q", "aQ ab\nc", BACKWARD, "aQ"},      // before the end, backward
        {"a[^x]*Q", "ab\nc Q", BACKWARD, "ab\rc Q"},
        {"aq+b", "aQQb", FORWARD, "aQQb"}, // both cases without EXACT
        {"a.*q", "aQ\nq", FORWARD, "aQ"},
        {"[0-9]+Q", "12 3Q", FORWARD, "3Q"},
        {"x[0-9]+Q", "x1Q x2 Q", BACKWARD, "x1Q"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.pattern, c.text, c.direction), c.match)
            << c.pattern << " in " << c.text << " direction " << c.direction;

    // In UTF-8 text closures step over whole characters, and without EXACT a
    // letter may stand for a character beyond ASCII: K, the Kelvin sign, folds to k.
    utf8 = 1;
    const char* kelvin = "\xE2\x84\xAA";
    const std::string e = "\xC3\xA9";
    EXPECT_EQ(find("a[^x]*Q", "a" + e + "b\n" + e + "Q"), "a" + e + "b\r" + e + "Q");
    EXPECT_EQ(find(e + "+Q", e + e + "Q", BACKWARD), e + e + "Q");
    EXPECT_EQ(find("a.*k", std::string("a") + kelvin),
              lowerCode(0x212A) == 'k' ? std::string("a") + kelvin : "<none>");
    // A match may begin with such a character: the first letter of the
    // pattern is not only looked for as its ASCII cases.
    EXPECT_EQ(find("k[a-z]", e + " " + kelvin + "a ka"),
              lowerCode(0x212A) == 'k' ? kelvin + std::string("a") : "ka");
    EXPECT_EQ(find("k[a-z]", e + " " + kelvin + "a ka", BACKWARD), "ka");
    EXPECT_EQ(find("z[a-z]", e + kelvin + "Za"), "Za"); // no z beyond ASCII
    utf8 = 0;
}

// Without EXACT a letter is looked for in both cases at once: the nearer
// is found, however far away the other lies or whether it is there at all.
TEST_F(PatternTest, TheNearerCaseOfALetterIsFoundEitherWay)
{
    auto as = [](size_t n) { return std::string(n, 'a'); };
    const struct {
        std::string text;
        int direction;
        int32_t offset; // where the match starts
    } cases[] = {
        {as(100) + "Za" + as(70000) + "za", FORWARD, 100},
        {as(100) + "Za" + as(70000) + "za", BACKWARD, 70102},
        {as(70000) + "za" + as(100) + "Za", FORWARD, 70000},
        {as(70000) + "za" + as(100) + "Za", BACKWARD, 70102},
        {as(70000) + "Za", FORWARD, 70000},
        {"Za" + as(200000), BACKWARD, 0},
    };
    for (const char* pattern : {"z.", "z"})
        for (const auto& c : cases) {
            uint16_t modes = pattern[1] ? MODE_MAGIC : 0;
            ASSERT_NE(find(pattern, c.text, c.direction, modes), "<none>") << pattern;
            EXPECT_EQ(matchOffset, c.offset) << pattern << " direction " << c.direction;
        }
}

TEST_F(PatternTest, LettersDeclaredBetweenScansAreSeen)
{
    setText("x\xe4");
    currentBuffer->modes = MODE_MAGIC;
    setSearchPattern("[\xc4]");
    ASSERT_EQ(compilePattern(), TRUE);
    EXPECT_EQ(patternScan(FORWARD, true, 1), FALSE);
    setLowerPair(0xe4, 0xc4);
    moveDot(0, 0);
    EXPECT_EQ(patternScan(FORWARD, true, 1), TRUE) << "the letter pair makes the class match";
    initCharacterTables();
}

TEST_F(PatternTest, SkipTablesHoldBothCasesAndMarkTheEnds)
{
    setSearchPattern("aXa");
    EXPECT_STREQ(reversedPattern, "aXa");
    EXPECT_EQ(patternLength, 3);
    EXPECT_EQ(forwardSkip['a'], 0);
    EXPECT_EQ(forwardSkip['A'], 0);
    EXPECT_EQ(forwardSkip['x'], 1);
    EXPECT_EQ(forwardSkip['z'], 3);
    EXPECT_EQ(forwardJump, 4); // "a" also stands two before the end
    setSearchPattern("ab\r");
    EXPECT_STREQ(reversedPattern, "\rba");
    EXPECT_EQ(forwardSkip['\r'], 0);
    EXPECT_EQ(backwardSkip['a'], 0);
    EXPECT_EQ(backwardSkip['b'], 1);
    EXPECT_EQ(backwardSkip['\r'], 2);
}

} // namespace
} // namespace tovelin
