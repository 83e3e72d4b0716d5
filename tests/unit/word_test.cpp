/*
 * Exercises the editor's word, fill and paragraph commands against a real buffer, checking the
 * text, the dot, the returned status, the kill text and the message line. A typical test loads a
 * buffer, places the dot, issues a command through the fixture's helper and compares the result.
 * The fill column, the UTF-8 switch and the flags of the last command are globals shared by the
 * tests, so a test that changes the first two puts them back before it ends.
 */
#include <string>

#include "command/editor_loop.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/kill_commands.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "editor_fixture.h"
#include "input/loop.h"

namespace tovelin
{
namespace
{

class WordTest : public EditorTest
{
  protected:
    // Stands in for one turn of the command loop: the flags the command raises become those of the
    // last command, which is how a following kill knows to add to the previous one. Calling a
    // command directly would break that chain.
    int run(int (*command)(int, int), int f = FALSE, int n = 1)
    {
        thisCommandFlags = 0;
        int status = command(f, n);
        lastCommandFlags = thisCommandFlags;
        return status;
    }
    int dotOffset() const { return currentWindow->dotOffset; }
};

TEST_F(WordTest, WordMotion)
{
    setText("alpha beta_2, gamma");
    moveDot(0, 2);
    EXPECT_EQ(run(nextWord), TRUE);
    EXPECT_EQ(dotOffset(), 6);
    moveDot(0, 2);
    EXPECT_EQ(run(endOfWord), TRUE);
    EXPECT_EQ(dotOffset(), 5);
    // Offset 14 is the "g" of "gamma". Landing on 6 rather than 11 also shows that the underscore
    // and the digit belong to the word "beta_2".
    moveDot(0, 14);
    EXPECT_EQ(run(previousWord), TRUE);
    EXPECT_EQ(dotOffset(), 6) << "from the start of a word to the start of the one before";
    EXPECT_EQ(run(previousWord), FALSE) << "the first word of the buffer is reached at its start";
    EXPECT_EQ(dotOffset(), 0);
    moveDot(0, 0);
    EXPECT_EQ(run(nextWord, TRUE, 5), FALSE) << "the buffer ends first";
}

TEST_F(WordTest, CaseOfWords)
{
    setText("HELLO big world of words");
    EXPECT_EQ(run(caseWordCapitalize), TRUE);
    EXPECT_EQ(text(), "Hello big world of words");
    EXPECT_EQ(run(caseWordUpper, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "Hello BIG WORLD OF words");
    // The dot rests just past the last word changed: "OF" takes offsets 16 and 17.
    EXPECT_EQ(dotOffset(), 18);
    EXPECT_EQ(run(caseWordUpper, TRUE, -1), FALSE);
    moveDot(0, 0);
    EXPECT_EQ(run(caseWordLower, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "hello big WORLD OF words");
}

TEST_F(WordTest, DeleteNextWord)
{
    setText("word, next");
    EXPECT_EQ(run(deleteNextWord), TRUE);
    EXPECT_EQ(text(), ", next") << "the comma stays";
    setText("last\n    indented");
    lastCommandFlags = 0; // a motion in between: the next kill starts afresh
    EXPECT_EQ(run(deleteNextWord), TRUE);
    EXPECT_EQ(text(), "indented") << "takes the line end and the next line's indentation";
    EXPECT_EQ(killText(), "last\r    ");
    setText("one two three");
    EXPECT_EQ(run(deleteNextWord, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "three");
    setText("abc def");
    // A count of 0 takes only the rest of the word, "bc", and leaves the blank after it, whereas a
    // positive count takes the blanks too.
    moveDot(0, 1);
    EXPECT_EQ(run(deleteNextWord, TRUE, 0), TRUE);
    EXPECT_EQ(text(), "a def");
}

TEST_F(WordTest, DeletePreviousWordAndKillsCollect)
{
    setText("one two three");
    moveDot(0, 13);
    EXPECT_EQ(run(deletePreviousWord), TRUE);
    EXPECT_EQ(text(), "one two ");
    // Removes "two " with its trailing blank. The text is put in front of the "three" already
    // killed, since this kill moves backward.
    EXPECT_EQ(run(deletePreviousWord), TRUE);
    EXPECT_EQ(text(), "one ");
    EXPECT_EQ(killText(), "two three") << "consecutive kills read in text order";
    EXPECT_EQ(run(deletePreviousWord), TRUE);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(run(deletePreviousWord), FALSE);
}

TEST_F(WordTest, CountWords)
{
    setText("a b\ncd");
    // The region runs from the dot, which setText leaves at the buffer's start, to this mark.
    // Blanks and the line end count as characters: "a b" gives 3, the line end 1 and "cd" 2, so 6
    // characters over 3 words average 2.00.
    currentWindow->markLines[0] = lineAt(1);
    currentWindow->markOffsets[0] = 2;
    EXPECT_EQ(run(countWords), TRUE);
    EXPECT_STREQ(lastMessage, "Words 3 Chars 6 Lines 2 Avg chars/word 2.00");
    // UTF-8 text: characters of any script, a letter with its mark and a byte
    // of no character one each; the byte is no letter and ends a word.
    const std::string mixed = "na\u00efve 日本 e\u0301t\xff\xffx";
    setText(mixed);
    currentWindow->markLines[0] = lineAt(0);
    // Mark offsets are in bytes, so the end of the line is the string's byte size, not the 14
    // characters reported.
    currentWindow->markOffsets[0] = (int32_t)mixed.size();
    moveDot(0, 0);
    utf8 = 1;
    EXPECT_EQ(run(countWords), TRUE);
    utf8 = 0;
    EXPECT_STREQ(lastMessage, "Words 4 Chars 14 Lines 1 Avg chars/word 3.50");
}

// The figures pass 16 bits: lines and words past 65535, an average past 327.67.
TEST_F(WordTest, CountWordsInLargeRegions)
{
    std::string lines;
    // 70000 letters and 69999 line ends make 139999 characters. The average, 1.99998, is expected
    // as 1.99 because it is cut off, not rounded.
    for (int i = 0; i < 70000; ++i)
        lines += i ? "\nx" : "x";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {lines, "Words 70000 Chars 139999 Lines 70000 Avg chars/word 1.99"},
        {std::string(400, 'w'), "Words 1 Chars 400 Lines 1 Avg chars/word 400.00"},
    };
    for (const auto& c : cases) {
        setText(c.text);
        // The header line closes the ring of lines, so the one before it is the last line of text.
        currentWindow->markLines[0] = currentBuffer->headerLine->prev;
        currentWindow->markOffsets[0] = currentBuffer->headerLine->prev->used;
        EXPECT_EQ(run(countWords), TRUE);
        EXPECT_STREQ(lastMessage, c.message);
    }
}

TEST_F(WordTest, FillBreakKeepsLinesWithinTheFillColumn)
{
    fillcol = 10;
    char text[] = "aaa bbb ccc dddddddddddddd e";
    // Breaks in place by turning a blank into a carriage return, so the length stays the same.
    // "aaa bbb ccc" would need 11 columns and breaks after "bbb"; the 14 letters that fit nowhere
    // get a line of their own.
    fillBreak(text);
    EXPECT_STREQ(text, "aaa bbb\rccc\rdddddddddddddd\re");
    // UTF-8 text takes the columns it is shown in: wide characters two, a
    // letter with its mark one, a byte of no character four ("<FF>").
    utf8 = 1;
    std::string wide = "日本語 日本語 éééé \xff\xff ab";
    wide.replace(wide.find("éééé"), 8, "e\u0301e\u0301e\u0301");
    fillBreak(wide.data());
    utf8 = 0;
    // The second line fills the limit exactly: 6 columns, a blank and 3 make 10. The two stray
    // bytes take 8, so adding " ab" would reach 11.
    EXPECT_EQ(wide, "日本語\r日本語 e\u0301e\u0301e\u0301\r\xff\xff\rab");
    fillcol = 72;
}

TEST_F(WordTest, WrapWordMovesTheTypedWordDown)
{
    setText("some words here");
    moveDot(0, 15);
    EXPECT_EQ(run(wrapWord), TRUE);
    EXPECT_EQ(text(), "some words\nhere");
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(dotOffset(), 4);
}

TEST_F(WordTest, TypingASpacePastTheFillColumnWrapsInWrapMode)
{
    currentBuffer->modes |= MODE_WRAP;
    fillcol = 10;
    // The space after "bbbb" is typed at column 9 and wraps nothing. The one after "cccc" comes at
    // column 14, past 10, and moves that word down before "dd" follows.
    for (char c : std::string("aaaa bbbb cccc dd"))
        execute(c, FALSE, 1);
    fillcol = 72;
    EXPECT_EQ(text(), "aaaa bbbb\ncccc dd");
    EXPECT_EQ(dotOffset(), 7);
}

// A paragraph of the GPL, as it stands in /usr/share/common-licenses/GPL-3.
const char* const gplParagraph =
    "  The licenses for most software and other practical works are designed\n"
    "to take away your freedom to share and change the works.  By contrast,\n"
    "the GNU General Public License is intended to guarantee your freedom to\n"
    "share and change all versions of a program--to make sure it remains free\n"
    "software for all its users.  We, the Free Software Foundation, use the\n"
    "GNU General Public License for most of our software; it applies also to\n"
    "any other work released this way by its authors.  You can apply it to\n"
    "your programs, too.";

TEST_F(WordTest, FillParagraphBreaksAtBlanksAndKeepsTheCursorCharacter)
{
    setText(std::string("Preamble\n\n") + gplParagraph + "\n\nAfter.");
    moveDot(5, 35); // on the "p" of "program--to"
    // Stops the test here if the sample text shifts, since the cursor checks below depend on this
    // position.
    ASSERT_EQ(currentWindow->dotLine->text[35], 'p');
    fillcol = 20;
    EXPECT_EQ(run(fillParagraph), TRUE);
    fillcol = 72;

    std::string filled = text();
    EXPECT_EQ(filled.substr(0, 10), "Preamble\n\n");
    EXPECT_EQ(filled.substr(filled.size() - 8), "\n\nAfter.");
    std::string joined;
    for (int i = 2; lineAt(i) != currentBuffer->headerLine && lineAt(i)->used > 0; ++i) {
        std::string line(reinterpret_cast<const char*>(lineAt(i)->text), (size_t)lineAt(i)->used);
        if (line.size() > 20) {
            // The search starts at 1 so that a blank at the very start of a line is not taken for
            // a place to break.
            EXPECT_EQ(line.find(' ', 1), std::string::npos)
                << "only a single long word may pass: " << line;
        }
        joined += (joined.empty() ? "" : " ") + line;
    }
    std::string original = gplParagraph;
    for (char& c : original)
        if (c == '\n')
            c = ' ';
    EXPECT_EQ(joined, original);
    EXPECT_EQ(currentWindow->dotLine->text[currentWindow->dotOffset], 'p');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(currentWindow->dotLine->text) +
                              currentWindow->dotOffset,
                          5),
              "progr");
}

TEST_F(WordTest, KillParagraphThenYankRestoresTheText)
{
    const std::string original = "first para\nline two\n\n second para\nmore\n\n third para\nend";
    setText(original);
    // The dot is inside the second paragraph, on "more". The kill takes the whole paragraph from
    // its first line, together with the blank line after it, and leaves the dot where a yank puts
    // everything back.
    moveDot(4, 1);
    EXPECT_EQ(run(killParagraph), TRUE);
    EXPECT_EQ(text(), "first para\nline two\n\n third para\nend");
    EXPECT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), original);
    EXPECT_EQ(run(killParagraph, TRUE, -1), FALSE) << "a negative count kills nothing";
    EXPECT_EQ(text(), original);
}

} // namespace
} // namespace tovelin
