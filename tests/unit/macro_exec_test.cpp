/*
 * Runs macro text through the interpreter and checks the status, the last message, the user
 * variables and the buffers it leaves. Single lines go through runCommandLine, while longer
 * programs are written into an invisible buffer and run from there, or read from a command file.
 * Variables outlive a run, which lets a test set them in one call and read them in the next.
 * Several tests also check that shared interpreter state, such as skipLevel and execCount, is back
 * at zero after success and failure alike.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "command/editor_loop.h"
#include "core/buffer.h"
#include "core/line.h"
#include "core/width.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "macro/exec.h"
#include "macro/functions.h"
#include "macro/values.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"

namespace tovelin
{
namespace
{

class MacroExecTest : public EditorTest
{
  protected:
    // Fills the invisible buffer "[name]" with the lines; returns it.
    Buffer* procedure(const char* name, const std::vector<std::string>& lines)
    {
        // The brackets are part of the buffer's name: a macro calls "[twice]" as plain twice, but
        // error messages show the brackets. The buffer is created when missing and emptied when it
        // exists, so a name can be used again within a test.
        Buffer* b = findBuffer((std::string("[") + name + "]").c_str(), true, BUFFER_INVISIBLE);
        EXPECT_NE(b, nullptr);
        clearBuffer(b);
        for (const std::string& line : lines)
            lineAppend(b, line.data(), (int32_t)line.size());
        return b;
    }
    int run(const std::vector<std::string>& lines)
    {
        return runMacroBuffer(procedure("test", lines));
    }
    std::string variable(const char* name) { return readUserVariable(name); }
};

TEST_F(MacroExecTest, CountsAndCommandNames)
{
    setText("abcdefghij");
    // The dot moves 0 to 4, then by %n to 6, then back by 1 + 1 to 4, so a count may be a number,
    // a variable or a function call.
    EXPECT_EQ(runCommandLine("4 forward-character"), TRUE);
    EXPECT_EQ(currentWindow->dotOffset, 4);
    runCommandLine("set %n 2");
    EXPECT_EQ(runCommandLine("%n forward-character"), TRUE);
    EXPECT_EQ(currentWindow->dotOffset, 6);
    EXPECT_EQ(runCommandLine("&add 1 1 backward-character"), TRUE);
    EXPECT_EQ(currentWindow->dotOffset, 4);
    // A leading minus does not make a count: "-3" is itself looked up as the command name, and the
    // dot stays where it was.
    EXPECT_EQ(runCommandLine("-3 forward-character"), FALSE);
    EXPECT_STREQ(lastMessage, "[No such function]");
    EXPECT_EQ(currentWindow->dotOffset, 4);
    EXPECT_EQ(macroStatus, TRUE); // an unknown name is not a command that ran
    // Only ten characters follow the start of the text, so this command does run and fails, and
    // unlike the unknown name it sets macroStatus.
    EXPECT_EQ(runCommandLine("99 forward-character"), FALSE);
    EXPECT_EQ(macroStatus, FALSE);
}

TEST_F(MacroExecTest, DirectivesAndLoops)
{
    // In the first case the inner loop breaks at %j = 2 in each of three outer rounds, giving
    // "222". The second shows that an !else nested in a skipped branch belongs to the inner !if.
    // In the third, !goto loop passes the indented label and stops at *loop2: a label counts only
    // at the start of its line, and matching its beginning is enough. Landing on the indented one
    // would give "indented-prefix". !force hides the failure of its line, and an !if without a
    // condition skips what follows.
    const struct {
        std::vector<std::string> lines;
        const char* result; // the value of %r afterwards
    } cases[] = {
        {{"set %r \"\"", "set %i 0", "!while &les %i 3", "  set %i &add %i 1", "  set %j 0",
          "  !while TRUE", "    set %j &add %j 1", "    !if &equ %j 2", "      !break",
          "    !endif", "  !endwhile", "  set %r &cat %r %j", "!endwhile"},
         "222"},
        {{"set %r start", "!if FALSE", "  !if TRUE", "    set %r wrong", "  !else",
          "    set %r wrong2", "  !endif", "!else", "  set %r right", "!endif"},
         "right"},
        {{"set %r none", "!goto loop", "set %r skipped", "  *loop", "set %r indented", "*loop2",
          "set %r &cat %r -prefix"},
         "none-prefix"},
        {{"set %r before", "!return", "set %r after"}, "before"},
        {{"set %r x", "!force -3 nothing", "set %r y"}, "y"},
        {{"; comment", "   ", "set %r \"a b\""}, "a b"},
        {{"set %r 1", "!if", "set %r 2"}, "1"},
    };
    for (const auto& c : cases) {
        // The second line labels a failure, so each case needs at least two lines.
        EXPECT_EQ(run(c.lines), TRUE) << c.lines[1];
        EXPECT_EQ(variable("r"), c.result) << c.lines[1];
        // The last case ends inside an open !if, so the level must be reset at the end of the run
        // and not only by !endif.
        EXPECT_EQ(skipLevel, 0);
    }
}

TEST_F(MacroExecTest, StructureFaultsAreReportedAtTheirLine)
{
    const struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"!while TRUE", "set %x 1"}, "%!WHILE with no matching !ENDWHILE in < [test]> at line 3"},
        {{"set %x 1", "!endwhile"}, "%!ENDWHILE with no preceding !WHILE in < [test]> at line 2"},
        {{"!break"}, "%!BREAK outside of any !WHILE loop in < [test]> at line 1"},
        {{"set %x 1", "!bogus"}, "%Unknown Directive in < [test]> at line 2"},
        {{"!goto nowhere"}, "%No such label in < [test]> at line 1"},
        {{"set %x 1", "set %y &div 1 0"}, "%Macro Failed in < [test]> at line 2"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the check below sees the flag set by this run and not by
        // the one before.
        macroErrorShown = false;
        EXPECT_EQ(run(c.lines), FALSE) << c.message;
        EXPECT_STREQ(lastMessage, (std::string("\n") + c.message).c_str());
        EXPECT_TRUE(macroErrorShown);
        EXPECT_EQ(skipLevel, 0);
    }
    // Left by the last case: a failed division still stores ERROR in the variable before the line
    // fails.
    EXPECT_EQ(variable("y"), "ERROR");
}

TEST_F(MacroExecTest, FailingLineLeavesTheBufferDotOnIt)
{
    Buffer* b = procedure("fails", {"set %a 1", "-3 forward-character", "set %a 2"});
    EXPECT_EQ(runMacroBuffer(b), FALSE);
    // The header line comes just before the first line, so two steps from it reach the second
    // line, the one that failed. The third line did not run, which is why %a is still 1.
    EXPECT_EQ(b->dotLine, b->headerLine->next->next);
    EXPECT_EQ(variable("a"), "1");
    EXPECT_EQ(b->execCount, 0);
}

// The abort key is looked for at every line of a macro, however long each
// line takes: counting a few hundred lines between looks let a loop of slow
// lines run on for seconds after the key.
TEST_F(MacroExecTest, LoopOfSlowLinesStopsSoonAfterTheAbortKey)
{
    using std::chrono::steady_clock;
    // This line is timed once by itself, so that the limit below grows with the speed of the
    // machine and the build.
    const char* slowLine = "3000 insert-string \"0123456789\"";
    steady_clock::time_point started = steady_clock::now();
    ASSERT_EQ(runCommandLine(slowLine), TRUE);
    steady_clock::duration oneLine = steady_clock::now() - started; // far longer with sanitizers

    // Static so that the lambda can read it without a capture. It is assigned in a separate
    // statement because a static initializer would run only once if the test were repeated in one
    // process.
    static steady_clock::time_point typed;
    typed = steady_clock::now() + std::chrono::milliseconds(100); // once the work is under way
    terminalAbortPending = [](int) { return steady_clock::now() > typed; };
    int status = run({"!while TRUE", slowLine, "!endwhile"});
    steady_clock::duration late = steady_clock::now() - typed;
    // Clears the interrupt before the checks, so that it does not carry over into later commands.
    clearInterrupt();
    EXPECT_EQ(status, ABORT);
    EXPECT_STREQ(lastMessage, "[Aborted]");
    // Leaves room for the line in progress when the key arrives and a few more, plus 20 ms for
    // scheduling. A loop that looked only every few hundred lines would go far past it.
    EXPECT_LT(late, 4 * oneLine + std::chrono::milliseconds(20));
}

TEST_F(MacroExecTest, StoredProceduresLoseBlanksAndComments)
{
    // The lines up to !endm are stored and not run, so %t first changes at "set %t 0". The
    // procedure is then called once by its bare name and once through run, which makes 2.
    EXPECT_EQ(run({"store-procedure twice", "   ; a comment", "   set %t &add %t 1", "\t!if TRUE",
                   "\t!endif", "!endm", "set %t 0", "twice", "run twice"}),
              TRUE);
    Buffer* b = findBuffer("[twice]", false, 0);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> stored;
    // The lines form a ring closed by the header line, so reaching it ends the walk. The length
    // comes from used, not from a terminator.
    for (Line* l = firstLine(b); l != b->headerLine; l = l->next)
        stored.emplace_back(reinterpret_cast<char*>(l->text), (size_t)l->used);
    EXPECT_EQ(stored, (std::vector<std::string>{"set %t &add %t 1", "!if TRUE", "!endif"}));
    EXPECT_EQ(variable("t"), "2");
    EXPECT_FALSE(storingMacro);
}

TEST_F(MacroExecTest, NumberedMacros)
{
    EXPECT_EQ(runCommandLine("store-macro"), FALSE);
    EXPECT_STREQ(lastMessage, "No macro specified");
    EXPECT_EQ(runCommandLine("41 store-macro"), FALSE);
    EXPECT_STREQ(lastMessage, "Macro number out of range");
    EXPECT_EQ(runCommandLine("execute-macro-7"), FALSE);
    EXPECT_STREQ(lastMessage, "Macro not defined");
    // The count before store-macro picks the macro's number, while the count before
    // execute-macro-7 repeats it: three runs from 0 give 3.
    EXPECT_EQ(run({"7 store-macro", "set %m &add %m 1", "!endm", "set %m 0", "3 execute-macro-7"}),
              TRUE);
    // The number is padded to two digits in the buffer name.
    EXPECT_NE(findBuffer("[Macro 07]", false, 0), nullptr);
    EXPECT_EQ(variable("m"), "3");
    // A count of zero succeeds without running the macro, so %m stays at 3.
    EXPECT_EQ(runCommandLine("0 execute-macro-7"), TRUE);
    EXPECT_EQ(variable("m"), "3");
}

TEST_F(MacroExecTest, BoundMacroRunsItsCountAndNeverForNegativeCounts)
{
    Buffer* b = procedure("bump", {"set %c &add %c 1"});
    KeyBinding binding{0, BINDING_MACRO, nullptr, b};
    runCommandLine("set %c 0");
    EXPECT_EQ(runBinding(&binding, TRUE, 3), TRUE);
    EXPECT_EQ(variable("c"), "3");
    // Negative and zero counts both report TRUE yet run nothing, so only the counter shows the
    // difference.
    EXPECT_EQ(runBinding(&binding, TRUE, -5), TRUE);
    EXPECT_EQ(runBinding(&binding, TRUE, 0), TRUE);
    EXPECT_EQ(variable("c"), "3");
}

TEST_F(MacroExecTest, SelfCallingProcedureStopsAtTheNestingLimit)
{
    // The variable is raised before the call, so it counts the levels entered. The call beyond the
    // limit is refused, and that failure travels back through every level.
    procedure("deep", {"set %d &add %d 1", "deep"});
    runCommandLine("set %d 0");
    EXPECT_EQ(runCommandLine("deep"), FALSE);
    EXPECT_EQ(variable("d"), std::to_string(MACRO_NESTING_LIMIT));
    // Each level must give back its count on the way out, even when it fails.
    EXPECT_EQ(findBuffer("[deep]", false, 0)->execCount, 0);

    // Forced calls would double at every level; the whole recursion stops instead.
    procedure("wide", {"set %w &add %w 1", "!force wide", "!force wide"});
    runCommandLine("set %w 0");
    // The status is TRUE because !force hides the refused call, so %w is what proves that the
    // second forced call at each level added nothing.
    EXPECT_EQ(runCommandLine("wide"), TRUE);
    EXPECT_EQ(variable("w"), std::to_string(MACRO_NESTING_LIMIT));
    EXPECT_EQ(runCommandLine("set %w 0"), TRUE); // and the next macro runs normally
}

TEST_F(MacroExecTest, SetAndDisplay)
{
    EXPECT_EQ(runCommandLine("set %x &div 1 0"), FALSE);
    EXPECT_EQ(variable("x"), "ERROR");
    EXPECT_EQ(runCommandLine("set $nope 1"), FALSE);
    EXPECT_STREQ(lastMessage, "%No such variable as '$nope'");
    EXPECT_EQ(runCommandLine("set %x !if"), FALSE); // a value token without value assigns nothing
    EXPECT_EQ(variable("x"), "ERROR");
    // Given a count, set takes it as the value and needs no second word.
    EXPECT_EQ(runCommandLine("12 set %x"), TRUE);
    EXPECT_EQ(variable("x"), "12");
    EXPECT_EQ(runCommandLine("set $fillcol 20"), TRUE);
    EXPECT_EQ(fillcol, 20);
    // The percent sign checks that a value is shown as plain text and not read as a message
    // format.
    EXPECT_EQ(runCommandLine("set %p 100%"), TRUE);
    EXPECT_EQ(runCommandLine("display %p"), TRUE);
    EXPECT_STREQ(lastMessage, "%p = 100%");
    // A variable that was not set before is still accepted by display and shows ERROR.
    EXPECT_EQ(runCommandLine("display %fresh"), TRUE);
    EXPECT_STREQ(lastMessage, "%fresh = ERROR");
    EXPECT_EQ(runCommandLine("set %which \"$fillcol\""), TRUE);
    EXPECT_EQ(runCommandLine("display &ind %which"), TRUE); // the variable %which names
    EXPECT_STREQ(lastMessage, "$fillcol = 20");
    EXPECT_EQ(runCommandLine("set %which \"%p\""), TRUE);
    EXPECT_EQ(runCommandLine("display &ind %which"), TRUE);
    EXPECT_STREQ(lastMessage, "%p = 100%");
}

TEST_F(MacroExecTest, TildeNBreaksTheLine)
{
    setText("");
    EXPECT_EQ(runCommandLine("set $curchar 65"), TRUE);
    Buffer* b = procedure("ins", {"set $line \"one~ntwo\""});
    setText("x\ny");
    // Setting $line replaces only the line with the dot: x becomes two lines, and y stays below
    // them.
    EXPECT_EQ(runMacroBuffer(b), TRUE);
    EXPECT_EQ(text(), "one\ntwo\ny");
}

TEST_F(MacroExecTest, CommandFileBufferIsKeptInViewModeOnlyWhenItFails)
{
    // A writable array, since mkdtemp replaces the six X characters in place.
    char directory[] = "/tmp/tovelin-macro-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string good = std::string(directory) + "/good.cmd";
    std::string bad = std::string(directory) + "/bad.cmd";
    FILE* out = fopen(good.c_str(), "w");
    fputs("set %g 1\r\nset %g &add %g 1\r\n", out); // CR LF line ends are read as such
    fclose(out);
    out = fopen(bad.c_str(), "w");
    fputs("set %h 1\nnot-a-command\n", out);
    fclose(out);

    EXPECT_EQ(runCommandFile(good.c_str()), TRUE);
    EXPECT_EQ(variable("g"), "2");
    // After success the file's buffer is gone. After a failure it stays, with the dot on the
    // second line, where the unknown command stands.
    EXPECT_EQ(findBuffer("good.cmd", false, 0), nullptr);
    EXPECT_EQ(runCommandFile(bad.c_str()), FALSE);
    Buffer* kept = findBuffer("bad.cmd", false, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->modes, MODE_VIEW);
    EXPECT_EQ(kept->dotLine, firstLine(kept)->next);
    remove(good.c_str());
    remove(bad.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(directory);
}

TEST_F(MacroExecTest, ListingsOfVariablesAndFunctions)
{
    popflag = FALSE; // shown in a window, so that the buffer holds only the listing
    runCommandLine("set %greeting \"hello there\"");
    // Looking the name up is enough to create the variable. It has no value, so the listing shows
    // ERROR.
    findVariable("%novalue");
    EXPECT_EQ(describeVariables(FALSE, 1), TRUE);
    Buffer* b = findBuffer("Variable list", false, 0);
    ASSERT_NE(b, nullptr);
    std::vector<std::string> lines;
    for (Line* l = firstLine(b); l != b->headerLine; l = l->next)
        lines.emplace_back(reinterpret_cast<char*>(l->text), (size_t)l->used);
    // Names are padded to 14 columns: "$acount" takes 7 blanks and "%greeting" takes 5.
    EXPECT_EQ(lines.front(), "$acount       256");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "$language     english"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "$version      3.12"), lines.end());
    // An empty line parts the $ variables from the user's own. Counting from the end keeps this
    // check independent of how many $ variables there are.
    EXPECT_EQ(lines[lines.size() - 3], "");
    EXPECT_EQ(lines[lines.size() - 2], "%greeting     hello there");
    EXPECT_EQ(lines.back(), "%novalue      ERROR");

    EXPECT_EQ(describeFunctions(FALSE, 1), TRUE);
    b = findBuffer("Function list", false, 0);
    ASSERT_NE(b, nullptr);
    lines.clear();
    for (Line* l = firstLine(b); l != b->headerLine; l = l->next)
        lines.emplace_back(reinterpret_cast<char*>(l->text), (size_t)l->used);
    // One line for each function and an empty one at the end.
    ASSERT_EQ(lines.size(), (size_t)functionCount + 1);
    EXPECT_EQ(lines.front(), "&abs");
    EXPECT_EQ(lines[(size_t)functionCount - 1], "&xla");
    EXPECT_EQ(lines.back(), "");
    // The listing opens in another window, and the current window must still show main.
    EXPECT_EQ(currentWindow->buffer, findBuffer("main", false, 0));
    popflag = TRUE;
}

TEST_F(MacroExecTest, ShippedStartupFileRunsAndChangesNoDefault)
{
    // Read before the file runs, so that the test compares with whatever the defaults are and not
    // with fixed numbers.
    int tabs = hardtab;
    int fill = fillcol;
    EXPECT_EQ(runCommandFile(TOVELIN_SOURCE_DATA_DIR "/tovel.rc"), TRUE);
    EXPECT_EQ(fillcol, fill);
    EXPECT_EQ(hardtab, tabs);
    setText("one\ntwo");
    moveDot(1, 2);
    EXPECT_EQ(runCommandLine("run where"), TRUE);
    // moveDot counts lines from 0 and the message counts them from 1, while the column is counted
    // from 0 in both.
    EXPECT_STREQ(lastMessage, "%where = Line 2, column 2");
    EXPECT_EQ(findBuffer("tovel.rc", false, 0), nullptr);
}

// Random lines of tokens, directives and raw bytes must end with a status, never a crash.
TEST_F(MacroExecTest, RandomProgramsNeverCrash)
{
    // Loops and jumps here always end (every !while is false, every label is
    // missing), so each program ends however its other lines are arranged.
    const char* words[] = {"!if",
                           "!else",
                           "!endif",
                           "!while FALSE",
                           "!endwhile",
                           "!break",
                           "!goto nolabel",
                           "!return",
                           "!force",
                           "!endm",
                           "*l",
                           "*",
                           "set",
                           "%a",
                           "%b",
                           "$fillcol",
                           "$curchar",
                           "$line",
                           "&add",
                           "&div",
                           "&mid",
                           "&cat",
                           "&ind",
                           "&rnd",
                           "forward-character",
                           "backward-character",
                           "insert-space",
                           "store-procedure",
                           "p",
                           "run",
                           "4",
                           "-1",
                           "0",
                           "32767",
                           "~",
                           "\"",
                           "~n",
                           "#main",
                           "execute-macro-1",
                           "store-macro",
                           "display",
                           "&xla",
                           "execute-buffer",
                           "test",
                           "&gre",
                           "TRUE",
                           "FALSE",
                           "l"};
    // A fixed seed gives the same programs on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int program = 0; program < 1000; ++program) {
        std::vector<std::string> lines;
        int count = 1 + (int)(random() % 12);
        for (int i = 0; i < count; ++i) {
            std::string line;
            int tokens = (int)(random() % 6);
            for (int t = 0; t < tokens; ++t) {
                // About one token in ten is a run of 0 to 299 arbitrary bytes, which can include
                // zero bytes, quotes and line ends. The rest come from the table above.
                if (random() % 10 == 0) {
                    int length = (int)(random() % 300);
                    for (int k = 0; k < length; ++k)
                        line += (char)(random() % 256);
                } else {
                    line += words[random() % (sizeof words / sizeof words[0])];
                }
                // Three separators in four are blanks and the others tabs.
                line += random() % 4 ? " " : "\t";
            }
            lines.push_back(line);
        }
        // The text and the exit flag are renewed for each program, but variables and stored
        // procedures carry over to the next.
        setText("some text\nfor the program");
        exitRequested = false;
        int status = run(lines);
        EXPECT_TRUE(status == TRUE || status == FALSE || status == ABORT);
        EXPECT_EQ(skipLevel, 0);
        // A program may start storing without reaching !endm. Left on, storing would swallow the
        // lines of the next program instead of running them.
        storingMacro = false;
        storeBuffer = nullptr;
    }
}

} // namespace
} // namespace tovelin
