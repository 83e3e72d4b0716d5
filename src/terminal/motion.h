// The cursor motions of a terminal and the choice of the shortest way from
// where its cursor stands to where it must go. Keeps no terminal state: the
// tty driver knows the cursor and the scroll region and sends what comes back.
#pragma once

#include <string>

namespace tovelin
{

// A terminal's motion strings (terminfo templates); empty where it has none.
struct CursorMotions {
    std::string address;                     // cup: to a row and column
    std::string home;                        // to the top left
    std::string carriageReturn;              // cr
    std::string down1, up1, forward1, back1; // cud1, cuu1, cuf1, cub1
    std::string down, up, forward, back;     // cud, cuu, cuf, cub: by their parameter
    std::string column, row;                 // hpa, vpa: along the row, along the column
};

// The motions of an xterm, as its terminfo entry gives them: the driver's own
// when the terminal has no terminfo entry.
extern const CursorMotions XTERM_MOTIONS;

// Where the cursor stands, with the scroll region it moves in. A row or
// column below 0 is not known. After a character in the last column the
// cursor waits at the margin (column == the screen's columns): a carriage
// return or an absolute move takes it on, as from the last column.
struct CursorPlace {
    int row = -1;
    int column = -1;
    int regionTop = 0; // the scroll region's rows, both inside it
    int regionBottom = 0;
};

// The shortest string of the terminal's motions that takes the cursor from
// `from` to (row, column) of a screen of the size; empty when it is there.
// Relative vertical motions stop at the region's margins and a newline at
// its bottom scrolls it, so none of them leaves or enters the region.
std::string cursorMotion(const CursorMotions& motions, const CursorPlace& from, int row, int column,
                         int screenRows, int screenColumns);

// A parameterized capability filled with its parameters; empty when it is.
std::string filledCapability(const std::string& capability, int first, int second = 0);

} // namespace tovelin
