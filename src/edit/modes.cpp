/*
 * Turns a typed name into a colour or mode change. The four mode commands differ only in the two
 * flags they pass through askMode, which prompts and hands the reply to changeMode. That searches
 * the colour names before the mode names, and the index found is itself the colour number or the
 * mode's bit position. Window flags record what changed.
 */
#include "edit/modes.h"

#include <cstring>

#include "core/chars.h"
#include "core/records.h"
#include "display/message.h"
#include "input/prompt.h"

namespace tovelin
{

// The order is significant: a name's index is the number stored, so "RED" gives 1.
const char* const colourNames[COLOUR_COUNT] = {
    "BLACK", "RED",  "GREEN",  "YELLOW",  "BLUE",  "MAGENTA",  "CYAN",  "GREY",
    "GRAY",  "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};

// Matches whole names exactly, without abbreviations; since 0 is a valid index, a miss is -1.
static int findName(const char* const* names, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (strcmp(names[i], name) == 0)
            return i;
    return -1;
}

// A colour name sets the foreground when typed with a capital first letter, else the
// background; adding and deleting a colour do the same.
static void setColour(int colour, bool foreground, bool global)
{
    if (global) {
        if (foreground)
            globalForeground = colour;
        else
            globalBackground = colour;
    } else if (foreground) {
        currentWindow->foreground = (uint8_t)colour;
    } else {
        currentWindow->background = (uint8_t)colour;
    }
    currentWindow->flags |= WINDOW_COLOR;
}

int changeMode(char* reply, bool adding, bool global)
{
    // Must precede the upper-casing, which erases the difference: "Red" sets the foreground, "red"
    // the background.
    bool capital = *reply >= 'A' && *reply <= 'Z';
    upperString(reply);
    int colour = findName(colourNames, COLOUR_COUNT, reply);
    if (colour >= 0) {
        setColour(colour, capital, global);
        messageErase();
        return TRUE;
    }
    int mode = findName(modeNames, MODE_COUNT, reply);
    if (mode < 0) {
        messageWrite("No such mode!");
        return FALSE;
    }
    // Index 3 gives bit 8, so modeNames must keep the order of the MODE_ bits.
    uint16_t bit = (uint16_t)(1u << mode);
    uint16_t& modes = global ? globalModes : currentBuffer->modes;
    if (adding) {
        modes |= bit;
        // MODE_OVER and MODE_REP exclude each other: adding one clears the other, while deleting
        // one leaves the other alone.
        if (bit == MODE_OVER)
            modes &= (uint16_t)~MODE_REP;
        if (bit == MODE_REP)
            modes &= (uint16_t)~MODE_OVER;
    } else {
        modes &= (uint16_t)~bit;
    }
    if (!global)
        for (Window* w = firstScreen->firstWindow; w; w = w->next)
            w->flags |= WINDOW_MODE;
    messageErase();
    return TRUE;
}

static int askMode(bool adding, bool global)
{
    // The longest prompt, "Global mode to delete: ", takes 24 bytes with its terminator.
    char prompt[32];
    strcpy(prompt, global ? "Global mode to " : "Mode to ");
    strcat(prompt, adding ? "add: " : "delete: ");
    char reply[127];
    int status = readReply(prompt, reply, sizeof reply);
    if (status != TRUE)
        return status;
    return changeMode(reply, adding, global);
}

int addMode(int, int)
{
    return askMode(true, false);
}

int deleteMode(int, int)
{
    return askMode(false, false);
}

int addGlobalMode(int, int)
{
    return askMode(true, true);
}

int deleteGlobalMode(int, int)
{
    return askMode(false, true);
}

// Writes a typed text on the message line, percent signs and all, even while
// messages are switched off.
int writeMessage(int, int)
{
    char reply[127];
    int status = readReply("Message to write: ", reply, sizeof reply);
    if (status != TRUE)
        return status;
    // Room for the worst case: 126 percent signs double to 252 bytes plus the terminator.
    char doubled[2 * sizeof reply];
    char* out = doubled;
    for (const char* p = reply; *p; ++p) {
        if (*p == '%')
            *out++ = '%';
        *out++ = *p;
    }
    *out = '\0';
    messageForce(doubled);
    return TRUE;
}

} // namespace tovelin
