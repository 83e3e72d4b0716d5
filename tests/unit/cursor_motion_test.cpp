#include "terminal/motion.h"

#include <gtest/gtest.h>

#include <string>

namespace tovelin
{
namespace
{

const CursorMotions& XTERM = XTERM_MOTIONS;

// A terminal that can only address the cursor and return it to the margin.
const CursorMotions BARE = {"\x1b[%i%p1%d;%p2%dH", "", "\r"};

struct Case {
    const char* what;
    CursorPlace from;
    int row, column;
    const char* sent;
};

TEST(CursorMotionTest, TakesTheShortestSafeWay)
{
    // An 80 x 25 screen; a region of rows 0-22 is the text above a mode line.
    const Case cases[] = {
        {"from nowhere known", {-1, -1, 0, 24}, 4, 9, "\x1b[5;10H"},
        {"home from nowhere known", {-1, -1, 0, 24}, 0, 0, "\x1b[H"},
        {"already there", {4, 9, 0, 24}, 4, 9, ""},
        {"start of the next row", {3, 40, 0, 24}, 4, 0, "\r\n"},
        {"a few columns back", {5, 10, 0, 24}, 5, 7, "\b\b\b"},
        {"one column on", {5, 10, 0, 24}, 5, 11, "\x1b[C"},
        {"two rows down", {5, 10, 0, 24}, 7, 10, "\n\n"},
        {"far along the row", {5, 10, 0, 24}, 5, 60, "\x1b[61G"},
        // After the last column the cursor waits at the margin: a step back or
        // down from there lands elsewhere on different terminals.
        {"back from the margin", {3, 80, 0, 24}, 3, 78, "\x1b[79G"},
        {"next row from the margin", {3, 80, 0, 24}, 4, 0, "\r\n"},
        {"down from the margin", {3, 80, 0, 24}, 4, 79, "\x1b[80G\n"},
        // A newline at the region's bottom scrolls it, and relative moves stop
        // at its margins: none of them leaves or enters the region.
        {"out below the region", {22, 0, 0, 22}, 23, 0, "\x1b[24d"},
        {"far out below the region", {10, 0, 0, 22}, 24, 0, "\x1b[25d"},
        {"up into the region", {23, 5, 0, 22}, 22, 5, "\x1b[23d"},
        {"down inside the region", {20, 5, 0, 22}, 22, 5, "\n\n"},
        {"up above the region", {3, 5, 2, 22}, 1, 5, "\x1b[2d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorMotion(XTERM, c.from, c.row, c.column, 25, 80), c.sent) << c.what;
}

TEST(CursorMotionTest, ATerminalWithoutShortMotionsIsAddressed)
{
    EXPECT_EQ(cursorMotion(BARE, {5, 10, 0, 24}, 6, 0, 25, 80), "\x1b[7;1H");
    EXPECT_EQ(cursorMotion(BARE, {5, 10, 0, 24}, 5, 0, 25, 80), "\r");
    EXPECT_EQ(cursorMotion(BARE, {5, 80, 0, 24}, 5, 0, 25, 80), "\r");
    EXPECT_EQ(cursorMotion(BARE, {-1, -1, 0, 24}, 0, 0, 25, 80), "\x1b[1;1H");
}

} // namespace
} // namespace tovelin
