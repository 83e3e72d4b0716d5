// The file commands and visitFile: the prompts and refusals around the
// routines that read and write buffers.
#include <cstring>

#include "core/buffer.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/display.h"
#include "display/message.h"
#include "file/files.h"
#include "file/journal.h"
#include "file/names.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "view/buffer_commands.h"

namespace tovelin
{

// Shows an already visited buffer with its dot near the middle of the window.
static int showOldBuffer(Buffer* b)
{
    switchBuffer(b);
    Window* w = currentWindow;
    Line* top = w->dotLine;
    for (int i = w->rows / 2; i > 0 && top->prev != b->headerLine; --i)
        top = top->prev;
    w->topLine = top;
    w->flags |= WINDOW_MODE | WINDOW_HARD;
    messageWrite("[Old buffer]");
    return TRUE;
}

// A buffer name for the file that no buffer has yet; ABORT when the user aborts.
static int chooseBufferName(const char* fileName, char* name)
{
    bufferNameFromFile(name, fileName);
    while (findBuffer(name, false, 0)) {
        makeUniqueBufferName(name);
        if (commandLineMode)
            continue; // a command line takes the unique name without a question
        char prompt[BUFFER_NAME_SIZE + 32];
        strcpy(prompt, "Buffer name: ");
        strcpy(prompt + strlen(prompt) - 2, "[");
        strcat(prompt, name);
        strcat(prompt, "]: ");
        char reply[BUFFER_NAME_SIZE];
        int status = readReply(prompt, reply, BUFFER_NAME_SIZE);
        if (status == ABORT)
            return ABORT;
        if (status != TRUE || !reply[0])
            break; // the proposal, free since it was made unique
        copyBounded(name, reply, BUFFER_NAME_SIZE - 1);
    }
    return TRUE;
}

int visitFile(const char* fileName, bool lock)
{
    char file[FILE_NAME_SIZE];
    copyBounded(file, fileName, FILE_NAME_SIZE - 1);
    for (Buffer* b = firstBuffer; b; b = b->next)
        if (!(b->flags & BUFFER_INVISIBLE) && strcmp(b->fileName, file) == 0)
            return showOldBuffer(b);
    if (refuseDirectory(file))
        return FALSE; // no buffer for it
    char name[BUFFER_NAME_SIZE];
    int status = chooseBufferName(file, name);
    if (status != TRUE)
        return status;
    Buffer* b = findBuffer(name, true, 0);
    if (!b) {
        messageWrite("Cannot create buffer");
        return FALSE;
    }
    switchBuffer(b);
    return readIntoBuffer(file, lock);
}

// The file name for a command, or null when the reply was aborted or empty.
static const char* askFileName(const char* prompt)
{
    const char* name = readFileName(prompt);
    return name && name[0] ? name : nullptr;
}

int readFile(int, int)
{
    const char* name = askFileName("Read file");
    return name ? readIntoBuffer(name, true) : FALSE;
}

int insertFile(int, int)
{
    const char* name = askFileName("Insert file");
    if (!name)
        return FALSE;
    Line* before = currentWindow->dotLine->prev;
    int status = insertFromFile(name);
    if (yankflag) {
        currentWindow->dotLine = before->next;
        currentWindow->dotOffset = 0;
    }
    return status;
}

int findFile(int, int)
{
    const char* name = askFileName("Find file");
    return name ? visitFile(name, true) : FALSE;
}

int viewFile(int, int)
{
    const char* name = askFileName("View file");
    if (!name)
        return FALSE;
    int status = visitFile(name, false);
    if (status == TRUE) {
        currentWindow->buffer->modes |= MODE_VIEW;
        markModeLines();
    }
    return status;
}

static int writeUnder(const char* prompt, const char* mode)
{
    const char* reply = askFileName(prompt);
    if (!reply)
        return FALSE;
    char name[FILE_NAME_SIZE];
    copyBounded(name, reply, FILE_NAME_SIZE - 1);
    int status = writeBuffer(name, mode);
    if (status != TRUE)
        return status;
    if (mode[0] == 'w')
        copyBounded(currentBuffer->fileName, name, FILE_NAME_SIZE - 1);
    currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
    undoMarkSaved(currentBuffer);
    journalSaved(currentBuffer);
    markModeLines();
    return TRUE;
}

int writeFile(int, int)
{
    return writeUnder("Write file", "w");
}

int appendFile(int, int)
{
    return writeUnder("Append file", "a");
}

// Allowed in restricted mode: it writes only the file the buffer came from.
int saveFile(int, int)
{
    Buffer* b = currentBuffer;
    if (!(b->flags & BUFFER_CHANGED))
        return TRUE;
    if (!b->fileName[0]) {
        messageWrite("No file name");
        return FALSE;
    }
    // Restricted, only the files named on the command line are written: not
    // the help file or a command file the editor read for itself.
    if (restrictedMode && (b->flags & BUFFER_OWN_FILE))
        return refuseRestricted();
    if ((b->flags & BUFFER_TRUNCATED) && askYesNo("Truncated file..write it out") != TRUE) {
        messageWrite("[Aborted]");
        return FALSE;
    }
    if ((b->flags & BUFFER_NARROWED) && askYesNo("Narrowed Buffer..write it out") != TRUE) {
        messageWrite("[Aborted]");
        return FALSE;
    }
    int status = writeBuffer(b->fileName, "w");
    if (status != TRUE)
        return status;
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    undoMarkSaved(b);
    journalSaved(b);
    markModeLines();
    return TRUE;
}

int changeFileName(int, int)
{
    char reply[FILE_NAME_SIZE];
    int status = readReply("Name: ", reply, FILE_NAME_SIZE);
    if (status == ABORT)
        return ABORT;
    if (status == TRUE)
        copyBounded(currentBuffer->fileName, reply, FILE_NAME_SIZE - 1);
    else
        currentBuffer->fileName[0] = '\0';
    markModeLines();
    currentBuffer->modes &= (uint16_t)~MODE_VIEW;
    return TRUE;
}

// Saves every changed buffer, then leaves. The current buffer is put back after
// each save, so that a refused exit leaves the screen as it was.
int quickExit(int f, int n)
{
    Buffer* current = currentBuffer;
    for (Buffer* b = firstBuffer; b; b = b->next) {
        if (!(b->flags & BUFFER_CHANGED) || (b->flags & BUFFER_INVISIBLE))
            continue;
        currentBuffer = b;
        messageWrite("[Saving %s]", b->fileName);
        int status = runCommand(saveFile, f, n);
        currentBuffer = current;
        if (status != TRUE)
            return status;
    }
    exitTovel(f, n);
    return TRUE;
}

} // namespace tovelin
