/*
 * Runs the search, hunt and replace commands on small buffers and checks the dot, text, marks and
 * messages they leave. A test puts its text in place with setText, then hands a command and the
 * keys for its prompts to run, which feeds the keys, executes the command and passes the command
 * flags on. Messages arrive through a listener in heard, so tests that judge several runs one by
 * one empty it between them. The search pattern outlives a run, which is what lets an empty reply
 * or a hunt reuse it.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/line.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "search/search.h"

namespace tovelin
{
namespace
{

std::vector<std::string> heard;

class SearchTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        feedKeys("");
        heard.clear();
    }
    // Keys for later prompts; the messages written are collected in `heard`.
    void feedKeys(const std::string& keys)
    {
        feed(keys); // feeding input stops the copy of messages to standard error
        // Set after feed, and again on each call, because feed itself changes where messages go.
        messageListener = [](const char* text) { heard.push_back(text); };
    }

    // Runs a command as the editor loop does, with keys for its prompts.
    int run(int (*command)(int, int), const std::string& keys = "", int f = FALSE, int n = 1)
    {
        // Without keys the input is left alone, so keys queued by an earlier feedKeys call still
        // reach the command's prompts.
        if (!keys.empty())
            feedKeys(keys);
        // A hunt tells from lastCommandFlags whether it follows another hunt. Clearing
        // thisCommandFlags first and copying it afterwards hands one run's flags to the next run
        // and no further.
        thisCommandFlags = 0;
        int status = runCommand(command, f, n);
        lastCommandFlags = thisCommandFlags;
        return status;
    }
    // Gives dot as line index and offset, both counted from 0. Dot on the header line, past the
    // last text line, gives the number of lines: "2:0" in a buffer of two.
    std::string dot() const
    {
        int index = 0;
        for (Line* l = firstLine(currentBuffer); l != currentWindow->dotLine; l = l->next)
            ++index;
        return std::to_string(index) + ":" + std::to_string(currentWindow->dotOffset);
    }
    bool heardMessage(const std::string& text) const
    {
        for (const auto& m : heard)
            if (m == text)
                return true;
        return false;
    }
};

const char* const ESC = "\x1b";

TEST_F(SearchTest, SearchesLeaveDotAfterOrOnTheMatch)
{
    // In the first line "two" stands at offsets 1 to 3 and 6 to 8. A forward search leaves dot
    // just past the match, at 4 and then 9; a backward one leaves it on the first character, at 6
    // and then 1.
    setText("xtwoy two\nend");
    EXPECT_EQ(run(searchForward, std::string("two") + ESC), TRUE);
    EXPECT_EQ(dot(), "0:4");
    EXPECT_STREQ(matchText, "two");
    EXPECT_EQ(run(searchForward, ESC), TRUE) << "an empty reply searches for the same pattern";
    EXPECT_EQ(dot(), "0:9");
    EXPECT_EQ(run(searchForward, ESC), FALSE);
    EXPECT_TRUE(heardMessage("Not found "));
    EXPECT_EQ(dot(), "0:9");
    EXPECT_EQ(run(searchReverse, ESC), TRUE);
    EXPECT_EQ(dot(), "0:6");
    EXPECT_EQ(run(huntBackward), TRUE);
    EXPECT_EQ(dot(), "0:1");
    moveDot(0, 0);
    EXPECT_EQ(run(searchForward, ESC, TRUE, -1), FALSE) << "a negative count searches backward";
    EXPECT_EQ(run(huntForward, "", TRUE, 2), TRUE);
    EXPECT_EQ(dot(), "0:9");
}

TEST_F(SearchTest, AnEmptyReplyWithoutAPatternEndsQuietly)
{
    setText("abc");
    // No pattern has been set yet, so the empty reply has nothing to fall back on. It returns
    // FALSE without the message of a failed search, while the abort key below returns ABORT.
    EXPECT_EQ(run(searchForward, ESC), FALSE);
    EXPECT_FALSE(heardMessage("Not found "));
    EXPECT_EQ(run(huntForward), FALSE);
    EXPECT_TRUE(heardMessage("No pattern set"));
    EXPECT_EQ(run(huntBackward), FALSE);
    EXPECT_EQ(run(searchForward, "\x07"), ABORT);
}

TEST_F(SearchTest, AQuotedReturnInThePatternMatchesALineEnd)
{
    setText("abc\nabd\nxyz");
    EXPECT_EQ(run(searchForward, std::string("bd\x11\r") + ESC), TRUE);
    EXPECT_STREQ(searchPattern, "bd\r");
    EXPECT_EQ(dot(), "2:0") << "dot moves to the start of the next line";
}

TEST_F(SearchTest, HuntCountsOccurrencesAndSearchPointMovesOn)
{
    setText("ab ab ab ab ab");
    setSearchPattern("ab");
    EXPECT_EQ(run(huntForward, "", TRUE, 3), TRUE);
    EXPECT_EQ(dot(), "0:8") << "after the third occurrence";
    moveDot(0, 0);
    // Makes the next hunt count as a first one. After the counted hunt above it would be a
    // repeated one, which steps off the match at dot and would give 0:3 instead of 0:0.
    lastCommandFlags = 0;
    searchpnt = 1;
    EXPECT_EQ(run(huntForward), TRUE);
    EXPECT_EQ(dot(), "0:0") << "dot stays on the match";
    EXPECT_EQ(run(huntForward), TRUE);
    EXPECT_EQ(dot(), "0:3") << "a repeated hunt moves on";
    EXPECT_EQ(run(huntForward), TRUE);
    EXPECT_EQ(dot(), "0:6");
    searchpnt = 2;
    // The last "ab" ends at 14, where dot already is, so a first hunt leaves dot in place; the
    // repeated one goes on to the match at 9, which ends at 11.
    moveDot(0, 14);
    lastCommandFlags = 0;
    EXPECT_EQ(run(huntBackward), TRUE);
    EXPECT_EQ(dot(), "0:14") << "backward, dot stays at the match's end";
    EXPECT_EQ(run(huntBackward), TRUE);
    EXPECT_EQ(dot(), "0:11");
}

TEST_F(SearchTest, MagicSearchRecordsGroupsAndRecompilesAcrossModes)
{
    setText("key=value other=thing");
    currentBuffer->modes |= MODE_MAGIC;
    EXPECT_EQ(run(searchForward, std::string("\\([a-z]*\\)=\\([a-z]*\\)") + ESC), TRUE);
    EXPECT_STREQ(groupText(0), "key=value");
    EXPECT_STREQ(groupText(1), "key");
    EXPECT_STREQ(groupText(2), "value");
    EXPECT_EQ(run(huntForward), TRUE);
    EXPECT_STREQ(groupText(1), "other");

    // Read without MAGIC, the same text is literal; hunted with MAGIC, it is compiled then.
    setText("a.c abc");
    currentBuffer->modes &= (uint16_t)~MODE_MAGIC;
    // The text has no literal "b.", so this search fails, yet its pattern is kept for the hunt,
    // where the "." stands for the "c".
    EXPECT_EQ(run(searchForward, std::string("b.") + ESC), FALSE);
    currentBuffer->modes |= MODE_MAGIC;
    EXPECT_EQ(run(huntForward), TRUE);
    EXPECT_STREQ(matchText, "bc");
    EXPECT_EQ(run(searchForward, std::string("[x") + ESC), FALSE);
    EXPECT_TRUE(heardMessage("%Character class not ended"));
}

TEST_F(SearchTest, ReplaceWithACountAndWithoutOne)
{
    setText("ab ab ab\nab ab");
    moveDot(0, 1); // the occurrence under dot's start is behind it
    EXPECT_EQ(run(replaceString, std::string("ab") + ESC + "X" + ESC, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "ab X X\nab ab");
    EXPECT_TRUE(heardMessage("2 substitutions"));
    EXPECT_EQ(run(replaceString, std::string(ESC) + ESC, TRUE, 0), TRUE);
    EXPECT_EQ(text(), "ab X X\nab ab");
    EXPECT_TRUE(heardMessage("0 substitutions"));
    EXPECT_EQ(run(replaceString, std::string(ESC) + ESC, TRUE, -1), FALSE);
    moveDot(0, 0);
    // One match on the first line and two on the second. If the inserted "abab" were searched as
    // well, new matches would turn up without end.
    EXPECT_EQ(run(replaceString, std::string("ab") + ESC + "abab" + ESC), TRUE);
    EXPECT_EQ(text(), "abab X X\nabab abab") << "the replacement is not searched again";
    EXPECT_TRUE(heardMessage("3 substitutions"));
}

TEST_F(SearchTest, ReplaceAcrossLinesAndWithLineBreaks)
{
    setText("one\ntwo\none\ntwo");
    EXPECT_EQ(run(replaceString, std::string("e\x11\rt") + ESC + "E+T" + ESC), TRUE);
    EXPECT_EQ(text(), "onE+Two\nonE+Two");
    moveDot(0, 0);
    EXPECT_EQ(run(replaceString, std::string("+") + ESC + "\x11\r" + ESC), TRUE);
    EXPECT_EQ(text(), "onE\nTwo\nonE\nTwo");
    EXPECT_EQ(dot(), "3:0");
    // The last line's end is found too; it stays, standing for a replacement's
    // own final line end, and the command stops after it.
    setText("x\nx\nx");
    EXPECT_EQ(run(replaceString, std::string("x\x11\r") + ESC + "y" + ESC), TRUE);
    EXPECT_EQ(text(), "yyy");
    EXPECT_TRUE(heardMessage("3 substitutions"));
    setText("x\nx");
    // Each match takes in a line end and each replacement puts one back. Dot ends past the second,
    // on the header line, hence index 2 with two lines of text.
    EXPECT_EQ(run(replaceString, std::string("x\x11\r") + ESC + "y\x11\r" + ESC), TRUE);
    EXPECT_EQ(text(), "y\ny") << "no empty line after the last";
    EXPECT_EQ(dot(), "2:0");
}

TEST_F(SearchTest, ReplacingOnALongLineMovesOtherPlacesAlong)
{
    std::string line;
    for (int i = 0; i < 2000; ++i)
        line += "the cat ";
    setText(line + "\nend");
    currentWindow->markLines[0] = lineAt(0);
    // The line has 16000 characters and the last "cat" starts at 15996, so this mark at 15997 is
    // on its "a". Each of the 2000 replacements before it takes out 2 characters, which moves the
    // mark to 11997, still 3 from the end.
    currentWindow->markOffsets[0] = (int32_t)line.size() - 3; // in the last "cat "
    currentWindow->markLines[1] = lineAt(0);
    currentWindow->markOffsets[1] = 1; // inside the first "the"
    EXPECT_EQ(run(replaceString, std::string("the") + ESC + "a" + ESC), TRUE);
    EXPECT_TRUE(heardMessage("2000 substitutions"));
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += "a cat ";
    EXPECT_EQ(text(), expected + "\nend");
    EXPECT_EQ(currentWindow->markOffsets[0], (int32_t)expected.size() - 3);
    EXPECT_EQ(currentWindow->markOffsets[1], 1);
    moveDot(0, 0);
    EXPECT_EQ(run(replaceString, std::string("cat") + ESC + "horse" + ESC), TRUE);
    // The mark was one character into the last "cat" and stays one into "horse". The line is 16000
    // long again, its last "horse " starts at 15994, and the mark is at 15995.
    EXPECT_EQ(currentWindow->markOffsets[0], (int32_t)(expected.size() + 2 * 2000) - 5);
}

// Replacing without asking builds each line once; answering "y" to every
// question replaces one match at a time. Both must leave the same text, dot
// and marks, whatever the patterns and the lines.
TEST_F(SearchTest, ReplaceWithoutAskingAgreesWithAnsweringYesToEach)
{
    // A fixed seed repeats the same 600 rounds on each execution, so a reported failure can be
    // reproduced.
    std::mt19937 random(5);
    auto pick = [&](const char* alphabet, int most) {
        std::string s;
        int size = (int)(random() % (unsigned)(most + 1));
        for (int i = 0; i < size; ++i)
            s += alphabet[random() % strlen(alphabet)];
        return s;
    };
    struct Outcome {
        std::string text, dot, message;
        std::vector<int32_t> marks;
        bool operator==(const Outcome&) const = default;
    };
    for (int round = 0; round < 600; ++round) {
        std::string content = pick("abAB\n", 24);
        bool magic = random() % 2;
        // None of the four MAGIC patterns can match an empty string. At an empty match the unasked
        // command stops while the asking one goes on, so such a pattern would make the two
        // outcomes differ.
        std::string pattern =
            magic ? std::vector<std::string>{"a+", "[ab]b*", "A?b", "b[^a]"}[random() % 4]
                  : pick("abA", 3);
        // An empty reply would search for the previous round's pattern instead.
        if (pattern.empty())
            pattern = "a";
        std::string replacement = pick("xy\x11\r&", 4);
        uint16_t modes = (uint16_t)((magic ? MODE_MAGIC : 0) | (random() % 2 ? MODE_EXACT : 0));
        int start = (int)(random() % 3);
        std::vector<std::pair<int, int32_t>> marks;
        for (int m = 0; m < 4; ++m)
            marks.push_back({(int)(random() % 3), (int32_t)(random() % 10)});
        auto replaceAll = [&](bool query) {
            setText(content);
            currentBuffer->modes = modes;
            int lines = 0;
            for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
                ++lines;
            for (int m = 0; m < 4; ++m) {
                Line* line = lineAt(marks[m].first % lines);
                currentWindow->markLines[m] = line;
                currentWindow->markOffsets[m] = std::min(marks[m].second, line->used);
            }
            moveDot(0, std::min(start, firstLine(currentBuffer)->used));
            heard.clear();
            std::string keys = pattern + ESC + replacement + ESC;
            // More answers than there can be questions, since the text has at most 24 characters
            // and a match takes at least one.
            if (query)
                keys += std::string(64, 'y');
            run(query ? queryReplaceString : replaceString, keys);
            Outcome o{text(), dot(), heard.empty() ? "" : heard.back(), {}};
            for (int m = 0; m < 4; ++m) {
                int index = 0;
                for (Line* l = firstLine(currentBuffer); l != currentWindow->markLines[m];
                     l = l->next)
                    ++index;
                o.marks.push_back(index * 1000 + currentWindow->markOffsets[m]);
            }
            return o;
        };
        Outcome asked = replaceAll(true);
        Outcome unasked = replaceAll(false);
        EXPECT_EQ(unasked, asked) << "pattern '" << pattern << "' with '" << replacement << "' in '"
                                  << content << "' modes " << modes << " from " << start
                                  << ": got '" << unasked.text << "' dot " << unasked.dot
                                  << ", one at a time '" << asked.text << "' dot " << asked.dot;
    }
}

TEST_F(SearchTest, MagicReplacementInsertsTheMatchAndItsGroups)
{
    // In the third case the escaped "&" is plain, the bare one inserts the match "b", and the
    // final backslash, with nothing to escape, stays. In the fourth the group is empty before the
    // first "x", which leaves empty brackets.
    const struct {
        const char* pattern;
        const char* replacement;
        const char* before;
        const char* after;
    } cases[] = {
        {"[0-9]+", "<&>", "a1 b22", "a<1> b<22>"},
        {"\\([a-z]\\)=\\([0-9]\\)", "\\2=\\1", "x=1 y=2", "1=x 2=y"},
        {"b", "\\&&\\", "abc", "a&b\\c"},
        {"\\(q?\\)x", "[\\1]", "x qx", "[] [q]"},
        {"o", "\\n", "foo", "fnn"}, // an escaped letter is itself
    };
    for (const auto& c : cases) {
        setText(c.before);
        currentBuffer->modes = MODE_MAGIC;
        EXPECT_EQ(run(replaceString, std::string(c.pattern) + ESC + c.replacement + ESC), TRUE);
        EXPECT_EQ(text(), c.after) << c.pattern << " with " << c.replacement;
    }
    setText("a1");
    currentBuffer->modes = 0; // without MAGIC, "&" is a plain character
    EXPECT_EQ(run(replaceString, std::string("1") + ESC + "<&>" + ESC), TRUE);
    EXPECT_EQ(text(), "a<&>");
}

TEST_F(SearchTest, AnEmptyMatchReplacedWithoutAskingStops)
{
    setText("abc");
    currentBuffer->modes = MODE_MAGIC;
    // The pattern matches the empty string before "a". After the insertion it would match there
    // again, so with no question in between the command gives up after one replacement.
    EXPECT_EQ(run(replaceString, std::string("x*") + ESC + "-" + ESC), FALSE);
    EXPECT_EQ(text(), "-abc");
    EXPECT_TRUE(heardMessage("Empty string replaced, stopping."));
}

TEST_F(SearchTest, QueryAnswers)
{
    // A space counts as yes. The abort key leaves dot on the match being asked about, 0:2 in the
    // third case. In the last case "." returns to the start at 0:2, because the replacement was
    // made on another line.
    const struct {
        const char* before;
        int start;
        const char* keys;
        const char* after;
        int status;
        const char* dot;
        const char* message;
    } cases[] = {
        {"a a a a", 0, "ynyn", "X a X a", TRUE, "0:7", "2 substitutions"},
        {"a a a a", 0, "n!", "a X X X", TRUE, "0:7", "3 substitutions"},
        {"a a a a", 0, " \x07", "X a a a", FALSE, "0:2", "Aborted!"},
        {"a a a a", 0, "yuynnn", "X a a a", TRUE, "0:7", "1 substitutions"}, // undo, asked again
        {"a a a a", 0, "uyn?Zyy", "X a X X", TRUE, "0:7",
         "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: "},
        {"b a a", 1, "y.", "b X a", FALSE, "0:0", "Aborted!"}, // the start's line was replaced on
        {"a b\na a", 2, "y.", "a b\nX a", FALSE, "0:2", "Aborted!"},
    };
    for (const auto& c : cases) {
        setText(c.before);
        moveDot(0, c.start);
        // Several cases expect the same message, so one left over from an earlier case would hide
        // a failure.
        heard.clear();
        int status = run(queryReplaceString, std::string("a") + ESC + "X" + ESC + c.keys);
        EXPECT_EQ(status, c.status) << c.keys;
        EXPECT_EQ(text(), c.after) << c.keys;
        EXPECT_EQ(dot(), c.dot) << c.keys;
        EXPECT_TRUE(heardMessage(c.message))
            << c.keys << ": " << (heard.empty() ? "" : heard.back());
    }
}

TEST_F(SearchTest, QueryUndoRestoresTextOverLineBreaks)
{
    setText("one\ntwo one\ntwo");
    // The "y" joins the first two lines, "u" splits them again and takes the count back to 0, and
    // each "n" skips a match. Skipping steps one character past the match's start, not past its
    // end: the second match starts at 1:6, so dot ends at 1:7.
    feedKeys(std::string("e\x11\rt") + ESC + "E" + ESC + "yunn");
    EXPECT_EQ(run(queryReplaceString), TRUE);
    EXPECT_EQ(text(), "one\ntwo one\ntwo");
    EXPECT_EQ(dot(), "1:7");
    EXPECT_TRUE(heardMessage("0 substitutions"));
}

TEST_F(SearchTest, QueryShowsTheMatchAndTheReplacementCut)
{
    std::string word(70, 'w');
    setText("x" + word + "x\na\tb");
    currentBuffer->modes = MODE_MAGIC;
    run(queryReplaceString, std::string("w+") + ESC + "[&]" + ESC + "\x07");
    // The opening "Replace '" has 9 characters, so 55 of the match fit before column 64, and a "$"
    // marks the cut. The replacement is cut at 120: 9 + 55 + 1 + 8 + 1 = 74 characters come before
    // its first "w", which leaves room for 46.
    std::string shownMatch = word.substr(0, 64 - 9) + "$";
    EXPECT_TRUE(
        heardMessage("Replace '" + shownMatch + "' with '[" + word.substr(0, 120 - 74) + "$'? "))
        << heard.front();
    setText("a\tb");
    currentBuffer->modes = 0;
    run(queryReplaceString, std::string("a\x11\x09") + ESC + "\x11\r" + ESC + "\x07");
    EXPECT_TRUE(heardMessage("Replace 'a^I' with '<NL>'? "));
}

TEST_F(SearchTest, QueryAboutEmptyMatchesAlwaysWaitsForAKey)
{
    setText("ab");
    currentBuffer->modes = MODE_MAGIC;
    // After the keys run out the input gives the abort key.
    EXPECT_EQ(run(queryReplaceString, std::string("x*") + ESC + "-" + ESC + "yyy"), FALSE);
    // Each "y" inserts one "-" and then meets the same empty match again, so the text grows at the
    // front until the keys run out.
    EXPECT_EQ(text(), "---ab");
    EXPECT_TRUE(heardMessage("Aborted!"));
    setText("ab");
    // The "n" steps over "a"; "!" then replaces the empty match before "b" and, as nothing is
    // asked from there on, stops like the unasked command.
    EXPECT_EQ(run(queryReplaceString, std::string("x*") + ESC + "-" + ESC + "n!"), FALSE);
    EXPECT_EQ(text(), "a-b");
    EXPECT_TRUE(heardMessage("Empty string replaced, stopping."));
}

TEST_F(SearchTest, ReplaceIsRefusedInView)
{
    setText("a");
    currentBuffer->modes = MODE_VIEW;
    EXPECT_EQ(run(replaceString), FALSE);
    EXPECT_TRUE(heardMessage("[Key illegal in VIEW mode]"));
}

} // namespace
} // namespace tovelin
