// What the screen shows while a shell command has the buffer's text.
#include <string>
#include <vector>

#include "core/records.h"
#include "editor_fixture.h"
#include "macro/exec.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

std::vector<std::vector<std::string>> frames; // the grid at each flush
void (*driverFlush)() = nullptr;

void recordFrame()
{
    frames.push_back(headlessScreenRows());
    driverFlush();
}

class ShellCommandsTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        frames.clear();
        driverFlush = term.flush;
        term.flush = recordFrame;
    }
    void TearDown() override
    {
        term.flush = driverFlush;
        EditorTest::TearDown();
    }
};

// The screen comes back from the command before the filter's messages are
// written; no frame may show the new text under the mode line of an
// unchanged buffer, as a terminal would until the next key.
TEST_F(ShellCommandsTest, EveryFrameOfTheFilteredTextShowsTheBufferChanged)
{
    setText("pear\napple\nfig");
    currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
    ASSERT_EQ(runCommandLine("filter-buffer sort"), TRUE);
    ASSERT_EQ(text(), "apple\nfig\npear");
    ASSERT_TRUE(currentBuffer->flags & BUFFER_CHANGED);
    int sorted = 0;
    for (const std::vector<std::string>& rows : frames) {
        if (rows[0] != "apple")
            continue;
        ++sorted;
        const std::string& modeLine = rows[term.lastRow - 1];
        EXPECT_EQ(modeLine.substr(0, 2), "=*") << modeLine;
    }
    EXPECT_GT(sorted, 0) << "no frame showed the sorted text";
}

} // namespace
} // namespace tovelin
