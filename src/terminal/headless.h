// The headless driver: an in-memory screen grid for scripted use and tests.
// Input comes from standard input; messages are copied to standard error;
// the final screen goes to the file named by TOVELIN_SCREEN, and the cursor
// and each cell's colours and reverse video to the file named by TOVELIN_CELLS.
#pragma once

#include <string>
#include <vector>

namespace tovelin
{

void useHeadlessTerminal();

// The grid as it stands, one string per row with trailing blanks removed.
std::vector<std::string> headlessScreenRows();

// Gives the grid a new size, as a terminal window resized by its user.
void headlessResize(int rows, int columns);

// Rows of the grid with 'R' where a cell shows reverse video, blanks elsewhere (trailing removed).
std::vector<std::string> headlessReverseRows();

// The style of each cell of a row (STYLE_COLOUR with its colour, STYLE_BOLD ...; 0 plain).
std::vector<int> headlessRowStyles(int row);

// What the editor asked the driver to send, with the bytes an ANSI terminal would get.
struct HeadlessOutput {
    long characters;
    long cursorMoves;
    long erases;
    long bytes;
};
extern HeadlessOutput headlessOutput; // tests reset it to measure one step

// What the editor last sent to the clipboard, which a headless screen keeps.
extern std::string headlessClipboard;

// Writes the grid's text to the file named by TOVELIN_SCREEN and the cursor and
// the cells' attributes to the file named by TOVELIN_CELLS, each if set.
void headlessWriteScreenFile();

// Feeds input from a string instead of standard input (in-process tests);
// the bytes are taken as already decoded, in the input byte protocol.
void headlessSetInput(const std::string& bytes);

} // namespace tovelin
