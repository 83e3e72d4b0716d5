#include "macro/variables.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "command/bindings.h"
#include "command/input.h"
#include "command/keys.h"
#include "command/loop.h"
#include "command/prompt.h"
#include "core/chars.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/records.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "display/popup.h"
#include "edit/editing.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "file/fileio.h"
#include "file/files.h"
#include "macro/values.h"
#include "mouse/mouse.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "terminal/terminal.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{

VariablesState variablesState;

namespace
{

char (&palette)[PALETTE_SIZE] = variablesState.palette;

// The text that $kill, $sres and $time build.
char built[RESULT_SIZE];

uint16_t& savedCommandFlags = variablesState.savedCommandFlags;

const char* number(int n)
{
    return integerText(n);
}
const char* truth(int b)
{
    return booleanText(b != 0);
}
int setTruth(int& target, const char* value)
{
    target = toBoolean(value) ? TRUE : FALSE;
    return TRUE;
}
int setNumber(int& target, const char* value)
{
    target = toInteger(value);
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
int setCmode(const char* value)
{
    currentBuffer->modes = (uint16_t)toInteger(value);
    markBufferModeLines();
    return TRUE;
}

const char* readCurchar()
{
    const Window* w = currentWindow;
    if (w->dotOffset >= w->dotLine->used)
        return number('\r');
    return number(w->dotLine->text[w->dotOffset]);
}
int setCurchar(const char* value)
{
    int c = toInteger(value) & 0xFF;
    int status = lineDelete(1, false);
    if (status != TRUE && currentWindow->dotLine != currentBuffer->headerLine)
        return status;
    status = c == '\r' ? lineNewline() : lineInsert(1, c);
    if (status != TRUE)
        return status;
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

const char* readDiscmd()
{
    return truth(discmd);
}
int setDiscmd(const char* value)
{
    return setTruth(discmd, value);
}
const char* readDisinp()
{
    return truth(disinp);
}
int setDisinp(const char* value)
{
    return setTruth(disinp, value);
}

const char* readFcol()
{
    return number(currentWindow->firstColumn);
}
int setFcol(const char* value)
{
    int column = toInteger(value);
    currentWindow->firstColumn = column < 0 ? 0 : column;
    currentWindow->flags |= WINDOW_MODE | WINDOW_HARD;
    return TRUE;
}

const char* readFillcol()
{
    return number(fillcol);
}
int setFillcol(const char* value)
{
    return setNumber(fillcol, value);
}

const char* readFlicker()
{
    return truth(flicker);
}
int setFlicker(const char* value)
{
    return setTruth(flicker, value);
}

const char* readGflags()
{
    return number(gflags);
}
int setGflags(const char* value)
{
    return setNumber(gflags, value);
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

const char* readHardtab()
{
    return number(hardtab);
}
// Every column computation divides by the tab width, so it stays at least 1.
int setHardtab(const char* value)
{
    int width = toInteger(value);
    hardtab = width < 1 ? 1 : width;
    markAllWindows();
    return TRUE;
}

const char* readHscrlbar()
{
    return truth(hscrlbar);
}
int setHscrlbar(const char* value)
{
    return setTruth(hscrlbar, value);
}

const char* readKill()
{
    std::string text = killText();
    copyBounded(built, text.c_str(), 127);
    return built;
}

const char* readLanguage()
{
    return "english";
}

const char* readLastkey()
{
    return number(lastKey);
}
int setLastkey(const char* value)
{
    return setNumber(lastKey, value);
}

const char* readLastmesg()
{
    return lastMessage;
}
int setLastmesg(const char* value)
{
    copyBounded(lastMessage, value, LAST_MESSAGE_SIZE - 1);
    return TRUE;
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

const char* readLwidth()
{
    return longText(currentWindow->dotLine->used);
}

const char* readMmove()
{
    return number(mouseMoveMode);
}
int setMmove(const char* value)
{
    int mode = toInteger(value);
    mouseMoveMode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    return TRUE;
}

const char* readMsflag()
{
    return truth(mouseEnabled);
}
int setMsflag(const char* value)
{
    return setTruth(mouseEnabled, value);
}

const char* readNumwind()
{
    return number(windowsOnScreen());
}

const char* readOs()
{
    return "UNIX";
}

const char* readPalette()
{
    return palette;
}
int setPalette(const char* value)
{
    copyBounded(palette, value, PALETTE_SIZE - 1);
    if (terminalSetPalette)
        terminalSetPalette(palette);
    return TRUE;
}

const char* readPending()
{
    return truth(terminalTypeahead && terminalTypeahead());
}

const char* readProgname()
{
    return "Tovelin";
}

const char* readZero()
{
    return "0";
}

const char* readSeed()
{
    return number((int16_t)(randomSeed & 0xFFFF));
}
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

const char* readStatus()
{
    return truth(macroStatus == TRUE);
}
int setStatus(const char* value)
{
    macroStatus = toBoolean(value) ? TRUE : FALSE;
    return TRUE;
}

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

const char* readVersion()
{
    return "3.12";
}

const char* readVscrlbar()
{
    return truth(vscrlbar);
}
int setVscrlbar(const char* value)
{
    return setTruth(vscrlbar, value);
}

const char* readXpos()
{
    return number(mouseColumn);
}
int setXpos(const char* value)
{
    return setNumber(mouseColumn, value);
}
const char* readYpos()
{
    return number(mouseRow);
}
int setYpos(const char* value)
{
    return setNumber(mouseRow, value);
}

const char* readCurcol()
{
    return longText(currentColumn(false));
}
int setCurcol(const char* value)
{
    return moveToColumn(toInteger(value));
}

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

const char* readFmtlead()
{
    return fmtlead;
}
int setFmtlead(const char* value)
{
    copyBounded(fmtlead, value, LEAD_SIZE - 1);
    return TRUE;
}

const char* readIsterm()
{
    keyName(isterm, built);
    return built;
}
int setIsterm(const char* value)
{
    isterm = parseKeyName(value);
    return TRUE;
}

const char* readModeflag()
{
    return truth(modeflag);
}
int setModeflag(const char* value)
{
    setTruth(modeflag, value);
    markAllWindows();
    return TRUE;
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

const char* readOverlap()
{
    return number(overlap);
}
int setOverlap(const char* value)
{
    return setNumber(overlap, value);
}

const char* readPagelen()
{
    return number(term.lastRow + 1);
}
int setPagelen(const char* value)
{
    return changeScreenSizeCommand(TRUE, toInteger(value));
}

const char* readParalead()
{
    return paralead;
}
int setParalead(const char* value)
{
    copyBounded(paralead, value, LEAD_SIZE - 1);
    return TRUE;
}

const char* readRegion()
{
    return regionValue(built);
}

const char* readSofttab()
{
    return number(softtab);
}
int setSofttab(const char* value)
{
    setNumber(softtab, value);
    markAllWindows();
    return TRUE;
}

const char* readSterm()
{
    keyName(sterm, built);
    return built;
}
int setSterm(const char* value)
{
    sterm = parseKeyName(value);
    return TRUE;
}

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

const char* readWchars()
{
    return wchars;
}
int setWchars(const char* value)
{
    copyBounded(wchars, value, WCHARS_SIZE - 1);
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

const char* readYankflag()
{
    return truth(yankflag);
}
int setYankflag(const char* value)
{
    return setTruth(yankflag, value);
}

const char* readAcount()
{
    return number(acount);
}
int setAcount(const char* value)
{
    return setNumber(acount, value);
}
const char* readAsave()
{
    return number(asave);
}
int setAsave(const char* value)
{
    return setNumber(asave, value);
}

const char* readDeskcolor()
{
    return colourNames[deskColor & (COLOUR_COUNT - 1)];
}
// A name that is not a colour is ignored.
int setDeskcolor(const char* value)
{
    char name[ARGUMENT_SIZE];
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

const char* readDisphigh()
{
    return truth(disphigh);
}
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
int setHjump(const char* value)
{
    int step = toInteger(value);
    if (step > term.columns - 1)
        step = term.columns - 1;
    hjump = step < 1 ? 1 : step;
    return TRUE;
}

const char* readHscroll()
{
    return truth(hscroll);
}
int setHscroll(const char* value)
{
    setTruth(hscroll, value);
    lineShift = 0;
    return TRUE;
}

const char* readLterm()
{
    return lineTerminator;
}
int setLterm(const char* value)
{
    copyBounded(lineTerminator, value, LINE_TERMINATOR_SIZE - 1);
    return TRUE;
}

const char* readPopflag()
{
    return truth(popflag);
}
int setPopflag(const char* value)
{
    return setTruth(popflag, value);
}

const char* readPosflag()
{
    return truth(posflag);
}
int setPosflag(const char* value)
{
    setTruth(posflag, value);
    markModeLines();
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
        currentBuffer->dotLine = currentWindow->dotLine;
        currentBuffer->dotOffset = currentWindow->dotOffset;
        s = createScreen(value, currentBuffer);
    }
    if (s)
        selectScreen(s, true);
    return TRUE;
}

const char* readSscroll()
{
    return truth(sscroll);
}
int setSscroll(const char* value)
{
    return setTruth(sscroll, value);
}

const char* readSsave()
{
    return truth(ssave);
}
int setSsave(const char* value)
{
    return setTruth(ssave, value);
}

const char* readTimeflag()
{
    return truth(timeflag);
}
int setTimeflag(const char* value)
{
    setTruth(timeflag, value);
    markModeLines();
    return TRUE;
}

const char* hookName(const KeyBinding& hook)
{
    const char* name = bindingTargetName(&hook);
    return name ? name : "";
}
// A hook is set even to a name that turns out not to exist: the message says so.
int assignHook(KeyBinding& hook, const char* value)
{
    setHook(&hook, value);
    return TRUE;
}
const char* readBufhook()
{
    return hookName(bufHook);
}
int setBufhook(const char* value)
{
    return assignHook(bufHook, value);
}
const char* readCmdhook()
{
    return hookName(cmdHook);
}
int setCmdhook(const char* value)
{
    return assignHook(cmdHook, value);
}
const char* readExbhook()
{
    return hookName(exbHook);
}
int setExbhook(const char* value)
{
    return assignHook(exbHook, value);
}
const char* readReadhook()
{
    return hookName(readHook);
}
int setReadhook(const char* value)
{
    return assignHook(readHook, value);
}
const char* readWraphook()
{
    return hookName(wrapHook);
}
int setWraphook(const char* value)
{
    return assignHook(wrapHook, value);
}
const char* readWritehook()
{
    return hookName(writeHook);
}
int setWritehook(const char* value)
{
    return assignHook(writeHook, value);
}

const char* readDiagflag()
{
    return truth(diagflag);
}
int setDiagflag(const char* value)
{
    return setTruth(diagflag, value);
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
int setSearchpnt(const char* value)
{
    int where = toInteger(value);
    searchpnt = where < 0 || where > 2 ? 0 : where;
    return TRUE;
}

} // namespace

const EnvironmentVariable environmentTable[] = {
    {"acount", readAcount, setAcount},
    {"asave", readAsave, setAsave},
    {"bufhook", readBufhook, setBufhook},
    {"cbflags", readCbflags, setCbflags},
    {"cbufname", readCbufname, setCbufname},
    {"cfname", readCfname, setCfname},
    {"cmdhook", readCmdhook, setCmdhook},
    {"cmode", readCmode, setCmode},
    {"curchar", readCurchar, setCurchar},
    {"curcol", readCurcol, setCurcol},
    {"curline", readCurline, setCurline},
    {"curwidth", readCurwidth, setCurwidth},
    {"curwind", readCurwind, setCurwind},
    {"cwline", readCwline, setCwline},
    {"debug", readDebug, setDebug},
    {"deskcolor", readDeskcolor, setDeskcolor},
    {"diagflag", readDiagflag, setDiagflag},
    {"discmd", readDiscmd, setDiscmd},
    {"disinp", readDisinp, setDisinp},
    {"disphigh", readDisphigh, setDisphigh},
    {"exbhook", readExbhook, setExbhook},
    {"fcol", readFcol, setFcol},
    {"fillcol", readFillcol, setFillcol},
    {"flicker", readFlicker, setFlicker},
    {"fmtlead", readFmtlead, setFmtlead},
    {"gflags", readGflags, setGflags},
    {"gmode", readGmode, setGmode},
    {"hardtab", readHardtab, setHardtab},
    {"hilight", readHilight, setHilight},
    {"hjump", readHjump, setHjump},
    {"hscrlbar", readHscrlbar, setHscrlbar},
    {"hscroll", readHscroll, setHscroll},
    {"isterm", readIsterm, setIsterm},
    {"kill", readKill, nullptr},
    {"language", readLanguage, nullptr},
    {"lastkey", readLastkey, setLastkey},
    {"lastmesg", readLastmesg, setLastmesg},
    {"line", readLine, setLine},
    {"lterm", readLterm, setLterm},
    {"lwidth", readLwidth, nullptr},
    {"match", readMatch, nullptr},
    {"mmove", readMmove, setMmove},
    {"modeflag", readModeflag, setModeflag},
    {"msflag", readMsflag, setMsflag},
    {"numwind", readNumwind, nullptr},
    {"orgcol", readOrgcol, setOrgcol},
    {"orgrow", readOrgrow, setOrgrow},
    {"os", readOs, nullptr},
    {"overlap", readOverlap, setOverlap},
    {"pagelen", readPagelen, setPagelen},
    {"palette", readPalette, setPalette},
    {"paralead", readParalead, setParalead},
    {"pending", readPending, nullptr},
    {"popflag", readPopflag, setPopflag},
    {"posflag", readPosflag, setPosflag},
    {"progname", readProgname, nullptr},
    {"ram", readZero, nullptr},
    {"readhook", readReadhook, setReadhook},
    {"region", readRegion, nullptr},
    {"replace", readReplace, setReplace},
    {"rval", readZero, nullptr},
    {"scrname", readScrname, setScrname},
    {"search", readSearch, setSearch},
    {"searchpnt", readSearchpnt, setSearchpnt},
    {"seed", readSeed, setSeed},
    {"softtab", readSofttab, setSofttab},
    {"sres", readSres, setSres},
    {"ssave", readSsave, setSsave},
    {"sscroll", readSscroll, setSscroll},
    {"status", readStatus, setStatus},
    {"sterm", readSterm, setSterm},
    {"target", readTarget, setTarget},
    {"time", readTime, nullptr},
    {"timeflag", readTimeflag, setTimeflag},
    {"tpause", readTpause, setTpause},
    {"version", readVersion, nullptr},
    {"vscrlbar", readVscrlbar, setVscrlbar},
    {"wchars", readWchars, setWchars},
    {"wline", readWline, setWline},
    {"wraphook", readWraphook, setWraphook},
    {"writehook", readWritehook, setWritehook},
    {"xpos", readXpos, setXpos},
    {"yankflag", readYankflag, setYankflag},
    {"ypos", readYpos, setYpos},
};
const int environmentCount = sizeof environmentTable / sizeof environmentTable[0];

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

const char* readEnvironmentVariable(const char* name)
{
    int index = findEnvironmentVariable(name);
    return index < 0 ? "ERROR" : environmentTable[index].read();
}

int setEnvironmentVariable(int index, const char* value)
{
    if (index < 0 || index >= environmentCount)
        return FALSE;
    if (!environmentTable[index].assign)
        return TRUE; // read-only variables ignore assignments
    return environmentTable[index].assign(value);
}

void environmentInit()
{
    macroDebug = false;
    hscrlbar = vscrlbar = TRUE;
    palette[0] = '\0';
}

} // namespace tovelin
