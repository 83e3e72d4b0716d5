/*
 * Checks the commands that bind, unbind, describe and list keys, and the one that runs a command
 * by name, against the editor's own binding table. A test queues keystrokes with feed, calls the
 * command function directly, then looks at its status, at lastMessage and at the table. The last
 * test answers prompts through the replyFromCommandLine hook instead. Special keys and that hook
 * are globals which outlive a test, so the fixture puts them back before the base class takes the
 * editor down.
 */
#include <deque>
#include <string>
#include <vector>

#include "command/binding_commands.h"
#include "command/editor_loop.h"
#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/motion.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/exec.h"

namespace tovelin
{
namespace
{

class BindingTest : public EditorTest
{
  protected:
    // Runs after a failed assertion too, so a test that moved the abort, quote, repeat or meta key
    // can't leave it moved for the next one.
    void TearDown() override
    {
        abortKey = KEY_CTRL | 'G';
        quoteKey = KEY_CTRL | 'Q';
        repeatKey = KEY_CTRL | 'U';
        sterm = isterm = KEY_CTRL | '[';
        replyFromCommandLine = nullptr;
        EditorTest::TearDown();
    }

    // Gives null for a key that is not bound and also for one bound to something other than a
    // command, so comparing the result with a function checks both kind and target.
    static CommandFunction target(const char* key)
    {
        KeyBinding* b = findBinding(parseKeyName(key));
        return b && b->kind == BINDING_COMMAND ? b->command : nullptr;
    }
};

// The header line closes the ring and holds no text, so the walk starts after it and stops on
// reaching it. The length comes from used, which keeps any NUL bytes in a line.
std::vector<std::string> lines(const Buffer* b)
{
    std::vector<std::string> out;
    for (Line* line = b->headerLine->next; line != b->headerLine; line = line->next)
        out.emplace_back(reinterpret_cast<const char*>(line->text), (size_t)line->used);
    return out;
}

TEST_F(BindingTest, BindingABoundKeyReplacesItsTargetInPlace)
{
    int count = bindingCount();
    // The pointer is kept to show that the entry is changed where it stands: the count, the
    // address and then the new command are checked.
    KeyBinding* slot = findBinding(parseKeyName("^F"));
    feed("backward-character\r\x06");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(bindingCount(), count);
    EXPECT_EQ(findBinding(parseKeyName("^F")), slot);
    EXPECT_EQ(slot->command, backwardCharacter);
    EXPECT_STREQ(lastMessage, ": bind-to-key backward-character ^F");

    // The literal is in two parts because the compiler would read the b as one more hex digit of
    // the escape.
    feed("forward-character\r\x1b"
         "b"); // ESC b is folded into M-B
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(target("M-B"), forwardCharacter);
    EXPECT_EQ(bindingCount(), count) << "M-B was bound already";
    // ESC and ^B fold into M-^B, which had no binding, so this time the table grows by one.
    feed("forward-character\r\x1b\x02");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(bindingCount(), count + 1);
    EXPECT_EQ(target("M-^B"), forwardCharacter);
}

TEST_F(BindingTest, BindToKeyRefusesWhatIsNotACommand)
{
    feed("no-such-thing\r");
    EXPECT_EQ(bindToKey(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "[No such function]");
    feed("forw\x07");
    EXPECT_EQ(bindToKey(FALSE, 1), ABORT);
    EXPECT_STREQ(lastMessage, "[Aborted]");
}

TEST_F(BindingTest, AbortCommandMovesToTheNewKeyAlone)
{
    feed("abort-command\r\x03");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(abortKey, KEY_CTRL | 'C');
    EXPECT_EQ(findBinding(parseKeyName("^G")), nullptr);
    EXPECT_EQ(target("^C"), abortCommand);

    // The prompt must follow the move as well: ^C now aborts a reply, while ^G is an ordinary
    // character that ends up in it.
    char reply[32];
    feed("ab\x03");
    EXPECT_EQ(readReply("> ", reply, sizeof reply), ABORT);
    feed("a\x07\r");
    EXPECT_EQ(readReply("> ", reply, sizeof reply), TRUE);
    EXPECT_STREQ(reply, "a\x07");
}

TEST_F(BindingTest, SpecialCommandsTakeTheirKeyLiterally)
{
    // The key after ESC would otherwise be folded into a META key.
    feed("meta-prefix\r\x1d");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    // Moving the meta prefix changes three things together: the table entry, sterm and isterm.
    EXPECT_EQ(target("^]"), metaPrefix);
    EXPECT_EQ(sterm, KEY_CTRL | ']');
    EXPECT_EQ(isterm, KEY_CTRL | ']');

    // ESC is itself the new key here, so the command must not wait for another key to fold it
    // with.
    feed("universal-argument\r\x1b");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(repeatKey, KEY_CTRL | '[');
    EXPECT_EQ(findBinding(parseKeyName("^U")), nullptr);

    feed("quote-character\r\x16");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(quoteKey, KEY_CTRL | 'V');
    EXPECT_EQ(findBinding(parseKeyName("^Q")), nullptr);
    EXPECT_EQ(findBinding(parseKeyName("^^")), nullptr) << "every binding of it goes";
}

TEST_F(BindingTest, UnbindMovesTheLastBindingIntoTheFreedSlot)
{
    int count = bindingCount();
    // A copy, not a pointer, because unbinding moves this entry away. The slot of ^F should then
    // hold its code, and the table stays without gaps.
    KeyBinding last = bindingTable[count - 1];
    KeyBinding* slot = findBinding(parseKeyName("^F"));
    feed("\x06");
    EXPECT_EQ(unbindKey(FALSE, 1), TRUE);
    EXPECT_EQ(bindingCount(), count - 1);
    EXPECT_EQ(slot->code, last.code);
    EXPECT_EQ(findBinding(parseKeyName("^F")), nullptr);

    // The same key again: it has no binding left, so the second try fails and says so.
    feed("\x06");
    EXPECT_EQ(unbindKey(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "[Key not bound]");
}

TEST_F(BindingTest, TableHoldsTwoHundredAndNinetyNineBindings)
{
    // Stops one short of BINDING_TABLE_SIZE, since the last slot must stay BINDING_END; loops over
    // the table, such as the one in the listing test, stop at that mark. The rising c makes a new
    // code each time, so the count goes up by one per call.
    for (int c = 0x21; bindingCount() < BINDING_TABLE_SIZE - 1; ++c)
        ASSERT_EQ(
            bindKey(KeyBinding{(uint16_t)(KEY_ALT | KEY_SPEC | c), BINDING_COMMAND, nop, nullptr}),
            TRUE);
    // M-^A would need a slot of its own and is refused, whereas ^F below reuses the one it has.
    feed("nop\r\x1b\x01");
    EXPECT_EQ(bindToKey(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "Binding table FULL!");
    EXPECT_EQ(bindingTable[BINDING_TABLE_SIZE - 1].kind, BINDING_END);
    feed("nop\r\x06");
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE) << "a bound key can still change";
}

TEST_F(BindingTest, DescribeKeyNamesTheTarget)
{
    const struct {
        // A std::string, because one sequence starts with a NUL byte. That case gives its length,
        // 3; without it the string would end at the NUL and be empty.
        std::string keys;
        const char* shown;
    } cases[] = {
        {"\x06", ": describe-key ^F forward-character"},
        {"\x18\x03", ": describe-key ^X^C exit-tovel"},
        {"\x1bx", ": describe-key M-X execute-named-command"},
        {std::string("\0\x08P", 3), ": describe-key FNP previous-line"},
        {"\x18\x11", ": describe-key ^X^Q Not Bound"},
    };
    for (const auto& c : cases) {
        feed(c.keys);
        EXPECT_EQ(describeKey(FALSE, 1), TRUE);
        EXPECT_STREQ(lastMessage, c.shown);
    }
}

TEST_F(BindingTest, MacroToKeyBindsTheStoredMacroBuffer)
{
    feed("nothing\r");
    EXPECT_EQ(macroToKey(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "Macro not defined");

    Buffer* macro = findBuffer("[greet]", true, BUFFER_INVISIBLE);
    // The prompt takes the name without brackets, and the buffer it stands for is "[greet]". The
    // two bytes after Return, ^X and q, are the key and come out as ^XQ.
    feed("greet\r\x18q");
    EXPECT_EQ(macroToKey(FALSE, 1), TRUE);
    EXPECT_STREQ(lastMessage, ": macro-to-key greet ^XQ");
    KeyBinding* b = findBinding(parseKeyName("^XQ"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, BINDING_MACRO);
    EXPECT_EQ(b->macro, macro);
    EXPECT_STREQ(bindingTargetName(b), "[greet]");

    // An empty name is refused before a key is asked for, so none is queued.
    feed("\r");
    EXPECT_EQ(macroToKey(FALSE, 1), FALSE);
}

TEST_F(BindingTest, BindingListShowsEveryKeyOfEachCommand)
{
    Buffer* macro = findBuffer("[region-tool]", true, BUFFER_INVISIBLE);
    bindKey(KeyBinding{(uint16_t)parseKeyName("A-Q"), BINDING_MACRO, nullptr, macro});
    Buffer* list = makeBindingList(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(lastMessage, "[Building binding list]");
    std::vector<std::string> all = lines(list);
    // Gives all.size() when the line is absent, so "less than all.size()" means found. It holds
    // all by reference and so searches the later, filtered listing too.
    auto at = [&](const std::string& first) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == first)
                return i;
        return all.size();
    };
    size_t i = at("delete-previous-character^H"); // a 25-character name gets no padding
    ASSERT_LT(i + 1, all.size());
    // A further key of the same command has a line to itself, with 25 spaces where the name would
    // be.
    EXPECT_EQ(all[i + 1], std::string(25, ' ') + "^?");
    EXPECT_LT(at("abort-command            ^G"), all.size());
    // Every long name is followed directly by its first key (reverse-incremental-search^XR).
    for (int c = 0; c < commandCount; ++c) {
        std::string name = commandTable[c].name;
        const KeyBinding* first = nullptr;
        // Takes the first binding in table order, as that is the key expected beside the name.
        // Commands without a key, or with a name short enough to be padded, are passed over.
        for (const KeyBinding* b = bindingTable; b->kind != BINDING_END && !first; ++b)
            if (b->kind == BINDING_COMMAND && b->command == commandTable[c].function)
                first = b;
        if (name.size() < 25 || !first)
            continue;
        char key[KEY_NAME_SIZE];
        keyName(first->code, key);
        EXPECT_LT(at(name + key), all.size()) << name;
    }
    EXPECT_LT(at("nop"), all.size()) << "an unbound command is listed alone";
    // The first empty line parts the commands from the macro buffers. Comparing everything from
    // there to the end also shows that nothing follows them.
    size_t gap = at("");
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + (long)gap, all.end()),
        (std::vector<std::string>{"", "[Buffers]", "[Screens]", "[region-tool]            A-Q"}));

    list = makeBindingList("region");
    all = lines(list);
    for (const std::string& line : all) {
        // Lines that begin with a space carry further keys of the command above, so they need not
        // contain the word.
        if (!line.empty() && line[0] != ' ') {
            EXPECT_NE(line.find("region"), std::string::npos) << line;
        }
    }
    EXPECT_LT(at("kill-region              ^W"), all.size());
    EXPECT_EQ(all.back(), "[region-tool]            A-Q");

    // When nothing matches, the dividing empty line is still there.
    list = makeBindingList("zzz-nothing");
    EXPECT_EQ(lines(list), (std::vector<std::string>{""}));
}

TEST_F(BindingTest, ExecuteNamedCommandCompletesAndRuns)
{
    exitRequested = false;
    // The space completes "exit-t" to the one command it fits and runs it, so no Return is queued.
    feed("exit-t ");
    EXPECT_EQ(executeNamedCommand(TRUE, 3), TRUE);
    EXPECT_TRUE(exitRequested);
    EXPECT_EQ(exitStatus, 3) << "the argument reaches the command";
    exitRequested = false;

    feed("exit-tovel\r");
    EXPECT_EQ(executeNamedCommand(FALSE, 1), TRUE);
    exitRequested = false;

    // Return does not complete: "exit" is taken as a whole name, and there is no such command.
    feed("exit\r");
    EXPECT_EQ(executeNamedCommand(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "[No such function]");
    feed("\x07");
    EXPECT_EQ(executeNamedCommand(FALSE, 1), ABORT);
    EXPECT_STREQ(lastMessage, "[Aborted]");
}

// Replies a running command line would give, one per prompt.
std::deque<std::string> commandLine;

// Hands out one queued reply per call, with size - 1 as the bound for the copy. An empty queue
// reports NOT_FROM_COMMAND_LINE, so a test must queue as many replies as the command has prompts.
int fakeCommandLine(const char*, char* buffer, int size, int)
{
    if (commandLine.empty())
        return NOT_FROM_COMMAND_LINE;
    copyBounded(buffer, commandLine.front().c_str(), size - 1);
    commandLine.pop_front();
    return TRUE;
}

TEST_F(BindingTest, RunningCommandLineGivesKeysByName)
{
    replyFromCommandLine = fakeCommandLine;
    // The key arrives as a second reply, spelled out, not as a keystroke; the small b still gives
    // ^B.
    commandLine = {"backward-character", "M-^b"};
    EXPECT_EQ(bindToKey(FALSE, 1), TRUE);
    EXPECT_EQ(target("M-^B"), backwardCharacter);

    int count = bindingCount();
    // One name has a letter too many and the other is empty. Both are refused with the name
    // quoted, and the count below shows that neither left a binding behind.
    const char* bad[] = {"M-bb", ""};
    for (const char* name : bad) {
        commandLine = {"backward-character", name};
        EXPECT_EQ(bindToKey(FALSE, 1), FALSE) << name;
        EXPECT_EQ(std::string(lastMessage), std::string("%No such key as '") + name + "'");
    }
    EXPECT_EQ(bindingCount(), count);

    commandLine = {"^X^C"};
    EXPECT_EQ(describeKey(FALSE, 1), TRUE);
    EXPECT_STREQ(lastMessage, ": describe-key ^X^C exit-tovel");
}

} // namespace
} // namespace tovelin
