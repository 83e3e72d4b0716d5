#include <string>

#include "command/loop.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "editor_fixture.h"

namespace tovelin {
namespace {

class WordTest : public EditorTest {
  protected:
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
    moveDot(0, 14);
    EXPECT_EQ(run(previousWord), TRUE);
    EXPECT_EQ(dotOffset(), 6) << "from the start of a word to the start of the one before";
    EXPECT_EQ(run(previousWord), TRUE);
    EXPECT_EQ(dotOffset(), 0);
    EXPECT_EQ(run(previousWord), FALSE);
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
    EXPECT_EQ(run(deleteNextWord), TRUE);
    EXPECT_EQ(text(), "indented") << "takes the line end and the next line's indentation";
    EXPECT_EQ(killText(), "last\r    ");
    setText("one two three");
    EXPECT_EQ(run(deleteNextWord, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "three");
    setText("abc def");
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
    currentWindow->markLines[0] = lineAt(1);
    currentWindow->markOffsets[0] = 2;
    EXPECT_EQ(run(countWords), TRUE);
    EXPECT_STREQ(lastMessage, "Words 3 Chars 6 Lines 2 Avg chars/word 2.00");
}

TEST_F(WordTest, FillBreakKeepsLinesWithinTheFillColumn)
{
    fillcol = 10;
    char text[] = "aaa bbb ccc dddddddddddddd e";
    fillBreak(text);
    EXPECT_STREQ(text, "aaa bbb\rccc\rdddddddddddddd\re");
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

} // namespace
} // namespace tovelin
