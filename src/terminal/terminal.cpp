#include "terminal/terminal.h"

#include "terminal/headless.h"

namespace tovelin
{

Terminal term = {101, 101, 80, 80, 0, 0, 8, 64, 100};

bool (*terminalTypeahead)() = nullptr;
void (*terminalSetPalette)(const char* value) = nullptr;

int reverseAvailable = 0;
int mouseEnabled = 1;
int mouseMoveMode = 1;
int mouseMovesAllowed = 1;

void selectTerminalDriver()
{
    useHeadlessTerminal();
}

} // namespace tovelin
