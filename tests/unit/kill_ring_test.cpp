#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/kill_ring.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/kill_commands.h"
#include "edit/region.h"
#include "input/loop.h"
#include "typing.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

class KillRingTest : public TypingTest
{
  protected:
    // Characters used in each chunk of the current kill buffer.
    std::vector<int> chunkSizes() const
    {
        const KillBuffer& k = killBuffers[killIndex];
        std::vector<int> sizes;
        for (KillChunk* c = k.firstChunk; c; c = c->next) {
            int from = c == k.firstChunk ? k.frontSkip : 0;
            int to = c == k.lastChunk ? k.lastUsed : KILL_CHUNK_SIZE;
            sizes.push_back(to - from);
        }
        return sizes;
    }
};

// Ten lines of 59 characters and their line ends: 600 characters.
std::string sixHundred()
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += std::string(59, (char)('a' + i)) + "\n";
    return text;
}

TEST_F(KillRingTest, SixHundredCharactersMakeThreeChunksAndYankBack)
{
    setText(sixHundred() + "end");
    type("{^U}10{^K}");
    EXPECT_EQ(text(), "end");
    EXPECT_EQ(chunkSizes(), (std::vector<int>{250, 250, 100}));
    std::string expected = sixHundred();
    for (char& c : expected)
        if (c == '\n')
            c = '\r';
    EXPECT_EQ(killText(), expected);
    type("{^Y}");
    EXPECT_EQ(text(), sixHundred() + "end");
    EXPECT_EQ(yankedCount, 600);
    EXPECT_EQ(dotLineNumber(), 11);
    EXPECT_EQ(dotOffset(), 0);
}

TEST_F(KillRingTest, LinesLongerThanAChunkYankWhole)
{
    std::string line;
    for (int i = 0; i < 700; ++i)
        line += (char)('a' + i % 26);
    setText(line + "\n" + line);
    type("{^K}{^K}{^K}");
    EXPECT_EQ(chunkSizes(), (std::vector<int>{250, 250, 250, 250, 250, 151}));
    setText("<>");
    moveDot(0, 1);
    type("{^Y}");
    EXPECT_EQ(text(), "<" + line + "\n" + line + ">");
    EXPECT_EQ(dotLineNumber(), 2);
    EXPECT_EQ(dotOffset(), 700);
}

TEST_F(KillRingTest, ManyLinesYankIntoALineAsTheyWereAndUndoAsOne)
{
    // More than one batch of whole lines, with lines across chunk ends and
    // one longer than a chunk, yanked twice into the middle of a line.
    std::string lines;
    for (int i = 0; lines.size() < 150000; ++i)
        lines += std::to_string(i) + std::string((size_t)(i * 37 % 300), 'x') + "\n";
    lines += std::string(700, 'L') + "\nlast";
    setText(lines);
    std::string killed = lines.substr(0, lines.size() - 4);
    int breaks = (int)std::count(killed.begin(), killed.end(), '\n');
    type("{^U}" + std::to_string(breaks) + "{^K}");
    ASSERT_EQ(text(), "last");
    setText("<>\nbelow");
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    Window* other = currentWindow->next ? currentWindow->next : firstWindow;
    other->topLine = lineAt(0);
    currentWindow->markLines[0] = lineAt(0);
    currentWindow->markOffsets[0] = 2;
    moveDot(0, 1);
    type("{^U}2{^Y}");
    EXPECT_EQ(text(), "<" + killed + killed + ">\nbelow");
    EXPECT_EQ(yankedCount, (int32_t)killed.size());
    EXPECT_EQ(dotLineNumber(), 1 + 2 * breaks);
    EXPECT_EQ(dotOffset(), 0);
    EXPECT_EQ(currentWindow->markOffsets[0], 1); // after the '<' stays with the '>'
    EXPECT_EQ(std::string(reinterpret_cast<char*>(currentWindow->markLines[0]->text),
                          (size_t)currentWindow->markLines[0]->used),
              ">");
    EXPECT_EQ(other->topLine, lineAt(0)); // the line that begins with '<'
    type("{^_}");
    EXPECT_EQ(text(), "<>\nbelow");
}

TEST_F(KillRingTest, BackwardKillsGrowAtTheFrontInTextOrder)
{
    // 300 characters killed backward need two chunks grown at the front; the
    // forward kill after them goes to the end.
    setText(std::string(150, 'x') + std::string(150, 'y') + "z");
    moveDot(0, 300);
    type("{^U}200{^H}{^U}100{^H}{ESC}1{^D}");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(killText(), std::string(150, 'x') + std::string(150, 'y') + "z");
}

// Copying takes each line's part of the region as one run; the chunks fill
// as a character at a time would fill them.
TEST_F(KillRingTest, CopiedRegionsFillChunksInTextOrder)
{
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += (char)('a' + i % 26);
    setText(line + "\n" + line + "\n" + line);
    const struct {
        int markLine, markOffset, dotLine, dotOffset;
        std::vector<int> chunks;
    } cases[] = {
        {0, 100, 2, 50, {250, 250, 52}}, // 200, a line end, 300, a line end, 50
        {2, 50, 0, 100, {250, 250, 52}}, // the same region with dot first
        {1, 0, 1, 300, {250, 50}},       // one whole line without its end
        {1, 300, 2, 0, {1}},             // only a line end
        {0, 7, 0, 7, {}},                // nothing
    };
    for (const auto& c : cases) {
        currentWindow->markLines[0] = lineAt(c.markLine);
        currentWindow->markOffsets[0] = c.markOffset;
        moveDot(c.dotLine, c.dotOffset);
        lastCommandFlags = 0;
        ASSERT_EQ(copyRegion(FALSE, 1), TRUE);
        Region region;
        ASSERT_EQ(getRegion(&region), TRUE);
        std::string expected(std::max(region.size, 0) + 1, '\0');
        regionText(region, expected.data());
        expected.resize((size_t)region.size);
        EXPECT_EQ(killText(), expected) << c.markLine << ":" << c.markOffset;
        EXPECT_EQ(chunkSizes(), c.chunks) << c.markLine << ":" << c.markOffset;
    }
}

TEST_F(KillRingTest, SixteenSeparateKillsKeepTheSixteenLatest)
{
    std::string lines;
    for (int i = 0; i < 17; ++i)
        lines += "line" + std::to_string(i) + "\n";
    setText(lines);
    for (int i = 0; i < 17; ++i)
        type("{^K}{^F}"); // the motion ends each run of kills
    std::string seen;
    for (int i = 0; i < KILL_RING_SIZE; ++i) {
        seen += killText() + " ";
        cycleRing(TRUE, 1);
    }
    EXPECT_EQ(seen, "line16 line15 line14 line13 line12 line11 line10 line9 line8 line7 "
                    "line6 line5 line4 line3 line2 line1 ");
}

TEST_F(KillRingTest, KillsInARowCollectAndAMotionStartsANewOne)
{
    setText("one\ntwo\nthree");
    type("{^K}{^K}{^F}{^K}{^U}1{^K}");
    EXPECT_EQ(text(), "tthree");
    EXPECT_EQ(killText(), "wo\r");
    cycleRing(TRUE, 1);
    EXPECT_EQ(killText(), "one\r");
}

// Leaves the texts as kills in this order, the last one current.
void makeKills(std::initializer_list<const char*> kills)
{
    for (const char* k : kills) {
        killStartNew();
        for (; *k; ++k)
            killInsert(false, *k);
    }
}

TEST_F(KillRingTest, YankPopReplacesTheYankWithTheKillBefore)
{
    makeKills({"first", "second", "third"});
    setText("<>");
    moveDot(0, 1);
    type("{^Y}{M-Y}");
    EXPECT_EQ(text(), "<second>");
    EXPECT_EQ(dotOffset(), 7);
    setText("<>");
    moveDot(0, 1);
    // "second" is current now; the ring wraps past the empty kill buffers.
    type("{^Y}{M-Y}{M-Y}");
    EXPECT_EQ(text(), "<third>");
}

TEST_F(KillRingTest, YankWithCountThenYankPopRemovesOnlyTheLastCopy)
{
    makeKills({"Q", "A\rB"});
    setText("x");
    moveDot(0, 1);
    type("{^U}3{^Y}");
    EXPECT_EQ(text(), "xA\nBA\nBA\nB");
    EXPECT_EQ(yankedCount, 3);
    setText("x");
    moveDot(0, 1);
    type("{^U}3{^Y}{M-Y}");
    EXPECT_EQ(text(), "xA\nBA\nBQ");
}

TEST_F(KillRingTest, YankPopWithoutYankYanksTheCurrentKill)
{
    makeKills({"older", "kill me"});
    setText("");
    type("{^A}{M-Y}");
    EXPECT_EQ(text(), "kill me");
}

TEST_F(KillRingTest, YankflagLeavesDotBeforeTheTextAndYankPopStillReplacesIt)
{
    makeKills({"one\rtwo", "z"});
    yankflag = TRUE;
    setText("<>");
    moveDot(0, 1);
    type("{^Y}");
    EXPECT_EQ(text(), "<z>");
    EXPECT_EQ(dotOffset(), 1);
    type("{^Y}{M-Y}");
    EXPECT_EQ(text(), "<one\ntwoz>");
    EXPECT_EQ(dotLineNumber(), 1);
    EXPECT_EQ(dotOffset(), 1);
}

TEST_F(KillRingTest, CycleRingSkipsEmptyKillBuffers)
{
    EXPECT_EQ(cycleRing(TRUE, 1), TRUE);
    EXPECT_EQ(killIndex, 0); // every buffer empty: the walk comes back
    killInsert(false, 'a');
    killStartNew();
    killStartNew();
    killInsert(false, 'b');
    EXPECT_EQ(killIndex, 2);
    cycleRing(FALSE, 5);
    EXPECT_EQ(killIndex, 2);
    cycleRing(TRUE, 1);
    EXPECT_EQ(killText(), "a");
    cycleRing(TRUE, 1);
    EXPECT_EQ(killText(), "b");
    type("{M-^Y}");
    EXPECT_STREQ(lastMessage, "[Kill ring cleared]");
    EXPECT_EQ(killIndex, 2);
    for (int i = 0; i < KILL_RING_SIZE; ++i)
        EXPECT_EQ(killBuffers[i].firstChunk, nullptr) << i;
}

TEST_F(KillRingTest, EmptyKillYanksNothing)
{
    setText("abc");
    yankedCount = 7;
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(yankedCount, 0);
    EXPECT_EQ(yank(TRUE, -1), FALSE);
    EXPECT_EQ(text(), "abc");
}

} // namespace
} // namespace tovelin
