#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/line.h"
#include "display/display.h"
#include "editor_fixture.h"
#include "file/files.h"
#include "syntax/highlight.h"
#include "syntax/line_pattern.h"
#include "syntax/rules.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

const unsigned char* bytes(const std::string& s)
{
    return (const unsigned char*)s.data();
}

TEST(LinePatternTest, MagicSyntaxWithinALine)
{
    const struct {
        const char* pattern;
        const char* text;
        int32_t at;
        int32_t end; // -1: no match
    } cases[] = {
        {"int", "int x", 0, 3},       {"[0-9][0-9a-z]*", "0x1f;", 0, 4},
        {"[^\"]*\"", "abc\"d", 0, 4}, {"/\\*", "a /* b", 2, 4},
        {"\\*/", "a */", 2, 4},       {"^#", " #x", 1, -1}, // "^" only at the line's start
        {"$", "abc", 3, 3},                                 // "$" at the end
        {"a.c", "abc", 0, 3},         {"ab?c", "ac", 0, 2},
        {"ab+", "abbbx", 0, 4},       {"ab+", "ax", 0, -1},
        {"ab?", "abb", 0, 2},         {"ab?c", "abbc", 0, -1},
        {"x*y", "xxxz", 0, -1},     // a closure gives back and still fails
        {"\\(ab\\)c", "abc", 0, 3}, // groups only group
        {"[\\]]", "]", 0, 1},
    };
    for (const auto& c : cases) {
        LinePattern p;
        std::string error;
        ASSERT_TRUE(compileLinePattern(c.pattern, p, error)) << c.pattern << ": " << error;
        std::string text = c.text;
        int32_t end = -2;
        bool matched = matchLinePattern(p, bytes(text), (int32_t)text.size(), c.at, &end);
        EXPECT_EQ(matched ? end : -1, c.end) << c.pattern << " on " << text;
    }
    // A closure that took more characters than it keeps on the stack gives them back too.
    LinePattern p;
    std::string error;
    ASSERT_TRUE(compileLinePattern("a*ab", p, error));
    std::string many = std::string(100, 'a') + "b";
    int32_t end = 0;
    EXPECT_TRUE(matchLinePattern(p, bytes(many), (int32_t)many.size(), 0, &end));
    EXPECT_EQ(end, 101);
    for (const char* bad : {"[abc", "[]", ""})
        EXPECT_FALSE(compileLinePattern(bad, p, error)) << bad;
}

// A language made of the rules given as text, after a "language" line.
Language language(const std::string& rules)
{
    Language l;
    std::string error;
    EXPECT_TRUE(parseLanguage("test.syntax", "language test\n" + rules, l, error)) << error;
    return l;
}

const char* C_RULES = "region comment /\\* \\*/\n"
                      "region comment // $\n"
                      "region string \" \" \\\n"
                      "region preproc ^# $ \\\n"
                      "keywords keyword int return\n"
                      "pattern number [0-9][0-9a-z]*\n";

// The line as letters: '.' plain, else the first letter of the style's name.
std::string classes(const std::string& text, const std::vector<SyntaxSpan>& spans)
{
    std::string out(text.size(), '.');
    for (const SyntaxSpan& s : spans)
        for (int32_t i = s.start; i < s.end; ++i)
            out[(size_t)i] = syntaxStyles[(size_t)s.style].name[0];
    return out;
}

TEST(HighlightTest, RulesColourALineAndCarryRegionsAcross)
{
    Language c = language(C_RULES);
    const struct {
        const char* text;
        uint16_t in;
        const char* expected;
        bool openAfter; // the line ends inside a region
    } cases[] = {
        {"int x = 42; // note", 0, "kkk.....nn..cccccccc", false},
        {"s = \"a /* b\";", 0, "....ssssssss.", false},   // no comment inside a string
        {"s = \"a \\\" b\";", 0, "....ssssssss.", false}, // an escaped quote does not end it
        {"a /* open", 0, "..ccccccc", true},
        {"still in it", 1, "ccccccccccc", true}, // a line inside the comment
        {"end */ int", 1, "cccccc.kkk", false},
        {"#define X \\", 0, "ppppppppppp", true},       // continued on the next line
        {"point int2 x1", 0, "...............", false}, // keywords and numbers are whole words
    };
    std::vector<SyntaxSpan> spans;
    for (const auto& k : cases) {
        std::string text = k.text;
        uint16_t out = highlightLine(c, bytes(text), (int32_t)text.size(), k.in, spans);
        EXPECT_EQ(classes(text, spans), std::string(k.expected).substr(0, text.size())) << text;
        EXPECT_EQ(out != 0, k.openAfter) << text;
    }
    // A line too long to colour keeps the state it started with.
    std::string huge(SYNTAX_LINE_LIMIT + 1, 'x');
    EXPECT_EQ(highlightLine(c, bytes(huge), (int32_t)huge.size(), 1, spans), 1);
    EXPECT_TRUE(spans.empty());
}

TEST(RulesTest, ABadRuleFileIsRefusedWithItsLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"files *.c\n", "x.syntax:1: rules before the \"language\" line"},
        {"# only a comment\n", "x.syntax:1: no \"language\" line"},
        {"language a\n\nregion nosuch /\\* \\*/\n", "x.syntax:3: unknown style \"nosuch\""},
        {"language a\npattern comment [abc\n",
         "x.syntax:2: pattern \"[abc\": a character class is not ended"},
        {"language a\nregion string \"\n",
         "x.syntax:2: \"region\" takes a style, a start, an end and an escape character"},
        {"language a\nstyle comment 300\n",
         "x.syntax:2: \"style\" takes a name and a colour (0 to 255 or none)"},
        {"language a\nlanguage b\n", "x.syntax:2: a second \"language\" line"},
        {"language a\nstyle hot 1 on\n",
         "x.syntax:2: \"on\" takes a background colour (0 to 255 or none)"},
        {"language a\ncolour comment 3\n", "x.syntax:2: unknown rule \"colour\""},
        {"language a\nkeywords keyword if -include\n",
         "x.syntax:2: keyword \"-include\" is not a word"},
    };
    for (const auto& c : cases) {
        Language l;
        std::string error;
        EXPECT_FALSE(parseLanguage("x.syntax", c.text, l, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    rulesTeardown();
}

// The example of doc/syntax.md reads, and colours what it says.
TEST(RulesTest, TheDocumentedExampleWorks)
{
    const char* text = "# INI files: sections, comments, keys and values.\n"
                       "language ini\n"
                       "files *.ini *.cfg .gitconfig\n"
                       "style section 33 bold\n"
                       "region comment ; $\n"
                       "region comment # $\n"
                       "pattern section ^\\[.*\\]\n"
                       "pattern type ^[a-zA-Z0-9_.-]*\n"
                       "region string \" \" \\\n"
                       "keywords constant true false yes no on off\n";
    Language ini;
    std::string error;
    ASSERT_TRUE(parseLanguage("ini.syntax", text, ini, error)) << error;
    std::vector<SyntaxSpan> spans;
    std::string line = "[core] ; x";
    highlightLine(ini, bytes(line), (int32_t)line.size(), 0, spans);
    EXPECT_EQ(classes(line, spans), "ssssss.ccc");
    line = "name = \"a b\" yes";
    highlightLine(ini, bytes(line), (int32_t)line.size(), 0, spans);
    EXPECT_EQ(classes(line, spans), "tttt...sssss.ccc");
    rulesTeardown();
}

TEST(RulesTest, LanguagesAreFoundByFileNameThenFirstLine)
{
    rulesTeardown();
    Language c = language("files *.c Makefile\n");
    c.name = "c";
    Language sh = language("firstline ^#!.*sh\n");
    sh.name = "sh";
    languages = {c, sh};
    std::string script = "#!/bin/sh";
    EXPECT_EQ(languageForFile("src/x.c", nullptr, 0)->name, "c");
    EXPECT_EQ(languageForFile("Makefile", nullptr, 0)->name, "c");
    EXPECT_EQ(languageForFile("run", bytes(script), (int32_t)script.size())->name, "sh");
    EXPECT_EQ(languageForFile("notes.txt", bytes("plain"), 5), nullptr);
    rulesTeardown();
}

// The shipped rules read without an error, and each language colours a line
// of its own the way its users would expect. In the expected text each
// character says the style: '/' comment, '"' string, 'k' keyword, 't' type,
// '#' preproc, '0' number, 'K' constant, '$' special, 'h' heading, 'e'
// emphasis, 'l' link, '+' added, '-' removed, '~' changed, '.' none.
TEST(RulesTest, ShippedLanguagesColourTheirOwnText)
{
    rulesTeardown();
    std::vector<std::string> errors;
    loadSyntaxDirectory(TOVELIN_SOURCE_DATA_DIR "/syntax", errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::unordered_map<std::string, char> letters = {
        {"comment", '/'}, {"string", '"'},   {"keyword", 'k'}, {"type", 't'},    {"preproc", '#'},
        {"number", '0'},  {"constant", 'K'}, {"special", '$'}, {"heading", 'h'}, {"emphasis", 'e'},
        {"link", 'l'},    {"added", '+'},    {"removed", '-'}, {"changed", '~'}};
    const struct {
        const char* file; // a name the language is found by
        const char* text;
        const char* expected;
    } cases[] = {
        {"x.c", "int f(void) { return 0x1F; } // c", "ttt...tttt....kkkkkk.0000....////"},
        {"x.h", "  #define N \"s\" /* c */", "#######################"},
        {"x.cpp", "auto s = u8\"a\\\"b\"; char c = '\\'';",
         "tttt.......\"\"\"\"\"\"..tttt.....\"\"\"\"."},
        {"x.py", "def f(x): return \"a\" + 'b' # c", "kkk.......kkkkkk.\"\"\"...\"\"\".///"},
        {"x.py", "@cache", "######"},
        {"x.sh", "if [ \"$x\" ]; then echo $HOME; fi # c",
         "kk...\"\"\"\"....kkkk.####.$$$$$..kk.///"},
        {"Makefile", "all: $(OBJ) # c", "tttt.$$$$$$.///"},
        {"README.md", "# Title", "hhhhhhh"},
        {"README.md", "a **b** `c` [d](e)", "..eeeee.\"\"\".llllll"},
        {"x.patch", "@@ -1 +1 @@", "~~~~~~~~~~~"},
        {"x.patch", "+added", "++++++"},
        {"x.patch", "-gone", "-----"},
        {"x.json", "{\"k\": \"v\", \"n\": -1.5e3, \"t\": true}",
         ".tttt.\"\"\"..tttt.000000..tttt.KKKK."},
        {"x.yaml", "key: \"v\" # c", "tttt.\"\"\".///"},
        {"tovel.rc", "set $fillcol 72 ; c", "kkk.$$$$$$$$....///"},
        {"x.cmd", "!if &seq %a \"b\"", "###.tttt.$$.\"\"\""},
        {"x.cmd", "  store-procedure go 2", "kkkkkkkkkkkkkkkkk....."},
    };
    std::vector<SyntaxSpan> spans;
    for (const auto& c : cases) {
        std::string text = c.text;
        const Language* l = languageForFile(c.file, bytes(text), (int32_t)text.size());
        ASSERT_NE(l, nullptr) << c.file;
        highlightLine(*l, bytes(text), (int32_t)text.size(), 0, spans);
        std::string got(text.size(), '.');
        for (const SyntaxSpan& span : spans)
            for (int32_t i = span.start; i < span.end; ++i)
                got[(size_t)i] = letters.at(syntaxStyles[(size_t)span.style].name);
        EXPECT_EQ(got, c.expected) << c.file << ": " << text;
    }
    // A script is known by its first line.
    std::string line = "#!/usr/bin/env python3";
    EXPECT_EQ(languageForFile("tool", bytes(line), (int32_t)line.size())->name, "python");
    rulesTeardown();
}

class SyntaxStateTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        setSyntaxDirectories({}); // the rules below, not the shipped ones
        loadSyntaxRules();
        Language c = language(C_RULES);
        c.name = "c";
        languages = {c};
        syntaxEnabled = 1;
        ASSERT_TRUE(setBufferLanguage(currentBuffer, "c"));
    }
};

// States come from the lines above, and a change forgets those below it.
TEST_F(SyntaxStateTest, AChangeRecolorsTheLinesBelow)
{
    setText("int a;\n/* open\nin\nend */\nint b;");
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 1); // inside the comment
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(4)), 0);
    moveDot(1, 0);
    lineDelete(1, false); // "* open": the comment no longer opens
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 0);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(3)), 0);
    lineInsert(1, '/'); // and again it does
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(3)), 1);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(4)), 0);
}

// Windows on places of a buffer far apart keep their states: looking at one
// place does not drop what was known of another, up to the number of places kept.
TEST_F(SyntaxStateTest, PlacesFarApartKeepTheirStates)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += i == 1500 ? "/* open\n" : "x\n";
    setText(text);
    const BufferSyntax& s = syntaxState.buffers[currentBuffer];
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1600)), 1);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(100)), 0);
    EXPECT_TRUE(s.index.count(lineAt(1550))) << "the first place was forgotten";
    for (int at : {2200, 2600, 2990}) // a fifth place gives up the one looked at longest ago
        syntaxStateAt(currentBuffer, lineAt(at));
    EXPECT_FALSE(s.index.count(lineAt(1550)));
    EXPECT_TRUE(s.index.count(lineAt(50)));
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1600)), 1);

    // A change in one place forgets only the states below it in that place, and a
    // place reached from above takes in the one it runs into.
    moveDot(1500, 0);
    lineDelete(1, false); // "* open"
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1600)), 0);
    EXPECT_TRUE(s.index.count(lineAt(2900)));
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2000)), 0);
    lineInsert(1, '/');
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1700)), 1);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1799)), 1);
}

// The look of the first cells of a screen row: '.' plain, 'c' a comment, 'k' a keyword.
std::string rowLooks(int row, size_t width)
{
    std::string out;
    for (int style : headlessRowStyles(row)) {
        if (out.size() == width)
            break;
        out += style == 0                                   ? '.'
               : style == (STYLE_COLOUR | 30)               ? 'c'
               : style == (STYLE_COLOUR | STYLE_BOLD | 136) ? 'k'
                                                            : '?';
    }
    return out;
}

// Cells keep their colours on the screen; a change that closes a comment
// sends again only the cells whose look changed, and reverse video of a
// highlighted region stands over the colours.
TEST_F(SyntaxStateTest, ColoursAreSentOnlyWhereTheyChange)
{
    syntaxStyles[0].colour = 30;  // comment
    syntaxStyles[2].colour = 136; // keyword, bold
    setText("/* a\nbb\nc */ int");
    currentBuffer->flags |= BUFFER_CHANGED;
    update(true);
    EXPECT_EQ(rowLooks(0, 5), "cccc.");
    EXPECT_EQ(rowLooks(1, 3), "cc.");
    EXPECT_EQ(rowLooks(2, 9), "cccc.kkk.");
    headlessOutput = {};
    lineDelete(1, false); // "* a": no comment any more
    update(true);
    EXPECT_EQ(rowLooks(0, 4), "....");
    EXPECT_EQ(rowLooks(1, 3), "...");
    EXPECT_EQ(rowLooks(2, 9), ".....kkk.");
    // Row 0 from the change on ("* a" and a blank where "a" stood), row 1, and the
    // four cells of row 2 that lost the comment's colour: " int" is not sent again.
    EXPECT_EQ(headlessOutput.characters, 4 + 2 + 4);

    lineInsert(1, '/');
    currentWindow->markLines[10] = lineAt(1);
    currentWindow->markOffsets[10] = 0;
    currentWindow->markLines[11] = lineAt(1);
    currentWindow->markOffsets[11] = 2;
    update(true);
    EXPECT_EQ(headlessReverseRows()[1], "RR");
    EXPECT_EQ(rowLooks(1, 3), "cc.");
}

// Lines linked in by a split, by an undo putting a line back and by an
// inserted file: the lines below them take their states from the new lines.
TEST_F(SyntaxStateTest, LinesLinkedInRecolorTheLinesBelow)
{
    setText("a /* b\nc\nd");
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 1);
    moveDot(0, 4);
    lineNewline(); // "a /*" and " b": the second line starts inside the comment
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(1)), 1);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(3)), 1);

    setText("x\nc\nd");
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 0);
    moveDot(1, 0);
    ASSERT_EQ(lineInsertLine("/*", 2), TRUE);
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 1) << "the line under the new one";
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(3)), 1);

    char name[] = "/tmp/tovelin-syntax-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "/*\n", 3), 3);
    close(fd);
    setText("x\nc\nd");
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 0);
    moveDot(1, 0);
    EXPECT_EQ(insertFromFile(name), TRUE);
    unlink(name);
    EXPECT_EQ(text(), "x\n/*\nc\nd");
    EXPECT_EQ(syntaxStateAt(currentBuffer, lineAt(2)), 1) << "the line under the file's";
}

} // namespace
} // namespace tovelin
