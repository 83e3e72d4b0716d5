#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/kill_ring.h"
#include "core/line.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/input.h"
#include "input/loop.h"
#include "mouse/mouse.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

using Layout = std::vector<std::pair<int, int>>;

// An 80 by 25 terminal with a buffer of 40 numbered lines.
class MouseTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        EditorTest::SetUp();
        setNumberedLines(40);
        currentWindow->topLine = lineAt(0);
    }

    void TearDown() override
    {
        modeflag = 1;
        hardtab = 8;
        term.rowOrigin = term.columnOrigin = 0;
        term.shiftMargin = 8;
        term.shiftStep = 64;
        EditorTest::TearDown();
    }

    // Replaces the text and shows it from its first line.
    void show(const std::string& content)
    {
        setText(content);
        for (Window* w = firstWindow; w; w = w->next)
            w->topLine = w->dotLine = lineAt(0);
    }

    // Runs a mouse command with the pointer at a terminal column and row.
    static int at(int (*command)(int, int), int x, int y)
    {
        mouseColumn = x;
        mouseRow = y;
        return command(FALSE, 1);
    }

    int lineIndex(const Line* line) const
    {
        if (line == currentBuffer->headerLine)
            return -2;
        int index = 0;
        for (Line* l = firstLine(currentBuffer); l != line; l = l->next)
            ++index;
        return index;
    }

    static Layout layout()
    {
        Layout rows;
        for (Window* w = firstWindow; w; w = w->next)
            rows.push_back({w->topRow, w->rows});
        return rows;
    }

    // Two windows on the buffer: rows 0-10 with the mode line on 11, rows 12-22
    // with the mode line on 23; the lower one shows the buffer from line 20.
    void splitInTwo()
    {
        ASSERT_EQ(splitCurrentWindow(TRUE, 1), TRUE);
        currentWindow->next->topLine = lineAt(20);
        currentWindow->next->dotLine = lineAt(20);
        ASSERT_EQ(layout(), (Layout{{0, 11}, {12, 11}}));
    }
};

TEST_F(MouseTest, RowsMapToWindowsAndLines)
{
    splitInTwo();
    Window* upper = firstWindow;
    Window* lower = upper->next;
    const struct {
        int row;
        Window* window;
        int line; // index in the buffer; -1 none, -2 the header line
        bool modeLine;
    } cases[] = {
        {-1, nullptr, -1, false}, {0, upper, 0, false},     {10, upper, 10, false},
        {11, upper, -1, true},    {12, lower, 20, false},   {22, lower, 30, false},
        {23, lower, -1, true},    {24, nullptr, -1, false}, {40, nullptr, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(windowAtRow(c.row), c.window);
        EXPECT_EQ(isModeLineRow(c.window, c.row), c.modeLine);
        if (c.window) {
            Line* line = lineAtRow(c.window, c.row);
            EXPECT_EQ(line ? lineIndex(line) : -1, c.line);
        }
    }

    // The row after the buffer's last line shows its end; the rows below show nothing.
    lower->topLine = lineAt(37);
    EXPECT_EQ(lineIndex(lineAtRow(lower, 14)), 39);
    EXPECT_EQ(lineAtRow(lower, 15), currentBuffer->headerLine);
    EXPECT_EQ(lineAtRow(lower, 16), nullptr);

    // Without mode lines the mode line's row shows one more line of text.
    modeflag = 0;
    EXPECT_FALSE(isModeLineRow(upper, 11));
    EXPECT_EQ(lineIndex(lineAtRow(upper, 11)), 11);
    EXPECT_EQ(windowAtRow(12), lower);
}

TEST_F(MouseTest, ColumnsMapToTheCharacterDrawnThere)
{
    const struct {
        const char* text;
        int firstColumn;
        bool highCaret;
        int column;
        int offset;
    } cases[] = {
        {"ab\tc", 0, false, 1, 1},                  // plain letters
        {"ab\tc", 0, false, 2, 2},                  // the tab's first column
        {"ab\tc", 0, false, 7, 2},                  // its last
        {"ab\tc", 0, false, 8, 3},                  // the letter after the tab stop
        {"ab\tc", 0, false, 9, 4},                  // past the end: the line's end
        {"x\x01y", 0, false, 2, 1},                 // ^A takes two columns
        {"x\x01y", 0, false, 3, 2},                 //
        {"x\x7fy", 0, false, 2, 1},                 // so does ^?, as it is drawn
        {"x\x7fy", 0, false, 3, 2},                 //
        {"x\xe9y", 0, true, 3, 1},                  // "^!i" with $disphigh
        {"x\xe9y", 0, true, 4, 2},                  //
        {"x\xe9y", 0, false, 2, 2},                 // one column without it
        {"0123456789abcdefghij", 10, false, 0, 10}, // a window scrolled sideways
        {"0123456789abcdefghij", 10, false, 5, 15}, //
        {"0123456789abcdefghij", 10, false, -3, 7}, // left of the screen
        {"", 0, false, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.column));
        show(c.text);
        currentWindow->firstColumn = c.firstColumn;
        disphigh = c.highCaret;
        EXPECT_EQ(offsetAtColumn(currentWindow, lineAt(0), c.column), c.offset);
    }
    disphigh = 0;
}

TEST_F(MouseTest, Button1ClickPlacesDotAndSelectsTheWindow)
{
    show("alpha\nbeta\ngamma");
    splitInTwo();
    Window* upper = firstWindow;
    Window* lower = upper->next;
    lower->topLine = lower->dotLine = lineAt(0);
    const struct {
        int x, y;
        int result;
        Window* window;
        int line; // -2 the end of the buffer
        int offset;
    } cases[] = {
        {3, 1, TRUE, upper, 1, 3},   // on a character
        {30, 2, TRUE, upper, 2, 5},  // right of the line's end
        {10, 3, TRUE, upper, -2, 0}, // the row after the last line: the end of the buffer
        {4, 12, TRUE, lower, 0, 4},  // the other window
        {4, 5, TRUE, upper, -2, 0},  // a row further below shows nothing: dot stays
        {7, 23, TRUE, lower, 0, 4},  // a mode line: only the window is selected
        {7, 24, FALSE, lower, 0, 4}, // the message line: no window
    };
    upper->dotLine = lineAt(0);
    upper->dotOffset = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(at(mouseMoveDown, c.x, c.y), c.result);
        EXPECT_EQ(at(mouseMoveUp, c.x, c.y), FALSE); // a click: the release does nothing
        EXPECT_EQ(currentWindow, c.window);
        EXPECT_EQ(currentBuffer, c.window->buffer);
        EXPECT_EQ(lineIndex(currentWindow->dotLine), c.line);
        EXPECT_EQ(currentWindow->dotOffset, c.offset);
        EXPECT_EQ(layout(), (Layout{{0, 11}, {12, 11}}));
    }
}

TEST_F(MouseTest, ClickOnAShiftedLongLineFindsTheCharacterDrawnThere)
{
    std::string longLine;
    for (int i = 0; i < 300; ++i)
        longLine += (char)('a' + i % 26);
    show("short\n" + longLine);
    hscroll = 0; // a long line is shown shifted, not the whole window
    moveDot(1, 200);
    update(true);
    ASSERT_GT(lineShift, 0); // dot's row is shown shifted left
    for (int x : {1, 10, 40, 70}) {
        SCOPED_TRACE(x);
        char drawn = (char)virtualScreen[1].cells[x];
        moveDot(1, 200);
        ASSERT_EQ(at(mouseMoveDown, x, 1), TRUE);
        EXPECT_EQ(lineIndex(currentWindow->dotLine), 1);
        EXPECT_EQ((char)longLine[(size_t)currentWindow->dotOffset], drawn);
    }
    // Another row of the same window is not shifted.
    moveDot(1, 200);
    ASSERT_EQ(at(mouseMoveDown, 3, 0), TRUE);
    EXPECT_EQ(currentWindow->dotOffset, 3);
}

TEST_F(MouseTest, DraggingAModeLineMovesTheBorder)
{
    splitInTwo();
    const struct {
        int pressRow, releaseRow;
        int result;
        Layout after;
    } cases[] = {
        {11, 9, TRUE, {{0, 9}, {10, 13}}},    // two rows up: the upper window shrinks
        {11, 14, TRUE, {{0, 14}, {15, 8}}},   // three rows down: it grows
        {11, 0, FALSE, {{0, 11}, {12, 11}}},  // no text row would be left: "Impossible change"
        {11, 24, FALSE, {{0, 11}, {12, 11}}}, // below the window under it
        {23, 20, FALSE, {{0, 11}, {12, 11}}}, // the bottom mode line stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pressRow) + " to " + std::to_string(c.releaseRow));
        deleteOtherWindows(FALSE, 1);
        currentWindow->topLine = lineAt(0);
        splitInTwo();
        at(mouseMoveDown, 20, c.pressRow);
        EXPECT_EQ(at(mouseMoveUp, 20, c.releaseRow), c.result);
        EXPECT_EQ(layout(), c.after);
    }
    // The window below keeps its text on the same terminal rows.
    deleteOtherWindows(FALSE, 1);
    currentWindow->topLine = lineAt(0);
    splitInTwo();
    at(mouseMoveDown, 20, 11);
    at(mouseMoveUp, 20, 9);
    EXPECT_EQ(lineIndex(firstWindow->next->topLine), 18);
    EXPECT_EQ(currentWindow, firstWindow);
}

TEST_F(MouseTest, SidewaysDragsScrollTheWindow)
{
    splitInTwo();
    Window* upper = firstWindow;
    const struct {
        int diag;
        int pressX, pressY, releaseX, releaseY;
        int firstColumnBefore;
        int firstColumn;
        Layout after;
    } cases[] = {
        {0, 30, 11, 20, 11, 0, 10, {{0, 11}, {12, 11}}}, // mode line left: text scrolls left
        {0, 20, 11, 30, 11, 4, 0, {{0, 11}, {12, 11}}},  // right, never below 0
        {0, 30, 11, 20, 9, 0, 0, {{0, 9}, {10, 13}}},    // diagonal: only up or down
        {1, 30, 11, 20, 9, 0, 10, {{0, 9}, {10, 13}}},   // with $diagflag both
        {0, 30, 5, 25, 5, 0, 5, {{0, 11}, {12, 11}}},    // text dragged left
        {1, 30, 5, 25, 3, 0, 5, {{0, 11}, {12, 11}}},    // text dragged left and up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pressX) + "," + std::to_string(c.pressY) + " to " +
                     std::to_string(c.releaseX) + "," + std::to_string(c.releaseY));
        deleteOtherWindows(FALSE, 1);
        currentWindow->topLine = lineAt(0);
        splitInTwo();
        upper->firstColumn = c.firstColumnBefore;
        diagflag = c.diag;
        at(mouseMoveDown, c.pressX, c.pressY);
        EXPECT_EQ(at(mouseMoveUp, c.releaseX, c.releaseY), TRUE);
        EXPECT_EQ(upper->firstColumn, c.firstColumn);
        EXPECT_EQ(layout(), c.after);
    }
}

TEST_F(MouseTest, DraggingTextScrollsTheBufferWithThePointer)
{
    splitInTwo();
    at(mouseMoveDown, 3, 8);
    EXPECT_EQ(lineIndex(currentWindow->dotLine), 8);
    EXPECT_EQ(at(mouseMoveUp, 3, 2), TRUE); // six rows up
    EXPECT_EQ(lineIndex(firstWindow->topLine), 6);
    EXPECT_EQ(lineIndex(currentWindow->dotLine), 8); // dot stays with its text
    EXPECT_EQ(firstWindow->firstColumn, 0);

    at(mouseMoveDown, 3, 2);
    EXPECT_EQ(at(mouseMoveUp, 3, 6), TRUE); // four rows down
    EXPECT_EQ(lineIndex(firstWindow->topLine), 2);

    // Released in another window, or on the window's own mode line: nothing.
    for (int row : {15, 11}) {
        SCOPED_TRACE(row);
        at(mouseMoveDown, 3, 4);
        EXPECT_EQ(at(mouseMoveUp, 3, row), FALSE);
        EXPECT_EQ(lineIndex(firstWindow->topLine), 2);
    }
}

TEST_F(MouseTest, CornerDragsResizeAndMoveTheScreen)
{
    // The bottom right corner, dragged to row 19, column 59.
    at(mouseMoveDown, 79, 24);
    EXPECT_EQ(at(mouseMoveUp, 59, 19), TRUE);
    EXPECT_EQ(term.columns, 60);
    EXPECT_EQ(term.lastRow, 19);
    EXPECT_EQ(layout(), (Layout{{0, 18}}));

    // The top left corner, dragged to row 5, column 10.
    at(mouseMoveDown, 0, 0);
    EXPECT_EQ(at(mouseMoveUp, 10, 5), TRUE);
    EXPECT_EQ(term.rowOrigin, 5);
    EXPECT_EQ(term.columnOrigin, 10);
    EXPECT_EQ(term.columns, 60);

    // Positions are now counted from the screen's corner: its corner is at 69, 24.
    at(mouseMoveDown, 69, 24);
    EXPECT_EQ(at(mouseMoveUp, 49, 20), TRUE);
    EXPECT_EQ(term.columns, 40);
    EXPECT_EQ(term.lastRow, 15);

    // A resize the terminal cannot hold changes nothing.
    at(mouseMoveDown, 49, 20);
    lastMessage[0] = '\0';
    EXPECT_EQ(at(mouseMoveUp, 12, 20), TRUE);
    EXPECT_STREQ(lastMessage, "%Screen width out of range");
    EXPECT_EQ(term.columns, 40);

    EXPECT_EQ(at(mouseResizeScreen, 10 + 59, 5 + 11), TRUE);
    EXPECT_EQ(term.columns, 60);
    EXPECT_EQ(term.lastRow, 11);
}

TEST_F(MouseTest, Button2DragCopiesClickYanksDoubleClickKills)
{
    show("one two three\nfour five");
    const std::string original = text();

    // Press on "two", release after "fi": the text between goes to the kill ring.
    at(mouseRegionDown, 4, 0);
    EXPECT_STREQ(lastMessage, "[Mark 0 set]");
    EXPECT_EQ(at(mouseRegionUp, 7, 1), TRUE);
    EXPECT_STREQ(lastMessage, "[region copied]");
    EXPECT_EQ(killText(), std::string("two three\rfour fi"));
    EXPECT_EQ(text(), original);
    EXPECT_EQ(lineIndex(currentWindow->dotLine), 1);
    EXPECT_EQ(currentWindow->dotOffset, 7);

    // A click yanks it at the pointer.
    at(mouseRegionDown, 0, 1);
    EXPECT_EQ(at(mouseRegionUp, 0, 1), TRUE);
    EXPECT_EQ(text(), "one two three\ntwo three\nfour fifour five");

    // A second click at the same place kills what the yank inserted.
    EXPECT_EQ(at(mouseRegionDown, 0, 1), TRUE);
    EXPECT_EQ(text(), original);
    EXPECT_EQ(killText(), std::string("two three\rfour fi"));
    EXPECT_EQ(at(mouseRegionUp, 0, 1), TRUE);
    EXPECT_EQ(mouseClicks, 0);
    EXPECT_EQ(text(), original);

    // The next click starts again: it yanks.
    at(mouseRegionDown, 0, 1);
    at(mouseRegionUp, 0, 1);
    EXPECT_EQ(text(), "one two three\ntwo three\nfour fifour five");
}

TEST_F(MouseTest, Button2AtTheCornerMakesNumberedScreens)
{
    // A smaller screen leaves room to move the new one.
    ASSERT_EQ(changeScreenSize(TRUE, 20), TRUE);
    ASSERT_EQ(changeScreenWidth(TRUE, 60), TRUE);
    moveDot(3, 2);
    ASSERT_NE(createScreen("SCREEN1", currentBuffer), nullptr); // a name in use is skipped

    EXPECT_EQ(at(mouseRegionDown, 0, 0), TRUE);
    EXPECT_STREQ(firstScreen->name, "SCREEN0");
    EXPECT_STREQ(lastMessage, "[Switched to screen SCREEN0]");
    EXPECT_EQ(currentWindow->buffer, firstScreen->next->firstWindow->buffer);
    EXPECT_EQ(currentWindow->dotLine, lineAt(3));
    EXPECT_EQ(currentWindow->dotOffset, 2);
    EXPECT_EQ(term.lastRow, 19);
    // Released at row 5, column 10: the new screen moves there.
    EXPECT_EQ(at(mouseRegionUp, 10, 5), TRUE);
    EXPECT_EQ(term.rowOrigin, 5);
    EXPECT_EQ(term.columnOrigin, 10);

    // The moved screen's corner makes the next one; a release there moves nothing.
    EXPECT_EQ(at(mouseRegionDown, 10, 5), TRUE);
    EXPECT_STREQ(firstScreen->name, "SCREEN2");
    EXPECT_EQ(at(mouseRegionUp, 10, 5), TRUE);
    EXPECT_EQ(term.rowOrigin, 5);
    EXPECT_EQ(term.columnOrigin, 10);
    std::vector<std::string> names;
    for (Screen* s = firstScreen; s; s = s->next)
        names.push_back(s->name);
    EXPECT_EQ(names, (std::vector<std::string>{"SCREEN2", "SCREEN0", "MAIN", "SCREEN1"}));
    EXPECT_EQ(currentBuffer->windowCount, 4);
}

TEST_F(MouseTest, PointerOutsideTheScreenSelectsTheScreenUnderIt)
{
    ASSERT_EQ(changeScreenSize(TRUE, 11), TRUE);
    ASSERT_EQ(changeScreenWidth(TRUE, 40), TRUE);
    Screen* lower = createScreen("lower", currentBuffer);
    ASSERT_NE(lower, nullptr);
    lower->rowOrigin = 12;
    lower->firstWindow->topLine = lineAt(0);
    Screen* main = firstScreen;

    // Inside the current screen it stays.
    EXPECT_EQ(at(mouseMoveDown, 5, 2), TRUE);
    EXPECT_EQ(firstScreen, main);
    // Right of both screens nothing is selected.
    at(mouseMoveDown, 45, 15);
    EXPECT_EQ(firstScreen, main);
    // Below the current screen, over the other one.
    lastMessage[0] = '\0';
    EXPECT_EQ(at(mouseMoveDown, 5, 15), TRUE);
    EXPECT_EQ(firstScreen, lower);
    EXPECT_STREQ(lastMessage, ""); // selected without announcement
    EXPECT_EQ(term.rowOrigin, 12);
    EXPECT_EQ(mouseRow, 3); // $ypos now counts from the screen's top
    EXPECT_EQ(lastMouseRow, 3);
    EXPECT_EQ(currentWindow->dotLine, lineAt(3));
    EXPECT_EQ(currentWindow->dotOffset, 5);
    // The row just below the screen's message line is outside it.
    EXPECT_EQ(at(mouseMoveDown, 5, 1), TRUE);
    EXPECT_EQ(firstScreen, main);
}

TEST_F(MouseTest, Button2OnTheMessageLineDropsTheScreenOrExits)
{
    // Released elsewhere: nothing happens.
    at(mouseRegionDown, 5, 24);
    EXPECT_EQ(at(mouseRegionUp, 5, 20), TRUE);
    EXPECT_FALSE(exitRequested);

    // With two screens the current one goes and the other is shown.
    Screen* other = createScreen("other", currentBuffer);
    ASSERT_EQ(selectScreen(other, false), TRUE);
    at(mouseRegionDown, 5, 24);
    EXPECT_EQ(at(mouseRegionUp, 6, 24), TRUE);
    EXPECT_STREQ(firstScreen->name, "MAIN");
    EXPECT_EQ(firstScreen->next, nullptr);
    EXPECT_EQ(currentBuffer->windowCount, 1);
    EXPECT_FALSE(exitRequested);

    // With one screen it is exit-tovel, which asks about changed buffers.
    currentBuffer->flags |= BUFFER_CHANGED;
    feed("n");
    at(mouseRegionDown, 5, 24);
    EXPECT_EQ(at(mouseRegionUp, 5, 24), FALSE);
    EXPECT_FALSE(exitRequested);
    feed("y");
    at(mouseRegionDown, 5, 24);
    EXPECT_EQ(at(mouseRegionUp, 5, 24), TRUE);
    EXPECT_TRUE(exitRequested);
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(MouseTest, Button2OnAModeLineDeletesThatWindow)
{
    splitInTwo();
    Window* upper = firstWindow;
    Window* lower = upper->next;
    at(mouseRegionDown, 5, 23);
    EXPECT_EQ(currentWindow, lower);
    EXPECT_EQ(at(mouseRegionUp, 30, 3), TRUE);
    EXPECT_EQ(layout(), (Layout{{0, 23}}));
    EXPECT_EQ(currentWindow, upper);

    lastMessage[0] = '\0';
    at(mouseRegionDown, 5, 23);
    EXPECT_EQ(at(mouseRegionUp, 5, 23), FALSE);
    EXPECT_STREQ(lastMessage, "Can not delete this window");
}

TEST_F(MouseTest, DraggingButton2MovesTheFarEndOfTheHighlight)
{
    show("one two three\nfour five\nsix");
    ASSERT_EQ(hilight, 10);
    Window* w = currentWindow;
    w->markLines[11] = lineAt(2);
    at(mouseRegionDown, 4, 0);
    EXPECT_EQ(w->markLines[10], lineAt(0));
    EXPECT_EQ(w->markOffsets[10], 4);
    EXPECT_EQ(w->markLines[11], nullptr);
    EXPECT_EQ(w->markLines[0], lineAt(0));

    const struct {
        int x, y;
        int result;
        int line, offset; // where mark 11 is afterwards
    } moves[] = {
        {2, 1, TRUE, 1, 2},   {30, 2, TRUE, 2, 3}, // beyond a line's end: its end
        {3, 24, FALSE, 2, 3}, {3, 23, TRUE, 2, 3}, // the message line, the mode line
        {3, 6, TRUE, 2, 3},                        // below the buffer's end: nothing there
        {0, 3, TRUE, -2, 0},                       // the end of the buffer
        {1, 1, TRUE, 1, 1},
    };
    for (const auto& c : moves) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(at(mouseMove, c.x, c.y), c.result);
        EXPECT_EQ(lineIndex(w->markLines[11]), c.line);
        EXPECT_EQ(w->markOffsets[11], c.offset);
        EXPECT_EQ(w->dotLine, lineAt(0)); // dot and the press position stay
        EXPECT_EQ(w->dotOffset, 4);
        EXPECT_EQ(lastMouseRow, 0);
        EXPECT_EQ(lastMouseColumn, 4);
    }

    // The region between marks 10 and 11 shows in reverse video.
    update(true);
    std::vector<std::string> reverse = headlessReverseRows();
    EXPECT_EQ(reverse[0], "    RRRRRRRRR");
    EXPECT_EQ(reverse[1], "R");
    EXPECT_EQ(reverse[2], "");

    // After the release the pointer no longer drags the mark.
    at(mouseRegionUp, 1, 1);
    EXPECT_EQ(killText(), "two three\rf");
    EXPECT_EQ(at(mouseMove, 3, 2), TRUE);
    EXPECT_EQ(lineIndex(w->markLines[11]), 1);

    // Nor after a press on a mode line or the message line.
    for (int row : {23, 24}) {
        at(mouseRegionDown, 3, row);
        EXPECT_EQ(at(mouseMove, 3, 2), FALSE);
    }
}

TEST_F(MouseTest, HighlightOutsideTheMarkPairsLeavesMarksAlone)
{
    show("one two three\nfour five\nsix");
    Window* w = currentWindow;
    for (int m : {15, 16, -1}) {
        SCOPED_TRACE(m);
        hilight = m;
        w->markLines[15] = lineAt(2);
        w->markOffsets[15] = 1;
        w->markLines[0] = nullptr;
        at(mouseRegionDown, 4, 0);
        EXPECT_EQ(w->markLines[0], lineAt(0)); // the press still sets mark 0
        EXPECT_EQ(w->markOffsets[0], 4);
        EXPECT_EQ(at(mouseMove, 2, 1), TRUE);
        for (int k = 1; k < MARK_COUNT; ++k)
            EXPECT_EQ(w->markLines[k], k == 15 ? lineAt(2) : nullptr) << k;
        EXPECT_EQ(w->markOffsets[15], 1);
        update(true);
        std::vector<std::string> reverse = headlessReverseRows();
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(reverse[(size_t)row], "") << row;
        at(mouseRegionUp, 2, 1);
        EXPECT_EQ(killText(), "two three\rfo");
    }
    hilight = 10;
}
} // namespace
} // namespace tovelin
