#include <algorithm>

#include "core/records.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace tovelin
{

// Until the windows follow the size, only the terminal's dimensions do.
void displayResize(int lastRow, int columns)
{
    term.lastRow = (int16_t)lastRow;
    term.columns = (int16_t)columns;
    term.maxLastRow = std::max(term.maxLastRow, term.lastRow);
    term.maxColumns = std::max(term.maxColumns, term.columns);
    term.shiftMargin = (int16_t)(columns / 10);
    term.shiftStep = (int16_t)(columns - 2 * (columns / 10));
    screenGarbage = true;
}

} // namespace tovelin
