/*
 * Checks what the pop-up listings put on the headless screen. Each test feeds keys and then calls
 * a command directly. When the keys run out, the handler set in SetUp copies the whole screen into
 * snapshots, so the number of snapshots tells how often the command waited without input. Tests
 * with a second part clear snapshots before it.
 */
#include <string>
#include <vector>

#include "command/binding_commands.h"
#include "core/buffer.h"
#include "core/hooks.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "input/input.h"
#include "macro/exec.h"
#include "terminal/headless.h"
#include "view/buffer_commands.h"

namespace tovelin
{
namespace
{

// The screen each time the keys ran out, which is while a pop-up listing
// waits for its key (or a prompt for its next one).
std::vector<std::vector<std::string>> snapshots;

class ListingTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        snapshots.clear();
        inputEndedHandler = [] { snapshots.push_back(headlessScreenRows()); };
    }
    void TearDown() override
    {
        // Unhooked before the base teardown, so that nothing after this point adds a screen.
        inputEndedHandler = nullptr;
        EditorTest::TearDown();
    }
    static std::vector<std::string> rows(const std::vector<std::string>& screen, size_t count)
    {
        return std::vector<std::string>(screen.begin(), screen.begin() + (long)count);
    }
};

// The row of dashes that closes a listing, compared as a whole row after the last entry.
const std::string DASHES(42, '-');

TEST_F(ListingTest, ListBuffersPopsUpTheListing)
{
    EXPECT_EQ(listBuffers(FALSE, 1), TRUE);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(rows(snapshots[0], 5),
              (std::vector<std::string>{"ACTN   Modes       Size Buffer          File",
                                        "---- ---------  ------- --------------- ----",
                                        "     ..........         Global Modes",
                                        "@    ..........       0 main", DASHES}));

    EXPECT_EQ(pushedBackKey, 0x07) << "the key that ended the listing is read next";
    // The key has to be dropped here. Left in place, it would answer the second listing at once,
    // and no screen would be recorded for it.
    pushedBackKey = -1;
    snapshots.clear();
    EXPECT_EQ(listBuffers(TRUE, 1), TRUE);
    ASSERT_EQ(snapshots.size(), 1u);
    // Column 24 is where the Buffer column starts, and row 3 is the first after the two heading
    // rows and the global modes. With TRUE the bracketed buffers are listed ahead of main.
    EXPECT_EQ(snapshots[0][3].substr(24), "[Buffers]");
    EXPECT_EQ(snapshots[0][4].substr(24), "[Screens]");
    EXPECT_EQ(snapshots[0][5].substr(24), "main");
}

TEST_F(ListingTest, CompletionListThenThePromptAgain)
{
    feed("describe- "); // the keys run out while the list waits
    EXPECT_EQ(executeNamedCommand(FALSE, 1), ABORT);
    ASSERT_EQ(snapshots.size(), 1u);
    std::vector<std::string> expected;
    // Built from the command table in its own order, so a new describe- command needs no change
    // here, but the list must keep the table's order.
    for (int i = 0; i < commandCount; ++i)
        if (std::string(commandTable[i].name).rfind("describe-", 0) == 0)
            expected.push_back(commandTable[i].name);
    ASSERT_GE(expected.size(), 2u);
    expected.push_back(DASHES);
    EXPECT_EQ(rows(snapshots[0], expected.size()), expected);

    snapshots.clear();
    feed("describe- x"); // now they run out at the prompt written again
    executeNamedCommand(FALSE, 1);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].back(), ": describe-x") << "the key that ended the list was typed";
}

TEST_F(ListingTest, AproposListsMatchingCommandsWithTheirKeys)
{
    feed("region\r");
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    ASSERT_EQ(snapshots.size(), 1u);
    // The name is padded to 25 columns before the key: 17 characters and 8 blanks here, 11 and 14
    // for kill-region.
    EXPECT_EQ(snapshots[0][0], "case-region-lower        ^X^L");
    bool sawKill = false;
    for (const std::string& row : snapshots[0])
        sawKill = sawKill || row == "kill-region              ^W";
    EXPECT_TRUE(sawKill);

    snapshots.clear();
    feed("\x07");
    EXPECT_EQ(apropos(FALSE, 1), ABORT);
    EXPECT_TRUE(snapshots.empty()) << "no listing after an abort";
}

} // namespace
} // namespace tovelin
