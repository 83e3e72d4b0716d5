#include "view/buffer_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/display.h"
#include "display/message.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/prompt.h"
#include "syntax/highlight.h"
#include "view/popup.h"

namespace tovelin
{

int askDiscardChanges(Buffer* b)
{
    // A running macro reads its buffer's lines as it goes: they stay until it ends.
    if (b->execCount != 0) {
        messageWrite("%%Can not clear an executing buffer");
        return FALSE;
    }
    if (!(b->flags & BUFFER_INVISIBLE) && (b->flags & BUFFER_CHANGED))
        return askYesNo("Discard changes");
    return TRUE;
}

int clearBuffer(Buffer* b)
{
    int answer = askDiscardChanges(b);
    if (answer != TRUE)
        return answer;
    emptyBuffer(b);
    return TRUE;
}

// Dot, the marks and the first column, from a window to a window, or between a
// window and the buffer that keeps them while no window shows it.
template <typename To, typename From> static void copyPosition(To* to, const From* from)
{
    to->dotLine = from->dotLine;
    to->dotOffset = from->dotOffset;
    memcpy(to->markLines, from->markLines, sizeof to->markLines);
    memcpy(to->markOffsets, from->markOffsets, sizeof to->markOffsets);
    to->firstColumn = from->firstColumn;
}

int switchBuffer(Buffer* b)
{
    // A hook run by the reading of b's file, on its first showing, that goes
    // to b again: it is on its way already.
    if (b->active == 2)
        return TRUE;
    // The hook on leaving a buffer may not kill the one being gone to.
    ++b->hookCount;
    runBinding(&exbHook, FALSE, 1);
    --b->hookCount;
    Buffer* old = currentBuffer;
    if (--old->windowCount == 0)
        copyPosition(old, currentWindow);

    currentBuffer = b;
    bool wasRead = b->active == 1;
    currentWindow->buffer = b;
    currentWindow->topLine = b->headerLine;
    currentWindow->flags |= WINDOW_FORCE | WINDOW_HARD | WINDOW_MODE;

    if (b->windowCount++ == 0) {
        copyPosition(currentWindow, b);
    } else {
        Window* source = nullptr;
        for (Screen* s = firstScreen; s; s = s->next)
            for (Window* w = s->firstWindow; w; w = w->next)
                if (w != currentWindow && w->buffer == b) {
                    source = w;
                    break;
                }
        if (source)
            copyPosition(currentWindow, source);
    }
    // The file is read with the window already on b, so that the read hook
    // finds the windows as they are; the read puts every window of b at its top.
    if (b->active != 1) {
        b->active = 2;
        if (readBufferFile)
            readBufferFile(b);
        b->dotLine = firstLine(b);
        b->dotOffset = 0;
        b->active = 1;
        // Made before the startup file ran, the buffer takes the global modes it set.
        b->modes |= globalModes;
        if (currentBuffer != b)
            return FALSE; // the read hook went to another buffer, and the read stopped
    }
    if (wasRead && checkShownFile)
        checkShownFile(b);
    runBinding(&bufHook, FALSE, 1);
    return TRUE;
}

// Drops every key binding and hook that runs b as a stored macro, so that
// none is left pointing at a buffer that is gone.
static void forgetBuffer(Buffer* b)
{
    for (int i = 0; bindingTable[i].kind != BINDING_END;) {
        if (bindingTable[i].kind == BINDING_MACRO && bindingTable[i].macro == b)
            removeBinding(bindingTable[i].code);
        else
            ++i;
    }
    for (KeyBinding* hook : {&bufHook, &cmdHook, &exbHook, &readHook, &wrapHook, &writeHook})
        if (hook->kind == BINDING_MACRO && hook->macro == b)
            *hook = KeyBinding{0, BINDING_END, nullptr, nullptr};
}

int deleteBufferRecord(Buffer* b)
{
    if (b->windowCount != 0) {
        messageWrite("Buffer is being displayed");
        return FALSE;
    }
    if (b->execCount != 0) {
        messageWrite("%%Can not kill an executing buffer");
        return FALSE;
    }
    if (b->hookCount != 0) {
        messageWrite("%%Can not kill a buffer that a hook runs for");
        return FALSE;
    }
    int status = clearBuffer(b);
    if (status != TRUE)
        return status;
    forgetBuffer(b);
    bool wasBufferList = b == bufferListBuffer;
    bool wasScreenList = b == screenListBuffer;
    lineRelease(b->headerLine);
    undoFree(b);
    if (firstBuffer == b) {
        firstBuffer = b->next;
    } else {
        Buffer* before = firstBuffer;
        while (before->next != b)
            before = before->next;
        before->next = b->next;
    }
    syntaxBufferFreed(b);
    free(b);
    // The list buffers come back at once, empty: the listings rely on them.
    if (wasBufferList)
        bufferListBuffer = findBuffer("[Buffers]", true, BUFFER_INVISIBLE);
    if (wasScreenList)
        screenListBuffer = findBuffer("[Screens]", true, BUFFER_INVISIBLE);
    return TRUE;
}

// The buffer offered by the buffer prompts: the next visible one, else "main".
static const char* defaultBufferName()
{
    Buffer* next = nextVisibleBuffer();
    return next ? next->bufferName : "main";
}

int selectBuffer(int f, int)
{
    Buffer* b = readBufferName("Use buffer", defaultBufferName(), true);
    if (!b)
        return ABORT;
    if (f)
        b->flags |= BUFFER_INVISIBLE;
    return switchBuffer(b);
}

int nextBuffer(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    int status = TRUE;
    while (n-- > 0 && status == TRUE) {
        Buffer* b = nextVisibleBuffer();
        if (!b)
            return FALSE;
        status = switchBuffer(b);
    }
    return status;
}

int deleteBuffer(int, int)
{
    Buffer* b = readBufferName("Kill buffer", defaultBufferName(), false);
    if (!b)
        return ABORT;
    return deleteBufferRecord(b);
}

int popBuffer(int f, int)
{
    Buffer* b = readBufferName("Pop buffer", defaultBufferName(), true);
    if (!b)
        return ABORT;
    if (f)
        b->flags |= BUFFER_INVISIBLE;
    return popupList(b);
}

int nameBuffer(int, int)
{
    char name[BUFFER_NAME_SIZE];
    for (;;) {
        // ^K answers with an empty name, which no buffer may have.
        if (readReply("Change buffer name to: ", name, BUFFER_NAME_SIZE) != TRUE || !name[0])
            return FALSE;
        Buffer* other = findBuffer(name, false, 0);
        if (other && other != currentBuffer)
            continue; // taken: ask again
        copyBounded(currentBuffer->bufferName, name, BUFFER_NAME_SIZE - 1);
        markModeLines();
        messageErase();
        return TRUE;
    }
}

int unmarkBuffer(int, int)
{
    currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
    undoMarkSaved(currentBuffer);
    markModeLines();
    return TRUE;
}

// Ten columns, one per mode: its letter when the bit is set, else ".".
static void putModeColumns(char* out, uint16_t modes)
{
    for (int i = 0; i < MODE_COUNT; ++i)
        out[i] = (modes & (1 << i)) ? modeLetters[i] : '.';
}

static int32_t bufferSize(const Buffer* b)
{
    int32_t size = 0;
    for (const Line* line = b->headerLine->next; line != b->headerLine; line = line->next)
        size += line->used + 1;
    return size;
}

static int addBufferLine(Buffer* list, const Buffer* b)
{
    char line[24 + BUFFER_NAME_SIZE + 16 + FILE_NAME_SIZE];
    line[0] = b->active == 1 ? '@' : ' ';
    line[1] = (b->flags & BUFFER_CHANGED) ? '*' : ' ';
    line[2] = (b->flags & BUFFER_TRUNCATED) ? '#' : ' ';
    line[3] = (b->flags & BUFFER_NARROWED) ? '<' : ' ';
    line[4] = ' ';
    putModeColumns(line + 5, b->modes);
    snprintf(line + 15, sizeof line - 15, " %7ld %s ", (long)bufferSize(b), b->bufferName);
    if (b->fileName[0]) {
        size_t length = strlen(line);
        while (length < 40)
            line[length++] = ' ';
        snprintf(line + length, sizeof line - length, "%s", b->fileName);
    }
    return lineAppend(list, line);
}

int makeBufferList(bool all)
{
    Buffer* list = bufferListBuffer;
    if (!list)
        return FALSE;
    list->flags &= (uint8_t)~BUFFER_CHANGED;
    int status = clearBuffer(list);
    if (status != TRUE)
        return status;
    list->fileName[0] = '\0';
    if (lineAppend(list, "ACTN   Modes       Size Buffer          File") != TRUE ||
        lineAppend(list, "---- ---------  ------- --------------- ----") != TRUE)
        return FALSE;
    char global[40] = "     ";
    putModeColumns(global + 5, globalModes);
    strcpy(global + 15, "         Global Modes");
    if (lineAppend(list, global) != TRUE)
        return FALSE;
    for (Buffer* b = firstBuffer; b; b = b->next) {
        if ((b->flags & BUFFER_INVISIBLE) && !all)
            continue;
        if (addBufferLine(list, b) != TRUE)
            return FALSE;
    }
    return TRUE;
}

int listBuffers(int f, int)
{
    int status = makeBufferList(f != FALSE);
    if (status != TRUE)
        return status;
    return showList(bufferListBuffer);
}

int showSyntaxErrors()
{
    if (!syntaxEnabled)
        return TRUE;
    loadSyntaxRules();
    std::vector<std::string> errors = takeSyntaxErrors();
    for (const std::string& error : errors)
        messageWrite("%s", error.c_str());
    return errors.empty() ? TRUE : FALSE;
}

// Chooses the language whose rules colour the current buffer; an empty reply chooses none.
int setSyntax(int, int)
{
    char name[64];
    int status = readReply("Language: ", name, sizeof name);
    if (status == ABORT)
        return ABORT;
    if (status != TRUE)
        name[0] = '\0';
    if (!setBufferLanguage(currentBuffer, name)) {
        messageWrite("[No language %s]", name);
        return FALSE;
    }
    markAllWindows();
    return TRUE;
}

} // namespace tovelin
