#include "view/display_commands.h"

#include "core/records.h"
#include "display/display.h"
#include "display/message.h"

namespace tovelin
{

int updateScreen(int, int)
{
    update(true);
    return TRUE;
}

// Puts dot's line on row n of the window (from the bottom when negative, centred for 0).
int redrawDisplay(int f, int n)
{
    currentWindow->forceRow = f ? (int8_t)n : 0;
    currentWindow->flags |= WINDOW_FORCE;
    return TRUE;
}

int clearAndRedraw(int f, int)
{
    if (f) {
        currentWindow->forceRow = 0;
        currentWindow->flags |= WINDOW_FORCE;
    } else {
        screenGarbage = true;
    }
    return TRUE;
}

int clearMessageLine(int, int)
{
    messageForce("");
    return TRUE;
}

} // namespace tovelin
