#include "terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "terminal/keydecode.h"
#include "terminal/motion.h"
#include "terminal/signals.h"
#include "terminal/terminal.h"

// terminfo comes last: its header defines macros with everyday names.
#include <term.h>
#undef columns
#undef lines
#undef TRUE
#undef FALSE
#undef buttons
#undef bell

namespace tovelin
{

namespace
{

// The terminal's control strings, from terminfo or the built-in xterm set.
struct Capabilities {
    std::string eraseLine;   // el
    std::string eraseScreen; // ed
    std::string plain;       // sgr0
    std::string reverse;     // rev
    std::string bold;
    std::string underline;    // smul
    std::string setaf, setab; // with their parameter, for the 256 colours
    std::string bell;
    std::string keypadOn, keypadOff;
    std::string alternateOn, alternateOff;
    std::string foreground[16], background[16]; // setaf, setab for each editor colour
    // setaf and setab of the 256, made the first time each is wanted.
    std::string foreground256[256], background256[256];
    bool boldBright[16] = {}; // colour shown as its base colour in bold
    bool colours = false;
    bool backgroundErase = false; // bce: erasing paints the current background
    bool bottomRightScrolls = false;
    bool mouse = false;
    std::string scrollRegion;   // csr, with parameters
    std::string scrollUp;       // ind: the region's text moves up a row
    std::string scrollDown;     // ri: the region's text moves down a row
    std::string scrollUpMany;   // indn: up by its parameter's rows
    std::string scrollDownMany; // rin: down by its parameter's rows
    CursorMotions motions;      // cup and the shorter ways it is compared with
};

Capabilities caps;
bool capabilitiesLoaded = false;

int inFd = 0;
int outFd = 1;
bool screenOpen = false;
bool keyboardRaw = false;
bool savedModesValid = false;
struct termios savedModes;

std::string output; // collected since the last flush

// Bracketed paste: the terminal marks pasted text, which is then inserted as it is.
const char PASTE_ON[] = "\x1b[?2004h";
const char PASTE_OFF[] = "\x1b[?2004l";

int ttyRows = 24; // the terminal's real size
int ttyColumns = 80;

int outRow = 0; // output position, in the editor's coordinates
int outColumn = 0;
// Where the terminal's cursor is (a row of -1 when not known) and the scroll
// region it has, kept between scrolls of the same rows: setting it costs bytes.
CursorPlace cursor;
inline int& cursorRow = cursor.row;
inline int& cursorColumn = cursor.column;

// Video attributes: the ones asked for and the ones the terminal shows.
struct Attributes {
    bool reverse;
    int foreground;
    int background;
    int style; // STYLE_COLOUR, STYLE_BOLD, STYLE_UNDERLINE
    bool operator==(const Attributes&) const = default;
};
Attributes wanted = {false, 7, 0, 0};
Attributes shown = {false, 7, 0, 0};
bool shownKnown = false;

bool terminalUtf8 = false; // the terminal takes and sends UTF-8
int mouseModeShown = MOUSE_NONE;

KeyDecoder decoder;
std::string decoded; // protocol bytes not yet returned by getChar
size_t decodedPosition = 0;

// What a crash handler writes to put the terminal back; fixed storage, filled at open.
char restoreSequence[256];
size_t restoreLength = 0;

// Appends a terminfo string, leaving out its padding ("$<5>").
void appendCapability(std::string& to, const char* s)
{
    if (!s)
        return;
    while (*s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = strchr(s, '>');
            if (end) {
                s = end + 1;
                continue;
            }
        }
        to += *s++;
    }
}

std::string capability(const char* name)
{
    char* s = tigetstr(name);
    std::string out;
    if (s && s != (char*)-1)
        appendCapability(out, s);
    return out;
}

// Colours: the editor's colour numbers are the terminal's; 8 to 15 need a
// terminal of 16 colours, elsewhere they are the base colour in bold.
void loadColours(const std::string& setaf, const std::string& setab, int count, bool terminfo)
{
    caps.colours = count >= 8 && !setaf.empty() && !setab.empty();
    terminalColours = !caps.colours ? 0 : count >= 256 ? 256 : count >= 16 ? 16 : 8;
    caps.setaf = setaf;
    caps.setab = setab;
    for (int c = 0; c < 256; ++c) {
        caps.foreground256[c].clear();
        caps.background256[c].clear();
    }
    if (!caps.colours)
        return;
    for (int c = 0; c < 16; ++c) {
        int colour = c < 8 || count >= 16 ? c : c - 8;
        caps.boldBright[c] = colour != c;
        if (terminfo) {
            appendCapability(caps.foreground[c], tiparm(setaf.c_str(), colour));
            appendCapability(caps.background[c], tiparm(setab.c_str(), colour));
        } else {
            char buf[32];
            snprintf(buf, sizeof buf, "\x1b[%dm", colour < 8 ? 30 + colour : 82 + colour);
            caps.foreground[c] = buf;
            snprintf(buf, sizeof buf, "\x1b[%dm", colour < 8 ? 40 + colour : 92 + colour);
            caps.background[c] = buf;
        }
    }
}

// The set used when terminfo does not know the terminal: what xterm and
// every ANSI terminal emulator understand.
void loadBuiltInCapabilities()
{
    caps.eraseLine = "\x1b[K";
    caps.eraseScreen = "\x1b[J";
    caps.plain = "\x1b[m";
    caps.reverse = "\x1b[7m";
    caps.bold = "\x1b[1m";
    caps.underline = "\x1b[4m";
    caps.bell = "\a";
    caps.keypadOn = "\x1b[?1h\x1b=";
    caps.keypadOff = "\x1b[?1l\x1b>";
    caps.alternateOn = "\x1b[?1049h";
    caps.alternateOff = "\x1b[?1049l";
    caps.backgroundErase = true;
    caps.mouse = true;
    caps.scrollRegion = "\x1b[%i%p1%d;%p2%dr";
    caps.scrollUp = "\n";
    caps.scrollDown = "\x1bM";
    caps.scrollUpMany = "\x1b[%p1%dS";
    caps.scrollDownMany = "\x1b[%p1%dT";
    caps.motions = XTERM_MOTIONS;
    loadColours("\x1b[3%p1%dm", "\x1b[4%p1%dm", 8, false);
}

// Refuses a terminal that cannot place the cursor, before anything was changed.
void loadCapabilities()
{
    const char* name = getenv("TERM");
    int status = 0;
    if (!name || !*name || setupterm(name, outFd, &status) != 0) {
        loadBuiltInCapabilities();
        return;
    }
    caps.motions.address = capability("cup");
    if (caps.motions.address.empty()) {
        fprintf(stderr, "tovelin: the terminal \"%s\" cannot place the cursor\n", name);
        exit(1);
    }
    caps.eraseLine = capability("el");
    caps.eraseScreen = capability("ed");
    caps.plain = capability("sgr0");
    caps.reverse = capability("rev");
    if (caps.reverse.empty())
        caps.reverse = capability("smso");
    caps.bold = capability("bold");
    caps.underline = capability("smul");
    caps.bell = capability("bel");
    caps.keypadOn = capability("smkx");
    caps.keypadOff = capability("rmkx");
    caps.alternateOn = capability("smcup");
    caps.alternateOff = capability("rmcup");
    caps.backgroundErase = tigetflag("bce") > 0;
    caps.scrollRegion = capability("csr");
    caps.scrollUp = capability("ind");
    caps.scrollDown = capability("ri");
    caps.scrollUpMany = capability("indn");
    caps.scrollDownMany = capability("rin");
    caps.motions.home = capability("home");
    caps.motions.carriageReturn = capability("cr");
    caps.motions.down1 = capability("cud1");
    caps.motions.up1 = capability("cuu1");
    caps.motions.forward1 = capability("cuf1");
    caps.motions.back1 = capability("cub1");
    caps.motions.down = capability("cud");
    caps.motions.up = capability("cuu");
    caps.motions.forward = capability("cuf");
    caps.motions.back = capability("cub");
    caps.motions.column = capability("hpa");
    caps.motions.row = capability("vpa");
    caps.bottomRightScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    // The linux console names a mouse in terminfo but does not speak the SGR protocol.
    caps.mouse = !capability("kmous").empty() && strncmp(name, "linux", 5) != 0;
    loadColours(capability("setaf"), capability("setab"), tigetnum("colors"), true);
}

void writeOut(const char* s, size_t n)
{
    while (n > 0) {
        ssize_t done = write(outFd, s, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && errno == EAGAIN) {
            struct pollfd p = {outFd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (done <= 0)
            return; // the terminal is gone: nothing more can be shown
        s += done;
        n -= (size_t)done;
    }
}

void sendOutput()
{
    if (!output.empty())
        writeOut(output.data(), output.size());
    output.clear();
}

void moveTerminalCursor(int row, int column)
{
    output += cursorMotion(caps.motions, cursor, row, column, ttyRows, ttyColumns);
    cursorRow = row;
    cursorColumn = column;
}

// The terminal's full-screen region, for a crash handler to give back: fixed
// storage, its length 0 while it is being written.
char fullRegionSequence[64];
volatile sig_atomic_t fullRegionLength = 0;

void noteFullRegion()
{
    fullRegionLength = 0;
    std::string s = filledCapability(caps.scrollRegion, 0, ttyRows - 1);
    if (s.size() > sizeof fullRegionSequence)
        return;
    memcpy(fullRegionSequence, s.data(), s.size());
    fullRegionLength = (sig_atomic_t)s.size();
}

// Sets the scroll region to rows top to bottom, unless it is so already;
// `always` sends it anyway, for a terminal whose region is not known.
void setScrollRegion(int top, int bottom, bool always = false)
{
    if (caps.scrollRegion.empty())
        return;
    if (!always && cursor.regionTop == top && cursor.regionBottom == bottom)
        return;
    output += filledCapability(caps.scrollRegion, top, bottom);
    cursor.regionTop = top;
    cursor.regionBottom = bottom;
    cursorRow = cursorColumn = -1; // setting the region may move the cursor home
}

// Where the cursor is after text that ended at `column` of its row: at the
// margin when that was the last column, unless the terminal wrapped at once.
void cursorAfterText(int column)
{
    cursorColumn = column;
    if (column > ttyColumns || (column == ttyColumns && caps.bottomRightScrolls))
        cursorRow = cursorColumn = -1;
}

// The pair the editor starts with, grey on black, is shown in the terminal's
// own colours, so that the editor looks like the rest of the user's terminal
// until colours are asked for.
bool defaultColours(const Attributes& a)
{
    return !caps.colours || (a.foreground == 7 && a.background == 0);
}

// The colour of the 16 (of the 8 when count is 8) nearest to colour c of the
// 256; black is left out of a text colour, which stands on the window's black.
// The first 16 are their own: on 8 colours the tables show 8 to 15 as the
// base colour, a text colour in bold.
int nearestColour(int c, int count, bool background)
{
    static const int rgb16[16][3] = {
        {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238}, {205, 0, 205},
        {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    if (c < 16)
        return c;
    int first = background ? 0 : 1;
    int r, g, b;
    if (c >= 232) {
        r = g = b = 8 + 10 * (c - 232);
    } else {
        static const int level[6] = {0, 95, 135, 175, 215, 255};
        int k = c - 16;
        r = level[k / 36];
        g = level[k / 6 % 6];
        b = level[k % 6];
    }
    int best = 7;
    long bestDistance = -1;
    for (int k = first; k < (count >= 16 ? 16 : 8); ++k) {
        long dr = r - rgb16[k][0], dg = g - rgb16[k][1], db = b - rgb16[k][2];
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

void showStyle(int style)
{
    if (style & STYLE_BOLD)
        output += caps.bold;
    if (style & STYLE_UNDERLINE)
        output += caps.underline;
    if (!caps.colours)
        return;
    if (style & STYLE_COLOUR) {
        int colour = style & 0xFF;
        if (terminalColours >= 256) {
            std::string& made = caps.foreground256[colour];
            if (made.empty())
                appendCapability(made, tiparm(caps.setaf.c_str(), colour));
            output += made;
        } else {
            int mapped = nearestColour(colour, terminalColours, false);
            if (caps.boldBright[mapped])
                output += caps.bold;
            output += caps.foreground[mapped];
        }
    }
    if (style & STYLE_BACKGROUND) {
        int colour = (style >> 16) & 0xFF;
        if (terminalColours >= 256) {
            std::string& made = caps.background256[colour];
            if (made.empty())
                appendCapability(made, tiparm(caps.setab.c_str(), colour));
            output += made;
        } else {
            output += caps.background[nearestColour(colour, terminalColours, true)];
        }
    }
}

void showAttributes(const Attributes& a)
{
    if (shownKnown && a == shown)
        return;
    // Over plain text the new attributes are only added.
    bool plainShown = shownKnown && !shown.reverse && defaultColours(shown) && shown.style == 0;
    if (!plainShown)
        output += caps.plain;
    if (a.reverse)
        output += caps.reverse;
    if (!defaultColours(a)) {
        if (caps.boldBright[a.foreground])
            output += caps.bold;
        output += caps.foreground[a.foreground];
        output += caps.background[a.background];
    }
    if (a.style)
        showStyle(a.style);
    shown = a;
    shownKnown = true;
}

// Whether erasing with the terminal's own commands paints what a written blank would.
bool eraseMatchesBlanks(const Attributes& a)
{
    return !a.reverse && (caps.backgroundErase || defaultColours(a));
}

// The text of glyph g (a byte, a code point or a cluster), never a control
// for the terminal; a terminal that takes no UTF-8 gets "?" in each column of
// a character it cannot show.
void appendGlyph(Glyph g)
{
    int c = (int)(g & GLYPH_VALUE);
    if (g & GLYPH_CLUSTER) {
        if (terminalUtf8)
            appendGlyphText(g, output);
        else
            output.append((size_t)glyphWidth(g), '?');
    } else if (c < 0x20 || c == 0x7F) {
        output += '?';
    } else if (c < 0x80) {
        output += (char)c;
    } else if (c < 0xA0) {
        output += terminalUtf8 ? "\xEF\xBF\xBD" : "?";
    } else if (terminalUtf8) {
        appendGlyphText(g, output);
    } else if (c <= 0xFF) {
        output += (char)c;
    } else {
        output.append((size_t)glyphWidth(g), '?');
    }
}

bool onTerminal(int row, int column)
{
    return row >= 0 && row < ttyRows && column >= 0 && column < ttyColumns;
}

// Writes glyph c at the output position, if that lies on the terminal.
void writeCell(Glyph c)
{
    int row = outRow + term.rowOrigin;
    int column = outColumn + term.columnOrigin;
    if (!onTerminal(row, column))
        return;
    if (caps.bottomRightScrolls && row == ttyRows - 1 && column == ttyColumns - 1)
        return;
    // Never the terminal's own wrap from a full row into the next, though it
    // would save a move: the terminal would take the two rows for one line,
    // and a selection or copy of them in it (xterm, tmux) would join them.
    moveTerminalCursor(row, column);
    showAttributes(wanted);
    appendGlyph(c);
    cursorAfterText(column + glyphWidth(c));
}

// Blanks columns from `from` of terminal row `row` to the end of the editor's row.
void eraseRow(int row, int from, const Attributes& a)
{
    if (row < 0 || row >= ttyRows)
        return;
    int end = std::min(ttyColumns, term.columnOrigin + term.columns);
    from = std::max(from, 0);
    if (from >= end)
        return;
    moveTerminalCursor(row, from);
    showAttributes(a);
    if (end == ttyColumns && eraseMatchesBlanks(a) && !caps.eraseLine.empty()) {
        output += caps.eraseLine;
        return;
    }
    if (caps.bottomRightScrolls && row == ttyRows - 1)
        --end;
    output.append((size_t)std::max(0, end - from), ' ');
    cursorAfterText(end);
}

// The editor's size for a terminal of rows by cols: window rows are 8-bit.
void setEditorSize(int rows, int cols, int16_t& lastRow, int16_t& columns)
{
    lastRow = (int16_t)(std::clamp(rows, 3, 255) - 1);
    columns = (int16_t)std::clamp(cols, 10, 999);
}

// Reads the terminal's size; true when it differs from what was known.
bool readTerminalSize()
{
    struct winsize size;
    int rows = ttyRows;
    int cols = ttyColumns;
    if (ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    }
    bool changed = rows != ttyRows || cols != ttyColumns;
    ttyRows = rows;
    ttyColumns = cols;
    noteFullRegion();
    return changed;
}

// Tells the editor the terminal's size just read (when resized), and whether
// the whole screen must be drawn again.
static void redrawForTerminal(bool resized, bool redraw)
{
    bool waitingOnMessageLine = outRow == term.lastRow;
    int16_t lastRow = term.lastRow, columns = term.columns;
    if (resized)
        setEditorSize(ttyRows, ttyColumns, lastRow, columns);
    if (redrawTerminal)
        redrawTerminal(resized, redraw, lastRow, columns, waitingOnMessageLine);
}

// Follows a change of the terminal's size: the screen images and windows are
// refitted and the whole screen is drawn again. While the terminal is handed
// over nothing is drawn; the size is looked at again when the screen opens.
void followResize(bool redrawAnyway)
{
    if (!screenOpen)
        return;
    bool changed = readTerminalSize();
    if (changed || redrawAnyway) {
        // A terminal sets its region to the new size, or keeps the old one.
        setScrollRegion(0, ttyRows - 1, true);
        cursorRow = cursorColumn = -1;
        shownKnown = false;
        redrawForTerminal(changed, true);
    }
}

void buildRestoreSequence()
{
    std::string s = caps.plain;
    if (caps.mouse)
        s += "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
    s += PASTE_OFF;
    s += caps.keypadOff;
    s += caps.alternateOff;
    restoreLength = std::min(s.size(), sizeof restoreSequence);
    memcpy(restoreSequence, s.data(), restoreLength);
}

// Async-signal-safe: only write and tcsetattr.
void emergencyRestore()
{
    if (screenOpen && fullRegionLength > 0)
        (void)!write(outFd, fullRegionSequence, (size_t)fullRegionLength);
    if (screenOpen)
        (void)!write(outFd, restoreSequence, restoreLength);
    if (keyboardRaw)
        tcsetattr(inFd, TCSANOW, &savedModes);
}

void ttyClose();
void ttyKeyboardClose();

void restoreAtExit()
{
    ttyClose();
    ttyKeyboardClose();
}

void openScreen()
{
    if (screenOpen)
        return;
    if (!isatty(outFd)) {
        int fd = open("/dev/tty", O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            outFd = fd;
    }
    if (!capabilitiesLoaded) {
        loadCapabilities();
        capabilitiesLoaded = true;
        buildRestoreSequence();
        terminalUtf8 = localeIsUtf8();
        readTerminalSize();
        setEditorSize(ttyRows, ttyColumns, term.lastRow, term.columns);
        term.maxLastRow = term.lastRow;
        term.maxColumns = term.columns;
        installSignalHandlers(emergencyRestore);
        atexit(restoreAtExit);
    }
    output += caps.alternateOn;
    output += caps.keypadOn;
    output += PASTE_ON;
    output += caps.plain;
    mouseModeShown = MOUSE_NONE; // switched on by the key read, as $msflag says
    cursor = {-1, -1, 0, ttyRows - 1};
    shownKnown = false;
    wanted.reverse = false;
    reverseAvailable = 1;
    screenOpen = true;
    sendOutput();
}

// Takes the terminal (back): a program that had it may have seen the size
// change in its own process group, where the editor got no word of it.
void ttyOpen()
{
    bool reopening = capabilitiesLoaded;
    openScreen();
    bool resized = reopening && readTerminalSize();
    // Whatever had the terminal may have left a region of its own.
    setScrollRegion(0, ttyRows - 1, true);
    if (resized)
        redrawForTerminal(true, false);
}

void ttyClose()
{
    if (!screenOpen)
        return;
    setScrollRegion(0, ttyRows - 1);
    output += caps.plain;
    if (mouseModeShown != MOUSE_NONE)
        output += "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
    mouseModeShown = MOUSE_NONE;
    output += PASTE_OFF;
    output += caps.keypadOff;
    output += caps.alternateOff;
    screenOpen = false;
    shownKnown = false;
    cursorRow = cursorColumn = -1;
    sendOutput();
}

void ttyKeyboardOpen()
{
    if (keyboardRaw)
        return;
    if (!savedModesValid) {
        if (tcgetattr(inFd, &savedModes) != 0)
            return;
        savedModesValid = true;
    }
    struct termios raw = savedModes;
    raw.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                               IXOFF | IXANY);
    raw.c_oflag &= ~(tcflag_t)OPOST;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(tcflag_t)(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed ahead are kept.
    if (tcsetattr(inFd, TCSANOW, &raw) == 0)
        keyboardRaw = true;
}

void ttyKeyboardClose()
{
    if (!keyboardRaw)
        return;
    tcsetattr(inFd, TCSANOW, &savedModes);
    keyboardRaw = false;
}

void ttyFlush()
{
    // While the terminal is handed over (a shell command's "[End]" waits for
    // its key) the cursor is where the other program left it.
    if (!screenOpen) {
        sendOutput();
        return;
    }
    int row = std::clamp(outRow + term.rowOrigin, 0, ttyRows - 1);
    int column = std::clamp(outColumn + term.columnOrigin, 0, ttyColumns - 1);
    moveTerminalCursor(row, column);
    sendOutput();
}

void ttyMoveCursor(int row, int column)
{
    outRow = row;
    outColumn = column;
}

void ttyPutChar(int c)
{
    if (c == '\r' || c == '\n')
        return;
    if (c == 8) {
        if (outColumn > 0)
            --outColumn;
        writeCell(' ');
        return;
    }
    writeCell((Glyph)c);
    outColumn += glyphWidth((Glyph)c);
}

void ttyEraseToEndOfLine()
{
    eraseRow(outRow + term.rowOrigin, outColumn + term.columnOrigin, wanted);
}

// Blanks to the end of the message line in the global colours.
void ttyEraseToEndOfPage()
{
    Attributes a = {false, globalForeground & 15, globalBackground & 15, 0};
    int row = outRow + term.rowOrigin;
    int lastRow = term.lastRow + term.rowOrigin;
    bool wholeWidth = term.columnOrigin == 0 && term.columns >= ttyColumns;
    if (wholeWidth && lastRow >= ttyRows - 1 && eraseMatchesBlanks(a) &&
        !caps.eraseScreen.empty() && onTerminal(row, outColumn)) {
        moveTerminalCursor(row, outColumn);
        showAttributes(a);
        output += caps.eraseScreen;
        return;
    }
    eraseRow(row, outColumn + term.columnOrigin, a);
    for (int r = row + 1; r <= lastRow && r < ttyRows; ++r)
        eraseRow(r, term.columnOrigin, a);
}

// Scrolls inside a scroll region: the text moves with one control string a
// row, instead of being sent again. The region stays set for the next scroll
// of the same rows, and is given back whole before the terminal is.
bool ttyScrollRows(int top, int bottom, int count)
{
    Attributes plain = {false, globalForeground & 15, globalBackground & 15};
    const std::string& step = count > 0 ? caps.scrollUp : caps.scrollDown;
    top += term.rowOrigin;
    bottom += term.rowOrigin;
    if (caps.scrollRegion.empty() || step.empty() || !eraseMatchesBlanks(plain) ||
        term.columnOrigin != 0 || term.columns < ttyColumns || top < 0 || bottom >= ttyRows ||
        top >= bottom)
        return false;
    showAttributes(plain);
    setScrollRegion(top, bottom);
    moveTerminalCursor(count > 0 ? bottom : top, 0);
    int n = count > 0 ? count : -count;
    std::string many;
    const std::string& manyCap = count > 0 ? caps.scrollUpMany : caps.scrollDownMany;
    if (n > 1)
        many = filledCapability(manyCap, n);
    if (!many.empty() && many.size() < step.size() * (size_t)n)
        output += many;
    else
        for (; n > 0; --n)
            output += step;
    // There a character in the region's last cell would scroll it.
    if (caps.bottomRightScrolls)
        setScrollRegion(0, ttyRows - 1);
    return true;
}

void ttyBeep()
{
    output += caps.bell.empty() ? "\a" : caps.bell;
}

void ttySetReverse(int on)
{
    wanted.reverse = on != 0;
}

// The terminal's size is the user's to change; no named resolutions here.
int ttySetResolution(const char*)
{
    return FALSE;
}

void ttySetStyle(int style)
{
    wanted.style = style;
}

void ttySetForeground(int colour)
{
    wanted.foreground = colour & 15;
}

void ttySetBackground(int colour)
{
    wanted.background = colour & 15;
}

void ttySetPalette(const char*) {}

MouseReports mouseReportsWanted()
{
    if (!caps.mouse)
        return MOUSE_NONE;
    return mouseReportsFor(mouseEnabled, mouseMoveMode, mouseMovesAllowed);
}

// Asks the terminal for the mouse reports that are wanted now: buttons and
// drags (1000, 1002) in SGR form (1006), every movement (1003) only while moves
// are reported and a binding does something with a move no button makes,
// nothing while the mouse is off. Every movement reported would keep the
// terminal's own selection (with Shift) from working smoothly, for nothing.
void showMouseMode()
{
    MouseReports want = screenOpen ? mouseReportsWanted() : MOUSE_NONE;
    if (want == MOUSE_BUTTONS_AND_MOVES && !(mouseMovesBound && mouseMovesBound()))
        want = MOUSE_BUTTONS;
    if (want == mouseModeShown)
        return;
    if (want == MOUSE_NONE)
        output += "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
    else if (want == MOUSE_BUTTONS)
        output += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    else
        output += "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
    mouseModeShown = want;
}

// Acts on the signals that arrived: the handlers only noted them.
void actOnSignals()
{
    int signals = takePendingSignals();
    if (signals & SIGNAL_HANGUP)
        endAfterHangup();
    if (signals & SIGNAL_SUSPEND) {
        bool wasOpen = screenOpen;
        bool wasRaw = keyboardRaw;
        ttyClose();
        ttyKeyboardClose();
        stopForSuspend();
        if (wasRaw)
            ttyKeyboardOpen();
        if (wasOpen)
            openScreen();
        signals |= takePendingSignals() | SIGNAL_CONTINUE;
    } else if (signals & SIGNAL_CONTINUE) {
        // Stopped and continued from outside: whatever ran meanwhile may have
        // changed the modes, so set them again.
        if (keyboardRaw) {
            ttyKeyboardClose();
            ttyKeyboardOpen();
        }
        if (screenOpen) {
            output += caps.keypadOn;
            output += PASTE_ON;
            mouseModeShown = MOUSE_NONE;
            output += "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
        }
    }
    if (signals & (SIGNAL_RESIZE | SIGNAL_CONTINUE))
        followResize((signals & SIGNAL_CONTINUE) != 0);
}

// Reads what the terminal sent and decodes it; false when the terminal is gone.
bool readInput()
{
    char block[4096];
    ssize_t got = read(inFd, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (got <= 0)
        return false;
    decoder.pending.append(block, (size_t)got);
    return true;
}

int ttyGetChar()
{
    for (;;) {
        if (decodedPosition < decoded.size())
            return (unsigned char)decoded[decodedPosition++];
        decoded.clear();
        decodedPosition = 0;
        // 8-bit text on a UTF-8 terminal takes the characters U+0080-U+00FF as
        // their bytes; UTF-8 text takes every byte as it comes.
        decoder.utf8 = terminalUtf8 && !utf8;
        if (decodeKeys(decoder, decoded, false, mouseReportsWanted()))
            continue;
        actOnSignals();
        showMouseMode();
        ttyFlush();
        struct pollfd p[2] = {{inFd, POLLIN, 0}, {signalWakeDescriptor(), POLLIN, 0}};
        decoder.escapeWait = escapeWaitMilliseconds;
        int timeout = decoderWaiting(decoder) ? decoderWaitMilliseconds(decoder) : -1;
        int ready = poll(p, p[1].fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 || (ready > 0 && !p[0].revents))
            continue; // a signal: acted on at the top
        if (ready == 0) {
            decodeKeys(decoder, decoded, true, mouseReportsWanted());
            continue;
        }
        if (!readInput())
            endAfterHangup(); // the terminal went away: as if it had hung up
    }
}

// Inside GNU screen the sequence goes through screen's pass-through; tmux
// takes OSC 52 itself.
void ttySetClipboard(const std::string& text)
{
    ClipboardRoute route = clipboardRoute(getenv("TERM"), getenv("TMUX"), getenv("STY"));
    if (route != CLIPBOARD_THROUGH_SCREEN)
        output += clipboardSequence(text, false);
    if (route != CLIPBOARD_PLAIN)
        output += clipboardSequence(text, true);
    sendOutput();
}

// Bytes already read count as waiting, so does an incomplete sequence.

bool ttyTypeahead()
{
    if (decodedPosition < decoded.size() || !decoder.pending.empty())
        return true;
    struct pollfd p = {inFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Takes in what the keyboard sent meanwhile; an abort key among it is taken
// with everything typed before it, which was typed for the work it stops.
bool ttyAbortPending(int byte)
{
    struct pollfd p = {inFd, POLLIN, 0};
    while (decoder.pending.size() < (1u << 16) && poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
        if (!readInput())
            break;
    size_t at = decoder.pending.find((char)byte);
    if (at == std::string::npos)
        return false;
    decoder.pending.erase(0, at + 1);
    return true;
}

} // namespace

void ttyCursorPosition(int& row, int& column)
{
    row = outRow;
    column = outColumn;
}

void useTtyTerminal()
{
    term.open = ttyOpen;
    term.close = ttyClose;
    term.keyboardOpen = ttyKeyboardOpen;
    term.keyboardClose = ttyKeyboardClose;
    term.getChar = ttyGetChar;
    term.putChar = ttyPutChar;
    term.flush = ttyFlush;
    term.moveCursor = ttyMoveCursor;
    term.eraseToEndOfLine = ttyEraseToEndOfLine;
    term.eraseToEndOfPage = ttyEraseToEndOfPage;
    term.clearDesk = ttyEraseToEndOfPage;
    term.beep = ttyBeep;
    term.setReverse = ttySetReverse;
    term.setResolution = ttySetResolution;
    term.setForeground = ttySetForeground;
    term.setBackground = ttySetBackground;
    terminalTypeahead = ttyTypeahead;
    terminalSetStyle = ttySetStyle;
    terminalAbortPending = ttyAbortPending;
    terminalSetPalette = ttySetPalette;
    terminalSetClipboard = ttySetClipboard;
    terminalScrollRows = ttyScrollRows;
}

} // namespace tovelin
