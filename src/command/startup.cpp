#include "command/startup.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/binding_commands.h"
#include "command/hooks.h"
#include "core/buffer.h"
#include "core/chars.h"
#include "core/columns.h"
#include "core/hooks.h"
#include "core/key_macro.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/undo.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/display.h"
#include "display/message.h"
#include "edit/editing.h"
#include "edit/motion.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "file/files.h"
#include "file/journal.h"
#include "file/lock.h"
#include "file/names.h"
#include "file/save.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/exec.h"
#include "macro/findfile.h"
#include "macro/variables.h"
#include "mouse/mouse.h"
#include "search/isearch.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "search/search.h"
#include "syntax/highlight.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/screen.h"

namespace tovelin
{

int editorInit(const char* firstBufferName)
{
    installHooks();
    bindingsInit();
    setSyntaxDirectories(syntaxDirectories());
    Buffer* first = findBuffer(firstBufferName, true, 0);
    bufferListBuffer = findBuffer("[Buffers]", true, BUFFER_INVISIBLE);
    screenListBuffer = findBuffer("[Screens]", true, BUFFER_INVISIBLE);
    if (!first || !bufferListBuffer || !screenListBuffer)
        return FALSE;
    Screen* screen = createScreen("MAIN", first);
    if (!screen)
        return FALSE;
    currentBuffer = first;
    firstWindow = currentWindow = screen->firstWindow;
    initCharacterTables();
    return TRUE;
}

void editorTeardown()
{
    macroTeardown();
    releaseFileLocks();
    lockState = {};
    fileLayerTeardown();
    screensTeardown();
    buffersTeardown();
    undoTeardown();
    journalTeardown();
    recordState = {};
    columnsState = {};
    killRingTeardown();
    searchTeardown();
    replaceTeardown();
    isearchTeardown();
    bindingState = {};
    keyMacroState = {};
    loopState = {};
    inputState = {};
    interruptState = {};
    promptState = {};
    popupState = {};
    messageState = {};
    displaySettings = {};
    filesState = {};
    saveState = {};
    motionState = {};
    editingState = {};
    widthState = {};
    utf8State = {};
    syntaxTeardown();
    mouseState = {};
    terminalSettings = {};
    variablesState = {};
    cryptState = {};
    lineState = {};
}

// Parses a decimal number the way option values are read: leading digits, an optional sign.
static long optionNumber(const char* text)
{
    return strtol(text, nullptr, 10);
}

// Makes a buffer for a file named on the command line; its file is read when first shown.
// A -k without a key still encrypts: the key is asked for when the file is read.
static Buffer* fileArgumentBuffer(const char* fileName, bool view, bool encrypt, const char* key)
{
    char name[BUFFER_NAME_SIZE];
    bufferNameFromFile(name, fileName);
    makeUniqueBufferName(name);
    Buffer* b = findBuffer(name, true, 0);
    if (!b)
        return nullptr; // no memory: the argument is skipped
    copyBounded(b->fileName, fileName, FILE_NAME_SIZE - 1);
    b->active = 0;
    if (view)
        b->modes |= MODE_VIEW;
    if (encrypt)
        b->modes |= MODE_CRYPT;
    if (encrypt && *key)
        storeCryptKey(b, key);
    return b;
}

static Buffer* firstFileBuffer = nullptr;

// "-": a buffer named "stdin" holding what standard input gave, with no file
// name, so that it is saved nowhere until written. With a terminal as standard
// input there is nothing to read (the keys come from there) and it starts empty.
static Buffer* standardInputBuffer(int fd, bool view)
{
    char name[BUFFER_NAME_SIZE] = "stdin";
    makeUniqueBufferName(name);
    Buffer* b = findBuffer(name, true, 0);
    if (!b)
        return nullptr;
    if (fd >= 0) {
        char path[32];
        snprintf(path, sizeof path, "/dev/fd/%d", fd);
        Buffer* was = currentBuffer;
        currentBuffer = b;
        readIntoBuffer(path, false);
        currentBuffer = was;
        close(fd);
    }
    b->fileName[0] = '\0';
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    b->active = 1;
    if (view)
        b->modes |= MODE_VIEW;
    return b;
}

int processCommandLine(int argc, char** argv, StartupOptions& options)
{
    bool view = false;
    bool encrypt = false;
    char cryptKey[CRYPT_KEY_SIZE] = "";
    firstFileBuffer = nullptr;
    bool optionsEnded = false;
    std::string standardInputName; // its buffer, read before the startup file set the global modes
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsEnded && strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && strcmp(arg, "-") == 0) {
            bool reading = options.standardInputFd >= 0;
            Buffer* b = standardInputBuffer(options.standardInputFd, view);
            options.standardInputFd = -1;
            if (b)
                standardInputName = b->bufferName;
            if (b && !firstFileBuffer) {
                firstFileBuffer = b;
                options.fileNamed = true;
                // Said again once the screen is up, after what the startup file says.
                if (reading)
                    options.standardInputSaid = lastMessage;
            }
            continue;
        }
        if (!optionsEnded && strncmp(arg, "--", 2) == 0)
            continue; // the program's own options, taken before the editor started
        if (optionsEnded) {
            // Every argument is a file name.
        } else if (arg[0] == '-') {
            char letter = arg[1] >= 'A' && arg[1] <= 'Z' ? (char)(arg[1] + 32) : arg[1];
            const char* value = arg[1] ? arg + 2 : arg + 1;
            switch (letter) {
            case 'c':
                view = false;
                break;
            case 'e':
                options.errorFile = true;
                break;
            case 'g':
                options.gotoGiven = true;
                options.gotoLine = optionNumber(value);
                break;
            case 'i':
                // The value is the next argument, consumed only when the variable exists.
                if (i + 1 >= argc) {
                    messageWrite("%%No such variable as '%s'", value);
                } else if (setStartupValue(value, argv[i + 1]) == TRUE) {
                    ++i;
                }
                break;
            case 'k':
                encrypt = true;
                copyBounded(cryptKey, value, CRYPT_KEY_SIZE - 1);
                break;
            case 'p':
                options.gotoGiven = true;
                options.gotoPosition = optionNumber(value);
                break;
            case 'r':
                restrictedMode = true;
                break;
            case 's':
                options.searchGiven = true;
                options.searchText.assign(value, strnlen(value, 128));
                break;
            case 'v':
                view = true;
                break;
            default:
                break; // unknown letters are ignored
            }
            continue;
        } else if (arg[0] == '@') {
            if (startupFile(arg + 1) == TRUE)
                options.startupRan = true;
            continue;
        } else if (arg[0] == '+') {
            options.gotoGiven = true;
            options.gotoLine = optionNumber(arg + 1);
            continue;
        }
        if (strlen(arg) > FILE_NAME_SIZE - 1) {
            // Cut short, the name would be another file's.
            char start[48];
            snprintf(start, sizeof start, "%.40s...", arg);
            messageWrite("%%File name too long: %s", start);
            options.refusal = lastMessage;
            continue;
        }
        if (refuseDirectory(arg)) {
            options.refusal = lastMessage;
            continue;
        }
        Buffer* b = fileArgumentBuffer(arg, view, encrypt, cryptKey);
        if (b && !firstFileBuffer) {
            firstFileBuffer = b;
            options.fileNamed = true;
        }
    }
    if (options.errorFile && startupFile("error.cmd") == TRUE)
        options.startupRan = true;
    if (!options.startupRan)
        startupFile("");
    // Standard input's buffer is made already read, so no first showing gives it
    // the global modes as it gives them to the named files' buffers.
    if (!standardInputName.empty())
        if (Buffer* b = findBuffer(standardInputName.c_str(), false, 0))
            b->modes |= globalModes;
    return TRUE;
}

void finishStartup(StartupOptions& options)
{
    // A startup file that left the editor (exit-tovel in a job run with @file)
    // has had its say: no file is read, and no lock taken, after it.
    if (exitRequested)
        return;
    Buffer* mainBuffer = findBuffer("main", false, 0);
    if (firstFileBuffer && (gflags & 1)) {
        switchBuffer(firstFileBuffer);
        update(true);
        // A file is read as its buffer is shown; standard input was read before
        // the startup file ran. The writer empties lastMessage before it reads the text.
        char shown[LAST_MESSAGE_SIZE];
        const std::string& stdinSaid = options.standardInputSaid;
        copyBounded(shown, stdinSaid.empty() ? lastMessage : stdinSaid.c_str(),
                    LAST_MESSAGE_SIZE - 1);
        messageWrite("%s", shown);
        if (mainBuffer)
            deleteBufferRecord(mainBuffer);
    } else if (mainBuffer) {
        mainBuffer->modes |= globalModes;
        // What a dead editor left unsaved in a buffer without a file is offered now.
        if (!options.fileNamed) {
            update(true);
            offerRecovery(mainBuffer);
        }
        if (!options.refusal.empty())
            update(true);
    }
    // A file named but not opened says why last, over the read of another one
    // and in place of the hint: the user asked for something that did not happen.
    if (!options.refusal.empty()) {
        messageWrite("%s", options.refusal.c_str());
    } else if (!options.fileNamed && !options.startupRan && !headlessDriver) {
        // Started with nothing to do, on a terminal: say how to get help and how to leave.
        update(false);
        messageWrite("[M-? or F1: help   ^X^C: exit]");
    }
    if (options.gotoGiven && options.searchGiven) {
        update(false);
        messageWrite("[Can not search and goto at the same time!]");
        return;
    }
    if (options.gotoGiven) {
        // The line as goto-line takes it, then the position within that line.
        // Both are 32-bit: a long file has lines, and a line characters, past 32767.
        long line = std::clamp<long>(options.gotoLine, 0, INT32_MAX);
        long position = std::clamp<long>(options.gotoPosition, 0, INT32_MAX);
        if (gotoLineNumber(TRUE, (int32_t)line) != TRUE || position < 1 ||
            forwardCharacter(FALSE, (int)(position - 1)) != TRUE) {
            update(false);
            messageWrite("[Bogus goto argument]");
        }
    }
    if (options.searchGiven) {
        setSearchPattern(options.searchText.c_str());
        if (huntForward(FALSE, 1) != TRUE)
            update(false);
    }
}

} // namespace tovelin
