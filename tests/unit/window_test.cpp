/*
 * Drives the window commands through a headless terminal and checks the resulting list of windows,
 * the buffers' window counts and the last message shown. The commands take a flag f, saying
 * whether a count was given, and the count n, and they return TRUE or FALSE. They act on shared
 * globals such as currentWindow, firstWindow, currentBuffer and term, so the order of calls
 * matters: some tables reset the layout for each case, while others let one case start where the
 * previous one ended. The fixture's layout() turns the window list into comparable pairs, and
 * expectTiled() checks the rules that must hold whatever the command did.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

// An 80 by 25 terminal with a buffer of 100 numbered lines.
class WindowTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        // The size goes into the environment before the base SetUp runs, so that it is in place
        // when the terminal and the first window are set up. The final 1 replaces values inherited
        // from the shell.
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        EditorTest::SetUp();
        setNumberedLines(100);
        currentWindow->topLine = lineAt(0);
    }

    // Zero-based position of a line, found by walking from the start of the current buffer. The
    // line must belong to that buffer, since nothing else ends the walk.
    int lineIndex(const Line* line) const
    {
        int index = 0;
        for (Line* l = firstLine(currentBuffer); l != line; l = l->next)
            ++index;
        return index;
    }

    // Windows are numbered from 1 at the top, as in the window commands. n must not exceed the
    // number of windows, or the walk runs off the end of the list.
    Window* windowNumber(int n) const
    {
        Window* w = firstWindow;
        while (--n > 0)
            w = w->next;
        return w;
    }

    // Top row and text rows of every window, top to bottom.
    std::vector<std::pair<int, int>> layout() const
    {
        // The second number leaves out the mode line: on 25 rows a lone window gives {0, 23}, with
        // its mode line on row 23 and row 24 outside any window.
        std::vector<std::pair<int, int>> rows;
        for (Window* w = firstWindow; w; w = w->next)
            rows.push_back({w->topRow, w->rows});
        return rows;
    }

    // The windows tile rows 0 to lastRow - 1 with their mode lines, and the screen record agrees.
    void expectTiled() const
    {
        // row is where the next window has to start, one past the previous mode line. For {0, 11}
        // and {12, 11} it goes 0, 12, 24, and 24 is term.lastRow on a 25-row screen.
        int row = 0;
        for (Window* w = firstWindow; w; w = w->next) {
            EXPECT_EQ(w->topRow, row);
            row = w->topRow + w->rows + 1;
        }
        EXPECT_EQ(row, term.lastRow);
        // The screen holds its own pointer to the first window, which has to follow when a split
        // or a deletion changes the head of the list.
        EXPECT_EQ(firstScreen->firstWindow, firstWindow);
        EXPECT_EQ(currentBuffer, currentWindow->buffer);
        for (Buffer* b = firstBuffer; b; b = b->next) {
            int count = 0;
            // windowCount is kept by hand as windows come and go, so it is compared with a fresh
            // count. Buffers that no window shows must have 0.
            forEachWindow([&](Window* w) { count += w->buffer == b; });
            EXPECT_EQ(count, b->windowCount) << b->bufferName;
        }
    }
};

TEST_F(WindowTest, SplitGivesTheCurrentWindowTheHalfHoldingDot)
{
    const struct {
        int dotLine;
        int f, n;
        bool currentOnTop;
        int top; // index of the top line both windows take
    } cases[] = {
        {0, FALSE, 1, true, 0},    {10, FALSE, 1, true, 0}, {11, FALSE, 1, true, 1},
        {15, FALSE, 1, false, 12}, {15, TRUE, 1, true, 0},  {0, TRUE, 2, false, 12},
        {0, TRUE, -1, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotLine);
        // Each case starts from one full window. The top line is then set again, because the case
        // before may have left the view scrolled.
        deleteOtherWindows(FALSE, 1);
        currentWindow->topLine = lineAt(0);
        moveDot(c.dotLine, 2);
        Window* old = currentWindow;
        ASSERT_EQ(splitCurrentWindow(c.f, c.n), TRUE);
        EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 11}, {12, 11}}));
        // The window being split stays current in either half; when it is the lower one, the new
        // window goes before it and becomes the head of the list.
        EXPECT_EQ(currentWindow, old);
        EXPECT_EQ(firstWindow == old, c.currentOnTop);
        Window* other = c.currentOnTop ? old->next : firstWindow;
        EXPECT_EQ(lineIndex(old->topLine), c.top);
        EXPECT_EQ(other->topLine, old->topLine);
        EXPECT_EQ(other->dotLine, old->dotLine);
        EXPECT_EQ(other->dotOffset, 2);
        EXPECT_EQ(currentBuffer->windowCount, 2);
        expectTiled();
    }
}

TEST_F(WindowTest, SplitCopiesMarksAndColumnButTakesGlobalColours)
{
    // Each field gets a value that a freshly made window is unlikely to hold, so a copy can be
    // told from a default. The window's own colour 3 and the global 5 differ to show which one the
    // new window takes.
    currentWindow->markLines[3] = lineAt(4);
    currentWindow->markOffsets[3] = 1;
    currentWindow->firstColumn = 7;
    currentWindow->foreground = 3;
    globalForeground = 5;
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    Window* w = currentWindow->next;
    EXPECT_EQ(w->markLines[3], lineAt(4));
    EXPECT_EQ(w->markOffsets[3], 1);
    EXPECT_EQ(w->firstColumn, 7);
    EXPECT_EQ(w->foreground, 5);
    EXPECT_EQ(w->forceRow, 0);
    // The colour is a global and not part of the window, so it would otherwise keep the value 5
    // when the test ends.
    globalForeground = 7;
}

TEST_F(WindowTest, SplitOfSmallWindows)
{
    // With mode lines on, each half needs one text row and a mode line, so 5 screen rows just
    // suffice: 1 + 1 + 1 + 1, plus the last row. With them off, a window may have 0 counted rows,
    // as the mode line's row is still there to show text; 4 screen rows then split into {0, 0} and
    // {1, 1}.
    const struct {
        int screenRows;
        int modes;
        bool splits;
        const char* message;
    } cases[] = {
        {5, 1, true, ""},
        {4, 1, false, "Cannot split a 2 line window"},
        {4, 0, true, ""},
        {3, 0, false, "Cannot split a 1 line window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenRows);
        deleteOtherWindows(FALSE, 1);
        ASSERT_EQ(changeScreenSize(TRUE, c.screenRows), TRUE);
        modeflag = c.modes;
        lastMessage[0] = '\0';
        EXPECT_EQ(splitCurrentWindow(FALSE, 1), c.splits ? TRUE : FALSE);
        EXPECT_STREQ(lastMessage, c.message);
        EXPECT_EQ(windowsOnScreen(), c.splits ? 2 : 1);
        if (c.splits) {
            EXPECT_EQ(currentWindow->next->rows, 1);
        }
        expectTiled();
        // Set back here because the next case resizes the screen before it chooses its own mode
        // setting.
        modeflag = 1;
    }
}

TEST_F(WindowTest, SplitWithoutMemoryChangesNothing)
{
    // Makes the allocation for the new window fail. The checks after it show that neither the old
    // window's rows nor the buffer's count was touched before the failure.
    viewAllocFailures = 1;
    EXPECT_EQ(splitCurrentWindow(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "%Out of memory");
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 23}}));
    EXPECT_EQ(currentBuffer->windowCount, 1);
}

TEST_F(WindowTest, NextAndPreviousWindowByNumber)
{
    splitCurrentWindow(FALSE, 1);
    splitCurrentWindow(FALSE, 1);
    ASSERT_EQ(windowsOnScreen(), 3);
    // The cases run in sequence, each starting in the window the last one selected. With an
    // argument, nextWindow counts from the top and takes negative numbers from the bottom, so -1
    // is window 3 and -3 is window 1; previousWindow counts the other way round. Without one they
    // step and wrap, from 3 to 1 and from 1 to 3. Zero and numbers beyond the count are refused
    // and leave the selection alone.
    const struct {
        int (*command)(int, int);
        int f, n;
        int result;
        int selected;
    } cases[] = {
        {nextWindow, TRUE, -1, TRUE, 3},     {nextWindow, TRUE, 0, FALSE, 3},
        {nextWindow, TRUE, 4, FALSE, 3},     {nextWindow, TRUE, -3, TRUE, 1},
        {nextWindow, TRUE, -4, FALSE, 1},    {nextWindow, TRUE, 2, TRUE, 2},
        {nextWindow, FALSE, 1, TRUE, 3},     {nextWindow, FALSE, 1, TRUE, 1},
        {previousWindow, FALSE, 1, TRUE, 3}, {previousWindow, FALSE, 1, TRUE, 2},
        {previousWindow, TRUE, 1, TRUE, 3},  {previousWindow, TRUE, -1, TRUE, 1},
        {previousWindow, TRUE, 0, FALSE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " f " + std::to_string(c.f));
        lastMessage[0] = '\0';
        EXPECT_EQ(c.command(c.f, c.n), c.result);
        EXPECT_EQ(currentWindowNumber(), c.selected);
        EXPECT_STREQ(lastMessage, c.result ? "" : "Window number out of range");
    }
}

TEST_F(WindowTest, SelectingAWindowMarksEveryModeLine)
{
    splitCurrentWindow(FALSE, 1);
    // Clearing the flags first means that a set WINDOW_MODE bit can only come from the selection.
    // Mode lines show which window is current, so a change of window makes them out of date.
    for (Window* w = firstWindow; w; w = w->next)
        w->flags = 0;
    nextWindow(FALSE, 1);
    for (Window* w = firstWindow; w; w = w->next)
        EXPECT_TRUE(w->flags & WINDOW_MODE);
}

TEST_F(WindowTest, DeleteWindowGivesTheRowsAway)
{
    splitCurrentWindow(TRUE, 1);
    splitCurrentWindow(TRUE, 1);
    // The freed mode line counts as a row too: deleting the top window gives its neighbour 5 + 1 +
    // 5 = 11 rows, and the next deletion gives 11 + 1 + 11 = 23.
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 5}, {6, 5}, {12, 11}}));

    // The top window's rows go to the one below, which keeps its top line.
    Window* second = firstWindow->next;
    second->topLine = lineAt(40);
    ASSERT_EQ(currentWindow, firstWindow);
    EXPECT_EQ(deleteWindow(FALSE, 1), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 11}, {12, 11}}));
    EXPECT_EQ(currentWindow, second);
    EXPECT_EQ(lineIndex(second->topLine), 40);
    EXPECT_TRUE(second->flags & WINDOW_HARD);
    expectTiled();

    // A lower window's rows go to the one above.
    nextWindow(TRUE, 2);
    EXPECT_EQ(deleteWindow(FALSE, 1), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 23}}));
    EXPECT_EQ(currentWindow, second);
    EXPECT_EQ(lineIndex(second->topLine), 40);

    // A single window is left, and the command refuses to remove it, so there is always a window
    // for currentWindow to point to.
    EXPECT_EQ(deleteWindow(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "Can not delete this window");
    expectTiled();
}

TEST_F(WindowTest, DeletingTheLastWindowOfABufferParksItsDotAndMarks)
{
    Buffer* other = findBuffer("other", true, 0);
    splitCurrentWindow(FALSE, 1);
    // Kept because currentBuffer changes with the selected window, and the checks at the end need
    // the text buffer after its last window has gone.
    Buffer* text = currentBuffer;
    Line* six = lineAt(6);
    switchBuffer(other);
    // The text buffer is still shown in the lower window; deleting that one parks its dot.
    nextWindow(FALSE, 1);
    // While a buffer is shown, dot, marks and first column live in its window. They are set to
    // distinct values there, so that finding them in the buffer afterwards proves they were copied
    // when windowCount fell to 0.
    currentWindow->dotLine = six;
    currentWindow->markLines[0] = six->next;
    currentWindow->firstColumn = 4;
    deleteWindow(FALSE, 1);
    EXPECT_EQ(text->windowCount, 0);
    EXPECT_EQ(text->dotLine, six);
    EXPECT_EQ(text->markLines[0], six->next);
    EXPECT_EQ(text->firstColumn, 4);
    EXPECT_EQ(currentBuffer, other);
}

TEST_F(WindowTest, DeleteOtherWindowsKeepsDotOnItsTerminalRow)
{
    const struct {
        int topLine;
        int expectedTop;
    } cases[] = {{20, 8}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topLine);
        deleteOtherWindows(FALSE, 1);
        currentWindow->topLine = lineAt(0);
        // With dot on the first line both splits keep the current window on top, which gives {0,
        // 5}, {6, 5}, {12, 11} and puts window 3 on row 12.
        moveDot(0, 0);
        splitCurrentWindow(FALSE, 1);
        splitCurrentWindow(FALSE, 1);
        nextWindow(TRUE, 3);
        ASSERT_EQ(currentWindow->topRow, 12);
        currentWindow->topLine = lineAt(c.topLine);
        moveDot(c.topLine + 2, 0);
        Window* keep = currentWindow;
        EXPECT_EQ(deleteOtherWindows(FALSE, 1), TRUE);
        EXPECT_EQ(firstWindow, keep);
        EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 23}}));
        EXPECT_EQ(lineIndex(keep->topLine), c.expectedTop);
        EXPECT_EQ(currentBuffer->windowCount, 1);
        expectTiled();
    }
}

TEST_F(WindowTest, GrowAndShrinkKeepTheTextInPlace)
{
    splitCurrentWindow(FALSE, 1); // rows 0-10 and 12-22
    Window* top = firstWindow;
    Window* bottom = top->next;
    top->topLine = lineAt(0);
    bottom->topLine = lineAt(50);

    // The last window grows upwards: its top line moves back with its top row.
    nextWindow(TRUE, 2);
    EXPECT_EQ(growWindow(TRUE, 3), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 8}, {9, 14}}));
    EXPECT_EQ(lineIndex(bottom->topLine), 47);
    EXPECT_EQ(lineIndex(top->topLine), 0);
    expectTiled();

    // Shrinking it back moves its top line forward again.
    EXPECT_EQ(growWindow(TRUE, -3), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 11}, {12, 11}}));
    EXPECT_EQ(lineIndex(bottom->topLine), 50);

    // The first window grows downwards: the window below loses its top lines.
    nextWindow(TRUE, 1);
    EXPECT_EQ(growWindow(TRUE, 2), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 13}, {14, 9}}));
    EXPECT_EQ(lineIndex(top->topLine), 0);
    EXPECT_EQ(lineIndex(bottom->topLine), 52);
    EXPECT_EQ(shrinkWindow(TRUE, 2), TRUE);
    EXPECT_EQ(lineIndex(bottom->topLine), 50);
    // resizeWindow takes the wanted number of rows and not a difference: 11 rows become 5, and the
    // 6 freed ones go to the window below. Without an argument it succeeds and changes nothing.
    EXPECT_EQ(resizeWindow(TRUE, 5), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 5}, {6, 17}}));
    EXPECT_EQ(resizeWindow(FALSE, 1), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 5}, {6, 17}}));
    expectTiled();
}

TEST_F(WindowTest, GrowAndShrinkRefusals)
{
    // Both windows start with 11 rows. With mode lines on, each must keep at least 1: growing by
    // 11 would leave the neighbour 0, while shrinking by 10 leaves 1. With them off, 0 is allowed,
    // but growing by 12 would leave -1. Resizing to 23 asks for 12 more rows than there are to
    // take from a neighbour of 11.
    const struct {
        int (*command)(int, int);
        int n;
        int modes;
        const char* message;
    } cases[] = {
        {growWindow, 11, 1, "Impossible change"},
        {growWindow, 11, 0, ""},
        {growWindow, 12, 0, "Impossible change"},
        {shrinkWindow, 11, 1, "Impossible change"},
        {shrinkWindow, 10, 1, ""},
        {shrinkWindow, 11, 0, ""},
        {resizeWindow, 23, 1, "Impossible change"},
        {resizeWindow, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        deleteOtherWindows(FALSE, 1);
        splitCurrentWindow(FALSE, 1);
        modeflag = c.modes;
        lastMessage[0] = '\0';
        // An empty message in the table stands for success.
        EXPECT_EQ(c.command(TRUE, c.n), *c.message ? FALSE : TRUE);
        EXPECT_STREQ(lastMessage, c.message);
        expectTiled();
        modeflag = 1;
    }
    deleteOtherWindows(FALSE, 1);
    for (auto command : {growWindow, shrinkWindow, resizeWindow}) {
        lastMessage[0] = '\0';
        EXPECT_EQ(command(TRUE, 2), FALSE);
        EXPECT_STREQ(lastMessage, "Only one window");
    }
}

TEST_F(WindowTest, SaveAndRestoreWindow)
{
    splitCurrentWindow(FALSE, 1);
    saveWindow(FALSE, 1);
    Window* saved = currentWindow;
    nextWindow(FALSE, 1);
    EXPECT_EQ(restoreWindow(FALSE, 1), TRUE);
    EXPECT_EQ(currentWindow, saved);

    // Once deleted, the saved window is gone for good, even when a new window takes its place.
    deleteWindow(FALSE, 1);
    // The new window may be given the memory of the deleted one, so a saved pointer that merely
    // matches a window in the list would not prove that it is the same window.
    splitCurrentWindow(FALSE, 1);
    EXPECT_EQ(restoreWindow(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "[No such window exists]");
}

TEST_F(WindowTest, MoveWindowScrollsTheViewAndPullsDotAlong)
{
    const struct {
        int (*command)(int, int);
        int n;
        int top, dotBefore;
        int expectedTop, expectedDot; // -1: the header line
    } cases[] = {
        {moveWindowUp, 3, 10, 12, 7, 12},      {moveWindowUp, 20, 10, 12, 0, 12},
        {moveWindowUp, 20, 40, 62, 20, 31},    {moveWindowDown, 3, 10, 12, 13, 24},
        {moveWindowDown, 5, 10, 30, 15, 30},   {moveWindowUp, -2, 10, 12, 12, 12},
        {moveWindowDown, 200, 90, 95, -1, -1}, {moveWindowDown, 5, 90, 95, 95, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        currentWindow->topLine = lineAt(c.top);
        moveDot(c.dotBefore, 3);
        EXPECT_EQ(c.command(TRUE, c.n), TRUE);
        // The header line is mapped to -1 so that the table can name it without giving it a line
        // number.
        auto index = [&](Line* l) { return l == currentBuffer->headerLine ? -1 : lineIndex(l); };
        EXPECT_EQ(index(currentWindow->topLine), c.expectedTop);
        EXPECT_EQ(index(currentWindow->dotLine), c.expectedDot);
        EXPECT_EQ(currentWindow->dotOffset, c.expectedDot == c.dotBefore ? 3 : 0);
    }
}

TEST_F(WindowTest, ScrollNextPagesTheOtherWindowAndComesBack)
{
    splitCurrentWindow(FALSE, 1);
    Window* top = firstWindow;
    Window* bottom = top->next;
    bottom->topLine = lineAt(10);
    moveDot(2, 1);
    // Starting from each window in turn covers both directions: the other window is once the next
    // in the list and once reached from the last window by wrapping.
    for (Window* start : {top, bottom}) {
        selectWindow(start);
        Window* other = start == top ? bottom : top;
        Line* startDot = start->dotLine;
        int from = lineIndex(other->topLine);
        EXPECT_EQ(scrollNextDown(TRUE, 5), TRUE);
        EXPECT_EQ(lineIndex(other->topLine), from + 5);
        EXPECT_EQ(scrollNextUp(TRUE, 3), TRUE);
        EXPECT_EQ(lineIndex(other->topLine), from + 2);
        EXPECT_EQ(currentWindow, start);
        EXPECT_EQ(currentBuffer, start->buffer);
        EXPECT_EQ(start->dotLine, startDot);
    }
    // Paging past the start of the buffer still comes back with TRUE.
    EXPECT_EQ(scrollNextUp(TRUE, 50), TRUE);
    EXPECT_EQ(currentWindow, bottom);
}

TEST_F(WindowTest, ChangeScreenSizeDropsAndTrimsWindows)
{
    splitCurrentWindow(FALSE, 1);
    nextWindow(TRUE, 2);
    Window* top = firstWindow;
    // The new last row is 9. The lower window starts on row 12 and is dropped, although it is the
    // current one, so the selection moves to the window that remains. That one is cut from 11 rows
    // to 8, as 0 + 8 + 1 = 9.
    EXPECT_EQ(changeScreenSize(TRUE, 10), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 8}}));
    EXPECT_EQ(currentWindow, top);
    EXPECT_EQ(currentBuffer->windowCount, 1);
    EXPECT_EQ(term.lastRow, 9);
    EXPECT_TRUE(screenGarbage);
    expectTiled();

    // Growing gives the rows to the last window.
    splitCurrentWindow(FALSE, 1);
    // Without an argument the screen goes back to the full height of the terminal. The last window
    // then runs from row 4 to the mode line on row 23.
    EXPECT_EQ(changeScreenSize(FALSE, 1), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 3}, {4, 19}}));
    expectTiled();

    // A window starting on the new last mode line's row stays, with no text rows.
    EXPECT_EQ(changeScreenSize(TRUE, 6), TRUE);
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 3}, {4, 0}}));
    expectTiled();
}

TEST_F(WindowTest, ScreenSizeWidthAndOriginRanges)
{
    // The accepted cases build on each other. Height may be 3 to 25 and width 10 to 80, and the
    // origins are limited by what is left on the terminal: once the width is 10 the column origin
    // may be up to 80 - 10 = 70, and once the height is 3 the row origin may be up to 25 - 3 = 22.
    const struct {
        int (*command)(int, int);
        int n;
        const char* message; // empty when accepted
    } cases[] = {
        {changeScreenSize, 2, "%Screen size out of range"},
        {changeScreenSize, 26, "%Screen size out of range"},
        {changeScreenSize, 3, ""},
        {changeScreenWidth, 9, "%Screen width out of range"},
        {changeScreenWidth, 81, "%Screen width out of range"},
        {changeScreenWidth, 10, ""},
        {changeScreenColumn, 70, ""},
        {changeScreenColumn, 71, "%Column origin out of range"},
        {changeScreenColumn, -1, "%Column origin out of range"},
        {changeScreenRow, 22, ""},
        {changeScreenRow, 23, "%Row origin out of range"},
        {changeScreenRow, -1, "%Row origin out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Terminal before = term;
        lastMessage[0] = '\0';
        EXPECT_EQ(c.command(TRUE, c.n), *c.message ? FALSE : TRUE);
        EXPECT_STREQ(lastMessage, c.message);
        if (*c.message) {
            // A refused command must leave the leading 16-bit fields of the terminal record as
            // they were.
            EXPECT_EQ(memcmp(&before, &term, 9 * sizeof(int16_t)), 0);
        }
    }
    EXPECT_EQ(term.lastRow, 2);
    EXPECT_EQ(term.columns, 10);
    // The margin is a tenth of the width and the step is the width less two margins: 10 columns
    // give 1 and 8, and 80 give 8 and 64.
    EXPECT_EQ(term.shiftMargin, 1);
    EXPECT_EQ(term.shiftStep, 8);
    EXPECT_EQ(term.columnOrigin, 70);
    EXPECT_EQ(term.rowOrigin, 22);
    EXPECT_EQ(changeScreenWidth(FALSE, 1), TRUE);
    EXPECT_EQ(term.shiftMargin, 8);
    EXPECT_EQ(term.shiftStep, 64);
    EXPECT_EQ(changeScreenRow(FALSE, 1), TRUE);
    EXPECT_EQ(term.rowOrigin, 0);
}

// The terminal changing size under a narrowed, moved screen of three windows.
TEST_F(WindowTest, TerminalResizeRefitsTheWindows)
{
    splitCurrentWindow(FALSE, 1);
    splitCurrentWindow(FALSE, 1);
    // Dot goes along with the top line, so it sits on the first row of its window and is still in
    // view after the window has been cut to two rows.
    windowNumber(2)->topLine = windowNumber(2)->dotLine = lineAt(40);
    windowNumber(3)->topLine = windowNumber(3)->dotLine = lineAt(70);
    nextWindow(TRUE, 3);
    changeScreenSize(TRUE, 20);
    changeScreenWidth(TRUE, 70);
    changeScreenColumn(TRUE, 5);
    changeScreenRow(TRUE, 2);
    using Layout = std::vector<std::pair<int, int>>;
    // The steps run in sequence on the same windows. At 10 rows the last row is 9: window 3 on row
    // 12 goes, the selection falls to window 1, and window 2 keeps 9 - 6 - 1 = 2 rows. A later,
    // larger size does not bring back a dropped window.
    const struct {
        int rows, columns;
        Layout layout;
        int current; // window number of the current window afterwards
    } steps[] = {
        {30, 100, {{0, 5}, {6, 5}, {12, 16}}, 3}, // the last window takes the new rows
        {10, 60, {{0, 5}, {6, 2}}, 1},            // the third goes, the second is cut
        {25, 80, {{0, 5}, {6, 17}}, 1},
        {3, 10, {{0, 1}}, 1}, // the smallest screen there is
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rows);
        // The headless terminal takes its new size before the editor is told, so that the two
        // agree when the screen is drawn. displayResize is given the last row, one less than the
        // number of rows.
        headlessResize(step.rows, step.columns);
        displayResize(step.rows - 1, step.columns);
        EXPECT_EQ(term.lastRow, step.rows - 1);
        EXPECT_EQ(term.maxLastRow, step.rows - 1);
        EXPECT_EQ(term.columns, step.columns);
        EXPECT_EQ(term.maxColumns, step.columns);
        EXPECT_EQ(term.shiftMargin, step.columns / 10);
        // A resize undoes the earlier narrowing and moving: the screen covers the whole terminal
        // from its corner again.
        EXPECT_EQ(term.rowOrigin, 0);
        EXPECT_EQ(term.columnOrigin, 0);
        EXPECT_EQ(layout(), step.layout);
        EXPECT_EQ(currentWindowNumber(), step.current);
        expectTiled();
        // What stays on the terminal keeps its text.
        EXPECT_EQ(lineIndex(firstWindow->topLine), 0);
        if (firstWindow->next) {
            EXPECT_EQ(lineIndex(firstWindow->next->topLine), 40);
        }
        update(true);
        std::vector<std::string> rows = headlessScreenRows();
        EXPECT_EQ(rows[0].substr(0, 6), "line 0");
        // A window's mode line is on the row right after its text rows. The current window's is
        // filled with equals signs and the others' with blanks.
        for (Window* w = firstWindow; w; w = w->next)
            EXPECT_EQ(rows[w->topRow + w->rows].substr(0, 4), w == currentWindow ? "====" : "    ");
    }
}

TEST_F(WindowTest, Queries)
{
    splitCurrentWindow(FALSE, 1);
    splitCurrentWindow(FALSE, 1);
    nextWindow(TRUE, 2);
    currentWindow->topLine = lineAt(10);
    moveDot(14, 0);
    EXPECT_EQ(currentWindowNumber(), 2);
    EXPECT_EQ(windowsOnScreen(), 3);
    EXPECT_EQ(dotWindowLine(), 5);
    EXPECT_EQ(currentWindowRows(), 5);
}

// Any sequence of window commands leaves windows that tile the screen and buffers
// whose window counts match the windows showing them.
TEST_F(WindowTest, RandomCommandSequencesKeepTheTiling)
{
    Buffer* other = findBuffer("other", true, 0);
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 random(7);
    int (*const commands[])(int, int) = {
        splitCurrentWindow, deleteWindow, deleteOtherWindows, growWindow,   shrinkWindow,
        resizeWindow,       nextWindow,   previousWindow,     moveWindowUp, changeScreenSize,
    };
    for (int step = 0; step < 3000; ++step) {
        auto command = commands[random() % (sizeof commands / sizeof commands[0])];
        // The count runs from -10 to 19, so refusals and reversed directions come up as well. The
        // cast comes before the subtraction because the generator's result is unsigned and would
        // wrap instead of going negative.
        int n = (int)(random() % 30) - 10;
        if (command == changeScreenSize)
            n = 3 + (int)(random() % 23);
        if (random() % 20 == 0) {
            // The terminal itself changes size now and then, up to 40 rows.
            int rows = 3 + (int)(random() % 38);
            headlessResize(rows, 80);
            displayResize(rows - 1, 80);
        } else {
            // The result is ignored, since a refusal is a valid outcome here; what matters is that
            // the tiling holds after it too.
            command(TRUE, n);
        }
        if (random() % 10 == 0)
            switchBuffer(currentBuffer == other ? firstBuffer : other);
        // Once a check has failed, the later steps would only repeat the damage, up to thousands
        // of times.
        if (::testing::Test::HasFailure())
            break;
        SCOPED_TRACE(step);
        expectTiled();
    }
}

} // namespace
} // namespace tovelin
