/*
 * Exercises the commands that work on the text between dot and mark, or on a number of lines from
 * dot. Each test loads text, places dot and mark, runs a command and compares the text, the
 * message, the kill text or the clipboard. Commands mostly go through run, which hands the flags
 * of one command to the next, because consecutive copies and kills join into one. The globals utf8
 * and clipboardEnabled are switched on inside single tests and off again there.
 */
#include <string>

#include "core/kill_ring.h"
#include "core/line.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/message.h"
#include "edit/region.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

class RegionTest : public EditorTest
{
  protected:
    // Writes slot 0 directly, the mark that bounds the region. Lines count from 0, as for moveDot.
    void setMark(int line, int offset)
    {
        currentWindow->markLines[0] = lineAt(line);
        currentWindow->markOffsets[0] = offset;
    }
    std::string regionString()
    {
        Region region;
        if (getRegion(&region) != TRUE)
            return "<none>";
        // One byte more than the region leaves room for a terminating NUL; the resize below drops
        // it.
        std::string text((size_t)region.size + 1, '\0');
        regionText(region, text.data());
        text.resize((size_t)region.size);
        return text;
    }
    // Runs a command as the loop would, carrying the command flags over.
    int run(int (*command)(int, int), int f = FALSE, int n = 1)
    {
        // The command sets its flags afresh, and only after it has run do they become the previous
        // command's. A test that wants a new kill clears lastCommandFlags itself.
        thisCommandFlags = 0;
        int status = runCommand(command, f, n);
        lastCommandFlags = thisCommandFlags;
        return status;
    }
};

TEST_F(RegionTest, SameRegionWhicheverEndComesFirst)
{
    setText("one\ntwo\nthree");
    moveDot(0, 1);
    setMark(2, 2);
    // Line breaks inside a region read as "\r", not "\n", and count as one character each.
    EXPECT_EQ(regionString(), "ne\rtwo\rth");
    moveDot(2, 2);
    setMark(0, 1);
    EXPECT_EQ(regionString(), "ne\rtwo\rth");
    moveDot(1, 3);
    setMark(1, 1);
    EXPECT_EQ(regionString(), "wo");
}

TEST_F(RegionTest, NoMarkAndMarkAtEndOfBuffer)
{
    setText("ab\ncd");
    Region region;
    EXPECT_EQ(getRegion(&region), FALSE);
    EXPECT_STREQ(lastMessage, "No mark set in this window");
    char value[128];
    EXPECT_STREQ(regionValue(value), "ERROR");
    // The header line stands for the end of the buffer, so the region also takes in the break
    // after the last line.
    currentWindow->markLines[0] = currentBuffer->headerLine;
    currentWindow->markOffsets[0] = 0;
    EXPECT_EQ(regionString(), "ab\rcd\r");
}

TEST_F(RegionTest, RegionValueIsCutAt127)
{
    setText(std::string(300, 'r'));
    setMark(0, 300);
    // Room for 127 characters and the NUL; the other 173 are dropped.
    char value[128];
    EXPECT_EQ(std::string(regionValue(value)), std::string(127, 'r'));
}

TEST_F(RegionTest, RegionLinesCountsTheLinesTouched)
{
    setText("l0\nline1\nl2\nl3\nline4\n");
    moveDot(1, 3);
    setMark(4, 0);
    EXPECT_EQ(regionLines(), 3);
    // Counting must leave dot where it was.
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(currentWindow->dotOffset, 3);
    setMark(4, 1);
    EXPECT_EQ(regionLines(), 4);
}

TEST_F(RegionTest, EmptyRegionKillsNothingAndCopyThenKillMakeOneKill)
{
    setText("abc def");
    moveDot(0, 2);
    setMark(0, 2);
    EXPECT_EQ(run(killRegion), TRUE);
    EXPECT_EQ(text(), "abc def");
    EXPECT_EQ(killText(), "");

    // Copies "abc " from offsets 0 to 4; the kill that follows takes "def" from 4 to 7 and is
    // appended to it.
    setMark(0, 0);
    moveDot(0, 4);
    EXPECT_EQ(run(copyRegion), TRUE);
    EXPECT_STREQ(lastMessage, "[region copied]");
    EXPECT_EQ(text(), "abc def");
    setMark(0, 7);
    EXPECT_EQ(run(killRegion), TRUE);
    EXPECT_EQ(text(), "abc ");
    EXPECT_EQ(killText(), "abc def");
}

TEST_F(RegionTest, CopiesAndKillsGoToTheClipboardWithOsc52)
{
    clipboardEnabled = 1;
    headlessClipboard.clear();
    setText("one\ntwo three");
    setMark(0, 0);
    moveDot(1, 3);
    EXPECT_EQ(run(copyRegion), TRUE);
    EXPECT_EQ(headlessClipboard, "one\ntwo");
    setMark(1, 9);
    EXPECT_EQ(run(killRegion), TRUE); // joins the copy: the clipboard gets the whole kill
    EXPECT_EQ(headlessClipboard, "one\ntwo three");

    lastCommandFlags = 0; // another command came between: a new kill
    // 102401 bytes, one over the limit of 102400. The copy itself still succeeds; only the
    // clipboard keeps its old text.
    setText(std::string(100 * 1024 + 1, 'x'));
    setMark(0, 0);
    moveDot(0, 100 * 1024 + 1);
    EXPECT_EQ(run(copyRegion), TRUE);
    EXPECT_STREQ(lastMessage, "[Not copied to the clipboard: 102401 bytes, more than 100 KB]");
    EXPECT_EQ(headlessClipboard, "one\ntwo three");

    clipboardEnabled = 0;
    setText("abc");
    setMark(0, 0);
    moveDot(0, 2);
    EXPECT_EQ(run(copyRegion), TRUE);
    EXPECT_EQ(headlessClipboard, "one\ntwo three");
}

TEST_F(RegionTest, CaseRegion)
{
    // The region is "ello", the break and "Wor", so the "H" and the final "ld" keep their case
    // throughout.
    setText("Hello\nWorld");
    moveDot(0, 1);
    setMark(1, 3);
    EXPECT_EQ(run(caseRegionUpper), TRUE);
    EXPECT_EQ(text(), "HELLO\nWORld");
    EXPECT_EQ(run(caseRegionLower), TRUE);
    EXPECT_EQ(text(), "Hello\nworld");
    currentBuffer->modes |= MODE_VIEW;
    EXPECT_EQ(run(caseRegionUpper), FALSE);
    EXPECT_EQ(text(), "Hello\nworld");
}

// In UTF-8 text a letter whose other case is shorter or longer is changed
// too; dot and mark stay on the region's ends whichever comes first.
TEST_F(RegionTest, CaseRegionOfUtf8ChangesLengthsAndKeepsTheEnds)
{
    utf8 = 1;
    setText("a\u0131q\ns\u0131rt \xff\u0130x \u00e9!");
    moveDot(0, 1);
    setMark(1, 9); // before "x"
    EXPECT_EQ(run(caseRegionUpper), TRUE);
    EXPECT_EQ(text(), "aIQ\nSIRT \xff\u0130x \u00e9!");
    EXPECT_EQ(currentWindow->dotLine, lineAt(0));
    EXPECT_EQ(currentWindow->dotOffset, 1);
    EXPECT_EQ(currentWindow->markLines[0], lineAt(1));
    EXPECT_EQ(currentWindow->markOffsets[0], 8) << "the mark stays before x";
    moveDot(1, 12); // before "!"
    setMark(1, 6);
    EXPECT_EQ(run(caseRegionLower), TRUE);
    EXPECT_EQ(text(), "aIQ\nSIRT \xffix \u00e9!");
    EXPECT_EQ(currentWindow->dotOffset, 11) << "dot stays before !";
    EXPECT_EQ(currentWindow->markOffsets[0], 6);
    utf8 = 0;
}

TEST_F(RegionTest, NarrowKeepsWholeLinesAndWidenRestoresThem)
{
    for (int markOffset : {0, 2}) {
        setText("line1\nline2\nline3\nline4\nline5\nline6");
        currentBuffer->flags &= (uint8_t)~BUFFER_NARROWED;
        moveDot(1, 2);
        setMark(4, markOffset);
        ASSERT_EQ(run(narrowToRegion), TRUE);
        EXPECT_STREQ(lastMessage, "[Buffer is narrowed]");
        EXPECT_EQ(text(), "line2\nline3\nline4") << "mark at offset " << markOffset;
        EXPECT_TRUE(currentBuffer->flags & BUFFER_NARROWED);
        EXPECT_EQ(run(narrowToRegion), FALSE);
        EXPECT_STREQ(lastMessage, "%This buffer is already narrowed");

        // Once the hidden lines are back, the header line would mean the end of the whole buffer,
        // so widening has to move dot to "line5".
        currentWindow->dotLine = currentBuffer->headerLine; // end of the narrowed text
        currentWindow->dotOffset = 0;
        ASSERT_EQ(run(widenFromRegion), TRUE);
        EXPECT_STREQ(lastMessage, "[Buffer is widened]");
        EXPECT_EQ(text(), "line1\nline2\nline3\nline4\nline5\nline6");
        EXPECT_EQ(currentWindow->dotLine, lineAt(4)) << "dot moves to the first line hidden below";
        EXPECT_EQ(run(widenFromRegion), FALSE);
        EXPECT_STREQ(lastMessage, "%This buffer is not narrowed");
    }
}

TEST_F(RegionTest, NarrowingInsideOneLineRefuses)
{
    setText("abcdef\nxyz");
    moveDot(0, 4);
    setMark(0, 1);
    EXPECT_EQ(run(narrowToRegion), FALSE);
    EXPECT_STREQ(lastMessage, "%Must narrow at least 1 full line");
    // Although the command refuses, dot has moved from offset 4 to the start of the line.
    EXPECT_EQ(currentWindow->dotOffset, 0);
    EXPECT_FALSE(currentBuffer->flags & BUFFER_NARROWED);
}

TEST_F(RegionTest, IndentAndUndent)
{
    setText("a\n#define x\n\nb");
    setMark(3, 1);
    // In C mode a line starting with "#" is not indented, while the empty line does get a tab.
    currentBuffer->modes |= MODE_CMODE;
    EXPECT_EQ(run(indentRegion), TRUE);
    EXPECT_EQ(text(), "\ta\n#define x\n\t\n\tb");
    moveDot(0, 0);
    setMark(3, 1);
    // Two tabs are asked for but each line has at most one; undenting takes what is there and
    // still succeeds.
    EXPECT_EQ(run(undentRegion, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "a\n#define x\n\nb");
    // The first line goes from three tabs to one. The second starts with spaces, which also shield
    // the tab behind them.
    setText("\t\t\tx\n  \ty");
    setMark(1, 1);
    EXPECT_EQ(run(undentRegion, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "\tx\n  \ty") << "spaces are never removed";
}

TEST_F(RegionTest, DetabEntabAndTrim)
{
    // The tab starts in column 1 and reaches column 8, so it becomes seven spaces.
    setText("a\tb");
    EXPECT_EQ(run(detabRegion, TRUE, 1), TRUE);
    EXPECT_EQ(text(), "a       b");
    // Three spaces and a tab end in column 8, as one tab does, so they become one; the single
    // space before "a" reaches no tab stop and stays.
    setText("        x\n   \ty\n a");
    EXPECT_EQ(run(entabRegion, TRUE, 3), TRUE);
    EXPECT_EQ(text(), "\tx\n\ty\n a");

    // Detabbing keeps every column, so entabbing afterwards must give the same text as entabbing
    // the original directly.
    const char* mixed = "\t  x  \t y\n    \tz\n  a     b";
    setText(mixed);
    run(entabRegion, TRUE, 3);
    std::string entabbed = text();
    setText(mixed);
    run(detabRegion, TRUE, 3);
    // The count runs over lines from dot, so dot has to be back on the first line.
    moveDot(0, 0);
    run(entabRegion, TRUE, 3);
    EXPECT_EQ(text(), entabbed);
}

TEST_F(RegionTest, TrimStopsAtDotAndPullsPositionsBack)
{
    setText("abc    \nx \t");
    moveDot(0, 5);
    // Slot 3, not the region's slot 0, to show that other marks are adjusted too: the line shrinks
    // from 7 to 5 characters, and a mark at 7 would lie past its end.
    currentWindow->markLines[3] = lineAt(0);
    currentWindow->markOffsets[3] = 7;
    EXPECT_EQ(run(trimRegion, TRUE, 1), TRUE);
    EXPECT_EQ(text(), "abc  \nx \t") << "only blanks after dot go";
    EXPECT_EQ(currentWindow->markOffsets[3], 5);
    moveDot(1, 0);
    EXPECT_EQ(run(trimRegion, TRUE, 1), TRUE);
    EXPECT_EQ(text(), "abc  \nx");
}

} // namespace
} // namespace tovelin
