#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/loop.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

class ScreenTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        EditorTest::SetUp();
        setText("one\ntwo\nthree\nfour");
    }
    void TearDown() override
    {
        popflag = 1;
        EditorTest::TearDown();
    }

    // Runs a command whose prompt reads `reply`.
    int withReply(int (*command)(int, int), const std::string& reply)
    {
        feed(reply + "\r");
        lastMessage[0] = '\0';
        return command(FALSE, 1);
    }

    std::vector<std::string> screenNames() const
    {
        std::vector<std::string> names;
        for (Screen* s = firstScreen; s; s = s->next)
            names.push_back(s->name);
        return names;
    }

    std::vector<std::string> listing() const
    {
        std::vector<std::string> lines;
        for (Line* l = firstLine(screenListBuffer); l != screenListBuffer->headerLine; l = l->next)
            lines.emplace_back(reinterpret_cast<const char*>(l->text), (size_t)l->used);
        return lines;
    }
};

using Names = std::vector<std::string>;

TEST_F(ScreenTest, FindScreenCreatesAtTheEndAndSelectsToTheFront)
{
    moveDot(2, 1);
    EXPECT_EQ(withReply(findScreen, "work"), TRUE);
    EXPECT_EQ(screenNames(), (Names{"work", "MAIN"}));
    EXPECT_STREQ(lastMessage, "[Switched to screen work]");
    // The new screen's one window shows the same buffer at the same dot.
    EXPECT_EQ(firstWindow, currentWindow);
    EXPECT_EQ(firstWindow->next, nullptr);
    EXPECT_EQ(currentWindow->buffer, currentBuffer);
    EXPECT_EQ(currentWindow->dotLine, lineAt(2));
    EXPECT_EQ(currentWindow->dotOffset, 1);
    EXPECT_EQ(currentWindow->rows, 23);
    EXPECT_EQ(currentBuffer->windowCount, 2);

    EXPECT_EQ(cycleScreens(FALSE, 1), TRUE);
    EXPECT_STREQ(lastMessage, "[Switched to screen MAIN]");
    EXPECT_EQ(screenNames(), (Names{"MAIN", "work"}));

    // Finding the current screen does nothing and says nothing.
    EXPECT_EQ(withReply(findScreen, "MAIN"), TRUE);
    EXPECT_STREQ(lastMessage, "Find Screen: MAIN");
    EXPECT_EQ(screenNames(), (Names{"MAIN", "work"}));
}

// Screens are not limited in number, and every one may show the same buffer:
// its count of windows holds them all (a byte wrapped to 0 after 255).
TEST_F(ScreenTest, ManyScreensOnOneBufferAreCounted)
{
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(withReply(findScreen, "s" + std::to_string(k)), TRUE);
    EXPECT_EQ(currentBuffer->windowCount, 301);
    ASSERT_EQ(withReply(findScreen, "MAIN"), TRUE);
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(withReply(deleteScreen, "s" + std::to_string(k)), TRUE) << k;
    EXPECT_EQ(currentBuffer->windowCount, 1);
}

TEST_F(ScreenTest, CycleVisitsTheLeastRecentlyUsedFirst)
{
    lastMessage[0] = '\0';
    EXPECT_EQ(cycleScreens(FALSE, 1), TRUE); // one screen: nothing happens
    EXPECT_STREQ(lastMessage, "");
    firstScreen->name[0] = 'A';
    firstScreen->name[1] = '\0';
    ASSERT_TRUE(createScreen("B", currentBuffer));
    ASSERT_TRUE(createScreen("C", currentBuffer));
    for (const char* expected : {"C", "B", "A", "C"}) {
        cycleScreens(FALSE, 1);
        EXPECT_EQ(firstScreen->name, std::string(expected));
    }
}

TEST_F(ScreenTest, EachScreenKeepsItsOwnWindowsAndSize)
{
    splitCurrentWindow(FALSE, 1);
    Window* mainSecond = firstWindow->next;
    withReply(findScreen, "small");
    EXPECT_EQ(changeScreenSize(TRUE, 10), TRUE);
    EXPECT_EQ(changeScreenWidth(TRUE, 70), TRUE);
    EXPECT_EQ(changeScreenColumn(TRUE, 5), TRUE);
    update(true);

    selectScreen(findScreenByName("MAIN"), false);
    EXPECT_EQ(term.lastRow, 24);
    EXPECT_EQ(term.columns, 80);
    EXPECT_EQ(term.columnOrigin, 0);
    EXPECT_TRUE(screenGarbage);
    EXPECT_EQ(windowsOnScreen(), 2);
    EXPECT_EQ(firstWindow->next, mainSecond);
    for (Window* w = firstWindow; w; w = w->next)
        EXPECT_EQ(w->flags & (WINDOW_MODE | WINDOW_HARD), WINDOW_MODE | WINDOW_HARD);

    nextWindow(FALSE, 1);
    update(true);
    selectScreen(findScreenByName("small"), false);
    EXPECT_EQ(term.lastRow, 9);
    EXPECT_EQ(term.columns, 70);
    EXPECT_EQ(term.columnOrigin, 5);
    EXPECT_TRUE(screenGarbage);
    EXPECT_EQ(currentWindow->rows, 8);
    update(true);

    // Announced, the screen of another size is drawn whole before the
    // announcement, which the full redraw would otherwise erase. The current
    // window of each screen is remembered when the screen is left.
    withReply(findScreen, "MAIN");
    EXPECT_EQ(currentWindow, mainSecond);
    EXPECT_FALSE(screenGarbage);
    std::vector<std::string> rows = headlessScreenRows();
    EXPECT_EQ(rows[11].substr(0, 12), "     Tovelin");
    EXPECT_EQ(rows[23].substr(0, 12), "==== Tovelin");
    EXPECT_EQ(rows[24], "[Switched to screen MAIN]");

    // Screens of the same size switch without a full redraw.
    withReply(findScreen, "same");
    screenGarbage = false;
    selectScreen(findScreenByName("MAIN"), false);
    EXPECT_FALSE(screenGarbage);
}

TEST_F(ScreenTest, AScreenLargerThanTheShrunkTerminalIsFittedWhenSelected)
{
    splitCurrentWindow(FALSE, 1); // rows 0-10 and 12-22
    withReply(findScreen, "other");
    // The terminal shrinks to 10 rows while "other" is shown.
    term.maxLastRow = 9;
    changeScreenSize(TRUE, 10);
    withReply(findScreen, "MAIN");
    EXPECT_EQ(term.lastRow, 9);
    EXPECT_EQ(windowsOnScreen(), 1);
    EXPECT_EQ(currentWindow->rows, 8);
    EXPECT_EQ(currentBuffer->windowCount, 2);
}

// The terminal grows and shrinks while another screen is shown: a screen that
// filled the terminal fills it again when selected, its windows still tiling
// it; one made smaller keeps its size while it fits.
TEST_F(ScreenTest, ScreensNotOnDisplayFollowTheTerminal)
{
    splitCurrentWindow(FALSE, 1); // rows 0-10 and 12-22
    Window* lower = firstWindow->next;
    withReply(findScreen, "small");
    changeScreenSize(TRUE, 15);
    withReply(findScreen, "work");
    const struct {
        int rows, columns;
        int mainLower; // text rows of MAIN's lower window; 0 when it is gone
        int smallRows; // the message line's row of "small"
    } steps[] = {
        {30, 100, 16, 14},
        {25, 80, 11, 14},
        {40, 120, 26, 14},
        {12, 60, 0, 11},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rows);
        headlessResize(step.rows, step.columns);
        displayResize(step.rows - 1, step.columns);
        EXPECT_EQ(term.lastRow, step.rows - 1);
        withReply(findScreen, "MAIN");
        EXPECT_EQ(term.lastRow, step.rows - 1);
        EXPECT_EQ(term.columns, step.columns);
        if (step.mainLower) {
            ASSERT_EQ(firstWindow->next, lower);
            EXPECT_EQ(lower->topRow, 12);
            EXPECT_EQ(lower->rows, step.mainLower);
        } else {
            EXPECT_EQ(firstWindow->next, nullptr);
            EXPECT_EQ(firstWindow->rows, step.rows - 2);
        }
        withReply(findScreen, "small");
        EXPECT_EQ(term.lastRow, step.smallRows);
        EXPECT_EQ(firstWindow->rows, step.smallRows - 1);
        withReply(findScreen, "work");
        EXPECT_EQ(term.lastRow, step.rows - 1);
        EXPECT_EQ(firstWindow->rows, step.rows - 2);
        if (!step.mainLower)
            break; // the lower window is gone for good
    }
}

TEST_F(ScreenTest, DeleteScreenRefusalsAndParking)
{
    EXPECT_EQ(withReply(deleteScreen, "MAIN"), FALSE);
    EXPECT_STREQ(lastMessage, "%Can't delete current screen");
    EXPECT_EQ(withReply(deleteScreen, "nowhere"), FALSE);
    EXPECT_STREQ(lastMessage, "[No such screen]");
    EXPECT_EQ(withReply(deleteScreen, ""), FALSE);

    // A buffer shown only on the deleted screen keeps that window's dot and marks.
    Buffer* notes = findBuffer("notes", true, 0);
    withReply(findScreen, "work");
    switchBuffer(notes);
    lineAppend(notes, "a");
    lineAppend(notes, "b");
    currentWindow->dotLine = firstLine(notes)->next;
    currentWindow->dotOffset = 1;
    currentWindow->markLines[2] = firstLine(notes);
    saveWindow(FALSE, 1);
    withReply(findScreen, "MAIN");
    EXPECT_EQ(withReply(deleteScreen, "work"), TRUE);
    EXPECT_EQ(screenNames(), (Names{"MAIN"}));
    EXPECT_EQ(notes->windowCount, 0);
    EXPECT_EQ(notes->dotLine, firstLine(notes)->next);
    EXPECT_EQ(notes->dotOffset, 1);
    EXPECT_EQ(notes->markLines[2], firstLine(notes));
    // Its windows are gone for restore-window too.
    EXPECT_EQ(restoreWindow(FALSE, 1), FALSE);
}

TEST_F(ScreenTest, RenameScreen)
{
    createScreen("work", currentBuffer);
    EXPECT_EQ(withReply(renameScreen, "work"), FALSE);
    EXPECT_STREQ(lastMessage, "[Screen name already in use]");
    EXPECT_EQ(withReply(renameScreen, "desk"), TRUE);
    EXPECT_EQ(screenNames(), (Names{"desk", "work"}));
    EXPECT_EQ(withReply(renameScreen, ""), FALSE);
    EXPECT_EQ(screenNames(), (Names{"desk", "work"}));
}

TEST_F(ScreenTest, FindScreenWithoutMemoryChangesNothing)
{
    viewAllocFailures = 1;
    EXPECT_EQ(withReply(findScreen, "work"), FALSE);
    EXPECT_STREQ(lastMessage, "Find Screen: work");
    EXPECT_EQ(screenNames(), (Names{"MAIN"}));
    EXPECT_EQ(currentBuffer->windowCount, 1);
}

TEST_F(ScreenTest, RedrawScreensKeepsTheOrder)
{
    createScreen("B", currentBuffer);
    createScreen("C", currentBuffer);
    Window* mainWindow = currentWindow;
    lastMessage[0] = '\0';
    redrawScreens(firstScreen);
    EXPECT_EQ(screenNames(), (Names{"MAIN", "B", "C"}));
    EXPECT_EQ(currentWindow, mainWindow);
    EXPECT_STREQ(lastMessage, "");

    gflags |= 0x02;
    cycleScreens(FALSE, 1);
    redrawScreens(firstScreen);
    EXPECT_EQ(screenNames(), (Names{"C", "MAIN", "B"}));
    gflags &= ~0x02;
}

TEST_F(ScreenTest, LeavingAScreenRepaintsItsCurrentModeLineAsNotCurrent)
{
    splitCurrentWindow(FALSE, 1); // mode lines on rows 11 and 23
    update(true);
    ASSERT_EQ(headlessScreenRows()[11].substr(0, 12), "==== Tovelin");
    Screen* work = createScreen("work", currentBuffer);
    selectScreen(work, false);
    // On the terminal before any redisplay of the new screen: blanks, not "=".
    std::vector<std::string> rows = headlessScreenRows();
    EXPECT_EQ(rows[11].substr(0, 12), "     Tovelin");
    EXPECT_EQ(rows[11].find('='), std::string::npos);
    EXPECT_EQ(rows[23].substr(0, 12), "     Tovelin");
    EXPECT_EQ(currentWindow, work->firstWindow);
}

TEST_F(ScreenTest, ListScreensLayout)
{
    popflag = 0; // shown in a window, so that the buffer holds only the listing
    Buffer* notes = findBuffer("notes", true, 0);
    splitCurrentWindow(FALSE, 1);
    nextWindow(FALSE, 1);
    switchBuffer(notes);
    withReply(findScreen, "work");
    withReply(findScreen, "MAIN");
    createScreen("a-name-of-twenty-ch", notes);
    EXPECT_EQ(listScreens(FALSE, 1), TRUE);
    const Names expected = {
        "Screen         Buffers", "------         -------", "MAIN           main notes",
        "work           notes",   "a-name-of-twentnotes",
    };
    EXPECT_EQ(listing(), expected);
    EXPECT_TRUE(screenListBuffer->flags & BUFFER_INVISIBLE);
    EXPECT_EQ(firstWindow->buffer, screenListBuffer);
    // Listing again while the list is on display starts from an empty buffer;
    // the window that shows it now counts among MAIN's.
    EXPECT_EQ(listScreens(FALSE, 1), TRUE);
    Names again = expected;
    again[2] = "MAIN           [Screens] notes";
    EXPECT_EQ(listing(), again);
}

TEST_F(ScreenTest, ListScreensWrapsLongBufferLists)
{
    popflag = 0;
    // Two names of 31 characters fill the line to exactly 78 columns; a third wraps.
    std::string name(31, 'n');
    switchBuffer(findBuffer(name.c_str(), true, 0));
    splitCurrentWindow(FALSE, 1);
    splitCurrentWindow(FALSE, 1);
    listScreens(FALSE, 1);
    std::string full = "MAIN           " + name + " " + name;
    EXPECT_EQ(full.size(), 78u);
    EXPECT_EQ(listing(), (Names{"Screen         Buffers", "------         -------", full,
                                std::string(15, ' ') + name}));
}

} // namespace
} // namespace tovelin
