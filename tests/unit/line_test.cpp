/*
 * Exercises the line primitives that insert, break, join, delete and replace text in the current
 * buffer, and checks what they do to dot and marks in each window showing it. A test sets the
 * text, places dot, calls a primitive, then compares the text and the stored line and offset
 * pairs. A change may move a line to new memory, so lines are looked up again with lineAt
 * afterwards. The kill tests also read the kill buffer, where a line end is '\r' although text()
 * shows '\n'.
 */
#include <cstdlib>
#include <cstring>

#include "core/kill_ring.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/editing.h"
#include "edit/kill_commands.h"
#include "editor_fixture.h"
#include "input/loop.h"

namespace tovelin
{
namespace
{

class LineTest : public EditorTest
{
  protected:
    // A second window on the current buffer, below the first.
    Window* splitWindow()
    {
        // The struct copy gives the new window the dot, marks and flags that the current one has
        // at this moment, so a test sets afterwards only the positions that should differ.
        auto* w = static_cast<Window*>(calloc(1, sizeof(Window)));
        *w = *currentWindow;
        // The copy also took over the next pointer. Ending the list here means that the current
        // window must be the last one when this is called.
        w->next = nullptr;
        currentWindow->next = w;
        // Kept in step with the window list: two windows now show the buffer.
        ++currentBuffer->windowCount;
        return w;
    }
};

TEST_F(LineTest, TypingIntoEmptyBufferMakesLineWithRoomForSixteen)
{
    // Dot starts on the header line, which holds no text, so the insertion has to make a real line
    // and move dot onto it.
    ASSERT_EQ(lineInsert(1, 'a'), TRUE);
    Line* line = firstLine(currentBuffer);
    EXPECT_NE(line, currentBuffer->headerLine);
    EXPECT_EQ(lineCapacity(line), 16);
    EXPECT_EQ(line->used, 1);
    EXPECT_EQ(currentWindow->dotLine, line);
    EXPECT_EQ(currentWindow->dotOffset, 1);
    EXPECT_TRUE(currentBuffer->flags & BUFFER_CHANGED);
}

TEST_F(LineTest, GrowthRoundsToSixteenAndTypingInPlaceKeepsTheLine)
{
    setText("abc"); // appended lines have exactly their length
    EXPECT_EQ(lineCapacity(lineAt(0)), 3);
    moveDot(0, 3);
    ASSERT_EQ(lineInsert(1, 'd'), TRUE);
    Line* grown = lineAt(0);
    EXPECT_EQ(lineCapacity(grown), 16);
    // 4 characters are in use, so 12 more fill the 16 exactly. The 17th, typed after the loop,
    // forces the step to 32.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(lineInsert(1, 'x'), TRUE);
    EXPECT_EQ(lineAt(0), grown) << "typing that fits must not reallocate";
    ASSERT_EQ(lineInsert(1, 'y'), TRUE);
    EXPECT_EQ(lineCapacity(lineAt(0)), 32);
    EXPECT_EQ(text(), "abcdxxxxxxxxxxxxy");
}

// A packed line released among others leaves its slot to the next packed line
// that fits: one of its size takes it, a shorter one its start, and what is
// left over goes to a shorter one still; a longer one goes elsewhere.
TEST_F(LineTest, ReleasedPackedSlotIsTakenByTheNextLineThatFits)
{
#if TOVELIN_ADDRESS_SANITIZER
    GTEST_SKIP() << "every line is its own allocation under the address sanitizer";
#endif
    // The lines on either side stay allocated, so the slot released is a single one between lines
    // in use.
    Line* before = lineAllocPacked(5000);
    Line* freed = lineAllocPacked(5000);
    Line* after = lineAllocPacked(5000);
    ASSERT_TRUE(before && freed && after);
    char* slot = reinterpret_cast<char*>(freed);
    lineRelease(freed);
    Line* longer = lineAllocPacked(5001);
    EXPECT_NE(reinterpret_cast<char*>(longer), slot);
    Line* same = lineAllocPacked(5000);
    EXPECT_EQ(reinterpret_cast<char*>(same), slot);
    lineRelease(same);
    Line* shorter = lineAllocPacked(4000);
    EXPECT_EQ(reinterpret_cast<char*>(shorter), slot);
    // The shorter line used its header and 4000 bytes of text, which leaves 1000 bytes. The next
    // line's own header has to fit there too, so its text is 1000 less sizeof(Line) and ends where
    // the slot ends.
    Line* rest = lineAllocPacked(5000 - 4000 - (int32_t)sizeof(Line));
    EXPECT_EQ(reinterpret_cast<char*>(rest), slot + sizeof(Line) + 4000);
    EXPECT_EQ(rest->used, 5000 - 4000 - (int32_t)sizeof(Line));
    // The lines freed and same were released above, and shorter and rest now occupy their slot, so
    // neither may be listed here again.
    for (Line* l : {before, after, longer, shorter, rest})
        lineRelease(l);
}

TEST_F(LineTest, OtherWindowDotAtInsertionPointStaysBefore)
{
    setText("hello");
    Window* other = splitWindow();
    moveDot(0, 2);
    other->dotLine = lineAt(0);
    other->dotOffset = 2;
    currentWindow->markLines[3] = lineAt(0);
    currentWindow->markOffsets[3] = 4;
    // The line has room for just its 5 characters, so 8 need a new one and every stored pointer
    // must be moved to it. The typing window's dot goes from 2 to 5 and the mark from 4 to 7,
    // while the other window's dot at 2 stays.
    ASSERT_EQ(lineInsert(3, 'x'), TRUE);
    EXPECT_EQ(text(), "hexxxllo");
    EXPECT_EQ(currentWindow->dotOffset, 5);
    EXPECT_EQ(other->dotOffset, 2);
    EXPECT_EQ(other->dotLine, lineAt(0)) << "dot follows the reallocated line";
    EXPECT_EQ(currentWindow->markOffsets[3], 7);
    EXPECT_EQ(currentWindow->markLines[3], lineAt(0));
}

TEST_F(LineTest, TwoWindowsMakeEveryChangeAHardRedraw)
{
    setText("abc");
    Window* other = splitWindow();
    // Cleared after the setup, so that the flags tested below come from the insertion alone.
    currentWindow->flags = other->flags = 0;
    lineInsert(1, 'x');
    EXPECT_TRUE(currentWindow->flags & WINDOW_HARD);
    EXPECT_TRUE(other->flags & WINDOW_HARD);
    EXPECT_FALSE(currentWindow->flags & WINDOW_EDIT);
}

TEST_F(LineTest, BreakAtOffsetZeroLeavesMarksOnLowerLine)
{
    setText("abc");
    currentWindow->markLines[0] = lineAt(0);
    currentWindow->markOffsets[0] = 0;
    Window* other = splitWindow();
    other->dotLine = lineAt(0);
    other->dotOffset = 2;
    // A break at offset 0 puts the new empty line above the text. Positions go down with the text
    // and keep their offsets: the mark stays at 0 and the other dot at 2.
    ASSERT_EQ(lineNewline(), TRUE);
    EXPECT_EQ(text(), "\nabc");
    EXPECT_EQ(currentWindow->markLines[0], lineAt(1));
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(currentWindow->dotOffset, 0);
    EXPECT_EQ(other->dotLine, lineAt(1));
    EXPECT_EQ(other->dotOffset, 2);
}

TEST_F(LineTest, BreakInTheMiddleSplitsPositions)
{
    setText("abcdef");
    moveDot(0, 3);
    currentWindow->markLines[1] = lineAt(0);
    currentWindow->markOffsets[1] = 1;
    currentWindow->markLines[2] = lineAt(0);
    currentWindow->markOffsets[2] = 5;
    // The mark at 1 lies before the break and stays. The one at 5 moves down and loses the 3
    // characters left above, giving 2.
    ASSERT_EQ(lineNewline(), TRUE);
    EXPECT_EQ(text(), "abc\ndef");
    EXPECT_EQ(lineCapacity(lineAt(0)), 3);
    EXPECT_EQ(currentWindow->markLines[1], lineAt(0));
    EXPECT_EQ(currentWindow->markOffsets[1], 1);
    EXPECT_EQ(currentWindow->markLines[2], lineAt(1));
    EXPECT_EQ(currentWindow->markOffsets[2], 2);
}

TEST_F(LineTest, ForwardDeleteAcrossLineEndJoinsAndKeepsMarkInText)
{
    setText("ab\ncd");
    moveDot(0, 1);
    currentWindow->markLines[0] = lineAt(1);
    currentWindow->markOffsets[0] = 1; // before "d"
    // The line end counts as one character, so this removes "b" and the break. The mark's offset 1
    // grows by the 1 character left on the upper line.
    ASSERT_EQ(lineDelete(2, false), TRUE);
    EXPECT_EQ(text(), "acd");
    EXPECT_EQ(currentWindow->markLines[0], lineAt(0));
    EXPECT_EQ(currentWindow->markOffsets[0], 2);
}

TEST_F(LineTest, JoinThatFitsInSpareRoomReusesUpperLine)
{
    setText("ab\ncd");
    moveDot(0, 2);
    lineInsert(1, 'x'); // grows the upper line to 16, then the x goes again
    lineDelete(-1, false);
    // Taken only now, because the insertion above replaced the line. The deletion shrinks the text
    // but not the capacity, so the 4 joined characters fit.
    Line* upper = lineAt(0);
    currentWindow->markLines[5] = lineAt(1);
    currentWindow->markOffsets[5] = 2;
    ASSERT_EQ(lineDelete(1, false), TRUE);
    EXPECT_EQ(text(), "abcd");
    EXPECT_EQ(lineAt(0), upper);
    EXPECT_EQ(currentWindow->markLines[5], upper);
    EXPECT_EQ(currentWindow->markOffsets[5], 4);
}

TEST_F(LineTest, BackwardDeleteToOffsetZeroPullsEveryPosition)
{
    setText("abc");
    moveDot(0, 3);
    Window* other = splitWindow();
    other->dotLine = lineAt(0);
    other->dotOffset = 2;
    currentWindow->markLines[0] = lineAt(0);
    currentWindow->markOffsets[0] = 3;
    other->markLines[7] = lineAt(0);
    other->markOffsets[7] = 1;
    // Offsets 1, 2 and 3 all lie in the deleted range or at its end, so each falls to where the
    // deletion stopped.
    ASSERT_EQ(lineDelete(-3, false), TRUE);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(currentWindow->dotOffset, 0);
    EXPECT_EQ(other->dotOffset, 0);
    EXPECT_EQ(currentWindow->markOffsets[0], 0);
    EXPECT_EQ(other->markOffsets[7], 0);
}

TEST_F(LineTest, BackwardDeleteAtStartOfBufferFails)
{
    setText("abc");
    EXPECT_EQ(lineDelete(-1, false), FALSE);
    EXPECT_EQ(text(), "abc");
}

TEST_F(LineTest, ForwardDeletePastEndDeletesWhatThereIsAndFails)
{
    setText("ab\ncd");
    moveDot(0, 1);
    // Only "b", the line end and "cd" follow dot, 4 of the 10 asked for. FALSE therefore does not
    // mean that the text is unchanged.
    EXPECT_EQ(lineDelete(10, false), FALSE);
    EXPECT_EQ(text(), "a");
}

TEST_F(LineTest, JoiningTheLastLine)
{
    setText("abc\n");
    moveDot(1, 0);
    Line* empty = lineAt(1);
    currentWindow->markLines[2] = empty;
    // The last line is empty, so it is freed. Dot and mark must leave it for the header line, the
    // position after the last line, and the pointer in empty is no longer valid.
    EXPECT_EQ(lineDeleteNewline(), TRUE);
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(currentWindow->dotLine, currentBuffer->headerLine);
    EXPECT_EQ(currentWindow->markLines[2], currentBuffer->headerLine)
        << "a mark on a freed line moves to the next line";

    moveDot(0, 1);
    EXPECT_EQ(lineDeleteNewline(), TRUE);
    EXPECT_EQ(text(), "abc") << "a non-empty last line stays";
}

TEST_F(LineTest, KilledTextReadsInTextOrder)
{
    setText("one two");
    moveDot(0, 3);
    killStartNew();
    ASSERT_EQ(lineDelete(-3, true), TRUE);
    // The backward kill goes in front and the forward kill at the end of the same kill, so "one"
    // and " two" read as they stood.
    ASSERT_EQ(lineDelete(4, true), TRUE);
    EXPECT_EQ(killText(), "one two");
    setText("a\nb");
    moveDot(1, 0);
    killStartNew();
    ASSERT_EQ(lineDelete(-2, true), TRUE);
    EXPECT_EQ(killText(), "a\r");
}

// Deleting backward from the end of the buffer steps over the last line's line
// break; only when that line is empty does the step remove something to kill.
TEST_F(LineTest, KillFromTheEndOfTheBufferHoldsWhatWasRemoved)
{
    // A step that removes nothing still uses up one of n: -3 on "ab\ncd" kills only the two
    // characters of "cd", and -1 kills none yet returns TRUE.
    const struct {
        const char* before;
        int n;
        const char* after;
        const char* killed;
    } cases[] = {
        {"ab\ncd", -3, "ab\n", "cd"},
        {"ab\ncd", -1, "ab\ncd", ""},
        {"ab\n", -3, "a", "b\r"}, // the empty last line goes, then b
    };
    for (const auto& c : cases) {
        setText(c.before);
        currentWindow->dotLine = currentBuffer->headerLine;
        currentWindow->dotOffset = 0;
        killStartNew();
        EXPECT_EQ(lineDelete(c.n, true), TRUE) << c.before;
        EXPECT_EQ(text(), c.after) << c.before;
        EXPECT_EQ(killText(), c.killed) << c.before << " " << c.n;
    }
}

TEST_F(LineTest, ViewModeRefusesEveryChange)
{
    setText("abc");
    currentBuffer->modes |= MODE_VIEW;
    EXPECT_EQ(lineInsert(1, 'x'), FALSE);
    EXPECT_STREQ(lastMessage, "[Key illegal in VIEW mode]");
    // Emptied so that the second comparison proves the message was set again by the calls below.
    lastMessage[0] = '\0';
    EXPECT_EQ(lineNewline(), FALSE);
    EXPECT_EQ(lineDelete(1, false), FALSE);
    EXPECT_EQ(lineDeleteNewline(), FALSE);
    EXPECT_STREQ(lastMessage, "[Key illegal in VIEW mode]");
    EXPECT_EQ(text(), "abc");
    EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED);
}

TEST_F(LineTest, OverwriteReplacesTabOnlyAtItsLastColumn)
{
    setText("\tz");
    // The tab reaches from column 0 to column 8, so x goes in before it and z keeps its column.
    // After seven characters the tab is one column wide, and x takes its place.
    EXPECT_EQ(lineOverwriteChar('x'), TRUE);
    EXPECT_EQ(text(), "x\tz");
    setText("1234567\tz");
    moveDot(0, 7);
    EXPECT_EQ(lineOverwriteChar('x'), TRUE);
    EXPECT_EQ(text(), "1234567xz");
}

TEST_F(LineTest, OutOfMemoryLeavesTextAsItWas)
{
    setText("abc");
    moveDot(0, 3);
    // The line is full at 3 characters, so the insertion must allocate and meets the failure. With
    // spare room it would not allocate at all.
    lineAllocFailures = 1;
    EXPECT_EQ(lineInsert(1, 'x'), FALSE);
    EXPECT_EQ(text(), "abc");
    EXPECT_STREQ(lastMessage, "%Out of memory");
    discmd = 0;
    lineAllocFailures = 1;
    lastMessage[0] = '\0';
    EXPECT_EQ(lineNewline(), FALSE);
    EXPECT_STREQ(lastMessage, "%Out of memory") << "shown even with messages off";
    // This is a global, so it is put back for whatever runs next.
    discmd = 1;
    EXPECT_EQ(text(), "abc");
}

TEST_F(LineTest, StringInsertTurnsCarriageReturnIntoBreak)
{
    ASSERT_EQ(lineInsertString("ab\rcd"), TRUE);
    EXPECT_EQ(text(), "ab\ncd");
    EXPECT_EQ(lineInsertString(nullptr), TRUE);
}

TEST_F(LineTest, ReplaceSwapsDotLineAndKillsOld)
{
    setText("one\ntwo\nthree");
    moveDot(1, 2);
    // Dot's offset within the line does not matter: the whole line is swapped, and the old one is
    // killed with its line end.
    ASSERT_EQ(lineReplace("TWO"), TRUE);
    EXPECT_EQ(text(), "one\nTWO\nthree");
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(killText(), "two\r");
}

TEST_F(LineTest, CurrentLineTextIsCutAt127)
{
    setText(std::string(200, 'q'));
    EXPECT_EQ(strlen(currentLineText()), 127u);
}

TEST_F(LineTest, InsertSpaceLeavesDotBeforeSpaces)
{
    setText("ab");
    moveDot(0, 1);
    // An insertion at dot would carry dot from 1 to 4; here it has to end up at 1 again.
    EXPECT_EQ(insertSpace(TRUE, 3), TRUE);
    EXPECT_EQ(text(), "a   b");
    EXPECT_EQ(currentWindow->dotOffset, 1);
}

} // namespace
} // namespace tovelin
