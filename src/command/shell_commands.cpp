#include "command/shell_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/display.h"
#include "display/message.h"
#include "file/files.h"
#include "file/journal.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/findfile.h"
#include "macro/values.h"
#include "terminal/dirsearch.h"
#include "terminal/interrupt.h"
#include "terminal/subprocess.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"
#include "view/window.h"

namespace tovelin
{

constexpr int COMMAND_REPLY_SIZE = 257; // 256 characters and the terminator

// Hands the terminal over (cooked mode, normal screen), runs `run`, takes it back.
template <typename Run> static int withTerminalHandedOver(int row, Run run)
{
    placeCursor(row, 0);
    term.flush();
    term.keyboardClose();
    term.close();
    int status = run();
    term.open();
    term.keyboardOpen();
    screenGarbage = true;
    return status;
}

// The "[End]" pause after a command's output, skipped while a command line runs.
static void pauseForKey()
{
    if (commandLineMode)
        return;
    fputs("\r\n\n[End]\r\n", stdout);
    fflush(stdout);
    term.keyboardOpen(); // the key is read raw, then cooked mode returns for the close below
    readKey();
    term.keyboardClose();
}

int iShell(int, int)
{
    const char* shell = getenv("SHELL");
    std::string program = shell && *shell ? shell : "/bin/sh";
    withTerminalHandedOver(term.lastRow, [&] { return runProgram(program, {program}); });
    return TRUE;
}

int shellCommand(int, int)
{
    char line[COMMAND_REPLY_SIZE];
    int status = readReply("!", line, sizeof line);
    if (status != TRUE)
        return status;
    withTerminalHandedOver(term.lastRow - 1, [&] {
        runShellLine(line);
        pauseForKey();
        return TRUE;
    });
    return TRUE;
}

// The program's path: findFile's search, then the directories of PATH. A file
// found first that cannot run (notes named like the program) does not hide it.
static std::string findProgram(const std::string& name)
{
    if (const char* found = findFile(name.c_str(), true); found && access(found, X_OK) == 0)
        return found;
    if (name.find('/') != std::string::npos)
        return "";
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

int executeProgram(int, int)
{
    char line[COMMAND_REPLY_SIZE];
    int status = readReply("$", line, sizeof line);
    if (status != TRUE)
        return status;
    std::vector<std::string> words = splitWords(line);
    if (words.empty())
        return TRUE;
    std::string path = findProgram(words[0]);
    withTerminalHandedOver(term.lastRow - 1, [&] {
        if (!path.empty())
            runProgram(path, words);
        pauseForKey();
        return TRUE;
    });
    return TRUE;
}

static bool exists(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

int pipeCommand(int, int)
{
    if (Buffer* old = findBuffer("command", false, 0)) {
        for (Window* w = firstWindow; w; w = w->next)
            if (w->buffer == old) {
                deleteOtherWindows(FALSE, 1);
                break;
            }
        // The pipe leaves the cursor in the output's window; that window moves to
        // another buffer so that the old output can go.
        if (currentWindow->buffer == old) {
            Buffer* other = nextVisibleBuffer();
            if (!other)
                other = findBuffer("main", true, 0);
            if (!other || switchBuffer(other) != TRUE)
                return FALSE;
        }
        if (deleteBufferRecord(old) != TRUE)
            return FALSE;
    }
    char line[COMMAND_REPLY_SIZE];
    if (readReply("@", line, sizeof line) != TRUE)
        return FALSE;
    std::string output = makeTemporaryFile();
    if (output.empty())
        return FALSE;
    std::string command = std::string(line) + " >>" + shellQuote(output);
    withTerminalHandedOver(term.lastRow - 1, [&] { return runShellLine(command); });

    if (!exists(output))
        return FALSE;
    if (splitCurrentWindow(TRUE, 1) != TRUE || visitFile(output.c_str(), false) != TRUE)
        return FALSE; // the output file stays for the user to look at
    copyBounded(currentBuffer->bufferName, "command", BUFFER_NAME_SIZE - 1);
    currentBuffer->fileName[0] = '\0'; // the temporary file is gone: nothing to save to
    currentBuffer->modes |= MODE_VIEW;
    for (Window* w = firstWindow; w; w = w->next)
        w->flags |= WINDOW_MODE;
    unlink(output.c_str());
    return TRUE;
}

// A failed filter's output is kept in the "command" buffer for the user to
// read, unless that buffer is on screen or holds edits of its own.
static void keepFailedOutput(const std::string& output)
{
    std::ifstream in(output, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty())
        return;
    Buffer* kept = findBuffer("command", false, 0);
    if (kept) {
        if (kept->flags & BUFFER_CHANGED || kept->execCount != 0)
            return;
        for (Window* w = firstWindow; w; w = w->next)
            if (w->buffer == kept)
                return;
        emptyBuffer(kept);
    } else if (!(kept = findBuffer("command", true, 0))) {
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (lineAppend(kept, text.data() + start, (int32_t)(end - start)) != TRUE)
            break;
        start = end + 1;
    }
    kept->fileName[0] = '\0';
    kept->modes |= MODE_VIEW;
}

int filterBuffer(int, int)
{
    char line[COMMAND_REPLY_SIZE];
    int status = readReply("#", line, sizeof line);
    if (status != TRUE)
        return status;

    // The command works on the text, so the temporary files (mode 0600, gone at
    // the end) hold it in the clear; enciphered, it came back scrambled.
    uint16_t crypt = currentBuffer->modes & MODE_CRYPT;
    currentBuffer->modes &= (uint16_t)~MODE_CRYPT;
    char savedName[FILE_NAME_SIZE];
    copyBounded(savedName, currentBuffer->fileName, FILE_NAME_SIZE - 1);
    // The temporary files are not the buffer's file: the text goes to the command
    // with every line ended, and the file's stamp stays the file's.
    FileStamp savedStamp = currentBuffer->stamp;
    uint8_t savedUnterminated = currentBuffer->unterminated;
    currentBuffer->stamp = FileStamp{};
    currentBuffer->unterminated = 0;
    bool read = false;
    std::string input = makeTemporaryFile();
    auto restoreName = [&] {
        copyBounded(currentBuffer->fileName, savedName, FILE_NAME_SIZE - 1);
        currentBuffer->modes |= crypt;
        currentBuffer->stamp = savedStamp;
        if (!read)
            currentBuffer->unterminated = savedUnterminated;
    };
    if (input.empty()) {
        messageWrite("[Cannot write filter file]");
        restoreName();
        return FALSE;
    }
    copyBounded(currentBuffer->fileName, input.c_str(), FILE_NAME_SIZE - 1);
    if (writeBuffer(input.c_str(), "w") != TRUE) {
        messageWrite("[Cannot write filter file]");
        restoreName();
        unlink(input.c_str());
        return FALSE;
    }
    std::string output = makeTemporaryFile();
    std::string command = std::string(line) + " <" + shellQuote(input) + " >" + shellQuote(output);
    int exit = -1;
    if (!output.empty())
        withTerminalHandedOver(term.lastRow - 1, [&] { return exit = runShellLine(command); });

    // The buffer's text is replaced only by the output of a command that ran
    // and succeeded: a command that failed, could not be found or was killed
    // leaves the text alone, and when the output cannot be read the text comes
    // back from the input file.
    uint8_t wasChanged = currentBuffer->flags & BUFFER_CHANGED;
    int64_t savedText = undoSavedState(currentBuffer); // the output is not the buffer's file
    bool aborted = false;
    if (exit == 0) {
        currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED; // the text is safe in the input file
        int got = readIntoBuffer(output.c_str(), false);
        read = got == TRUE;
        aborted = got == ABORT;
        // The abort key stops the reading of the output, never the putting back of the text.
        InterruptPause pause;
        if (!read && readIntoBuffer(input.c_str(), false) == TRUE)
            currentBuffer->flags = (uint8_t)((currentBuffer->flags & ~BUFFER_CHANGED) | wasChanged);
    }
    restoreName();
    undoSetSavedState(currentBuffer, savedText);
    if (read) {
        journalTextReplaced(currentBuffer);
        currentBuffer->flags |= BUFFER_CHANGED;
    }
    for (Window* w = firstWindow; w; w = w->next)
        if (w->buffer == currentBuffer)
            w->flags |= WINDOW_MODE;
    // The screen comes back now, with the mode line as it stays, so that it
    // does not wipe the message below.
    update(true);
    if (!read && aborted)
        messageWrite("[Aborted]");
    else if (!read && exit > 0) {
        keepFailedOutput(output);
        messageWrite("[Command failed with status %d]", exit);
    } else if (!read)
        messageWrite("[Execution failed]");
    unlink(input.c_str());
    if (!output.empty())
        unlink(output.c_str());
    return read ? TRUE : aborted ? ABORT : FALSE; // a failed filter stops a macro like any failure
}

int showFiles(int, int)
{
    char text[128];
    int status = readReply("Directory to show: ", text, sizeof text);
    if (status == ABORT)
        return ABORT;
    if (status != TRUE)
        text[0] = '\0';
    Buffer* list = findBuffer("File List", true, BUFFER_INVISIBLE);
    if (!list || clearBuffer(list) != TRUE) {
        messageWrite("Can not display file list");
        return FALSE;
    }
    messageWrite("[Building File List]");
    // A directory named without its "/" is listed, not matched as a name.
    std::string pattern = text;
    struct stat st;
    if (!pattern.empty() && pattern.back() != '/' && stat(pattern.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        pattern += '/';
    for (const char* name = firstFileMatch(pattern.c_str()); name; name = nextFileMatch())
        if (lineAppend(list, name) != TRUE)
            return FALSE;
    status = showList(list);
    messageErase();
    return status;
}

} // namespace tovelin
