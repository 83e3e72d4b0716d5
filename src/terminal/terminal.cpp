#include "terminal/terminal.h"

#include <unistd.h>

#include "terminal/headless.h"
#include "terminal/tty.h"

namespace tovelin
{

Terminal term = {101, 101, 80, 80, 0, 0, 8, 64, 100};

bool (*terminalTypeahead)() = nullptr;
bool (*terminalAbortPending)(int byte) = nullptr;
void (*terminalSetPalette)(const char* value) = nullptr;
void (*terminalSetStyle)(int style) = nullptr;
int terminalColours = 0;

int reverseAvailable = 0;
int mouseEnabled = 1;
int mouseMoveMode = 1;
int mouseMovesAllowed = 1;

void selectTerminalDriver()
{
    if (isatty(0))
        useTtyTerminal();
    else
        useHeadlessTerminal();
}

} // namespace tovelin
