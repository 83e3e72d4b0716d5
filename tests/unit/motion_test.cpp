#include <climits>
#include <cstring>
#include <string>

#include "core/line.h"
#include "core/width.h"
#include "display/message.h"
#include "edit/motion.h"
#include "input/loop.h"
#include "typing.h"

namespace tovelin
{
namespace
{

using MotionTest = TypingTest;

TEST_F(MotionTest, CharacterMotionStopsAtTheEndsOfTheBuffer)
{
    setText("ab\ncd");
    moveDot(1, 2);
    EXPECT_EQ(forwardCharacter(FALSE, 1), TRUE);
    EXPECT_EQ(currentWindow->dotLine, currentBuffer->headerLine);
    EXPECT_EQ(forwardCharacter(FALSE, 1), FALSE);
    moveDot(0, 2);
    EXPECT_EQ(backwardCharacter(TRUE, 5), FALSE);
    EXPECT_EQ(dotLineNumber(), 1);
    EXPECT_EQ(dotOffset(), 0);
    EXPECT_EQ(forwardCharacter(TRUE, -1), FALSE); // backward from the start
    EXPECT_EQ(forwardCharacter(TRUE, 4), TRUE);   // the line end counts as one
    EXPECT_EQ(dotLineNumber(), 2);
    EXPECT_EQ(dotOffset(), 1);
}

TEST_F(MotionTest, GoalColumnSurvivesShortLinesTabsAndControlCharacters)
{
    const struct {
        const char* text;
        int startOffset;
        const char* keys;
        int line, offset;
    } cases[] = {
        // From column 10 across a short line and back onto a long one.
        {"0123456789abc\nabc\n0123456789abc", 10, "{^N}", 2, 3},
        {"0123456789abc\nabc\n0123456789abc", 10, "{^N}{^N}", 3, 10},
        {"0123456789abc\nabc\n0123456789abc", 10, "{^U}2{^N}{^P}", 2, 3},
        // A motion in between takes the column anew.
        {"0123456789abc\nabc\n0123456789abc", 10, "{^N}{^B}{^N}", 3, 2},
        // A leading tab spans the goal column: dot lands on the tab.
        {"01234567\n\tx", 5, "{^N}", 2, 0},
        {"0123456789\n\tx", 8, "{^N}", 2, 1},
        {"0123456789\n\tx", 9, "{^N}", 2, 2},
        // A control character takes two columns.
        {"0123\n\x01z", 1, "{^N}", 2, 0},
        {"0123\n\x01z", 2, "{^N}", 2, 1},
        // A count of 0 only goes to the goal column; past the end dot stops there.
        {"ab\n\tx", 1, "{^N}{^U}0{^P}", 2, 0},
        {"ab\ncd", 1, "{^U}9{^N}", 3, 0},
        {"ab\ncd", 1, "{^U}-9{^N}", 1, 1},
    };
    for (const auto& c : cases) {
        setText(c.text);
        moveDot(0, c.startOffset);
        type(c.keys);
        EXPECT_EQ(dotLineNumber(), c.line) << c.text << " " << c.keys;
        EXPECT_EQ(dotOffset(), c.offset) << c.text << " " << c.keys;
    }
}

TEST_F(MotionTest, LineMotionFailsAtTheEnds)
{
    setText("ab\ncd");
    moveDot(0, 1);
    EXPECT_EQ(previousLine(FALSE, 1), FALSE);
    endOfFile(FALSE, 1);
    EXPECT_EQ(nextLine(FALSE, 1), FALSE);
    setText("");
    EXPECT_EQ(previousLine(FALSE, 1), FALSE);
}

TEST_F(MotionTest, GotoLineCountsFromOne)
{
    setText("one\ntwo\nthree");
    moveDot(1, 2);
    EXPECT_EQ(gotoLine(TRUE, 0), FALSE);
    EXPECT_EQ(gotoLine(TRUE, -3), FALSE);
    EXPECT_EQ(dotLineNumber(), 2);
    EXPECT_EQ(dotOffset(), 2);
    EXPECT_EQ(gotoLine(TRUE, 1), TRUE);
    EXPECT_EQ(dotLineNumber(), 1);
    EXPECT_EQ(dotOffset(), 0);
    EXPECT_EQ(gotoLine(TRUE, 3), TRUE);
    EXPECT_EQ(dotLineNumber(), 3);
    EXPECT_EQ(gotoLine(TRUE, 99), TRUE);
    EXPECT_EQ(currentWindow->dotLine, currentBuffer->headerLine);
    lineFree(lineAt(2));
    lineFree(lineAt(1));
    lineFree(lineAt(0)); // an empty buffer
    EXPECT_EQ(gotoLine(TRUE, 1), FALSE);
}

// A long file has more lines than a 16-bit count holds; the typed number must not wrap.
TEST_F(MotionTest, GotoLinePastSixteenBitsFromThePromptAndCurline)
{
    std::string lines;
    for (int i = 1; i <= 70000; ++i)
        lines += std::to_string(i) + "\n";
    setText(lines);
    const struct {
        const char* keys;
        int32_t line;
    } cases[] = {
        {"{M-g}40000{RET}", 40000},
        {"{M-g}65537{RET}", 65537},
        {"{M-g}  +69999{RET}", 69999},
        {"{M-x}set{RET}$curline{RET}50000{RET}", 50000},
    };
    for (const auto& c : cases) {
        moveDot(0, 0);
        type(c.keys);
        EXPECT_EQ(dotLineNumber(), c.line) << c.keys;
    }
    moveDot(4, 0);
    type("{M-g}-40000{RET}");
    EXPECT_EQ(dotLineNumber(), 5) << "a negative number does not move";
    EXPECT_EQ(lineNumberFromText("99999999999"), INT32_MAX);
}

TEST_F(MotionTest, PagingKeepsOverlapAndStopsAtTheEnd)
{
    std::string lines;
    for (int i = 1; i <= 10; ++i)
        lines += "line" + std::to_string(i) + "\n";
    setText(lines.substr(0, lines.size() - 1));
    currentWindow->rows = 1;
    currentWindow->topLine = lineAt(0);
    type("{^V}"); // one row less an overlap of 2 is still one line
    EXPECT_EQ(currentWindow->topLine, lineAt(1));
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));

    currentWindow->rows = 5; // pages of 3 lines
    type("{^V}{^V}{^V}{^V}");
    EXPECT_EQ(currentWindow->topLine, currentBuffer->headerLine);
    EXPECT_EQ(currentWindow->dotLine, currentBuffer->headerLine);
    type("{^Z}");
    EXPECT_EQ(currentWindow->topLine, lineAt(7));
    type("{^U}-2{^Z}"); // a negative count pages the other way
    EXPECT_EQ(currentWindow->topLine, lineAt(9));
    type("{^U}20{M-V}");
    EXPECT_EQ(currentWindow->topLine, lineAt(0));
    EXPECT_EQ(currentWindow->dotOffset, 0);
    overlap = 0;
    type("{^V}");
    EXPECT_EQ(currentWindow->topLine, lineAt(5));
}

TEST_F(MotionTest, ParagraphMotion)
{
    const char* text = "first para\n"     // 1
                       "goes on\n"        // 2
                       "\n"               // 3
                       "  indented one\n" // 4
                       "more words\n"     // 5
                       "\tnext starts\n"  // 6
                       "last";            // 7
    const struct {
        int line, offset;
        const char* keys;
        int toLine, toOffset;
    } cases[] = {
        {0, 3, "{M-N}", 2, 7},        // end of the last line, not the empty line after
        {4, 4, "{M-P}", 4, 2},        // the first word character of the paragraph
        {1, 2, "{M-P}", 1, 0},        // at the start of the buffer
        {3, 0, "{M-N}", 5, 10},       // stops before the line beginning with a tab
        {4, 2, "{M-N}{M-N}", 7, 4},   // the last paragraph runs to the end
        {6, 2, "{ESC}2{M-P}", 4, 2},  // two back from inside the tab paragraph
        {6, 2, "{ESC}-1{M-N}", 6, 1}, // a negative count goes the other way
    };
    for (const auto& c : cases) {
        setText(text);
        moveDot(c.line, c.offset);
        type(c.keys);
        EXPECT_EQ(dotLineNumber(), c.toLine) << c.line << " " << c.keys;
        EXPECT_EQ(dotOffset(), c.toOffset) << c.line << " " << c.keys;
    }
}

TEST_F(MotionTest, FormatterLinesSeparateParagraphs)
{
    strcpy(fmtlead, ".");
    setText("one\n.sp\ntwo\nthree");
    moveDot(3, 2);
    type("{M-P}");
    EXPECT_EQ(dotLineNumber(), 3);
    EXPECT_EQ(dotOffset(), 0);
    moveDot(0, 0);
    type("{M-N}");
    EXPECT_EQ(dotLineNumber(), 1);
    EXPECT_EQ(dotOffset(), 3);
}

TEST_F(MotionTest, WordCharacters)
{
    setText("a_9-\xe4");
    const bool builtIn[] = {true, true, true, false, false, false};
    for (int i = 0; i <= 5; ++i) {
        moveDot(0, i);
        EXPECT_EQ(inWord(), builtIn[i]) << i;
    }
    strcpy(wchars, "-");
    moveDot(0, 0);
    EXPECT_FALSE(inWord());
    moveDot(0, 3);
    EXPECT_TRUE(inWord());
}

TEST_F(MotionTest, MarksTakeTheCountModuloSixteen)
{
    setText("abc\ndef");
    moveDot(1, 2);
    type("{^U}17{M-SPC}");
    EXPECT_STREQ(lastMessage, "[Mark 1 set]");
    EXPECT_EQ(currentWindow->markLines[1], lineAt(1));
    EXPECT_EQ(currentWindow->markOffsets[1], 2);
    type("{^U}-1{M-.}"); // -1 is mark 15
    EXPECT_STREQ(lastMessage, "[Mark 15 set]");
    EXPECT_EQ(currentWindow->markLines[15], lineAt(1));

    moveDot(0, 1);
    type("{ESC}1{^X}{^X}");
    EXPECT_EQ(dotLineNumber(), 2);
    EXPECT_EQ(dotOffset(), 2);
    EXPECT_EQ(currentWindow->markLines[1], lineAt(0));
    type("{ESC}1{^X}{^X}"); // twice puts both back
    EXPECT_EQ(dotLineNumber(), 1);
    EXPECT_EQ(dotOffset(), 1);
    EXPECT_EQ(currentWindow->markOffsets[1], 2);

    type("{ESC}1{M-^G}");
    EXPECT_EQ(dotLineNumber(), 2);
    EXPECT_EQ(currentWindow->markLines[1], lineAt(1));
    type("{ESC}1{^X}{SPC}");
    EXPECT_STREQ(lastMessage, "[Mark 1 removed]");
    EXPECT_EQ(currentWindow->markLines[1], nullptr);
    EXPECT_EQ(gotoMark(TRUE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "No mark 1 in this window");
    EXPECT_EQ(exchangePointAndMark(TRUE, 33), FALSE);
    EXPECT_STREQ(lastMessage, "No mark 1 in this window");
}

TEST_F(MotionTest, ColumnsGoThroughTheWidthRules)
{
    setText("\ta\x01z");
    EXPECT_EQ(columnAt(lineAt(0), 1), 8);
    EXPECT_EQ(columnAt(lineAt(0), 3), 11);
    EXPECT_EQ(columnAt(lineAt(0), 4), 12);
    moveDot(0, 2);
    EXPECT_EQ(currentColumn(false), 9);
    EXPECT_EQ(currentColumn(true), 8);
    EXPECT_EQ(moveToColumn(4), TRUE); // inside the tab: dot after it
    EXPECT_EQ(dotOffset(), 1);
    EXPECT_EQ(moveToColumn(10), TRUE); // the control character spans 9 and 10
    EXPECT_EQ(dotOffset(), 3);
    EXPECT_EQ(moveToColumn(30), FALSE);
    EXPECT_EQ(dotOffset(), 4);
    hardtab = 4;
    EXPECT_EQ(columnAt(lineAt(0), 4), 8);
    hardtab = 8;
}

} // namespace
} // namespace tovelin
