/*
 * Paints buffers through the display code onto an in-memory terminal and compares the rows,
 * reverse video, cursor and amount of output with what is expected. A typical test loads text,
 * writes dot, window fields or option globals directly, flags the change where needed, calls
 * update(true) and reads the rows back. That order matters, because update works from flags and
 * from its own image of the screen. The popup tests build on the same fixture and copy the screen
 * at the moment a listing runs out of keys. Options are globals, so several tests put theirs back
 * at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "edit/motion.h"
#include "input/input.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "typing.h"
#include "view/buffer_commands.h"
#include "view/display_commands.h"
#include "view/popup.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

// A test starts with 25 rows of 80 columns: text on rows 0 to 22, the mode line on 23 and messages
// on 24. Rows come back without their trailing blanks, so a blank row equals the empty string.
class DisplayTest : public TypingTest
{
  protected:
    std::string row(int r) const { return headlessScreenRows()[r]; }
    // Columns in reverse video read as 'R' and the others as blanks, with trailing blanks dropped
    // here too.
    std::string reverseRow(int r) const { return headlessReverseRows()[r]; }
    // Repaints everything and sends it.
    void redraw()
    {
        // Tests write window and mode fields directly, which sets no flag, so without this mark
        // update could find nothing to do.
        markAllWindows();
        update(true);
    }
    // The text of lines "line 0" to "line count - 1".
    static std::string numberedLines(int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
        return out;
    }
    // Row of the screen that shows exactly this text, or -1.
    int rowShowing(const std::string& text) const
    {
        std::vector<std::string> rows = headlessScreenRows();
        for (int r = 0; r < (int)rows.size(); ++r)
            if (rows[r] == text)
                return r;
        return -1;
    }
};

// A start that is already as long as width comes back uncut. The test before the subtraction keeps
// the unsigned difference from wrapping to a huge count.
std::string padded(const std::string& start, char fill, size_t width = 80)
{
    return start + std::string(width > start.size() ? width - start.size() : 0, fill);
}

TEST_F(DisplayTest, FirstScreenShowsTheModeLineInReverseVideo)
{
    update(true);
    // The start is 31 characters long, so 49 more fill the 80 columns exactly.
    EXPECT_EQ(row(23), "==== Tovelin 3.12 () == main ==" + std::string(49, '='));
    EXPECT_EQ(reverseRow(23), std::string(80, 'R'));
    EXPECT_EQ(reverseRow(0), "");
    EXPECT_EQ(reverseRow(22), "");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(cursorRow, 0);
    EXPECT_EQ(cursorColumn, 0);
}

TEST_F(DisplayTest, ModeLineShowsTheBufferState)
{
    // The first columns carry the state: '#' for truncated, '*' for changed and "<>" for narrowed,
    // with '=' where nothing applies. The overlong file name starts at column 38, so 41 letters
    // and the "$" make 80. The prepare lambdas capture nothing, which lets them convert to plain
    // function pointers; they reach the editor through its globals.
    const struct {
        const char* what;
        void (*prepare)();
        std::string expected;
    } cases[] = {
        {"changed, named, WRAP, position",
         [] {
             copyBounded(currentBuffer->bufferName, "notes", BUFFER_NAME_SIZE - 1);
             copyBounded(currentBuffer->fileName, "notes.txt", FILE_NAME_SIZE - 1);
             currentBuffer->flags |= BUFFER_CHANGED;
             currentBuffer->modes = MODE_WRAP;
             posflag = 1;
             // Eleven steps from the first line reach the twelfth, shown as L:12, while the column
             // counts from 0.
             for (int i = 0; i < 11; ++i)
                 currentWindow->dotLine = currentWindow->dotLine->next;
             currentWindow->dotOffset = 5;
         },
         padded("=*== Tovelin 3.12 L:12 C:5 (WRAP) == notes == File: notes.txt ", '=')},
        {"truncated, changed, narrowed",
         [] { currentBuffer->flags |= BUFFER_TRUNCATED | BUFFER_CHANGED | BUFFER_NARROWED; },
         padded("#*<> Tovelin 3.12 () == main ==", '=')},
        {"several modes in bit order",
         [] { currentBuffer->modes = MODE_REP | MODE_CMODE | MODE_VIEW; },
         padded("==== Tovelin 3.12 (CMODE VIEW REP) == main ==", '=')},
        {"scrolled sideways",
         [] {
             currentWindow->firstColumn = 7;
             currentWindow->dotOffset = 1; // column 8 stays in view
         },
         padded("==== Tovelin 3.12 [<7]() == main ==", '=')},
        {"column counts tabs and controls",
         [] {
             posflag = 1;
             currentWindow->dotOffset = 3; // "\tab\x01" up to the b: 8 + 1 + 1
         },
         padded("==== Tovelin 3.12 L:1 C:10 () == main ==", '=')},
        {"name too long for the line",
         [] { memset(currentBuffer->fileName, 'f', 100), currentBuffer->fileName[100] = '\0'; },
         "==== Tovelin 3.12 () == main == File: " + std::string(41, 'f') + "$"},
    };
    for (const auto& c : cases) {
        setText("\tab\x01\nline 2\n3\n4\n5\n6\n7\n8\n9\n10\n11\ntwelve\n13");
        // Runs after setText, because its steps and offsets refer to the new text.
        c.prepare();
        redraw();
        EXPECT_EQ(row(23), c.expected) << c.what;
        // Names, flags, modes and posflag would leak into the next case, so the editor and the
        // display are torn down and set up afresh. SetUp comes last so that the fixture's own
        // teardown finds a running editor.
        editorTeardown();
        displayTeardown();
        SetUp();
    }
}

TEST_F(DisplayTest, ModeLinesOfOtherWindowsAndTheClock)
{
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    timeflag = 1;
    redraw();
    // The upper window is current; only the bottom one shows the time.
    EXPECT_EQ(row(11), padded("==== Tovelin 3.12 () == main ==", '='));
    // The time is unknown, so a pattern checks its shape. A window that is not current has blanks
    // in place of '=', and the row's trailing blanks are gone, so the match ends at "main".
    EXPECT_TRUE(
        std::regex_match(row(23), std::regex(R"(     Tovelin 3\.12 \[\d\d:\d\d\] \(\)    main)")))
        << row(23);
    EXPECT_EQ(strlen(lastTimeShown), 5u);
    EXPECT_EQ(reverseRow(23), std::string(80, 'R'));

    // With reverse video off, the bottom window's bar is filled with dashes instead of blanks,
    // which keeps it visible.
    reverseAvailable = 0;
    redraw();
    EXPECT_EQ(row(23).substr(0, 4), "----");
    reverseAvailable = 1;
}

TEST_F(DisplayTest, CharactersArePaintedVisibly)
{
    const std::string digits =
        "0123456789012345678901234567890123456789012345678901234567890123456789"
        "0123456789012345678901234567890123456789";
    // One line is split into two literals because the escape "\x01" would take the b after it as
    // another hex digit. With firstColumn 3, the x at column 8 is painted at 5 and the y at column
    // 16 at 13. The caret pair after 79 letters would need columns 79 and 80, so a "$" replaces
    // it, while 79 letters alone fit.
    const struct {
        std::string line;
        int disphigh;
        int32_t firstColumn;
        int32_t dot;
        std::string expected;
    } cases[] = {
        {"\tx", 0, 0, 0, "        x"},
        {"\tx\ty", 0, 3, 2, "     x       y"}, // stops stay at line columns 8 and 16
        {"a\x01"
         "b\x7f",
         0, 0, 0, "a^Ab^?"},
        {"\x89|\xc1|\x81", 1, 0, 0, "^!^I|^!A|^!^A"},
        {"\xc1", 0, 0, 0, "\xc3\x81"}, // the screen text is UTF-8: byte 0xC1 is U+00C1
        {digits, 0, 0, 0, digits.substr(0, 79) + "$"},
        {std::string(78, 'a') + "\tb", 0, 0, 0, std::string(78, 'a') + " $"},
        {std::string(79, 'a') + "\x01", 0, 0, 0, std::string(79, 'a') + "$"},
        {std::string(79, 'a'), 0, 0, 0, std::string(79, 'a')},
    };
    for (const auto& c : cases) {
        setText(c.line);
        disphigh = c.disphigh;
        currentWindow->firstColumn = c.firstColumn;
        currentWindow->dotOffset = c.dot;
        redraw();
        EXPECT_EQ(row(0), c.expected) << "line " << c.line;
        // Dot lies inside the view in each case, so painting must not scroll the window: offset 2
        // in the second case is column 9, within 3 to 82.
        EXPECT_EQ(currentWindow->firstColumn, c.firstColumn) << "line " << c.line;
    }
}

TEST_F(DisplayTest, DotBeyondTheRightEdgeScrollsTheWindowWithHscroll)
{
    std::string digits;
    for (int i = 0; i < 12; ++i)
        digits += "0123456789";
    setText(digits + "\n" + digits);
    // Column 78 is the last that dot can take without scrolling, since column 79 may be needed for
    // the "$" of a cut line.
    currentWindow->dotOffset = 78;
    redraw();
    EXPECT_EQ(currentWindow->firstColumn, 0);
    EXPECT_EQ(cursorColumn, 78);

    currentWindow->dotOffset = 79;
    // dotOffset is written without a motion command, so WINDOW_MOVE has to tell update that dot
    // moved.
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(currentWindow->firstColumn, 1);
    EXPECT_EQ(row(0), digits.substr(1, 79) + "$");
    EXPECT_EQ(row(1), digits.substr(1, 79) + "$");
    EXPECT_EQ(row(23), padded("==== Tovelin 3.12 [<1]() == main ==", '='));
    EXPECT_EQ(cursorColumn, 78);

    hjump = 10;
    currentWindow->dotOffset = 110;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    // The window steps by hjump from where it stands: 11, 21, 31, 41. At 31 dot would still be 79
    // columns in, one too many; at 41 it is at 110 - 41 = 69.
    EXPECT_EQ(currentWindow->firstColumn, 41);
    EXPECT_EQ(cursorColumn, 69);

    // Back towards the left edge: the window scrolls back by whole jumps while it can.
    currentWindow->dotOffset = 3;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    // Going back, the steps from 41 are 31, 21, 11 and 1, the first of them that is not to the
    // right of column 3.
    EXPECT_EQ(currentWindow->firstColumn, 1);
    EXPECT_EQ(row(0), digits.substr(1, 79) + "$");
    EXPECT_EQ(cursorColumn, 2);
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    // Another whole step of 10 would pass the left edge, so the window stops at 0.
    EXPECT_EQ(currentWindow->firstColumn, 0);
    EXPECT_EQ(row(0), digits.substr(0, 79) + "$");
}

TEST_F(DisplayTest, WithoutHscrollOnlyDotsRowShifts)
{
    std::string digits;
    for (int i = 0; i < 12; ++i)
        digits += "0123456789";
    setText(digits + "\n" + digits);
    hscroll = 0;
    currentWindow->dotOffset = 79;
    redraw();
    // The row starts at column 73, which puts dot at 79 - 73 = 6. The "$" stands in for column 73
    // itself, so the text resumes at 74; the 46 characters left fit without a second "$" on the
    // right.
    EXPECT_EQ(lineShift, 73);
    EXPECT_EQ(row(0), "$" + digits.substr(74));
    EXPECT_EQ(row(1), digits.substr(0, 79) + "$");
    EXPECT_EQ(currentWindow->firstColumn, 0);
    EXPECT_EQ(row(23), padded("==== Tovelin 3.12 () == main ==", '='));
    EXPECT_EQ(cursorColumn, 6);

    currentWindow->dotOffset = 119;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    // Column 119 is already in view at 119 - 73 = 46, so the shift stays.
    EXPECT_EQ(lineShift, 73);
    EXPECT_EQ(cursorColumn, 46);

    // Dot moves to the next line: the first row goes back, the second shifts.
    currentWindow->dotLine = currentWindow->dotLine->next;
    currentWindow->dotOffset = 100;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(row(0), digits.substr(0, 79) + "$");
    EXPECT_EQ(row(1), "$" + digits.substr(74));

    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(lineShift, 0);
    EXPECT_EQ(row(1), digits.substr(0, 79) + "$");
    EXPECT_EQ(cursorColumn, 0);
}

// The columns of a line as the screen shows them, one character per column.
std::string expanded(const std::string& line, bool carets)
{
    // This repeats the painter's rules independently to work out the expected rows. Since out
    // holds one character per column, its size is the current column, which the tab step relies
    // on.
    std::string out;
    for (unsigned char c : line) {
        // Without carets a high byte is one ordinary column. With them it becomes "^!" and its low
        // seven bits, so 0xC1 gives "^!A".
        bool high = carets && c >= 0x80;
        if (high) {
            out += "^!";
            c -= 0x80;
        }
        // A high byte whose low bits are a tab must not expand: 0x89 becomes "^!^I". A real tab
        // runs to the next stop, with hardtab 8 by 5 columns from column 3 and by a full 8 from
        // column 8. For the control characters, flipping bit 0x40 turns 0x01 into 'A' and 0x7F
        // into '?'.
        if (c == '\t' && !high)
            out += std::string((size_t)(hardtab - (int)out.size() % hardtab), ' ');
        else if (c < 0x20 || c == 0x7F)
            out += std::string("^") + (char)(c ^ 0x40);
        else
            out += (char)c;
    }
    return out;
}

// 8-bit text as the screen shows it in UTF-8: byte b as the character U+00b.
std::string asShown(const std::string& bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += (char)b;
        } else {
            // Values from 0x80 to 0xFF fit in two bytes, the top two bits in the first and the low
            // six in the second: 0xC1 becomes 0xC3 0x81.
            out += (char)(0xC0 | (b >> 6));
            out += (char)(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The row showing columns from..from+79 of a shown line; the rest of the line is a "$".
std::string rowOf(const std::string& shown, size_t from)
{
    // substr throws when its start lies past the end, hence the test; a line that ends before from
    // gives an empty row.
    std::string row = shown.size() > from ? shown.substr(from, 80) : "";
    // Exactly 80 remaining columns fit without a mark; with 81 or more, the last cell becomes the
    // "$".
    if (shown.size() > from + 80)
        row.replace(79, 1, "$");
    // For a blank or empty row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
    // is empty.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST_F(DisplayTest, ALongLineShowsTheSameColumnsWhereverDotIsOnIt)
{
    std::string line;
    // Every seventh piece brings tabs, control characters or high bytes, so byte offset and screen
    // column drift apart along the line. The loop ends at 30000 bytes or just over, which keeps
    // offset 29999 on the line.
    for (int i = 0; line.size() < 30000; ++i)
        line += i % 7 ? "word " : (i % 3 ? "\t\x01" : "\xe9\x89x");
    setText(line + "\nshort");
    for (int carets = 0; carets < 2; ++carets)
        for (int scroll = 1; scroll >= 0; --scroll) {
            disphigh = carets;
            hscroll = scroll;
            std::string shown = expanded(line, carets);
            // Each offset starts from the view that the one before left behind, so the order gives
            // long jumps both ways, a step of one byte and a short way back.
            for (int32_t offset : {29999, 15000, 15001, 14990, 9000, 200, 0, 29000}) {
                SCOPED_TRACE(std::to_string(offset) + (carets ? " carets" : "") +
                             (scroll ? " hscroll" : " shifted row"));
                currentWindow->dotOffset = offset;
                currentWindow->flags |= WINDOW_MOVE;
                update(true);
                // Dot's column is the width of the text before it, since a tab's width depends on
                // nothing to its right.
                int32_t column = (int32_t)expanded(line.substr(0, (size_t)offset), carets).size();
                // The sum covers both ways of shifting: firstColumn moves the whole window,
                // lineShift dot's row alone.
                int32_t from = currentWindow->firstColumn + lineShift;
                std::string expected = rowOf(shown, (size_t)from);
                // A shifted row has a "$" on its left as well; a window scrolled sideways has none
                // there.
                if (lineShift > 0)
                    expected.replace(0, 1, "$");
                // The conversion to UTF-8 comes last, because cutting and marking count one
                // character per column.
                EXPECT_EQ(row(0), asShown(expected));
                EXPECT_EQ(cursorColumn, column - from);
                EXPECT_EQ(row(1), rowOf("short", (size_t)currentWindow->firstColumn));
            }
        }
}

TEST_F(DisplayTest, RedrawDisplayPutsDotsLineOnTheAskedRow)
{
    const struct {
        int dotLine;
        int f;
        int n;
        int expectedRow;
    } cases[] = {
        {50, TRUE, 1, 0},    {50, FALSE, 1, 11}, {50, TRUE, 0, 11},  {50, TRUE, -1, 22},
        {50, TRUE, -2, 21},  {50, TRUE, 3, 2},   {50, TRUE, 23, 22}, {50, TRUE, 127, 22},
        {50, TRUE, 300, 22}, {50, TRUE, 200, 0}, {2, TRUE, -1, 2},   {98, TRUE, 1, 0},
        {99, TRUE, 0, 11},   {50, TRUE, -23, 0}, {50, TRUE, -30, 0},
    };
    setText(numberedLines(100));
    update(true);
    for (const auto& c : cases) {
        moveDot(c.dotLine, 0);
        redrawDisplay(c.f, c.n);
        update(true);
        std::string text = "line " + std::to_string(c.dotLine);
        EXPECT_EQ(rowShowing(text), c.expectedRow) << "n " << c.n << " f " << c.f;
        EXPECT_EQ(cursorRow, c.expectedRow) << "n " << c.n;
        // The request is used up by the update; left set, it could pull dot's line back to that
        // row later.
        EXPECT_EQ(currentWindow->forceRow, 0);
    }
}

TEST_F(DisplayTest, ClearAndRedrawRepaintsTheTerminalOrCentres)
{
    setText(numberedLines(100));
    update(true);
    moveDot(40, 0);
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    int before = rowShowing("line 40");

    // Spoil the terminal behind the display's back: only a full redraw mends it.
    term.moveCursor(5, 0);
    for (char c : std::string("garbage"))
        term.putChar(c);
    // update compares with its own image, which knows nothing of these seven letters, so they stay
    // on the terminal.
    update(true);
    EXPECT_EQ(row(5).substr(0, 7), "garbage");
    clearAndRedraw(FALSE, 1);
    update(true);
    EXPECT_EQ(rowShowing("line 40"), before);
    EXPECT_NE(row(5).substr(0, 7), "garbage");

    moveDot(0, 0);
    update(true);
    moveDot(5, 0);
    clearAndRedraw(TRUE, 1);
    update(true);
    EXPECT_EQ(rowShowing("line 5"), 5); // centring stops at the top of the buffer
    moveDot(60, 0);
    clearAndRedraw(TRUE, 1);
    update(true);
    EXPECT_EQ(rowShowing("line 60"), 11);
}

TEST_F(DisplayTest, SmoothScrollingMovesByTheLeast)
{
    setText(numberedLines(100));
    sscroll = 1;
    update(true);
    EXPECT_EQ(rowShowing("line 0"), 0);

    moveDot(23, 0); // one line below the window
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(rowShowing("line 23"), 22);
    EXPECT_EQ(rowShowing("line 1"), 0);

    moveDot(0, 0); // one line above it
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(rowShowing("line 0"), 0);

    // The end of the buffer lies below the window, however short the way back to the top.
    currentWindow->dotLine = currentBuffer->headerLine;
    currentWindow->dotOffset = 0;
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(cursorRow, 22);
    EXPECT_EQ(rowShowing("line 99"), 21);
    moveDot(0, 0);
    currentWindow->flags |= WINDOW_MOVE;
    update(true);

    // Without smooth scrolling the same move puts dot's line in the middle of the 23 rows, on row
    // 11.
    sscroll = 0;
    moveDot(23, 0);
    currentWindow->flags |= WINDOW_MOVE;
    update(true);
    EXPECT_EQ(rowShowing("line 23"), 11);
}

TEST_F(DisplayTest, TextTypedAheadAfterAnUpdateOfTheEmptyBufferIsShown)
{
    update(true); // framed on the empty buffer, at its end
    // The last key moves dot from "second" to the end of the buffer, so the cursor belongs on row
    // 2, below both lines.
    type("first{RET}second{^N}");
    EXPECT_EQ(row(0), "first");
    EXPECT_EQ(row(1), "second");
    EXPECT_EQ(cursorRow, 2);
}

TEST_F(DisplayTest, ShortBufferLeavesBlankRows)
{
    setText("one\ntwo");
    update(true);
    EXPECT_EQ(row(0), "one");
    EXPECT_EQ(row(1), "two");
    for (int r = 2; r < 23; ++r)
        EXPECT_EQ(row(r), "") << r;
}

TEST_F(DisplayTest, BrokenStatesAreReportedOnceAndRecovered)
{
    setText(numberedLines(40));
    update(true);

    // A top line in a ring that never reaches the buffer's header.
    Line* a = lineAlloc(1);
    Line* b = lineAlloc(1);
    // A walk along this ring of two comes back to a again and again, so a search that stops only
    // at the header would not end.
    a->next = a->prev = b;
    b->next = b->prev = a;
    sscroll = 1;
    currentWindow->topLine = a;
    moveDot(30, 0);
    // The report waits for a key, so one is queued for it, and a second shows that no more was
    // read.
    feed("xy");
    reframe(currentWindow);
    EXPECT_STREQ(lastMessage, "BUG IN SMOOTH SCROLL--GET QOR!\n");
    EXPECT_EQ(currentWindow->topLine, currentWindow->dotLine);
    EXPECT_EQ(readKey(), 'y'); // one key was taken and thrown away
    // The two lines belong to no buffer, so the test frees them itself, once topLine no longer
    // points at a.
    lineRelease(a);
    lineRelease(b);

    // A window with no text rows, dot on its top line.
    lastMessage[0] = '\0';
    currentWindow->rows = 0;
    feed("xy");
    reframe(currentWindow);
    EXPECT_STREQ(lastMessage, "OTHER BUG IN DISPLAY --- GET QOR!!!\n");
    EXPECT_EQ(currentWindow->topLine, currentWindow->dotLine);
    EXPECT_EQ(readKey(), 'y');
    currentWindow->rows = 23;
}

TEST_F(DisplayTest, HighlightShowsTheRegionBetweenTwoMarks)
{
    setText("first line\nsecond\n\tthird\nfourth");
    Window* w = currentWindow;
    // Marks 10 and 11 bound the region as a pair. The later position goes into the first of them,
    // which shows that their order does not matter.
    w->markLines[10] = lineAt(2);
    w->markOffsets[10] = 1; // after the tab: column 8
    w->markLines[11] = lineAt(0);
    w->markOffsets[11] = 6;
    update(true);
    // The first line has 10 columns and the region starts at 6, which leaves 4 in reverse; the
    // blanks after a line's end stay plain. On the third line the region stops before column 8.
    EXPECT_EQ(reverseRow(0), "      RRRR");
    EXPECT_EQ(reverseRow(1), "RRRRRR");
    EXPECT_EQ(reverseRow(2), "RRRRRRRR");
    EXPECT_EQ(reverseRow(3), "");

    // hilight names the first mark of the pair, and these values switch highlighting off.
    const int outside[] = {15, 16, -1};
    for (int m : outside) {
        hilight = m;
        update(true);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(reverseRow(r), "") << "hilight " << m << " row " << r;
    }
    hilight = 10;
    update(true);
    EXPECT_EQ(reverseRow(1), "RRRRRR");
    w->markLines[11] = nullptr;
    update(true);
    EXPECT_EQ(reverseRow(1), "");
}

TEST_F(DisplayTest, TypingOneCharacterSendsOnlyItsChange)
{
    setText(numberedLines(10) + "\nthe quick brown fox jumps over the lazy dog");
    // The buffer is marked as changed beforehand, since the first edit would otherwise add a '*'
    // to the mode line and to the count.
    currentBuffer->flags |= BUFFER_CHANGED;
    moveDot(10, 10);
    update(true);
    headlessOutput = {};
    lineInsert(1, 'X');
    update(true);
    // The row grows from 43 to 44 characters and its first 10 are unchanged, which leaves 34 to
    // send.
    EXPECT_EQ(row(10), "the quick Xbrown fox jumps over the lazy dog");
    // The changed span of the row ("Xbrown ... dog" differs from "brown ... dog" at every column).
    EXPECT_EQ(headlessOutput.characters, 34);
    EXPECT_EQ(headlessOutput.cursorMoves, 1); // the change starts at the cursor; then back to dot
    EXPECT_LE(headlessOutput.bytes, 50);

    // Typing over the end of the line sends one character.
    moveDot(10, currentWindow->dotLine->used);
    update(true);
    headlessOutput = {};
    lineInsert(1, '!');
    update(true);
    EXPECT_EQ(headlessOutput.characters, 1);
    EXPECT_LE(headlessOutput.bytes, 20);
}

TEST_F(DisplayTest, PageDownSendsEachRowOnce)
{
    const char* words[] = {"the",  "editor", "keeps",    "each", "line",    "in",   "a",
                           "ring", "of",     "records,", "and",  "windows", "show", "them."};
    std::string text;
    for (int i = 0; i < 100; ++i) {
        std::string line = "Line " + std::to_string(i);
        // The target length runs from 40 to 69, so incoming rows are both longer and shorter than
        // the ones they replace.
        for (int k = 0; line.size() < 40 + (size_t)(i * 7 % 30); ++k)
            line += std::string(" ") + words[(i * 5 + k * 3) % 14];
        text += (i ? "\n" : "") + line;
    }
    setText(text);
    currentBuffer->flags |= BUFFER_CHANGED;
    update(true);
    headlessOutput = {};
    nextPage(FALSE, 1);
    update(true);
    EXPECT_EQ(row(0).substr(0, 8), "Line 21 ");
    EXPECT_EQ(row(22).substr(0, 8), "Line 43 ");
    // Each row's differing span goes out once, with one cursor move; no row is sent twice.
    long shown = 0;
    for (int r = 0; r < 23; ++r)
        shown += (long)row(r).size();
    EXPECT_LE(headlessOutput.characters, shown);
    // This allows one move for each of the 23 rows and one back to dot.
    EXPECT_LE(headlessOutput.cursorMoves, 24);
}

TEST_F(DisplayTest, ScrolledRowsMoveOnTheTerminalAndOnlyTheNewRowsAreSent)
{
    // Two windows: the terminal's rows of one move without touching the other's.
    // Each line differs from its neighbours in every column.
    auto lineText = [](int i) { return std::to_string(i) + std::string(30, (char)('a' + i % 26)); };
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += (i ? "\n" : "") + lineText(i);
    setText(text);
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    update(true);
    Window* upper = firstWindow;
    Window* lower = upper->next;
    int upperRows = windowHeight(upper);
    int lowerTop = lower->topRow;
    int lowerRows = windowHeight(lower);
    // Gives an empty string when the rows match, otherwise the first wrong row with its text, so a
    // failed comparison shows where it differs.
    auto shows = [&](int top, int rows, int first) {
        for (int r = 0; r < rows; ++r)
            if (row(top + r) != lineText(first + r))
                return "row " + std::to_string(top + r) + ": " + row(top + r);
        return std::string();
    };
    // The steps build on each other: the upper window's top line goes 0, 1, 4, 2, 0. The limit
    // allows 45 bytes for each row that comes in and 30 for the rest.
    struct {
        int (*command)(int, int);
        int n;
        int upperFirst;
        long mostBytes; // the rows that come in, and the region's control strings
    } steps[] = {
        {moveWindowDown, 1, 1, 30 + 45},
        {moveWindowDown, 3, 4, 30 + 3 * 45},
        {moveWindowUp, 2, 2, 30 + 2 * 45},
        {moveWindowUp, 2, 0, 30 + 2 * 45},
    };
    for (const auto& step : steps) {
        headlessOutput = {};
        step.command(TRUE, step.n);
        update(true);
        EXPECT_EQ(shows(0, upperRows, step.upperFirst), "") << step.upperFirst;
        EXPECT_EQ(shows(lowerTop, lowerRows, 0), "") << "the other window";
        EXPECT_LE(headlessOutput.bytes, step.mostBytes) << step.upperFirst;
    }

    // A page keeps its last rows on the terminal: only the others are sent.
    moveWindowDown(TRUE, 10);
    update(true);
    headlessOutput = {};
    nextPage(FALSE, 1);
    update(true);
    // With 11 rows, of which 2 are kept, the page moves 9 lines, from 10 to 19. At most 9 rows of
    // 32 characters, two digits and 30 letters, may be sent.
    int first = 10 + upperRows - 2;
    EXPECT_EQ(shows(0, upperRows, first), "");
    EXPECT_LE(headlessOutput.characters, (upperRows - 2) * 32);
}

TEST_F(DisplayTest, UpdateGivesWayToTypedKeys)
{
    feed("x");
    // With a key waiting, this form returns before it paints anything, so the mode line's row is
    // still blank. The forced form below paints although the key is still unread.
    update(false);
    EXPECT_EQ(row(23), "");
    update(true);
    EXPECT_EQ(row(23), padded("==== Tovelin 3.12 () == main ==", '='));
}

TEST_F(DisplayTest, TypingAheadDoesNotFallBehind)
{
    const std::string keys(400, 'x');
    headlessOutput = {};
    type(keys);
    long givingWay = headlessOutput.bytes;
    // Dot at column 400 sits on screen column 78, so the view starts at 322 and shows the last 78
    // letters.
    EXPECT_EQ(currentWindow->dotOffset, 400);
    EXPECT_EQ(row(0).substr(0, 5), "xxxxx");
    EXPECT_EQ(row(0), std::string(78, 'x')); // scrolled so that dot stays in view

    // The same keys with every update drawn in full send many times as much.
    editorTeardown();
    displayTeardown();
    SetUp();
    auto typeahead = terminalTypeahead;
    // Reporting no waiting keys keeps updates from giving way. The former function is saved and
    // put back, because the pointer is global.
    terminalTypeahead = [] { return false; };
    headlessOutput = {};
    type(keys);
    terminalTypeahead = typeahead;
    EXPECT_GT(headlessOutput.bytes, 5 * givingWay);
}

TEST_F(DisplayTest, ResizeRegrowsTheImagesAndRefitsTheWindows)
{
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    Window* lower = firstWindow->next;
    headlessResize(40, 100);
    // The terminal takes its number of rows and the display the index of its last row, so 40 goes
    // with 39.
    displayResize(39, 100);
    EXPECT_EQ(term.lastRow, 39);
    EXPECT_EQ(term.columns, 100);
    EXPECT_EQ(lower->topRow + lower->rows, 38);
    EXPECT_TRUE(screenGarbage);
    update(true);
    EXPECT_EQ(row(38), "     Tovelin 3.12 ()    main");
    EXPECT_EQ(reverseRow(38), std::string(100, 'R'));

    // Shrinking below the lower window drops it; the upper one fills the screen.
    headlessResize(9, 60);
    // Last row 8 leaves the mode line on 7 and text on rows 0 to 6. The dropped window is out of
    // the list, so lower must not be used from here on.
    displayResize(8, 60);
    EXPECT_EQ(firstWindow->next, nullptr);
    EXPECT_EQ(currentWindow, firstWindow);
    EXPECT_EQ(firstWindow->rows, 7);
    EXPECT_EQ(currentBuffer->windowCount, 1);
    update(true);
    EXPECT_EQ(row(7), padded("==== Tovelin 3.12 () == main ==", '=', 60));
}

TEST_F(DisplayTest, MessagesAreFormattedAndCut)
{
    update(true);
    messageWrite("%d%%", 50);
    EXPECT_EQ(row(24), "50%");
    // %f takes a whole number of hundredths, so 1234 prints as 12.34 and 5 as 0.05. A letter
    // without a meaning, such as q, is printed without its percent sign.
    messageWrite("%d|%o|%x|%D|%f|%f|%s|%q", -12, 8, 255, 100000, 1234, 5, "text");
    EXPECT_EQ(row(24), "-12|10|FF|100000|12.34|0.05|text|q");

    std::string hundred(100, 'm');
    messageWrite("%s", hundred.c_str());
    EXPECT_EQ(row(24), std::string(79, 'm'));
    EXPECT_EQ(std::string(lastMessage), hundred);

    // With discmd off, an ordinary message changes neither the screen nor lastMessage, while
    // messageForce still gets through.
    discmd = 0;
    messageWrite("hidden");
    EXPECT_EQ(row(24), std::string(79, 'm'));
    EXPECT_EQ(std::string(lastMessage), hundred);
    messageForce("shown");
    EXPECT_EQ(row(24), "shown");
    discmd = 1;
}

// A listing is on the screen while it waits for a key, so its rows have to be caught from inside
// the call. The handler for the end of input copies them at that moment, and the test examines the
// copy afterwards.
class PopupTest : public DisplayTest
{
  protected:
    static std::vector<std::string> seen; // the screen when input ran out
    void SetUp() override
    {
        DisplayTest::SetUp();
        pushedBackKey = -1;
        seen.clear();
        listing = findBuffer("[List]", true, BUFFER_INVISIBLE);
        // The lambda captures nothing, which is why seen is static. The first copy is kept even if
        // the handler runs again.
        inputEndedHandler = [] {
            if (seen.empty())
                seen = headlessScreenRows();
        };
    }
    void fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            lineAppend(listing, ("entry " + std::to_string(i)).c_str());
    }
    void TearDown() override
    {
        pushedBackKey = -1; // a listing ended by the end of input leaves its ^G
        DisplayTest::TearDown();
    }
    Buffer* listing = nullptr;
};
std::vector<std::string> PopupTest::seen;

TEST_F(PopupTest, OnePageWaitsForOneKey)
{
    setText("text under the listing");
    update(true);
    fill(3);
    // No keys at all: input runs out while the page is on show, which fills seen.
    feed("");
    EXPECT_EQ(showList(listing), TRUE);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "entry 0");
    EXPECT_EQ(seen[2], "entry 2");
    EXPECT_EQ(seen[3], std::string(42, '-'));
    EXPECT_EQ(seen[4], "");
    EXPECT_EQ(seen[23], padded("==== Tovelin 3.12 () == main ==", '='));
    EXPECT_EQ(lineAt(0)->used, 22); // the listing went over the windows, not into them

    update(true); // the windows come back
    EXPECT_EQ(row(0), "text under the listing");
    EXPECT_EQ(row(3), "");
}

TEST_F(PopupTest, TheKeyThatEndsAListingIsReadNext)
{
    const struct {
        const char* keys;
        int pushed;
        int next;
    } cases[] = {
        {"x", 'x', 0x07}, // a letter ends the listing and is the next key
        {" z", -1, 'z'},  // a blank ends it and is used up
    };
    for (const auto& c : cases) {
        fill(2);
        feed(c.keys);
        EXPECT_EQ(popupList(listing), TRUE);
        EXPECT_EQ(pushedBackKey, c.pushed) << c.keys;
        // A pushed-back key must come out before new input; otherwise the first case would meet
        // the end of input here.
        EXPECT_EQ(readKey(), c.pushed == -1 ? c.next : c.pushed) << c.keys;
        EXPECT_EQ(mouseMovesAllowed, 1);
        pushedBackKey = -1;
        clearBuffer(listing);
    }
}

TEST_F(PopupTest, LongListingsGoPageByPage)
{
    fill(30); // with the dashes, 31 lines: a page of 23 and one of 8
    // The blank turns the first page, so the second is on show when input runs out.
    feed(" ");
    popupList(listing);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "entry 23");
    EXPECT_EQ(seen[6], "entry 29");
    EXPECT_EQ(seen[7], std::string(42, '-'));
    EXPECT_EQ(seen[8], "entry 8"); // what the first page left below
    EXPECT_EQ(seen[24], "--- more ---");

    // A letter at "--- more ---" ends the listing there.
    pushedBackKey = -1;
    clearBuffer(listing);
    fill(30);
    seen.clear();
    feed("q");
    popupList(listing);
    EXPECT_EQ(pushedBackKey, 'q');
    // The letter ended the listing before input ran out, so no copy was taken.
    EXPECT_TRUE(seen.empty());
    pushedBackKey = -1;

    // A listing that fills exactly one page still turns it and waits again.
    clearBuffer(listing);
    fill(22);
    // 22 entries and the dashes make 23 lines. The blank leads to a second page with nothing on
    // it, so the screen keeps the first.
    feed(" ");
    popupList(listing);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "entry 0");
    EXPECT_EQ(seen[22], std::string(42, '-'));
    EXPECT_EQ(seen[24], "--- more ---");
}

TEST_F(PopupTest, WithoutPopupsTheListingGetsAWindowInViewMode)
{
    setText(numberedLines(30));
    moveDot(2, 0);
    fill(3);
    popflag = 0;
    EXPECT_EQ(showList(listing), TRUE);
    popflag = 1;
    ASSERT_NE(firstWindow->next, nullptr);
    Window* other = firstWindow->next;
    EXPECT_EQ(currentWindow, firstWindow);
    EXPECT_EQ(other->buffer, listing);
    EXPECT_EQ(other->dotLine, firstLine(listing));
    EXPECT_TRUE(listing->modes & MODE_VIEW);
    EXPECT_EQ(listing->windowCount, 1);
    EXPECT_EQ(currentBuffer->windowCount, 1);
    update(true);
    EXPECT_EQ(row(12), "entry 0");
    EXPECT_EQ(row(23), "     Tovelin 3.12 (VIEW)    [List]");

    // Shown again while its window is up: the same window goes back to its start.
    other->dotLine = other->dotLine->next;
    EXPECT_EQ(showList(listing), TRUE);
    EXPECT_EQ(other->dotLine, firstLine(listing));
    EXPECT_EQ(firstWindow->next->next, nullptr);

    // A window too small to split refuses.
    Buffer* second = findBuffer("[Other]", true, BUFFER_INVISIBLE);
    deleteOtherWindows(FALSE, 1);
    currentWindow->rows = 2;
    popflag = 0;
    EXPECT_EQ(showList(second), FALSE);
    popflag = 1;
    currentWindow->rows = 23;
}

} // namespace
} // namespace tovelin
