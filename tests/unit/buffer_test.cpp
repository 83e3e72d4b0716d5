/*
 * Checks the buffer list and the commands that switch, name, delete and unmark buffers. Most tests
 * set up buffers through findBuffer or by writing their fields, run a command with its replies
 * queued by feed, then compare the listing, lastMessage or the records themselves. The listing is
 * itself text in a buffer, bufferListBuffer, so it has to be built again before each look at it.
 * The editor starts with "main" and two invisible list buffers, which the expected names and
 * counts take into account.
 */
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/line.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "view/buffer_commands.h"
#include "view/window.h"

namespace tovelin
{
namespace
{

using BufferTest = EditorTest;

// Reads a buffer's text without the header line, which closes the ring. An empty line gives an
// empty string, so the result's size is the number of lines.
std::vector<std::string> lines(const Buffer* b)
{
    std::vector<std::string> out;
    for (Line* line = b->headerLine->next; line != b->headerLine; line = line->next)
        out.emplace_back(reinterpret_cast<const char*>(line->text), (size_t)line->used);
    return out;
}

// Follows the list from firstBuffer, which ends in null and not in a ring, so the names come in
// the order the editor keeps them, invisible buffers included.
std::vector<std::string> bufferNames()
{
    std::vector<std::string> names;
    for (Buffer* b = firstBuffer; b; b = b->next)
        names.emplace_back(b->bufferName);
    return names;
}

const std::string HEADING1 = "ACTN   Modes       Size Buffer          File";
const std::string HEADING2 = "---- ---------  ------- --------------- ----";
const std::string GLOBAL = "     ..........         Global Modes";

TEST_F(BufferTest, ListAtStartShowsHeadingsGlobalModesAndMain)
{
    ASSERT_EQ(makeBufferList(false), TRUE);
    EXPECT_EQ(lines(bufferListBuffer), (std::vector<std::string>{HEADING1, HEADING2, GLOBAL,
                                                                 "@    ..........       0 main "}));

    // With an argument the invisible list buffers show too; "[Buffers]" counts
    // the lines already put into it.
    ASSERT_EQ(makeBufferList(true), TRUE);
    // The size of "[Buffers]" is that of the three lines above it with their line breaks: 45 + 45
    // + 37 = 127.
    EXPECT_EQ(lines(bufferListBuffer),
              (std::vector<std::string>{
                  HEADING1, HEADING2, GLOBAL, "@    ..........     127 [Buffers] ",
                  "@    ..........       0 [Screens] ", "@    ..........       0 main "}));
}

TEST_F(BufferTest, ListColumnsShowStateModesSizeAndFile)
{
    // Set before the two buffers are made, so both start with W and M. The modes of main are
    // overwritten below and show V and R alone.
    globalModes = MODE_WRAP | MODE_MAGIC;
    setText("ab\n");
    currentBuffer->flags |= BUFFER_CHANGED | BUFFER_NARROWED;
    currentBuffer->modes = MODE_VIEW | MODE_REP;

    // Fills the 15 columns of the name exactly; the name of 16 below pushes its file name one
    // column to the right.
    Buffer* named = findBuffer("abcdefghijklmno", true, 0); // 15 characters
    copyBounded(named->fileName, "/tmp/f.txt", FILE_NAME_SIZE - 1);
    // Clears the "@" in the first column, which the other buffers keep.
    named->active = 0;
    Buffer* longer = findBuffer("abcdefghijklmnop", true, 0); // 16 characters
    copyBounded(longer->fileName, "g", FILE_NAME_SIZE - 1);
    longer->flags |= BUFFER_TRUNCATED;

    ASSERT_EQ(makeBufferList(false), TRUE);
    // The flags show as "*" for changed, "<" for narrowed and "#" for truncated. The text of main
    // is the lines "ab" and "", so its size is 3 + 1 = 4.
    EXPECT_EQ(lines(bufferListBuffer), (std::vector<std::string>{
                                           HEADING1,
                                           HEADING2,
                                           "     W.....M...         Global Modes",
                                           "     W.....M...       0 abcdefghijklmno /tmp/f.txt",
                                           "@ #  W.....M...       0 abcdefghijklmnop g",
                                           "@* < ....V....R       4 main ",
                                       }));
}

TEST_F(BufferTest, ListSizeCountsEveryLineBreakInThirtyTwoBits)
{
    // The two lines count 70000 + 1 and 0 + 1, together 70002. Held in 16 bits that would come out
    // as 4466.
    std::string big(70000, 'x');
    lineAppend(currentBuffer, big.c_str());
    lineAppend(currentBuffer, "");
    ASSERT_EQ(makeBufferList(false), TRUE);
    // Index 3 is the first buffer's line, after two headings and the global modes.
    EXPECT_EQ(lines(bufferListBuffer)[3], "@    ..........   70002 main ");
}

TEST_F(BufferTest, NamesStaySortedWithBracketsBeforeLowerCase)
{
    for (const char* name : {"zeta", "Alpha", "[macro]", "beta", "main2"})
        findBuffer(name, true, 0);
    // This is byte order: "[" comes after the capitals and before the small letters, and a name
    // comes before a longer one that starts with it.
    EXPECT_EQ(bufferNames(), (std::vector<std::string>{"Alpha", "[Buffers]", "[Screens]", "[macro]",
                                                       "beta", "main", "main2", "zeta"}));
}

TEST_F(BufferTest, NextBufferSkipsInvisibleOnesAndFailsWhenAlone)
{
    // Only main is visible here, so there is no other buffer to go to. A count of 0 fails as well.
    EXPECT_EQ(nextBuffer(FALSE, 1), FALSE);
    EXPECT_EQ(nextBuffer(TRUE, 0), FALSE);
    findBuffer("alpha", true, 0);
    findBuffer("beta", true, 0);
    EXPECT_EQ(nextBuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(currentBuffer->bufferName, "alpha"); // wrapped past the invisible ones
    // Two steps from alpha: beta, then main.
    EXPECT_EQ(nextBuffer(TRUE, 2), TRUE);
    EXPECT_STREQ(currentBuffer->bufferName, "main");
}

TEST_F(BufferTest, SelectBufferOffersTheNextAndCreatesOnDemand)
{
    // An empty reply takes the name offered in the prompt. That is main itself, since no other
    // visible buffer exists.
    feed("\r");
    EXPECT_EQ(selectBuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(lastMessage, "Use buffer[main]: ");
    EXPECT_STREQ(currentBuffer->bufferName, "main");

    feed("hidden\r");
    // The argument makes the new buffer an invisible one, and it stays off the list even while it
    // is the current buffer.
    EXPECT_EQ(selectBuffer(TRUE, 1), TRUE);
    EXPECT_STREQ(currentBuffer->bufferName, "hidden");
    EXPECT_TRUE(currentBuffer->flags & BUFFER_INVISIBLE);
    ASSERT_EQ(makeBufferList(false), TRUE);
    EXPECT_EQ(lines(bufferListBuffer).size(), 4u) << "only main is listed";

    feed("\x07");
    EXPECT_EQ(selectBuffer(FALSE, 1), ABORT);
    EXPECT_STREQ(lastMessage, "[Aborted]");
    EXPECT_STREQ(currentBuffer->bufferName, "hidden");
}

TEST_F(BufferTest, SwitchingHandsDotAndMarksBetweenWindowsAndBuffers)
{
    setText("one\ntwo\nthree");
    moveDot(2, 3);
    currentWindow->markLines[0] = lineAt(1);
    currentWindow->markOffsets[0] = 1;
    Buffer* mainBuffer = currentBuffer;
    Buffer* other = findBuffer("other", true, 0);

    // Shown nowhere else: main keeps dot and marks while away.
    switchBuffer(other);
    // No window is left to hold the position, so dot and marks must be kept with the buffer until
    // a window shows it again.
    EXPECT_EQ(mainBuffer->windowCount, 0);
    switchBuffer(mainBuffer);
    EXPECT_EQ(currentWindow->dotLine, lineAt(2));
    EXPECT_EQ(currentWindow->dotOffset, 3);
    EXPECT_EQ(currentWindow->markLines[0], lineAt(1));

    // Shown in another window: the arriving window starts where that one is.
    ASSERT_EQ(splitCurrentWindow(FALSE, 1), TRUE);
    Window* first = currentWindow;
    moveDot(0, 2);
    // The other window may stand after this one or before it, so when there is no next window it
    // is the first.
    Window* second = first->next ? first->next : firstWindow;
    ASSERT_NE(second, first);
    currentWindow = second;
    switchBuffer(other);
    switchBuffer(mainBuffer);
    EXPECT_EQ(currentWindow->dotLine, lineAt(0));
    EXPECT_EQ(currentWindow->dotOffset, 2);
    EXPECT_EQ(mainBuffer->windowCount, 2);
    EXPECT_EQ(other->windowCount, 0);
}

TEST_F(BufferTest, DeleteRefusesShownAndExecutingBuffersAndAsksAboutChanges)
{
    feed("main\r");
    EXPECT_EQ(deleteBuffer(FALSE, 1), FALSE);
    EXPECT_STREQ(lastMessage, "Buffer is being displayed");

    Buffer* running = findBuffer("running", true, 0);
    // A nonzero execCount alone refuses the deletion, though no window shows the buffer.
    running->execCount = 1;
    EXPECT_EQ(deleteBufferRecord(running), FALSE);
    EXPECT_STREQ(lastMessage, "%Can not kill an executing buffer");
    running->execCount = 0;

    Buffer* changed = findBuffer("changed", true, 0);
    lineAppend(changed, "text");
    changed->flags |= BUFFER_CHANGED;
    // Answering n must leave both the buffer and its text; answering y to the same question
    // removes the record.
    feed("n");
    EXPECT_EQ(deleteBufferRecord(changed), FALSE);
    EXPECT_EQ(findBuffer("changed", false, 0), changed);
    EXPECT_EQ(lines(changed).size(), 1u);
    feed("y");
    EXPECT_EQ(deleteBufferRecord(changed), TRUE);
    EXPECT_EQ(findBuffer("changed", false, 0), nullptr);

    feed("nosuch\r");
    EXPECT_EQ(deleteBuffer(FALSE, 1), ABORT) << "a name that is not a buffer is nothing obtained";
}

TEST_F(BufferTest, DeletingAMacroBufferDropsItsBindingsAndHooks)
{
    Buffer* macro = findBuffer("[m]", true, BUFFER_INVISIBLE);
    int before = bindingCount();
    // Two bindings to one macro, because unbindKey moves the last entry into the freed slot. A
    // sweep that freed slots that way and stepped on without looking at the same slot again would
    // miss the second. The count covers FN2, which has no check of its own.
    bindKey(KeyBinding{(uint16_t)parseKeyName("FN3"), BINDING_MACRO, nullptr, macro});
    bindKey(KeyBinding{(uint16_t)parseKeyName("FN2"), BINDING_MACRO, nullptr, macro});
    bufHook = KeyBinding{0, BINDING_MACRO, nullptr, macro};
    ASSERT_EQ(deleteBufferRecord(macro), TRUE);
    EXPECT_EQ(bindingCount(), before);
    EXPECT_EQ(findBinding(parseKeyName("FN3")), nullptr);
    EXPECT_EQ(bufHook.kind, BINDING_END);

    // The list buffers come back, so the listings still have somewhere to go.
    ASSERT_EQ(deleteBufferRecord(bufferListBuffer), TRUE);
    ASSERT_NE(bufferListBuffer, nullptr);
    EXPECT_STREQ(bufferListBuffer->bufferName, "[Buffers]");
    EXPECT_EQ(makeBufferList(false), TRUE);
}

TEST_F(BufferTest, NameBufferAsksAgainWhileTheNameIsTaken)
{
    findBuffer("taken", true, 0);
    // The first name is taken, so the command asks again and reads the second from the same queue.
    feed("taken\rfresh\r");
    EXPECT_EQ(nameBuffer(FALSE, 1), TRUE);
    EXPECT_STREQ(currentBuffer->bufferName, "fresh");
    feed("fresh\r");
    EXPECT_EQ(nameBuffer(FALSE, 1), TRUE) << "its own name is no clash";
    feed("\r");
    EXPECT_EQ(nameBuffer(FALSE, 1), FALSE);
    // Forty characters are cut to 31 instead of being refused.
    feed(std::string(40, 'q') + "\r");
    EXPECT_EQ(nameBuffer(FALSE, 1), TRUE);
    EXPECT_EQ(std::string(currentBuffer->bufferName), std::string(31, 'q'));
}

TEST_F(BufferTest, UnmarkClearsTheChangedFlag)
{
    currentBuffer->flags |= BUFFER_CHANGED;
    EXPECT_EQ(unmarkBuffer(FALSE, 1), TRUE);
    EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED);
    // The flag was set on this buffer alone, so with it cleared no changed buffer is left.
    EXPECT_EQ(anyChangedBuffer(), FALSE);
}

} // namespace
} // namespace tovelin
