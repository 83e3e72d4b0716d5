#include <string>

#include "command/editor_loop.h"
#include "core/hooks.h"
#include "core/line.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "terminal/headless.h"

namespace tovelin
{
namespace
{

class LoopTest : public EditorTest
{
  protected:
    // Types the keys into the editor loop until they run out.
    void run(const std::string& keys)
    {
        feed(keys);
        exitRequested = false;
        inputEndedHandler = [] { requestExit(2); };
        editorLoop();
    }
};

TEST_F(LoopTest, RepeatArguments)
{
    const struct {
        const char* keys;
        std::string text;
    } cases[] = {
        {"\x15x", std::string(4, 'x')},
        {"\x15\x15x", std::string(16, 'x')},
        {"\x15"
         "5x",
         std::string(5, 'x')},
        {"\x15\x15"
         "12x",
         std::string(12, 'x')},
        {"\x1b"
         "12x",
         std::string(12, 'x')}, // M-1 is unbound, so ESC 1 2 is an argument
        {"\x15"
         "0x",
         ""},
    };
    for (const auto& c : cases) {
        setText("");
        run(c.keys);
        EXPECT_EQ(text(), c.text) << "keys " << c.keys;
        editorTeardown();
        SetUp();
    }
}

// The count each key sequence leaves for the command after it, seen through a
// command that records its arguments.
int seenF, seenN;
int recordArguments(int f, int n)
{
    seenF = f;
    seenN = n;
    return TRUE;
}

TEST_F(LoopTest, ArgumentArithmetic)
{
    removeBinding(parseKeyName("^T")); // the key may have a default binding
    bindingTable[bindingCount()] =
        KeyBinding{(uint16_t)parseKeyName("^T"), BINDING_COMMAND, recordArguments, nullptr};
    const struct {
        std::string keys;
        int n;
    } cases[] = {
        {"\x14", 1},
        {"\x15\x14", 4},
        {std::string(7, '\x15') + "\x14", 16384},
        {std::string(8, '\x15') + "\x14", 1}, // 4 * 16384 does not fit in 16 bits
        {"\x15-\x14", -1},
        {"\x15-3\x14", -3},
        {"\x1b-\x14", 0}, // META digits multiply by the sign only at the end
        {"\x1b-12\x14", -12},
    };
    for (const auto& c : cases) {
        seenF = -1;
        run(c.keys);
        EXPECT_EQ(seenN, c.n) << "keys " << c.keys;
        EXPECT_EQ(seenF, c.keys.size() > 1 ? TRUE : FALSE);
        exitRequested = false;
    }
}

TEST_F(LoopTest, PrefixPassesArgumentAndFoldsCase)
{
    removeBinding(parseKeyName("M-T")); // the key may have a default binding
    bindingTable[bindingCount()] =
        KeyBinding{(uint16_t)parseKeyName("M-T"), BINDING_COMMAND, recordArguments, nullptr};
    run("\x15"
        "3\x1bt");
    EXPECT_EQ(seenF, TRUE);
    EXPECT_EQ(seenN, 3);
}

TEST_F(LoopTest, KeyboardMacroReplaysWithCount)
{
    run("\x18(abc\x18)\x15"
        "3\x18"
        "E");
    EXPECT_EQ(text(), "abcabcabcabc");
    EXPECT_EQ(keyMacroMode, STOP);
}

TEST_F(LoopTest, RecordingStopsAfter255Values)
{
    run("\x18(" + std::string(300, 'a'));
    EXPECT_EQ(keyMacroMode, STOP);
    EXPECT_EQ(keyMacroEnd, 255);
    setText("");
    run("\x18"
        "E");
    EXPECT_EQ(text(), std::string(255, 'a'));
}

// A recording that fills up inside a function key or a mouse event keeps only
// the keys before it; the key typed after the replay stays its own.
TEST_F(LoopTest, RecordingFullInsideAKeyDropsThatKey)
{
    const std::string down("\0\x08N", 3); // FNN: three entries
    const std::string press("\0\x10\x01\x01"
                            "a",
                            5); // MSa: five entries
    std::string downs;
    for (int i = 0; i < 85; ++i)
        downs += down;
    const struct {
        std::string keys;
        int end;
    } cases[] = {
        {"a" + downs, 253}, // 1 + 85 * 3 entries: the last key does not fit
        {std::string(251, 'a') + press, 251},
        {std::string(252, 'a') + down, 255}, // fits exactly
    };
    for (const auto& c : cases) {
        setText("line\n");
        run("\x18(" + c.keys);
        EXPECT_EQ(keyMacroMode, STOP);
        EXPECT_EQ(keyMacroEnd, c.end);
        setText("");
        lastMessage[0] = 0;
        run("\x18"
            "EX");
        EXPECT_STRNE(lastMessage, "[Key not bound]");
        ASSERT_FALSE(text().empty());
        EXPECT_EQ(text().back(), 'X') << "the key typed after the replay was taken into it";
        editorTeardown();
        SetUp();
    }
}

TEST_F(LoopTest, MacroCommandsRefuseWhenBusy)
{
    run("\x18)");
    EXPECT_STREQ(lastMessage, "%Macro not active");
    run("\x18(\x18(");
    EXPECT_STREQ(lastMessage, "%Macro already active");
    EXPECT_EQ(keyMacroMode, RECORD);
    run("\x18"
        "E");
    EXPECT_STREQ(lastMessage, "%Macro already active");
}

TEST_F(LoopTest, UnboundKeysAndAbort)
{
    run("\x18\x11"); // ^X ^Q is bound to nothing
    EXPECT_STREQ(lastMessage, "[Key not bound]");
    run("\x07");
    EXPECT_STREQ(lastMessage, "[Aborted]");
    EXPECT_EQ(text(), "");
}

TEST_F(LoopTest, PrintableKeyWithZeroOrNegativeCountInsertsNothing)
{
    EXPECT_EQ(execute('x', TRUE, 0), TRUE);
    EXPECT_EQ(execute('x', TRUE, -2), FALSE);
    EXPECT_EQ(text(), "");
}

TEST_F(LoopTest, OverAndRepTypingOverATab)
{
    const struct {
        uint16_t mode;
        const char* before;
        int offset;
        const char* after;
    } cases[] = {
        {MODE_OVER, "\tz", 0, "x\tz"},             // the tab covers columns 0-7; the cursor is on 0
        {MODE_OVER, "1234567\tz", 7, "1234567xz"}, // a tab at column 7 is one column wide
        {MODE_REP, "\tz", 0, "xz"},
        {MODE_OVER, "ab", 0, "xb"},
        {MODE_OVER, "ab", 2, "abx"},
    };
    for (const auto& c : cases) {
        setText(c.before);
        moveDot(0, c.offset);
        currentBuffer->modes = c.mode;
        EXPECT_EQ(execute('x', FALSE, 1), TRUE);
        EXPECT_EQ(text(), c.after) << c.before;
    }
    setText("abc");
    currentBuffer->modes = MODE_OVER;
    execute('x', TRUE, 3);
    EXPECT_EQ(text(), "xxxbc") << "only one character is replaced whatever the count";
}

TEST_F(LoopTest, ExitAsksAboutChangedBuffers)
{
    run("ab\x18\x03n");
    EXPECT_FALSE(exitStatus == 0 && !exitRequested);
    EXPECT_EQ(text(), "ab");
    exitRequested = false;
    run("\x18\x03y");
    EXPECT_TRUE(exitRequested);
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(LoopTest, ExitWithArgumentSetsStatusWithoutAsking)
{
    run("ab\x15"
        "7\x18\x03");
    EXPECT_TRUE(exitRequested);
    EXPECT_EQ(exitStatus, 7);
}

} // namespace
} // namespace tovelin
