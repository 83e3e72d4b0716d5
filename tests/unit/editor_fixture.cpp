/*
 * Brings up a complete editor on a headless terminal before each test and takes it down
 * afterwards, so tests run real commands without a screen or keyboard. The helpers work on the
 * global currentBuffer and currentWindow, which are usable once SetUp has run. A test arranges
 * text and dot, drives the editor by commands or keys, and reads the buffer back as one string.
 */
#include "editor_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "command/editor_loop.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/display.h"
#include "file/journal.h"
#include "input/loop.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{

void EditorTest::SetUp()
{
    // Journals, where a test turns them on, go to a directory of this run.
    static char state[] = "/tmp/tovelin-unit-state-XXXXXX";
    // The initializer of a static runs once per process, so the tests of a run share one directory
    // and one exit handler.
    static bool made = [] {
        if (!mkdtemp(state))
            return false;
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(state, ignored);
        });
        return true;
    }();
    (void)made;
    // Set again for each test, since a test may point the variable elsewhere or unset it.
    setenv("XDG_STATE_HOME", state, 1);
    useHeadlessTerminal();
    headlessSetInput("");
    inputEndedHandler = nullptr;
    displayOpen();
    ASSERT_EQ(editorInit("main"), TRUE);
    journalflag = FALSE;
}

void EditorTest::TearDown()
{
    editorTeardown();
    displayTeardown();
    lineAllocFailures = 0;
}

void EditorTest::setText(const std::string& content)
{
    Buffer* b = currentBuffer;
    while (b->headerLine->next != b->headerLine)
        lineFree(b->headerLine->next);
    size_t start = 0;
    // With <= an empty string still gives one empty line, and "a\n" gives two, "a" and "".
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        lineAppend(b, content.data() + start, (int32_t)(end - start));
        start = end + 1;
    }
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    moveDot(0, 0);
}

void EditorTest::setNumberedLines(int count)
{
    std::string content;
    for (int i = 0; i < count; ++i)
        content += "line " + std::to_string(i) + (i < count - 1 ? "\n" : "");
    setText(content);
}

std::string EditorTest::text() const
{
    std::string out;
    const Buffer* b = currentBuffer;
    for (Line* line = b->headerLine->next; line != b->headerLine; line = line->next) {
        if (line != b->headerLine->next)
            out += '\n';
        out.append(reinterpret_cast<const char*>(line->text), (size_t)line->used);
    }
    return out;
}

Line* EditorTest::lineAt(int index) const
{
    Line* line = currentBuffer->headerLine->next;
    // The index is not checked: the lines form a ring, so an index equal to the line count gives
    // the header line.
    while (index-- > 0)
        line = line->next;
    return line;
}

void EditorTest::moveDot(int line, int offset)
{
    currentWindow->dotLine = lineAt(line);
    currentWindow->dotOffset = offset;
}

void EditorTest::feed(const std::string& bytes)
{
    headlessSetInput(bytes);
}

int EditorTest::run(int (*command)(int, int), int f, int n)
{
    undoBoundary();
    thisCommandFlags = 0;
    int status = command(f, n);
    // Hands this command's flags on, so that the next run sees them as those of the command before
    // it.
    lastCommandFlags = thisCommandFlags;
    return status;
}

void EditorTest::type(const std::string& s)
{
    for (char c : s) {
        undoBoundary();
        execute((unsigned char)c, FALSE, 1);
    }
}

void EditorTest::setMarkAt(int line, int offset)
{
    currentWindow->markLines[0] = lineAt(line);
    currentWindow->markOffsets[0] = offset;
}

} // namespace tovelin
