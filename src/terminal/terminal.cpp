#include "terminal/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include "terminal/headless.h"
#include "terminal/tty.h"

namespace tovelin
{

Terminal term = {101, 101, 80, 80, 0, 0, 8, 64, 100};

bool (*terminalTypeahead)() = nullptr;
void (*terminalSetPalette)(const char* value) = nullptr;
bool (*mouseMovesBound)() = nullptr;

int reverseAvailable = 0;
int mouseEnabled = 1;
int mouseMoveMode = 1;
int mouseMovesAllowed = 1;
int escapeWaitMilliseconds = 25;

bool headlessDriver = false;

bool selectTerminalDriver(bool headless)
{
    headlessDriver = headless;
    if (headless) {
        useHeadlessTerminal();
        return true;
    }
    // Keys come from the terminal even when standard input is a pipe or a
    // file: text piped into the editor never runs as commands. The terminal
    // takes standard input's place, so that shells and filters see it too.
    if (!isatty(0)) {
        int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (dup2(fd, 0) < 0) {
            close(fd);
            return false;
        }
        close(fd);
    }
    useTtyTerminal();
    return true;
}

} // namespace tovelin
