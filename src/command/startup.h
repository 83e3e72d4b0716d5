// Start-up: the editor state created in its fixed order, the command-line
// options, and the steps after them (startup file, first file, goto, search).
#pragma once

#include <string>

namespace tovelin
{

// What the command line asked for, gathered before any of it is done.
struct StartupOptions {
    bool errorFile = false; // -e
    bool gotoGiven = false; // -g, +n or -p
    long gotoLine = 1;
    long gotoPosition = 1;    // -p: character of the goto line
    bool searchGiven = false; // -s
    std::string searchText;
    bool startupRan = false; // an @file or -e file ran with TRUE
    bool fileNamed = false;
    std::string refusal;           // said again once the screen is up: a file named but not opened
    int standardInputFd = -1;      // "-": where its text is read from (-1: nothing to read)
    std::string standardInputSaid; // what reading it said, shown when its buffer is first
};

// Creates the kill ring, hooks, the first buffers and screen "MAIN"; FALSE when memory ran out.
int editorInit(const char* firstBufferName);
void editorTeardown();
int processCommandLine(int argc, char** argv, StartupOptions& options);
void finishStartup(StartupOptions& options);

} // namespace tovelin
