/*
 * Feeds canned keystrokes to the prompt readers and checks what comes back. A typical case queues
 * its keys with feed, calls a reader such as readReply or readCompleted, then compares the status
 * or returned text, and usually lastMessage, which holds the prompt as last drawn. Completion
 * cases also look at the pop-up buffer, which outlives the prompt and is therefore deleted before
 * each table row. The file name tests add a scratch directory that serves as both current
 * directory and HOME. Tests that change abortKey, disinp or discmd set them back on their last
 * line, since these are globals.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/prompt.h"
#include "terminal/dirsearch.h"
#include "view/buffer_commands.h"

namespace tovelin
{
namespace
{

using PromptTest = EditorTest;

std::string bufferText(const Buffer* b)
{
    // The lines form a ring closed by headerLine, which carries no text here, so an empty buffer
    // gives "". Each line, the last included, gets a "\n".
    std::string out;
    for (Line* line = b->headerLine->next; line != b->headerLine; line = line->next)
        out.append(reinterpret_cast<const char*>(line->text), (size_t)line->used) += '\n';
    return out;
}

// The candidates listed, without the dashed line the pop-up puts under them.
std::string completionList()
{
    // Passing false only looks the buffer up. "(none)" therefore means no list was shown, while ""
    // means one was shown without candidates.
    Buffer* list = findBuffer(COMPLETION_LIST_NAME, false, 0);
    if (!list)
        return "(none)";
    std::string text = bufferText(list);
    // The footer is 43 characters: 42 dashes and the line break bufferText adds.
    const std::string end = std::string(42, '-') + "\n";
    EXPECT_TRUE(text.size() >= end.size() &&
                text.compare(text.size() - end.size(), end.size(), end) == 0)
        << "the list was shown";
    // EXPECT_TRUE does not end the function, so the length is tested again; without that the
    // unsigned subtraction would wrap around on a short text.
    return text.substr(0, text.size() >= end.size() ? text.size() - end.size() : 0);
}

TEST_F(PromptTest, ReadReplyEditsTheTextAsKeysArrive)
{
    // Keys holding a zero byte are built with an explicit length, as a plain literal would end
    // there. Literals are split after some hex escapes because "\x08c" would be read as one longer
    // escape.
    const struct {
        std::string keys;
        // Counts the terminating NUL: with 4, "abcdef" comes back as "abc".
        int size;
        // FALSE stands for Enter with nothing typed; ^K ends with an equally empty reply but gives
        // TRUE.
        int status;
        std::string reply;
        std::string echoed; // the prompt and what remains of the echo
    } cases[] = {
        {"abc\r", 128, TRUE, "abc", "> abc"},
        {"\r", 128, FALSE, "", "> "},
        {"ab\x0b", 128, TRUE, "", "> ab"}, // ^K: an explicitly empty reply
        {"ab\x08"
         "c\r",
         128, TRUE, "ac", "> ac"}, // backspace erases one
        {"ab\x7f\x7f\x7fz\r", 128, TRUE, "z", "> z"},
        {"abc\x15"
         "d\r",
         128, TRUE, "d", "> d"},                   // ^U erases everything
        {"\x11\x08\r", 128, TRUE, "\x08", "> ^H"}, // quoted backspace is inserted
        {"\x11\r\r", 128, TRUE, "\r", "> <NL>"},   // a quoted CR is a line break
        {"a\x11\r\x7f"
         "b\r",
         128, TRUE, "ab", "> ab"}, // erasing <NL> takes four columns
        {"a\x11\x01\x7f"
         "b\r",
         128, TRUE, "ab", "> ab"}, // erasing ^A takes two
        {std::string("\x11\0\x08P\r", 5), 128, TRUE, "FNP",
         "> FNP"}, // a quoted cursor key gives its name
        {std::string("a\0\x08Nb\r", 6), 128, TRUE, "ab", "> ab"}, // an unquoted one is ignored
        {"abcdef\r", 4, TRUE, "abc", "> abc"},                    // longer replies are cut to size
        {"\x11\x07\r", 128, TRUE, "\x07", "> ^G"},                // the abort key can be quoted
    };
    for (const auto& c : cases) {
        feed(c.keys);
        // The junk shows that an empty reply is really written, not just left alone.
        char reply[128] = "junk";
        EXPECT_EQ(readReply("> ", reply, c.size), c.status) << c.keys;
        EXPECT_EQ(std::string(reply), c.reply) << c.keys;
        EXPECT_EQ(std::string(lastMessage), c.echoed) << c.keys;
    }
}

TEST_F(PromptTest, AbortKeyAbortsEveryKindOfPrompt)
{
    char reply[128];
    feed("abc\x07");
    EXPECT_EQ(readReply("Name: ", reply, sizeof reply), ABORT);
    EXPECT_STREQ(lastMessage, "[Aborted]");

    // "ma" is a beginning of the default "main", yet aborting must give nullptr, neither the
    // default nor the typed text.
    for (int kind : {COMPLETE_BUFFER, COMPLETE_COMMAND, COMPLETE_FILE}) {
        // Clears the "[Aborted]" of the prompt before, which would otherwise satisfy the check
        // below.
        messageWrite("");
        feed("ma\x07");
        EXPECT_EQ(readCompleted("Use", "main", kind, 32), nullptr) << kind;
        EXPECT_STREQ(lastMessage, "[Aborted]") << kind;
    }
    feed("\x07");
    EXPECT_EQ(askYesNo("Really"), ABORT);
}

TEST_F(PromptTest, ReboundAbortKeyAbortsAndTheOldOneIsText)
{
    // ^C arrives as byte 0x03 and ^G as 0x07. With the key moved, 0x07 is ordinary input that
    // lands in the reply.
    abortKey = KEY_CTRL | 'C';
    char reply[128];
    feed("a\x07"
         "b\x03");
    EXPECT_EQ(readReply("> ", reply, sizeof reply), ABORT);
    feed("a\x07"
         "b\r");
    EXPECT_EQ(readReply("> ", reply, sizeof reply), TRUE);
    EXPECT_STREQ(reply, "a\x07"
                        "b");
    // Other tests send 0x07 and expect it to abort.
    abortKey = KEY_CTRL | 'G';
}

TEST_F(PromptTest, EchoIsSuppressedWithoutDisinp)
{
    // Only the typed text is hidden: the prompt is still written and the reply still arrives
    // whole.
    disinp = 0;
    char reply[128];
    feed("secret\r");
    EXPECT_EQ(readReply("Key: ", reply, sizeof reply), TRUE);
    EXPECT_STREQ(reply, "secret");
    EXPECT_STREQ(lastMessage, "Key: ");
    disinp = 1;
}

TEST_F(PromptTest, BufferNamesComplete)
{
    findBuffer("alpha", true, 0);
    findBuffer("alpine", true, 0);
    findBuffer("beta", true, 0);
    // In "al ha\r" the space extends "al" to "alp", the longest beginning alpha and alpine share,
    // and shows both; "ha" then finishes the name by hand. "b " needs no Enter, because a unique
    // match returns at once.
    const struct {
        const char* keys;
        const char* defaultName;
        const char* reply;
        const char* list; // "[Completion list]" afterwards, or "(none)" when none was shown
    } cases[] = {
        {"b ", nullptr, "beta", "(none)"},                // a unique name completes and returns
        {"\r", "main", "main", "(none)"},                 // Enter at once takes the default
        {"al ha\r", nullptr, "alpha", "alpha\nalpine\n"}, // extended to "alp", then listed
        {"a?\r", nullptr, "a", "alpha\nalpine\n"},
        {"zz \r", nullptr, "zz", ""}, // no candidate: a beep, the text stays
        {"bet\x7f\x7f\x7fmain\r", nullptr, "main", "(none)"},
    };
    for (const auto& c : cases) {
        // A list left by the previous row would make completionList report candidates this row
        // never showed.
        if (Buffer* list = findBuffer(COMPLETION_LIST_NAME, false, 0))
            deleteBufferRecord(list);
        feed(c.keys);
        const char* reply = readCompleted("Use buffer", c.defaultName, COMPLETE_BUFFER, 32);
        ASSERT_NE(reply, nullptr) << c.keys;
        EXPECT_STREQ(reply, c.reply) << c.keys;
        EXPECT_EQ(completionList(), c.list) << c.keys;
    }
}

TEST_F(PromptTest, PromptShowsItsDefault)
{
    // A default is shown in brackets before the ": ". Without one the brackets go too, and a
    // prompt that is itself ": " gets no second colon.
    feed("\r");
    readCompleted("Use buffer", "main", COMPLETE_BUFFER, 32);
    EXPECT_STREQ(lastMessage, "Use buffer[main]: ");
    feed("x\r");
    readCompleted("Kill buffer", nullptr, COMPLETE_BUFFER, 32);
    EXPECT_STREQ(lastMessage, "Kill buffer: x");
    feed("a?\r");
    readCompleted(": ", nullptr, COMPLETE_COMMAND, 128);
    EXPECT_STREQ(lastMessage, ": a") << "written again after the list";
}

TEST_F(PromptTest, LongBufferNamesAreCutToWhatABufferHolds)
{
    // The limit of 32 includes the NUL, so 31 of the 40 letters remain.
    feed(std::string(40, 'n') + "\r");
    Buffer* b = readBufferName("Use buffer", "main", true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b->bufferName), std::string(31, 'n'));
    // The name must be cut before the lookup: 45 letters shrink to the same 31 and find the buffer
    // just made.
    feed(std::string(45, 'n') + "\r");
    EXPECT_EQ(readBufferName("Use buffer", "main", true), b)
        << "the same name, not a second buffer";
    feed("\r");
    EXPECT_EQ(readBufferName("Use buffer", nullptr, true), nullptr) << "an empty name is no buffer";
}

TEST_F(PromptTest, CommandNamesComplete)
{
    // The first three rows have one match and return without Enter. "e " matches several names
    // that share nothing beyond "e", so it only lists them.
    const struct {
        const char* keys;
        const char* reply;
        bool listed;
    } cases[] = {
        {"exit-t ", "exit-tovel", false},
        {"begin-m\t", "begin-macro", false},
        {"exit-t\x1b", "exit-tovel", false}, // the search terminator completes too
        {"e \r", "e", true},                 // several differ at once: nothing added
    };
    for (const auto& c : cases) {
        if (Buffer* list = findBuffer(COMPLETION_LIST_NAME, false, 0))
            deleteBufferRecord(list);
        feed(c.keys);
        const char* reply = readCompleted(": ", nullptr, COMPLETE_COMMAND, 128);
        ASSERT_NE(reply, nullptr) << c.keys;
        EXPECT_STREQ(reply, c.reply) << c.keys;
        EXPECT_EQ(findBuffer(COMPLETION_LIST_NAME, false, 0) != nullptr, c.listed) << c.keys;
    }
    feed("e?\r");
    readCompleted(": ", nullptr, COMPLETE_COMMAND, 128);
    // Built from commandTable rather than written out, so that adding a command does not break the
    // test.
    std::string expected; // every command name that begins with "e", in table order
    for (int i = 0; i < commandCount; ++i)
        if (commandTable[i].name[0] == 'e')
            expected += std::string(commandTable[i].name) + "\n";
    EXPECT_EQ(completionList(), expected);
    feed("exit-t \r");
    EXPECT_EQ(readCommandName(": "), findCommand("exit-tovel"));
}

// A scratch directory made the current one for the test, with HOME pointing at it.
class FilePromptTest : public PromptTest
{
  protected:
    // Absolute path of the scratch directory, used to build the expected expansions.
    std::string dir;
    std::string oldDir;
    std::string oldHome;

    void SetUp() override
    {
        PromptTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/tovelin-prompt-XXXXXX";
        dir = mkdtemp(pattern);
        char cwd[4096];
        oldDir = getcwd(cwd, sizeof cwd);
        oldHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", dir.c_str(), 1);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        for (const char* name : {"notes.txt", "other", "Mixed.TXT", "notebook/inner.c"}) {
            std::string path = name;
            // ofstream does not create directories, so "notebook" has to exist before inner.c is
            // written.
            if (path.find('/') != std::string::npos)
                mkdir(path.substr(0, path.find('/')).c_str(), 0700);
            std::ofstream(path) << "x\n";
        }
    }
    void TearDown() override
    {
        // Leaves the scratch directory before it is removed.
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        setenv("HOME", oldHome.c_str(), 1);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        PromptTest::TearDown();
    }
};

TEST_F(FilePromptTest, DirectorySearchKeepsNamesAndMarksDirectories)
{
    std::string all;
    // firstFileMatch starts a search and nextFileMatch continues that same one until nullptr, so
    // two searches cannot be interleaved.
    for (const char* m = firstFileMatch(""); m; m = nextFileMatch())
        all += std::string(m) + " ";
    // Byte order with the slash counted: "../" precedes "./" because '.' is 0x2E and '/' is 0x2F,
    // and capitals come before small letters.
    EXPECT_EQ(all, "../ ./ Mixed.TXT notebook/ notes.txt other ");
    all.clear();
    for (const char* m = firstFileMatch("notebook/"); m; m = nextFileMatch())
        all += std::string(m) + " ";
    // Matches keep the directory part that was typed, so each can replace the whole input.
    EXPECT_EQ(all, "notebook/../ notebook/./ notebook/inner.c ");
    EXPECT_STREQ(firstFileMatch("Mi"), "Mixed.TXT");
    EXPECT_EQ(nextFileMatch(), nullptr);
    EXPECT_EQ(firstFileMatch("mi"), nullptr) << "names are compared as they are";
    EXPECT_EQ(firstFileMatch("missing/x"), nullptr);
}

TEST_F(FilePromptTest, FileNamesComplete)
{
    setenv("TOVELIN_TEST_DIR", dir.c_str(), 1);
    // "no " stops at "note", where notebook/ and notes.txt part. "~x/" swaps the last component of
    // HOME: with /tmp/tovelin-prompt-... as home it becomes /tmp/x/.
    const struct {
        const char* keys;
        std::string reply;
        const char* list;
    } cases[] = {
        {"ot ", "other", "(none)"},
        {"no \r", "note", "notebook/\nnotes.txt\n"},
        {"noteb \r", "notebook/",
         "notebook/../\nnotebook/./\nnotebook/inner.c\n"}, // never complete
        {"notebook/i ", "notebook/inner.c", "(none)"},
        {"zz \r", "zz", ""},                 // no match: a beep, the text stays
        {"~/ot ", dir + "/other", "(none)"}, // "~/" is the home directory
        {"$TOVELIN_TEST_DIR/Mi ", dir + "/Mixed.TXT", "(none)"},
        {"~x/\r", dir.substr(0, dir.rfind('/') + 1) + "x/", "(none)"}, // ~user: beside home
        {"a~/\r", "a~/", "(none)"}, // only a leading "~" is expanded
    };
    for (const auto& c : cases) {
        if (Buffer* list = findBuffer(COMPLETION_LIST_NAME, false, 0))
            deleteBufferRecord(list);
        feed(c.keys);
        const char* reply = readFileName("Find file");
        // Must stop here on nullptr, since building a std::string from it below is undefined.
        ASSERT_NE(reply, nullptr) << c.keys;
        EXPECT_EQ(std::string(reply), c.reply) << c.keys;
        EXPECT_EQ(completionList(), c.list) << c.keys;
    }
    unsetenv("TOVELIN_TEST_DIR");
}

TEST_F(FilePromptTest, EnvironmentNamesFallBackToUpperCase)
{
    setenv("TOVELIN_UPPER", dir.c_str(), 1);
    feed("$tovelin_upper/\r");
    const char* reply = readFileName("Find file");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply), dir + "/");
    unsetenv("TOVELIN_UPPER");
    // A variable unset in both spellings expands to nothing, which leaves just the slash.
    feed("$TOVELIN_UNSET_NAME/\r");
    EXPECT_STREQ(readFileName("Find file"), "/");
}

TEST_F(FilePromptTest, CurrentFileIsTheDefault)
{
    // readFileName is given no default; it takes the one in brackets from the current buffer.
    copyBounded(currentBuffer->fileName, "other", FILE_NAME_SIZE - 1);
    feed("\r");
    EXPECT_STREQ(readFileName("Find file"), "other");
    EXPECT_STREQ(lastMessage, "Find file[other]: ");
}

TEST_F(PromptTest, SearchPromptShowsPatternAndTerminator)
{
    // An empty pattern drops its brackets. The terminator follows in angle brackets, with Enter as
    // <NL> and Escape as <META>.
    const struct {
        const char* pattern;
        int terminator;
        std::string shown;
    } cases[] = {
        {"", KEY_CTRL | 'M', "Search <NL>: "},
        {"a\rb", KEY_CTRL | '[', "Search [a<NL>b]<META>: "},
        {"x\x01", KEY_CTRL | 'S', "Search [x^A]<^S>: "},
    };
    for (const auto& c : cases) {
        int column = showSearchPrompt("Search ", c.pattern, c.terminator);
        EXPECT_EQ(std::string(lastMessage), c.shown);
        // The returned column is where the cursor stands after the prompt, so it counts expanded
        // forms: ^A takes two columns.
        EXPECT_EQ(column, (int)c.shown.size());
    }
    std::string longPattern(100, 'p');
    showSearchPrompt("Search ", longPattern.c_str(), KEY_CTRL | 'M');
    // 8 columns of "Search [", 56 of pattern and 8 of "$]<NL>: " make 72; the "$" marks the cut.
    EXPECT_EQ(std::string(lastMessage), "Search [" + std::string(56, 'p') + "$]<NL>: ");

    discmd = 0;
    // With discmd off the prompt takes no columns, hence 0.
    EXPECT_EQ(showSearchPrompt("Search ", "abc", KEY_CTRL | 'M'), 0);
    discmd = 1;
}

} // namespace
} // namespace tovelin
