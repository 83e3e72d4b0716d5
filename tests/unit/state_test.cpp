// Teardown gives back a fresh editor: after a session that changes every
// setting it can reach, each module's state equals a newly constructed one.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "command/editor_loop.h"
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
#include "display/mode_line.h"
#include "edit/editing.h"
#include "edit/motion.h"
#include "editor_fixture.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "file/files.h"
#include "file/lock.h"
#include "file/save.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/exec.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "mouse/mouse.h"
#include "search/isearch.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "syntax/highlight.h"
#include "syntax/rules.h"
#include "terminal/headless.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/popup.h"
#include "view/screen.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

// Every setting the macro language can change, each to a value other than its default.
const char* const settingLines[] = {
    "set $acount 5",
    "set $asave 9",
    "set $bufhook forward-character",
    "set $cmdhook nop",
    "set $exbhook nop",
    "set $readhook backward-character",
    "set $writehook nop",
    "set $wraphook nop",
    "set $deskcolor blue",
    "set $diagflag TRUE",
    "set $escwait 100",
    "set $disinp FALSE",
    "set $disphigh TRUE",
    "set $fillcol 40",
    "set $flicker FALSE",
    "set $fmtlead .",
    "set $gflags 0",
    "set $gmode 4",
    "set $hardtab 4",
    "set $hilight 20",
    "set $hjump 5",
    "set $hscrlbar FALSE",
    "set $hscroll FALSE",
    "set $isterm ^T",
    "set $lastkey 65",
    "set $lterm ~r~n",
    "set $mmove 2",
    "set $modeflag FALSE",
    "set $msflag FALSE",
    "set $overlap 5",
    "set $palette 1",
    "set $paralead \"> \"",
    "set $popflag FALSE",
    "set $posflag TRUE",
    "set $replace bye",
    "set $search hello",
    "set $searchpnt 1",
    "set $seed 99",
    "set $softtab 4",
    "set $ssave FALSE",
    "set $sscroll TRUE",
    "set $sterm ^X",
    "set $target 5",
    "set $timeflag TRUE",
    "set $vscrlbar FALSE",
    "set $wchars a-z",
    "set $xpos 3",
    "set $ypos 4",
    "set $utf8 TRUE",
    "set $syntax TRUE",
    "set $undosize 9",
    "set $yankflag TRUE",
    "set %user 12",
    "bind-to-key abort-command ^T",
    "bind-to-key universal-argument ^Y",
    "bind-to-key quote-character ^V",
    "bind-to-key meta-prefix ^Z",
    "unbind-key ^F",
    "add-global-mode wrap",
    "save-window",
    "split-current-window",
    "find-screen OTHER",
    "set $discmd FALSE",
    "set $debug TRUE",
    "store-procedure unfinished",
};

// Every module's editor-wide state record.
#define EDITOR_STATES(X)                                                                           \
    X(bindingState)                                                                                \
    X(inputState)                                                                                  \
    X(interruptState)                                                                              \
    X(keyMacroState)                                                                               \
    X(loopState)                                                                                   \
    X(promptState)                                                                                 \
    X(columnsState)                                                                                \
    X(killRingState)                                                                               \
    X(undoState)                                                                                   \
    X(lineState)                                                                                   \
    X(recordState)                                                                                 \
    X(widthState)                                                                                  \
    X(utf8State)                                                                                   \
    X(syntaxState)                                                                                 \
    X(rulesState)                                                                                  \
    X(displayState)                                                                                \
    X(displaySettings)                                                                             \
    X(messageState)                                                                                \
    X(modeLineState)                                                                               \
    X(popupState)                                                                                  \
    X(editingState)                                                                                \
    X(motionState)                                                                                 \
    X(cryptState)                                                                                  \
    X(fileIoState)                                                                                 \
    X(filesState)                                                                                  \
    X(saveState)                                                                                   \
    X(lockState)                                                                                   \
    X(macroExecState)                                                                              \
    X(macroValuesState)                                                                            \
    X(variablesState)                                                                              \
    X(mouseState)                                                                                  \
    X(isearchState)                                                                                \
    X(patternState)                                                                                \
    X(replaceState)                                                                                \
    X(terminalSettings)                                                                            \
    X(screenState)                                                                                 \
    X(windowState)

// Compares a live record with one built from its member initialisers, so a field added to a record
// with a default is covered without a change here, provided the record's == takes it in.
template <typename State> bool isFresh(const State& state)
{
    return state == State{};
}
// Guards the test against proving nothing: a record the session left at its defaults would pass
// the check after teardown even if teardown ignored it. The semicolon is part of the macro because
// EDITOR_STATES puts no separator between its expansions.
#define EXPECT_REACHED(state) EXPECT_FALSE(isFresh(state)) << "the session left " #state " alone";
#define EXPECT_FRESH(state) EXPECT_TRUE(isFresh(state)) << #state " kept a value";

class StateTest : public EditorTest
{
  protected:
    void TearDown() override
    {
        // The fixture's teardown comes first, while the files the editor opened and locked still
        // exist.
        EditorTest::TearDown();
        std::filesystem::remove_all(directory);
    }

    // Edits, searches, replaces, kills, records a keyboard macro and writes and reads a file.
    void editSession()
    {
        char name[] = "/tmp/tovelin-stateXXXXXX";
        // A failed ASSERT returns from editSession alone; the calling test goes on.
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
        std::string file = directory + "/text";

        setText("hello world\n" + std::string(3 * COLUMN_CHECKPOINT_SPACING, 'x'));
        // The second line is three checkpoint spacings long and the position asked for lies past
        // the second, so working out its column has checkpoints to record.
        lineColumn(lineAt(1), 2 * COLUMN_CHECKPOINT_SPACING + 5, false); // checkpoints kept
        // The order of these commands matters. The kill takes the first line from its start, and
        // the yank puts it back with dot after it, so the reverse search has a "hello" behind dot
        // to find. It leaves dot on that word, where the forward replace then meets it.
        EXPECT_EQ(runCommandLine("set-mark"), TRUE);
        EXPECT_EQ(runCommandLine("kill-to-end-of-line"), TRUE);
        EXPECT_EQ(runCommandLine("yank"), TRUE);
        EXPECT_EQ(runCommandLine("search-reverse hello"), TRUE);
        EXPECT_EQ(runCommandLine("replace-string hello bye"), TRUE);
        EXPECT_EQ(runCommandLine(("write-file " + file).c_str()), TRUE);
        // Written outside the editor, so that find-file reads a file that is already there and
        // switches to a second buffer.
        FILE* other = fopen((file + "2").c_str(), "w");
        ASSERT_NE(other, nullptr);
        fputs("other\n", other);
        fclose(other);
        EXPECT_EQ(runCommandLine(("find-file " + file + "2").c_str()), TRUE);
        EXPECT_GT(lockCount, 0);

        // Records the keys a and b as a keyboard macro, plays it, then starts an incremental
        // search for "wor" and aborts it. The literal is split before the "e" because a hex escape
        // takes in as many hex digits as follow, and "e" is one.
        feed("\x18(ab\x18)\x18"
             "e\x13wor\x07");
        exitRequested = false;
        // This is what ends the loop: once the fed keys are used up the handler requests an exit,
        // and editorLoop returns to the test.
        inputEndedHandler = [] { requestExit(2); };
        editorLoop();
        EXPECT_EQ(keyMacroEnd, 4);
        restrictedMode = true;
    }

    std::string directory;
};

// Works in three stages: change every record and prove it changed, tear down and prove each equals
// a new one, then start the editor again and check that a rebound key has its default back. Ending
// with a running editor also leaves the fixture's own teardown something to close.
TEST_F(StateTest, TeardownLeavesEveryModuleAsFresh)
{
    // Remembered before the session because pushing back a key swaps the terminal's read function.
    // The records do not cover that pointer, so it is compared on its own after teardown.
    int (*reader)() = term.getChar;
    editSession();
    for (const char* line : settingLines)
        EXPECT_EQ(runCommandLine(line), TRUE) << line;
    messageWrite("a message");
    pushBackKey('q'); // left by a search that ended on a command key nobody read
    unsigned char secret[] = "secret";
    cryptApply(secret, 6);
    // Set after the last command and put back to 0 before teardown, so that the injected failure
    // is pending only while the records are checked and no editor code runs into it.
    lineAllocFailures = 1;                  // reached only through the tests' hook
    lastSaveFailure = "renaming it failed"; // as a failed save leaves it
    EDITOR_STATES(EXPECT_REACHED)
    lineAllocFailures = 0;

    // The editor goes down before the display, and the restart below runs the other way round,
    // display first and then editorInit.
    editorTeardown();
    displayTeardown();

    EDITOR_STATES(EXPECT_FRESH)
    EXPECT_EQ(term.getChar, reader) << "the terminal still reads a pushed-back key";

    // And the editor starts again as it did the first time.
    displayOpen();
    ASSERT_EQ(editorInit("main"), TRUE);
    // The settings bound abort-command to ^T and so moved abortKey. The first check ties the key
    // to its command in the new binding table, the second makes sure that key is ^G again.
    EXPECT_EQ(findBinding(abortKey)->command, findCommand("abort-command"));
    EXPECT_EQ(abortKey, KEY_CTRL | 'G');
}

// Init fills in what it finds: the binding table, the buffers' records, the
// screen's images and the folders syntax rules are read from. Every setting
// starts from its record's initialisers, the one place its default is written,
// so that a second copy in an init function cannot drift from it.
template <typename State> bool freshAfterInit(const State& state)
{
    // The template is instantiated for records of different types, so the three exempt ones are
    // recognised by address, through a pointer type that compares with all of them.
    const void* at = &state;
    return at == &bindingState || at == &recordState || at == &displayState || isFresh(state);
}
// Overload resolution prefers this plain function to the template for the syntax record. It
// exempts one field only: the folder list is emptied in a copy, which leaves the live record
// alone, and the remaining fields must still equal their defaults.
bool freshAfterInit(const SyntaxState& state)
{
    SyntaxState settings = state;
    settings.directories.clear();
    return isFresh(settings);
}
#define EXPECT_FRESH_AFTER_INIT(state)                                                             \
    EXPECT_TRUE(freshAfterInit(state)) << "init wrote " #state " over its defaults";

// Checks the records twice: first as the fixture's own start left them, then after a full teardown
// and a second start. The second pass would catch an init function that behaves differently once
// the editor has already run.
TEST_F(StateTest, InitLeavesEverySettingAtItsDefault)
{
    EDITOR_STATES(EXPECT_FRESH_AFTER_INIT)
    editorTeardown();
    displayTeardown();
    displayOpen();
    ASSERT_EQ(editorInit("main"), TRUE);
    EDITOR_STATES(EXPECT_FRESH_AFTER_INIT)
}

} // namespace
} // namespace tovelin
