/*
 * Brings up an editor on a headless terminal with no input, and takes it down again. The input and
 * message hooks are cleared before the display opens, and the end also resets the count of line
 * allocation failures, so neither reaches the next run.
 */
#include "fuzz_editor.h"

#include <cstdlib>

#include "command/startup.h"
#include "core/hooks.h"
#include "core/line.h"
#include "display/display.h"
#include "file/journal.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{

void fuzzEditorStart()
{
    useHeadlessTerminal();
    headlessSetInput("");
    inputEndedHandler = nullptr;
    messageListener = nullptr;
    displayOpen();
    if (editorInit("main") != 1)
        abort();
    journalflag = 0; // no files in the user's state directory
}

void fuzzEditorEnd()
{
    editorTeardown();
    displayTeardown();
    lineAllocFailures = 0;
}

} // namespace tovelin
