/*
 * Runs key strings through the editor and compares the text, dot, kill text, messages, beeps and
 * modes that result. In the table tests setMarked loads a text with dot written into it, type
 * feeds the keys and marked writes the outcome in the same form, so a case is a few strings. Other
 * tests queue a reply with feed and call the command function directly. Beep counts and messages
 * persist between cases, so a test clears them before the keys it wants to measure.
 */
#include <chrono>
#include <cstring>
#include <string>

#include "core/kill_ring.h"
#include "core/line.h"
#include "core/width.h"
#include "display/message.h"
#include "edit/cmode.h"
#include "edit/editing.h"
#include "edit/modes.h"
#include "input/loop.h"
#include "macro/exec.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "typing.h"

namespace tovelin
{
namespace
{

using EditingTest = TypingTest;

// One typed case: text before (dot at "|"), keys, text after (dot at "|",
// "|<end>" on the end-of-buffer position).
struct Edit {
    const char* before;
    const char* keys;
    const char* after;
};

// setMarked and marked mirror each other, except that marked can also show dot at the end of the
// buffer, which setMarked has no notation for.
class TypedEditTest : public EditingTest
{
  protected:
    void setMarked(const std::string& marked)
    {
        // The string must contain a bar; the first one stands for dot and is taken out before the
        // text is loaded.
        size_t bar = marked.find('|');
        std::string plain = marked.substr(0, bar) + marked.substr(bar + 1);
        setText(plain);
        int line = 0;
        size_t start = 0;
        for (size_t i = 0; i < bar; ++i)
            if (plain[i] == '\n') {
                ++line;
                start = i + 1;
            }
        moveDot(line, (int)(bar - start));
    }
    std::string marked() const
    {
        std::string out;
        const Buffer* b = currentBuffer;
        // The lines form a ring closed by the header, which ends the walk.
        for (Line* line = b->headerLine->next; line != b->headerLine; line = line->next) {
            if (line != b->headerLine->next)
                out += '\n';
            // The length comes from used, so zero bytes inside a line are kept.
            std::string s(reinterpret_cast<const char*>(line->text), (size_t)line->used);
            if (line == currentWindow->dotLine)
                s.insert((size_t)currentWindow->dotOffset, "|");
            out += s;
        }
        if (currentWindow->dotLine == b->headerLine)
            out += "|<end>";
        return out;
    }
    // Types the keys; returns the milliseconds they took.
    double timedType(const std::string& keys)
    {
        auto start = std::chrono::steady_clock::now();
        type(keys);
        auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::milli>(end - start).count();
    }
    void check(const Edit* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            // The editor is not set up afresh between cases, so an option such as softtab can
            // carry over from one to the next.
            setMarked(cases[i].before);
            type(cases[i].keys);
            EXPECT_EQ(marked(), cases[i].after) << cases[i].before << "  " << cases[i].keys;
        }
    }
};

TEST_F(TypedEditTest, TabsAndSoftTabs)
{
    // An argument sets the width and inserts nothing; a plain tab then adds blanks up to the next
    // multiple, so from column 5 with width 4 three blanks reach 8. An argument of 0 goes back to
    // tab characters, and -1 inserts nothing.
    const Edit cases[] = {
        {"ab|", "{TAB}", "ab\t|"},
        {"abcde|", "{^U}4{TAB}{TAB}", "abcde   |"},
        {"|", "{^U}4{TAB}{TAB}x{TAB}", "    x   |"},
        {"|", "{^U}4{TAB}{^U}0{TAB}{TAB}", "\t|"},
        {"a|", "{^U}-1{TAB}", "a|"},
    };
    check(cases, std::size(cases));
    EXPECT_EQ(softtab, 0);
}

TEST_F(TypedEditTest, TransposeQuoteAndOpenLine)
{
    // Inside a line the characters on both sides of dot change places and dot stays; at the end of
    // the line the last two do. The line feed cases copy the indentation of the line above, tabs
    // included, to each new line.
    const Edit cases[] = {
        {"ab|", "{^T}", "ba|"},
        {"a|bc", "{^T}", "b|ac"},
        {"|ab", "{^T}", "|ab"},
        {"a|", "{^T}", "a|"},
        {"a|", "{^Q}{0x00}{0x08}F", "aFNF|"}, // the function key FNF in the input protocol
        {"a|", "{^U}2{^Q}{0x00}{0x28}P", "aS-FNPS-FNP|"},
        {"a|", "{^U}2{^Q}{^A}", "a\x01\x01|"},
        {"a|", "{^U}0{^Q}{^A}z", "az|"}, // the key is read even when nothing goes in
        {"ab|cd", "{^U}3{^O}", "ab|\n\n\ncd"},
        {"ab|cd", "{^U}2{RET}", "ab\n\n|cd"},
        {"  ab|cd", "{LF}", "  ab\n  |cd"},
        {"\t  ab|", "{^U}2{LF}", "\t  ab\n\t  \n\t  |"},
    };
    check(cases, std::size(cases));
}

TEST_F(TypedEditTest, DeletingCharacters)
{
    // A negative count turns each command into the other direction. A line break counts as one
    // character, so two backward from the start of "bc" take the break and the a.
    const Edit cases[] = {
        {"ab|cd", "{^D}", "ab|d"},
        {"ab|\ncd", "{^D}", "ab|cd"},
        {"ab|cd", "{^H}", "a|cd"},
        {"ab|cd", "{^U}-2{^H}", "ab|"},
        {"ab|cd", "{^U}-2{^D}", "|cd"},
        {"a|bc", "{^U}3{^H}", "|abc"}, // too few before dot: nothing deleted
        {"a\n|bc", "{^U}2{^H}", "|bc"},
    };
    check(cases, std::size(cases));
    // Without an argument nothing is saved.
    setMarked("ab|cd");
    // {M-^Y} empties the kill text first, so anything found afterwards would come from the two
    // deletions.
    type("{M-^Y}{^D}{^H}");
    EXPECT_EQ(killText(), "");
    setMarked("ab|cd");
    // Text deleted forward goes to the end of the kill text and text deleted backward to its
    // front: c first, then b before it, gives "bc".
    type("{^U}1{^D}{^U}1{^H}");
    EXPECT_EQ(killText(), "bc");
}

TEST_F(TypedEditTest, KillToEndOfLineCountForms)
{
    // Without a count the kill runs to the end of the line, or takes the break when dot is already
    // there; 0 kills back to the line's start. A count of 2 takes two line ends, and -1 reaches
    // back to the start of the line above. Counts beyond the buffer kill nothing. Line breaks are
    // held as "\r" in the kill text.
    const struct {
        Edit edit;
        const char* kill;
    } cases[] = {
        {{"one|two\nthree\nfour", "{^K}", "one|\nthree\nfour"}, "two"},
        {{"one|\nthree\nfour", "{^K}", "one|three\nfour"}, "\r"},
        {{"one|two\nthree\nfour", "{^U}0{^K}", "|two\nthree\nfour"}, "one"},
        {{"one|two\nthree\nfour", "{^U}2{^K}", "one|four"}, "two\rthree\r"},
        {{"one\nthree\nfo|ur", "{^U}-1{^K}", "one\n|ur"}, "three\rfo"},
        {{"one|two\nthree\nfour", "{^U}5{^K}", "one|two\nthree\nfour"}, ""},
        {{"one\ntw|o", "{^U}-3{^K}", "one\ntw|o"}, ""},
    };
    for (const auto& c : cases) {
        setMarked(c.edit.before);
        type(c.edit.keys);
        EXPECT_EQ(marked(), c.edit.after) << c.edit.before << "  " << c.edit.keys;
        EXPECT_EQ(killText(), c.kill) << c.edit.before << "  " << c.edit.keys;
    }
}

TEST_F(TypedEditTest, DeleteBlankLines)
{
    // From a blank line the blanks on both sides go, from a text line those below it. At the very
    // top of the buffer one blank line remains, and with no blanks around nothing moves.
    const Edit cases[] = {
        {"top\n\n|\n\nbottom", "{^X}{^O}", "top\n|bottom"},
        {"top|\n\n\nbottom", "{^X}{^O}", "top\n|bottom"},
        {"|\n\nbottom", "{^X}{^O}", "\n|bottom"},
        {"top|\nbottom", "{^X}{^O}", "top|\nbottom"},
    };
    check(cases, std::size(cases));
}

TEST_F(TypedEditTest, CModeIndentation)
{
    // In the nested case the inner pair is matched and passed over, so the last brace takes the
    // indentation of the first line. A "#" drops blanks that stand alone before it, and a count of
    // 3 still gives one "#".
    const Edit cases[] = {
        // Return after "{" and blanks: one tab deeper than the line above.
        {"    if (x) {  |", "{RET}", "    if (x) {\n    \t|"},
        {"\tif (x) {|", "{RET}", "\tif (x) {\n\t\t|"},
        {"\tx = 1;|", "{RET}", "\tx = 1;\n\t|"},
        {"\tx = 1;\n|", "{RET}", "\tx = 1;\n\n\t|"},
        // In the middle of a line only the blanks before dot go.
        {"\ta = 1;   |b = 2;", "{RET}", "\ta = 1;\n|b = 2;"},
        // "}" on a blank line goes to its "{" line's indentation.
        {"\tif (x) {\n\t\ty;\n\t\t|", "}", "\tif (x) {\n\t\ty;\n\t}|"},
        {"  f(\n      |", ")", "  f(\n      )|"}, // only "}" re-indents
        {"{\n  {\n  }\n      |", "}", "{\n  {\n  }\n}|"},
        {"\tx {\n\t\ty; |", "}", "\tx {\n\t\ty; }|"},
        {"no opening\n   |", "}", "no opening\n   }|"},
        {"\t\t|", "#", "#|"},
        {"\tx |", "#", "\tx #|"},
        {"  |", "{^U}3#", "#|"},
    };
    for (const auto& c : cases) {
        setMarked(c.before);
        currentBuffer->modes |= MODE_CMODE;
        type(c.keys);
        EXPECT_EQ(marked(), c.after) << c.before << "  " << c.keys;
    }
}

TEST_F(TypedEditTest, MatchingFence)
{
    const struct {
        const char* before;
        const char* after;
        int beeps;
    } cases[] = {
        {"|(a (b) c) d", "(a (b) c|) d", 0},
        {"(a (b) c|) d", "|(a (b) c) d", 0},
        {"x [\n{y}\n|]", "x |[\n{y}\n]", 0},
        {"|(a (b) c", "|(a (b) c", 1},
        {"|abc", "|abc", 1},
        {"a)|", "a)|", 1},
    };
    for (const auto& c : cases) {
        beeps = 0;
        setMarked(c.before);
        type("{M-^F}");
        EXPECT_EQ(marked(), c.after) << c.before;
        EXPECT_EQ(beeps, c.beeps) << c.before;
    }
}

TEST_F(TypedEditTest, MatchingFenceShowsForAMomentUnlessAKeyIsWaiting)
{
    // The first limit leaves some slack below the 200 ms that 40 units should take.
    term.fencePause = 40; // about 200 ms
    setMarked("(a|");
    currentBuffer->modes |= MODE_CMODE;
    EXPECT_GE(timedType(")"), 150.0);
    EXPECT_EQ(marked(), "(a)|");
    term.fencePause = 400; // about 2 s, cut short by the key typed after the fence
    EXPECT_LT(timedType(")x"), 1000.0);
    EXPECT_EQ(marked(), "(a))x|");
    // Without a match in view there is no pause.
    setMarked("a|");
    currentBuffer->modes |= MODE_CMODE;
    // fencePause is still 400, so a pause here would take about 2 s and exceed the limit.
    EXPECT_LT(timedType("]"), 1000.0);
}

TEST_F(EditingTest, BufferPositionReport)
{
    setText("");
    // Freeing the one line leaves the header alone, a buffer without text lines, where the totals
    // are 0 and the percentage must not divide by zero.
    lineFree(lineAt(0));
    type("{^X}=");
    EXPECT_STREQ(lastMessage, "Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xD");
    setText("ab\n\tcd");
    moveDot(1, 2);
    type("{^X}=");
    // Before dot lie "ab", its break, the tab and c, 5 characters of 7, which is 71% rounded down.
    // The tab fills 8 columns and c one more, hence column 9. The line total of 3 counts the empty
    // end of the buffer.
    EXPECT_STREQ(lastMessage, "Line 2/3 Col 9/10 Char 5/7 (71%) char = 0x64");
    type("{M->}{^X}=");
    EXPECT_STREQ(lastMessage, "Line 3/3 Col 0/0 Char 7/7 (100%) char = 0xD");
}

TEST_F(EditingTest, LineNumbers)
{
    setText("a\nb\nc");
    EXPECT_EQ(lineNumber(currentBuffer, lineAt(0)), 1);
    EXPECT_EQ(lineNumber(currentBuffer, lineAt(2)), 3);
    EXPECT_EQ(lineNumber(currentBuffer, currentBuffer->headerLine), 4);
}

// Thousands of copies of a long string are stopped by the abort key, and the
// copies made by then stay whole.
TEST_F(EditingTest, RepeatedStringStopsAtTheAbortKey)
{
    const std::string copy(120, 'x');
    for (const char* command : {"insert-string", "overwrite-string"}) {
        SCOPED_TRACE(command);
        setText("");
        // The abort is reported at every poll, so the command must stop early but not before it
        // has made some copies.
        terminalAbortPending = [](int) { return true; }; // typed at once, seen after the grace
        int status =
            runCommandLine(("30000 " + std::string(command) + " \"" + copy + "\"").c_str());
        // Both the hook and the recorded interrupt are cleared, or the second command would start
        // out aborted.
        terminalAbortPending = nullptr;
        clearInterrupt();
        EXPECT_EQ(status, ABORT);
        EXPECT_STREQ(lastMessage, "[Aborted]");
        size_t made = text().size();
        EXPECT_GT(made, 0u);
        EXPECT_LT(made, 30000 * copy.size());
        // A length that is no multiple of 120 would mean that a copy was cut in the middle.
        EXPECT_EQ(made % copy.size(), 0u);
    }
}

TEST_F(EditingTest, FillColumn)
{
    type("{^U}60{^X}f");
    EXPECT_EQ(fillcol, 60);
    EXPECT_STREQ(lastMessage, "[Fill column is 60]");
    type("{^X}f");
    // Without an argument the command receives the count 1 and uses it as the column.
    EXPECT_EQ(fillcol, 1);
    fillcol = 72;
}

TEST_F(EditingTest, ModeNamesAndColours)
{
    // The case of the first letter picks the colour's place: "blue" sets the background and "Red"
    // the foreground, whether adding or deleting. For mode names case makes no difference.
    const struct {
        const char* reply;
        bool adding, global;
        int result;
    } steps[] = {
        {"blue", true, false, TRUE},      {"Red", true, false, TRUE},
        {"rep", true, false, TRUE},       {"over", true, false, TRUE},
        {"Wrap", true, false, TRUE},      {"wrap", false, false, TRUE},
        {"cmode", true, true, TRUE},      {"LGreen", false, true, TRUE},
        {"nonsense", true, false, FALSE},
    };
    for (const auto& s : steps) {
        // changeMode takes a writable buffer, so the reply is copied out of the literal.
        char reply[32];
        strcpy(reply, s.reply);
        EXPECT_EQ(changeMode(reply, s.adding, s.global), s.result) << s.reply;
    }
    EXPECT_EQ(currentWindow->background, 4);
    EXPECT_EQ(currentWindow->foreground, 1);
    // Adding over has taken rep away, so the two do not stand together, and wrap was added and
    // removed again.
    EXPECT_EQ(currentBuffer->modes, MODE_OVER);
    EXPECT_EQ(globalModes, MODE_CMODE);
    EXPECT_EQ(globalForeground, 10);
    EXPECT_STREQ(lastMessage, "No such mode!");
    globalForeground = 7;
}

TEST_F(EditingTest, ModeCommandsAskForTheName)
{
    currentBuffer->modes = MODE_REP;
    type("{^X}mblue{RET}{^X}mBlue{RET}{^X}mover{RET}{M-M}exact{RET}{^X}mfrob{RET}");
    EXPECT_EQ(currentWindow->background, 4);
    EXPECT_EQ(currentWindow->foreground, 4);
    EXPECT_EQ(currentBuffer->modes, MODE_OVER);
    EXPECT_EQ(globalModes, MODE_EXACT);
    EXPECT_STREQ(lastMessage, "No such mode!");
    type("{^X}{^M}over{RET}{M-^M}Exact{RET}");
    EXPECT_EQ(currentBuffer->modes, 0);
    EXPECT_EQ(globalModes, 0);
    // A bare return is queued before the direct call, so the prompt finds an empty reply.
    feed("\r");
    EXPECT_EQ(addMode(FALSE, 1), FALSE); // an empty reply
}

TEST_F(EditingTest, GotoLineAsksWithoutArgument)
{
    setText("a\nb\nc\nd");
    type("{M-G}3{RET}");
    EXPECT_EQ(dotLineNumber(), 3);
    type("{M-G} +2x{RET}");
    EXPECT_EQ(dotLineNumber(), 2);
    type("{M-G}{RET}");
    EXPECT_STREQ(lastMessage, "[Aborted]");
    EXPECT_EQ(dotLineNumber(), 2);
    type("{ESC}4{M-G}");
    EXPECT_EQ(dotLineNumber(), 4);
}

TEST_F(EditingTest, WriteMessageShowsPercentSignsLiterally)
{
    // Ordinary messages are dropped while discmd is 0, so the text in lastMessage shows that this
    // command gets through.
    discmd = 0;
    feed("50% done\r");
    EXPECT_EQ(writeMessage(FALSE, 1), TRUE);
    EXPECT_STREQ(lastMessage, "50% done");
    discmd = 1;
}

TEST_F(EditingTest, InsertAndOverwriteStrings)
{
    setText("xyz");
    // The escape character ends the string, which lets a return go in as a line break.
    feed("ab\rc\x1b");
    EXPECT_EQ(insertString(TRUE, -2), TRUE); // a negative count counts as positive
    EXPECT_EQ(text(), "ab\ncab\ncxyz");
    setText("12345");
    feed("ab\x1b");
    EXPECT_EQ(overwriteString(TRUE, 2), TRUE);
    EXPECT_EQ(text(), "abab5");
    feed("\x1b");
    EXPECT_EQ(insertString(FALSE, 1), FALSE);
    // A count of 0 still reads the reply and succeeds but inserts nothing, unlike the empty reply
    // above, which fails.
    feed("q\x1b");
    EXPECT_EQ(insertString(TRUE, 0), TRUE);
    EXPECT_EQ(text(), "abab5");
}

// Every text-changing key in a VIEW buffer beeps, says so and changes nothing.
TEST_F(TypedEditTest, ViewBuffersRefuseEveryChange)
{
    const char* keys[] = {
        "x",     "{TAB}",     "{^T}",      "{^Q}",       "{^O}",     "{RET}",
        "{LF}",  "{^D}",      "{^H}",      "{^K}",       "{^X}{^O}", "{^Y}",
        "{M-Y}", "{^U}2{^D}", "{^U}0{^K}", "{^U}-1{^K}", "{DEL}",    "{0x00}{0x08}D",
    };
    // The yank keys need something to insert, and the k also shows at the end that no refused key
    // touched the kill text.
    killInsert(false, 'k');
    for (const char* k : keys) {
        // Blank lines around dot give {^X}{^O} something to delete, so an unchanged text proves
        // the refusal.
        setMarked("ab\n|\n\ncd");
        currentBuffer->modes |= MODE_VIEW;
        beeps = 0;
        lastMessage[0] = '\0';
        type(k);
        EXPECT_EQ(marked(), "ab\n|\n\ncd") << k;
        EXPECT_EQ(beeps, 1) << k;
        EXPECT_STREQ(lastMessage, "[Key illegal in VIEW mode]") << k;
        EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED) << k;
    }
    EXPECT_EQ(killText(), "k");
}

} // namespace
} // namespace tovelin
