#include "terminal/motion.h"

#include <cstdlib>

// terminfo comes last: its header defines macros with everyday names.
#include <term.h>
#undef columns
#undef lines

namespace tovelin
{

const CursorMotions XTERM_MOTIONS = {"\x1b[%i%p1%d;%p2%dH",
                                     "\x1b[H",
                                     "\r",
                                     "\n",
                                     "\x1b[A",
                                     "\x1b[C",
                                     "\b",
                                     "\x1b[%p1%dB",
                                     "\x1b[%p1%dA",
                                     "\x1b[%p1%dC",
                                     "\x1b[%p1%dD",
                                     "\x1b[%i%p1%dG",
                                     "\x1b[%i%p1%dd"};

std::string filledCapability(const std::string& capability, int first, int second)
{
    if (capability.empty())
        return {};
    const char* filled = tiparm(capability.c_str(), first, second);
    return filled ? filled : std::string();
}

namespace
{

constexpr int MOST_REPEATED_STEPS = 8; // single steps worth sending one after another

// Keeps the candidate when it is the first or shorter than the best so far.
void keepShorter(std::string& best, bool& found, std::string candidate)
{
    if (!found || candidate.size() < best.size()) {
        best = std::move(candidate);
        found = true;
    }
}

// `count` steps of a motion: the single step repeated or the counted form.
std::string steps(const std::string& single, const std::string& counted, int count)
{
    std::string best;
    bool found = false;
    if (!single.empty() && count <= MOST_REPEATED_STEPS) {
        std::string repeated;
        for (int k = 0; k < count; ++k)
            repeated += single;
        keepShorter(best, found, std::move(repeated));
    }
    if (!counted.empty())
        keepShorter(best, found, filledCapability(counted, count));
    return found ? best : std::string();
}

// Ways along the row; the first that is empty means staying in the column.
// From the margin only a carriage return or an absolute move is sure.
std::string horizontal(const CursorMotions& m, int from, int to, bool atMargin, bool& possible)
{
    std::string best;
    bool found = false;
    if (from == to && !atMargin) {
        possible = true;
        return {};
    }
    if (!m.carriageReturn.empty()) {
        if (to == 0)
            keepShorter(best, found, m.carriageReturn);
        else if (std::string along = steps(m.forward1, m.forward, to); !along.empty())
            keepShorter(best, found, m.carriageReturn + along);
    }
    if (!m.column.empty())
        keepShorter(best, found, filledCapability(m.column, to));
    if (!atMargin && to > from) {
        if (std::string along = steps(m.forward1, m.forward, to - from); !along.empty())
            keepShorter(best, found, std::move(along));
    }
    if (!atMargin && to < from) {
        if (std::string back = steps(m.back1, m.back, from - to); !back.empty())
            keepShorter(best, found, std::move(back));
    }
    possible = found;
    return best;
}

// Which side of the scroll region a row is on: above it, in it or below it.
int side(const CursorPlace& place, int row)
{
    return row < place.regionTop ? 0 : row <= place.regionBottom ? 1 : 2;
}

std::string vertical(const CursorMotions& m, const CursorPlace& from, int to, bool& possible)
{
    possible = true;
    if (from.row == to)
        return {};
    std::string best;
    bool found = false;
    if (!m.row.empty())
        keepShorter(best, found, filledCapability(m.row, to));
    if (side(from, from.row) == side(from, to)) {
        std::string relative = to > from.row ? steps(m.down1, m.down, to - from.row)
                                             : steps(m.up1, m.up, from.row - to);
        if (!relative.empty())
            keepShorter(best, found, std::move(relative));
    }
    possible = found;
    return best;
}

} // namespace

std::string cursorMotion(const CursorMotions& m, const CursorPlace& from, int row, int column,
                         int screenRows, int screenColumns)
{
    bool known =
        from.row >= 0 && from.column >= 0 && from.row < screenRows && from.column <= screenColumns;
    bool atMargin = known && from.column >= screenColumns;
    if (known && !atMargin && from.row == row && from.column == column)
        return {};
    std::string best = filledCapability(m.address, row, column);
    if (row == 0 && column == 0 && !m.home.empty() && m.home.size() < best.size())
        best = m.home;
    if (!known)
        return best;
    bool alongPossible = false, upDownPossible = false;
    std::string along = horizontal(m, from.column, column, atMargin, alongPossible);
    std::string upDown = vertical(m, from, row, upDownPossible);
    // The row's way follows the column's: from the margin the column's way comes first.
    if (alongPossible && upDownPossible && along.size() + upDown.size() < best.size())
        best = along + upDown;
    return best;
}

} // namespace tovelin
