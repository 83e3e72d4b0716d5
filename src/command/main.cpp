// Program entry: open the display, build the editor, take the command line,
// run the editor loop, and close everything on the way out.
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "command/editor_loop.h"
#include "command/startup.h"
#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "display/display.h"
#include "input/loop.h"
#include "syntax/highlight.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"

using namespace tovelin;

// Input ended before an exit was asked for: release the locks, save nothing, status 2.
static void inputEnded()
{
    if (releaseAllLocks)
        releaseAllLocks();
    update(false);
    headlessWriteScreenFile();
    displayClose();
    _exit(2);
}

int main(int argc, char** argv)
{
    signal(SIGXFSZ, SIG_IGN); // a file-size limit is a write error, not the end of the editor
    utf8 = localeIsUtf8();    // text is taken as the terminal's encoding
    selectTerminalDriver();
    inputEndedHandler = inputEnded;
    exitRequested = false;
    if (!displayOpen())
        requestExit(1);
    if (!exitRequested) {
        if (editorInit("main") != TRUE)
            requestExit(1);
    }
    if (!exitRequested) {
        // Colours by default where the terminal has them; headless runs ask with $syntax.
        syntaxEnabled = terminalColours > 0;
        StartupOptions options;
        processCommandLine(argc, argv, options);
        finishStartup(options);
        showSyntaxErrors();
        editorLoop();
    }
    headlessWriteScreenFile();
    displayClose();
    return exitStatus;
}
