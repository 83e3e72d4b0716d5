/*
 * Gives macros their $ variables through one sorted table that says how each is read and assigned.
 * A row either points at a setting, whose kind selects the conversion to and from text, or names a
 * pair of functions for values that must be computed or need work when they change. Names are
 * turned into row numbers by a binary search, and both reading and assigning then go by the row
 * number. Results are often pointers into shared buffers, so a caller must copy one before it
 * reads the next.
 */
#include "macro/variables.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/chars.h"
#include "core/columns.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/records.h"
#include "core/undo.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "edit/editing.h"
#include "edit/kill_commands.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "file/fileio.h"
#include "file/files.h"
#include "file/journal.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keys.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/values.h"
#include "mouse/mouse.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "syntax/highlight.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{

// The names palette and savedCommandFlags below are references into this object.
VariablesState variablesState;

namespace
{

char (&palette)[PALETTE_SIZE] = variablesState.palette;

// The text that $kill, $sres and $time build.
char built[RESULT_SIZE];

// Filled when $target is read and put back when it is assigned.
uint16_t& savedCommandFlags = variablesState.savedCommandFlags;

// The text shows 16 bits, so 40000 reads as -25536, and it lies in the static buffer of longText
// until the next number is made. Values that can outgrow 16 bits, such as line numbers, use
// longText directly.
const char* number(int n)
{
    return integerText(n);
}
const char* truth(int b)
{
    return booleanText(b != 0);
}
// Stores exactly TRUE or FALSE, whatever number the text held, so that the field can be compared
// with TRUE.
int setTruth(int& target, const char* value)
{
    target = toBoolean(value) ? TRUE : FALSE;
    return TRUE;
}

// Flags the mode line of every window that shows the current buffer.
void markBufferModeLines()
{
    forEachWindow([](Window* w) {
        if (w->buffer == currentBuffer)
            w->flags |= WINDOW_MODE;
    });
}

const char* readCbflags()
{
    return number(currentBuffer->flags);
}
// Only the two settable bits follow the value; the other flags keep their state, whatever bits the
// number contains.
int setCbflags(const char* value)
{
    const int settable = BUFFER_INVISIBLE | BUFFER_CHANGED;
    int bits = toInteger(value) & settable;
    currentBuffer->flags = (uint8_t)((currentBuffer->flags & ~settable) | bits);
    markBufferModeLines();
    return TRUE;
}

const char* readCbufname()
{
    return currentBuffer->bufferName;
}
// A longer name is cut to BUFFER_NAME_SIZE - 1 characters, which leaves room for the terminator.
int setCbufname(const char* value)
{
    copyBounded(currentBuffer->bufferName, value, BUFFER_NAME_SIZE - 1);
    currentWindow->flags |= WINDOW_MODE;
    return TRUE;
}

const char* readCfname()
{
    return currentBuffer->fileName;
}
// Renaming the file would let a restricted editor write any file on save.
int setCfname(const char* value)
{
    if (restrictedMode)
        return refuseRestricted();
    copyBounded(currentBuffer->fileName, value, FILE_NAME_SIZE - 1);
    currentWindow->flags |= WINDOW_MODE;
    return TRUE;
}

const char* readCmode()
{
    return number(currentBuffer->modes);
}
// Replaces the whole mode word. The cast undoes the sign that reading may show: 40000 reads as
// -25536, and assigning that text gives 40000 again.
int setCmode(const char* value)
{
    currentBuffer->modes = (uint16_t)toInteger(value);
    markBufferModeLines();
    return TRUE;
}

// Past the last character of a line the value is 13, the carriage return, which setCurchar turns
// back into a new line.
const char* readCurchar()
{
    const Window* w = currentWindow;
    if (w->dotOffset >= w->dotLine->used)
        return number('\r');
    return number(codeAt(w->dotLine->text, w->dotLine->used, w->dotOffset));
}
// Replaces the character at dot by deleting it, inserting the new one and stepping back onto it.
// At the end of a line the single byte deleted is the line break.
int setCurchar(const char* value)
{
    // In UTF-8 text the value is a code point, and the whole character at dot goes.
    int32_t code = toInteger(value);
    // The low byte is what goes in when the value is not encoded as UTF-8. 233 becomes the one
    // byte E9 without UTF-8 and the two bytes C3 A9 with it.
    int c = code & 0xFF;
    Window* w = currentWindow;
    int32_t bytes =
        w->dotOffset < w->dotLine->used
            ? nextCharacter(w->dotLine->text, w->dotLine->used, w->dotOffset) - w->dotOffset
            : 1;
    int status = lineDelete(bytes, false);
    // At the end of the buffer there is nothing to delete, so a failure there is let through and
    // the character is simply inserted.
    if (status != TRUE && currentWindow->dotLine != currentBuffer->headerLine)
        return status;
    char text[5] = {};
    // Values below 128 are single bytes in either encoding, and surrogates have no UTF-8 form, so
    // both take the plain insertion below. An empty text marks that case.
    if (utf8 && code >= 0x80 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
        encodeUtf8(code, text);
    if (text[0])
        status = lineInsertString(text);
    else
        status = c == '\r' ? lineNewline() : lineInsert(1, c);
    if (status != TRUE)
        return status;
    // Insertion leaves dot behind the new character; stepping back lets a following read of
    // $curchar see it.
    return backwardCharacter(FALSE, 1);
}

const char* readDebug()
{
    return truth(macroDebug);
}
int setDebug(const char* value)
{
    macroDebug = toBoolean(value);
    return TRUE;
}

const char* readFcol()
{
    return number(currentWindow->firstColumn);
}
// A negative column counts as 0, and the window is flagged for its text as well as its mode line
// because the shift moves every row.
int setFcol(const char* value)
{
    int column = toInteger(value);
    currentWindow->firstColumn = column < 0 ? 0 : column;
    currentWindow->flags |= WINDOW_MODE | WINDOW_HARD;
    return TRUE;
}

const char* readGmode()
{
    return number(globalModes);
}
int setGmode(const char* value)
{
    globalModes = (uint16_t)toInteger(value);
    return TRUE;
}

// The string from killText ends with this function, so its first 127 characters at most are copied
// to the shared buffer.
const char* readKill()
{
    std::string text = killText();
    copyBounded(built, text.c_str(), 127);
    return built;
}

const char* readLine()
{
    return currentLineText();
}
int setLine(const char* value)
{
    lineReplace(value);
    return TRUE;
}

// Counts the bytes of the line, not its columns, and in 32 bits because a line can be longer than
// 32767.
const char* readLwidth()
{
    return longText(currentWindow->dotLine->used);
}

const char* readNumwind()
{
    return number(windowsOnScreen());
}

// A terminal without a typeahead function reads as FALSE.
const char* readPending()
{
    return truth(terminalTypeahead && terminalTypeahead());
}

// Shows only the low 16 bits of the seed, as a signed number: a seed of 70000 reads as 4464.
// Reading $seed and assigning it back therefore restores only seeds up to 32767.
const char* readSeed()
{
    return number((int16_t)(randomSeed & 0xFFFF));
}
// The sign is dropped in int, where even -32768 has a positive counterpart.
int setSeed(const char* value)
{
    int seed = toInteger(value);
    randomSeed = seed < 0 ? -seed : seed;
    return TRUE;
}

// The terminal's size is the user's to change, so the resolution is its name.
const char* readSres()
{
    const char* name = getenv("TERM");
    copyBounded(built, name ? name : "", RESULT_SIZE - 1);
    return built;
}
int setSres(const char* value)
{
    return term.setResolution(value);
}

// Only TRUE reads as true; an abort looks the same to a macro as a plain failure.
const char* readStatus()
{
    return truth(macroStatus == TRUE);
}
int setStatus(const char* value)
{
    macroStatus = toBoolean(value) ? TRUE : FALSE;
    return TRUE;
}

// Builds the layout of ctime without its newline. The day is padded with a blank, so the columns
// do not shift between the 9th and the 10th.
const char* readTime()
{
    time_t now = time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    strftime(built, sizeof built, "%a %b %e %H:%M:%S %Y", &parts);
    return built;
}

const char* readTpause()
{
    return number(term.fencePause);
}
int setTpause(const char* value)
{
    term.fencePause = toInteger(value);
    return TRUE;
}

const char* readCurcol()
{
    return longText(currentColumn(false));
}
int setCurcol(const char* value)
{
    return moveToColumn(toInteger(value));
}

// Both directions avoid the 16-bit conversions: longText shows the number, and lineNumberFromText
// reads it where toInteger would wrap at 32768.
const char* readCurline()
{
    return longText(lineNumber(currentBuffer, currentWindow->dotLine));
}
int setCurline(const char* value)
{
    return gotoLineNumber(TRUE, lineNumberFromText(value));
}

const char* readCurwidth()
{
    return number(term.columns);
}
int setCurwidth(const char* value)
{
    return changeScreenWidthCommand(TRUE, toInteger(value));
}

const char* readCurwind()
{
    return number(currentWindowNumber());
}
// The assignment counts as done whatever nextWindow returns.
int setCurwind(const char* value)
{
    nextWindow(TRUE, toInteger(value));
    return TRUE;
}

const char* readCwline()
{
    return number(dotWindowLine());
}
int setCwline(const char* value)
{
    return nextLine(TRUE, (int16_t)(toInteger(value) - dotWindowLine()));
}

const char* readOrgcol()
{
    return number(term.columnOrigin);
}
int setOrgcol(const char* value)
{
    return changeScreenColumnCommand(TRUE, toInteger(value));
}
const char* readOrgrow()
{
    return number(term.rowOrigin);
}
int setOrgrow(const char* value)
{
    return changeScreenRowCommand(TRUE, toInteger(value));
}

// Rows count from 0, so a last row of 23 means a page of 24.
const char* readPagelen()
{
    return number(term.lastRow + 1);
}
int setPagelen(const char* value)
{
    return changeScreenSizeCommand(TRUE, toInteger(value));
}

const char* readRegion()
{
    return regionValue(built);
}

// Reading has a side effect: it keeps the flags of the last command for setTarget. A macro that
// saves $target, moves about and assigns it back thus restores the goal and the flags together.
// The variable listing reads every row and so sets the saved flags too.
const char* readTarget()
{
    savedCommandFlags = lastCommandFlags;
    return longText(goalColumn);
}
// The saved flags make a following next-line or previous-line keep the goal.
int setTarget(const char* value)
{
    goalColumn = toInteger(value);
    thisCommandFlags = savedCommandFlags;
    return TRUE;
}

const char* readWline()
{
    return number(currentWindowRows());
}
int setWline(const char* value)
{
    return resizeWindow(TRUE, toInteger(value));
}

// The mask keeps the index inside the table for any number, which works only while COLOUR_COUNT is
// a power of two.
const char* readDeskcolor()
{
    return colourNames[deskColor & (COLOUR_COUNT - 1)];
}
// A name that is not a colour is ignored.
int setDeskcolor(const char* value)
{
    char name[ARGUMENT_SIZE];
    // The value is const and upperString works in place, so a copy is raised to capitals, the form
    // in which the names are compared.
    copyBounded(name, value, ARGUMENT_SIZE - 1);
    upperString(name);
    for (int c = 0; c < COLOUR_COUNT; ++c)
        if (strcmp(colourNames[c], name) == 0) {
            deskColor = c;
            redrawScreens(firstScreen);
            break;
        }
    return TRUE;
}

// Colours on or off: the rules are read when first wanted, and every window repainted.
static void syntaxChanged()
{
    showSyntaxErrors();
    markAllWindows();
}

// Widths and character boundaries follow the new encoding from the next measure on.
static void textEncodingChanged()
{
    columnsForgetAll();
    markAllWindows();
}

const char* readDisphigh()
{
    return truth(disphigh);
}
// Compares the stored truth values, not the texts, so that assigning the same state in other words
// repaints nothing.
int setDisphigh(const char* value)
{
    int old = disphigh;
    setTruth(disphigh, value);
    if (disphigh != old)
        markAllWindows();
    return TRUE;
}

const char* readHilight()
{
    return number(hilight);
}
// Numbers up to 16 are stored as they are, and larger ones all become 255: 16 stays 16, 17 gives
// 255.
int setHilight(const char* value)
{
    int mark = toInteger(value);
    hilight = mark > 16 ? 255 : mark;
    return TRUE;
}

const char* readHjump()
{
    return number(hjump);
}
// The upper limit comes first so that the lower one wins. With 80 columns, 100 gives 79 and 0
// gives 1; with a single column the upper limit yields 0, which is then raised to 1.
int setHjump(const char* value)
{
    int step = toInteger(value);
    if (step > term.columns - 1)
        step = term.columns - 1;
    hjump = step < 1 ? 1 : step;
    return TRUE;
}

const char* readScrname()
{
    return firstScreen->name;
}
// Switches to the named screen, made first when there is none.
int setScrname(const char* value)
{
    Screen* s = findScreenByName(value);
    if (!s) {
        // The live dot is in the window, so it is stored in the buffer before the new screen is
        // made from that buffer.
        currentBuffer->dotLine = currentWindow->dotLine;
        currentBuffer->dotOffset = currentWindow->dotOffset;
        s = createScreen(value, currentBuffer);
    }
    // If no screen could be made, the present one stays and the assignment still returns TRUE.
    if (s)
        selectScreen(s, true);
    return TRUE;
}

const char* readMatch()
{
    return groupText(0);
}

const char* readReplace()
{
    return replacePattern;
}
int setReplace(const char* value)
{
    setReplacePattern(value);
    return TRUE;
}

const char* readSearch()
{
    return searchPattern;
}
int setSearch(const char* value)
{
    setSearchPattern(value);
    return TRUE;
}

const char* readSearchpnt()
{
    return number(searchpnt);
}
// A number outside 0 to 2 falls back to 0 rather than to the nearest limit, so 3 gives 0 and not
// 2.
int setSearchpnt(const char* value)
{
    int where = toInteger(value);
    searchpnt = where < 0 || where > 2 ? 0 : where;
    return TRUE;
}

// Runs after $palette has been stored, and does nothing on a terminal that has no palette
// function.
void applyPalette()
{
    if (terminalSetPalette)
        terminalSetPalette(palette);
}

// Runs at every assignment to $hscroll, even of the same value, so that no shift is carried over
// from the earlier setting.
void resetLineShift()
{
    lineShift = 0;
}

// The rows of the table, one kind of variable each.
constexpr EnvironmentVariable numberRow(const char* name, int& field, void (*changed)() = nullptr,
                                        int low = INT_MIN, int high = INT_MAX)
{
    // Without limits of its own a row takes whatever toInteger can give, -32768 to 32767.
    return {.name = name,
            .kind = SETTING_NUMBER,
            .number = &field,
            .low = low,
            .high = high,
            .changed = changed};
}
constexpr EnvironmentVariable truthRow(const char* name, int& field, void (*changed)() = nullptr)
{
    // Shares the number field with numeric rows; the kind alone decides whether it is read as a
    // number or as TRUE and FALSE.
    return {.name = name, .kind = SETTING_TRUTH, .number = &field, .changed = changed};
}
constexpr EnvironmentVariable keyRow(const char* name, int& field)
{
    return {.name = name, .kind = SETTING_KEY, .number = &field};
}
template <int N>
constexpr EnvironmentVariable textRow(const char* name, char (&field)[N],
                                      void (*changed)() = nullptr)
{
    // The size is deduced from the array itself, so the limit used on assignment follows the field
    // when its length changes. A plain pointer would not match the parameter.
    return {.name = name, .kind = SETTING_TEXT, .text = field, .size = N, .changed = changed};
}
constexpr EnvironmentVariable hookRow(const char* name, KeyBinding& hook)
{
    return {.name = name, .kind = SETTING_HOOK, .hook = &hook};
}
constexpr EnvironmentVariable constantRow(const char* name, const char* value)
{
    return {.name = name, .kind = SETTING_CONSTANT, .constant = value};
}
constexpr EnvironmentVariable computedRow(const char* name, const char* (*read)(),
                                          int (*assign)(const char*))
{
    // A null assign makes the variable read-only: assigning to it succeeds and changes nothing.
    // The read function must be given, since it is called without a test.
    return {.name = name, .kind = SETTING_COMPUTED, .read = read, .assign = assign};
}

} // namespace

// The rows must stay in strcmp order, because the binary search relies on it: a row put elsewhere
// may not be found. The last two numbers of a numeric row are its limits, so $escwait turns 9000
// into 5000 and $hardtab turns 0 into 1.
const EnvironmentVariable environmentTable[] = {
    numberRow("acount", acount),
    numberRow("asave", asave),
    hookRow("bufhook", bufHook),
    computedRow("cbflags", readCbflags, setCbflags),
    computedRow("cbufname", readCbufname, setCbufname),
    computedRow("cfname", readCfname, setCfname),
    hookRow("cmdhook", cmdHook),
    computedRow("cmode", readCmode, setCmode),
    computedRow("curchar", readCurchar, setCurchar),
    computedRow("curcol", readCurcol, setCurcol),
    computedRow("curline", readCurline, setCurline),
    computedRow("curwidth", readCurwidth, setCurwidth),
    computedRow("curwind", readCurwind, setCurwind),
    computedRow("cwline", readCwline, setCwline),
    computedRow("debug", readDebug, setDebug),
    computedRow("deskcolor", readDeskcolor, setDeskcolor),
    truthRow("diagflag", diagflag),
    truthRow("discmd", discmd),
    truthRow("disinp", disinp),
    computedRow("disphigh", readDisphigh, setDisphigh),
    numberRow("escwait", escapeWaitMilliseconds, nullptr, 0, 5000),
    hookRow("exbhook", exbHook),
    computedRow("fcol", readFcol, setFcol),
    numberRow("fillcol", fillcol),
    truthRow("flicker", flicker),
    textRow("fmtlead", fmtlead),
    numberRow("gflags", gflags),
    computedRow("gmode", readGmode, setGmode),
    numberRow("hardtab", hardtab, markAllWindows, 1),
    computedRow("hilight", readHilight, setHilight),
    computedRow("hjump", readHjump, setHjump),
    truthRow("hscrlbar", hscrlbar),
    truthRow("hscroll", hscroll, resetLineShift),
    keyRow("isterm", isterm),
    truthRow("journal", journalflag),
    computedRow("kill", readKill, nullptr),
    constantRow("language", "english"),
    numberRow("lastkey", lastKey),
    textRow("lastmesg", lastMessage),
    computedRow("line", readLine, setLine),
    textRow("lterm", lineTerminator),
    computedRow("lwidth", readLwidth, nullptr),
    computedRow("match", readMatch, nullptr),
    numberRow("mmove", mouseMoveMode, nullptr, 0, 2),
    truthRow("modeflag", modeflag, markAllWindows),
    truthRow("msflag", mouseEnabled),
    computedRow("numwind", readNumwind, nullptr),
    computedRow("orgcol", readOrgcol, setOrgcol),
    computedRow("orgrow", readOrgrow, setOrgrow),
    constantRow("os", "UNIX"),
    truthRow("osc52", clipboardEnabled),
    numberRow("overlap", overlap),
    computedRow("pagelen", readPagelen, setPagelen),
    textRow("palette", palette, applyPalette),
    textRow("paralead", paralead),
    computedRow("pending", readPending, nullptr),
    truthRow("popflag", popflag),
    truthRow("posflag", posflag, markModeLines),
    constantRow("progname", "Tovelin"),
    constantRow("ram", "0"),
    hookRow("readhook", readHook),
    computedRow("region", readRegion, nullptr),
    computedRow("replace", readReplace, setReplace),
    constantRow("rval", "0"),
    computedRow("scrname", readScrname, setScrname),
    computedRow("search", readSearch, setSearch),
    computedRow("searchpnt", readSearchpnt, setSearchpnt),
    computedRow("seed", readSeed, setSeed),
    numberRow("softtab", softtab, markAllWindows),
    computedRow("sres", readSres, setSres),
    truthRow("ssave", ssave),
    truthRow("sscroll", sscroll),
    computedRow("status", readStatus, setStatus),
    keyRow("sterm", sterm),
    truthRow("syntax", syntaxEnabled, syntaxChanged),
    computedRow("target", readTarget, setTarget),
    computedRow("time", readTime, nullptr),
    truthRow("timeflag", timeflag, markModeLines),
    computedRow("tpause", readTpause, setTpause),
    numberRow("undosize", undoSize, undoSizeChanged, 0, 32767),
    truthRow("utf8", utf8, textEncodingChanged),
    constantRow("version", "3.12"),
    truthRow("vscrlbar", vscrlbar),
    textRow("wchars", wchars),
    computedRow("wline", readWline, setWline),
    hookRow("wraphook", wrapHook),
    hookRow("writehook", writeHook),
    numberRow("xpos", mouseColumn),
    truthRow("yankflag", yankflag),
    numberRow("ypos", mouseRow),
};
const int environmentCount = sizeof environmentTable / sizeof environmentTable[0];

// Matches the whole name, case included, and gives -1 when there is none. With 90 rows the search
// for acount looks at rows 44, 21, 10, 4, 1 and 0.
int findEnvironmentVariable(const char* name)
{
    int low = 0;
    int high = environmentCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = strcmp(environmentTable[middle].name, name);
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// The index is used unchecked and must be that of a row. A text variable comes back as the field
// itself, so its content follows later assignments, while keys and several computed values share
// one buffer.
const char* readEnvironmentValue(int index)
{
    const EnvironmentVariable& v = environmentTable[index];
    switch (v.kind) {
    case SETTING_NUMBER:
        return number(*v.number);
    case SETTING_TRUTH:
        return truth(*v.number);
    case SETTING_KEY:
        keyName(*v.number, built);
        return built;
    case SETTING_TEXT:
        return v.text;
    case SETTING_HOOK: {
        // A hook without a target name reads as the empty text.
        const char* name = bindingTargetName(v.hook);
        return name ? name : "";
    }
    case SETTING_CONSTANT:
        return v.constant;
    case SETTING_COMPUTED:
        break;
    }
    return v.read();
}

// An unknown name gives the text "ERROR" rather than null, just as an unset user variable does.
const char* readEnvironmentVariable(const char* name)
{
    int index = findEnvironmentVariable(name);
    return index < 0 ? "ERROR" : readEnvironmentValue(index);
}

// A hook is set even to a name that turns out not to exist: the message says so.
int setEnvironmentVariable(int index, const char* value)
{
    // This also turns away the -1 that findEnvironmentVariable gives for an unknown name.
    if (index < 0 || index >= environmentCount)
        return FALSE;
    const EnvironmentVariable& v = environmentTable[index];
    switch (v.kind) {
    // The text is reduced to 16 bits before the limits apply: for $escwait, 40000 is read as
    // -25536 and so becomes 0, not 5000.
    case SETTING_NUMBER:
        *v.number = std::clamp((int)toInteger(value), v.low, v.high);
        break;
    case SETTING_TRUTH:
        *v.number = toBoolean(value) ? TRUE : FALSE;
        break;
    case SETTING_KEY:
        *v.number = parseKeyName(value);
        break;
    // Longer texts are cut to fit the field, with one byte left for the terminator.
    case SETTING_TEXT:
        copyBounded(v.text, value, v.size - 1);
        break;
    case SETTING_HOOK:
        setHook(v.hook, value);
        break;
    case SETTING_CONSTANT:
        return TRUE; // read-only variables ignore assignments
    // Returns at once with the function's own status, so a computed variable must do its
    // repainting itself; the changed function below is not reached.
    case SETTING_COMPUTED:
        return v.assign ? v.assign(value) : TRUE;
    }
    // Called after the new value is stored, because the function works from the field and gets no
    // argument. It runs even if the value is the same as before.
    if (v.changed)
        v.changed();
    return TRUE;
}

} // namespace tovelin
