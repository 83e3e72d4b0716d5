/*
 * Checks the undo history by running editing commands on a buffer and comparing its whole text
 * after undo and redo. A test sets the text, places dot and mark, runs commands and then walks the
 * history. Commands that prompt take their answers from keys queued with feedKeys(), so the keys
 * must be fed before the command runs. The message listener it installs keeps the last message,
 * which tells why an undo or redo was refused. Where the memory of a replacement is measured, the
 * history is emptied first.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/editor_loop.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/message.h"
#include "edit/editing.h"
#include "edit/kill_commands.h"
#include "edit/region.h"
#include "edit/undo_commands.h"
#include "edit/word.h"
#include "editor_fixture.h"
#include "file/files.h"
#include "input/loop.h"
#include "search/replace.h"

namespace tovelin
{
namespace
{

// Ends each of the answers fed to replaceString, the text to find and the text to put in its
// place.
const char* const ESC = "\x1b";

class UndoTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        // The base fixture is set up first; feeding no keys then serves only to install the
        // message listener, so that lastMessage() works in tests that never prompt.
        EditorTest::SetUp();
        feedKeys("");
    }
    // Keys for later prompts; the last message written is kept.
    void feedKeys(const std::string& keys)
    {
        feed(keys); // feeding input stops the copy of messages to standard error
        messageListener = [](const char* text) { lastMessage() = text; };
    }
    // The listener captures nothing and so has no fixture to write to; the message lives in a
    // static that both sides reach through this method.
    static std::string& lastMessage()
    {
        static std::string message;
        return message;
    }
    int lineCount() const
    {
        // The lines form a ring closed by the header line, which holds no text and is not counted.
        // An empty buffer gives 0.
        int count = 0;
        for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
            ++count;
        return count;
    }
};

TEST_F(UndoTest, TypingIsUndoneByWordsOfAtMostTwentyCharacters)
{
    setText("");
    type("hello world ");
    type(std::string(25, 'x'));
    std::vector<std::string> seen;
    // The history holds "hello ", "world ", twenty x and the remaining five x. Each pass takes one
    // of them back, newest first, and the fifth call fails and leaves the message checked below.
    while (run(undoChange) == TRUE)
        seen.push_back(text());
    EXPECT_EQ(seen, (std::vector<std::string>{"hello world " + std::string(20, 'x'), "hello world ",
                                              "hello ", ""}));
    EXPECT_EQ(lastMessage(), "[Nothing to undo]");
}

TEST_F(UndoTest, UndoPutsDotAtTheChangeAndLeavesTheKillRingAlone)
{
    setText("alpha\nbeta\ngamma");
    moveDot(1, 0);
    ASSERT_EQ(run(killToEndOfLine), TRUE);
    // Without a count the first kill took "beta" and left an empty line; with a count of 1 this
    // one takes the newline as well. They are two steps, hence the count of 2 for the undo.
    ASSERT_EQ(run(killToEndOfLine, TRUE, 1), TRUE);
    moveDot(0, 5);
    ASSERT_EQ(run(undoChange, TRUE, 2), TRUE);
    EXPECT_EQ(text(), "alpha\nbeta\ngamma");
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(currentWindow->dotOffset, 0);
    EXPECT_EQ(lastMessage(), "[Undo]");
    moveDot(2, 0);
    // The yank brings back "beta" and its newline together, so the undo neither removed nor split
    // the joined kill.
    ASSERT_EQ(run(yank), TRUE);
    EXPECT_EQ(text(), "alpha\nbeta\nbeta\ngamma") << "the kill stays as it was";
}

TEST_F(UndoTest, MarksAndOtherDotsFollowTheUndoneChange)
{
    setText("one two three");
    moveDot(0, 4);
    ASSERT_EQ(run(deleteNextWord), TRUE);
    setMarkAt(0, 6); // inside "three" after the deletion
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "one two three");
    // The deletion took "two " with its blank, four characters in front of the mark, so putting
    // them back moves the mark from 6 to 10.
    EXPECT_EQ(currentWindow->markOffsets[0], 10);
}

TEST_F(UndoTest, UndoneStatesStayReachableAfterANewChange)
{
    setText("");
    type("abc");
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "");
    type("X");
    EXPECT_EQ(run(redoChange), FALSE) << "a new change ends the redo";
    EXPECT_EQ(lastMessage(), "[Nothing to redo]");
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "");
    // The earlier undo counts as a step of its own. Going back past the "X" and then past that
    // undo makes "abc" appear again, and the two redos walk the same way forward, first to the
    // empty text and then to "X".
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "abc") << "undoing the undo brings the text back";
    ASSERT_EQ(run(redoChange), TRUE);
    EXPECT_EQ(text(), "");
    ASSERT_EQ(run(redoChange), TRUE);
    EXPECT_EQ(text(), "X");
}

TEST_F(UndoTest, NegativeCountsWalkTheOtherWay)
{
    setText("");
    type("ab cd");
    // The typing made two steps, "ab " and "cd". A redo of -2 undoes both, and the undo of -1
    // after it redoes the first.
    ASSERT_EQ(run(redoChange, TRUE, -2), TRUE);
    EXPECT_EQ(text(), "");
    ASSERT_EQ(run(undoChange, TRUE, -1), TRUE);
    EXPECT_EQ(text(), "ab ");
}

TEST_F(UndoTest, TheChangedFlagFollowsTheText)
{
    setText("text");
    moveDot(0, 4);
    type("!");
    // The mark and the cleared flag belong together: the flag says that the text is saved now, and
    // the mark lets later undos and redos find this state again.
    undoMarkSaved(currentBuffer); // as a save does
    currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
    type("?");
    EXPECT_TRUE(currentBuffer->flags & BUFFER_CHANGED);
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "text!");
    EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED) << "back at the saved text";
    // This goes back past the saved state to "text", which differs from what was saved, so the
    // flag must come on again although the step was only an undo.
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_TRUE(currentBuffer->flags & BUFFER_CHANGED);
    ASSERT_EQ(run(redoChange), TRUE);
    EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED);
}

TEST_F(UndoTest, ChangesOutsideTheNarrowedRegionStayUntilWidened)
{
    setNumberedLines(6);
    moveDot(0, 0);
    ASSERT_EQ(run(killToEndOfLine), TRUE); // line 0 emptied
    moveDot(3, 0);
    setMarkAt(4, 0);
    ASSERT_EQ(run(narrowToRegion), TRUE);
    moveDot(0, 4);
    type("Z");
    ASSERT_EQ(run(undoChange), TRUE) << "the change inside goes";
    EXPECT_EQ(text(), "line 3");
    EXPECT_EQ(run(undoChange), FALSE);
    EXPECT_EQ(lastMessage(), "[Undo outside the narrowed region]");
    EXPECT_EQ(text(), "line 3");
    ASSERT_EQ(run(widenFromRegion), TRUE);
    EXPECT_EQ(text(), "\nline 1\nline 2\nline 3\nline 4\nline 5");
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "line 0\nline 1\nline 2\nline 3\nline 4\nline 5");
}

TEST_F(UndoTest, ChangesMadeWhileNarrowedAreUndoneAtTheirPlaceWhenWidened)
{
    setNumberedLines(5);
    moveDot(2, 0);
    setMarkAt(3, 0);
    ASSERT_EQ(run(narrowToRegion), TRUE);
    moveDot(0, 0);
    ASSERT_EQ(run(killToEndOfLine, TRUE, 1), TRUE);
    ASSERT_EQ(run(widenFromRegion), TRUE);
    EXPECT_EQ(text(), "line 0\nline 1\nline 3\nline 4");
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "line 0\nline 1\nline 2\nline 3\nline 4");
}

TEST_F(UndoTest, ViewBuffersRefuseUndo)
{
    setText("");
    type("ab");
    currentBuffer->modes |= MODE_VIEW;
    EXPECT_EQ(run(undoChange), FALSE);
    EXPECT_EQ(text(), "ab");
}

TEST_F(UndoTest, OldestStepsGoPastTheLimitAndAChangeTooLargeIsAskedFirst)
{
    // Each kill of 3000 characters fits this limit alone, but the two together do not, so the
    // second pushes out the first. The 5000 characters further down cannot fit even in an empty
    // history, which is why the command asks before it changes anything.
    undoLimit = 4000;
    setText(std::string(3000, 'a') + "\n" + std::string(3000, 'b') + "\nc");
    moveDot(0, 0);
    ASSERT_EQ(run(killToEndOfLine), TRUE);
    moveDot(1, 0);
    ASSERT_EQ(run(killToEndOfLine), TRUE);
    EXPECT_LE(undoMemory(currentBuffer), undoLimit);
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(run(undoChange), FALSE) << "the first kill was dropped";
    EXPECT_EQ(text(), "\n" + std::string(3000, 'b') + "\nc");

    setText(std::string(5000, 'x'));
    feedKeys("n");
    EXPECT_EQ(run(killToEndOfLine), FALSE);
    EXPECT_EQ(lastMessage(), "Change too large to undo; continue [y/n]? ");
    EXPECT_EQ(text(), std::string(5000, 'x')) << "refused before anything changed";
    feedKeys("y");
    EXPECT_EQ(run(killToEndOfLine), TRUE);
    EXPECT_EQ(text(), "");
    // Answering "y" makes the change without a record of it. Older steps no longer fit the text
    // after that, so none may remain to be undone.
    EXPECT_EQ(run(undoChange), FALSE) << "the history went with the answer";
    type("q");
    ASSERT_EQ(run(undoChange), TRUE) << "and starts again";
    EXPECT_EQ(text(), "");
}

// A replacement spliced over a line's span of matches keeps only the bytes
// that changed: the text between the matches is not copied into the history.
TEST_F(UndoTest, ReplaceAllKeepsOnlyTheReplacedTextAndASmallCostPerChange)
{
    std::string line = "the cat sat on the mat with the hat and the bat";
    std::string all;
    for (int i = 0; i < 1000; ++i)
        all += line + (i < 999 ? "\n" : "");
    setText(all);
    // Drops what came before, so that the memory measured below is that of the replacement alone.
    undoForget(currentBuffer);
    moveDot(0, 0);
    feedKeys(std::string("the") + ESC + "THE" + ESC);
    ASSERT_EQ(run(replaceString), TRUE);
    const int64_t changes = 4 * 1000;
    // With four matches in each line the bound is 4000 * 10 = 40,000 bytes. Keeping each line from
    // its first match to its last, 43 bytes, would take 43,000 and fail.
    EXPECT_LE(undoMemory(currentBuffer), changes * (3 + 7)) << "3 bytes replaced, a few of cost";
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), all);
    // Runs a few bytes apart stay one record; a byte left as it was inside one is restored too.
    setText("abcdefgh");
    undoForget(currentBuffer);
    moveDot(0, 0);
    // Only offsets 0, 2 and 7 differ, so the unchanged "b" and "defg" lie between changed bytes.
    feedKeys(std::string("abcdefgh") + ESC + "AbCdefgH" + ESC);
    ASSERT_EQ(run(replaceString), TRUE);
    EXPECT_EQ(text(), "AbCdefgH");
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), "abcdefgh");
}

// A replacement that grows or shrinks a line moves the text after each match;
// the history still keeps only the bytes each match changed, and undo and
// redo give back each text byte for byte.
TEST_F(UndoTest, ReplaceAllOfAnotherLengthKeepsOnlyTheChangedBytes)
{
    std::string filler(40, '.');
    // Five matches in a line of 135 bytes, two of them touching, so that one replacement starts
    // right where the one before it ended.
    std::string line = "the" + filler + "the" + filler + "thethe" + filler + "the";
    std::string all;
    for (int i = 0; i < 500; ++i)
        all += line + "\n";
    all += "end";
    const int64_t changes = 5 * 500;
    const struct {
        const char* replacement;
        const char* changed; // the bytes of each match that differ, at most
    } cases[] = {
        {"them", "m"}, {"th", "e"}, {"", "the"}, {"athe", "a"}, {"THEM", "theM"},
    };
    // For "them" the bound is 2500 * (1 + 7) = 20,000 bytes, while the text has more than 67,000.
    // A history that kept the whole matches or the moved text would cost more than the bytes named
    // in the table.
    for (const auto& c : cases) {
        setText(all);
        undoForget(currentBuffer);
        moveDot(0, 0);
        feedKeys(std::string("the") + ESC + c.replacement + ESC);
        ASSERT_EQ(run(replaceString), TRUE) << c.replacement;
        std::string replaced = text();
        EXPECT_LE(undoMemory(currentBuffer), changes * (int64_t)(strlen(c.changed) + 7))
            << "with '" << c.replacement << "'";
        ASSERT_EQ(run(undoChange), TRUE);
        EXPECT_EQ(text(), all) << "undoing '" << c.replacement << "'";
        ASSERT_EQ(run(redoChange), TRUE);
        EXPECT_EQ(text(), replaced) << "redoing '" << c.replacement << "'";
    }
}

// A history that refuses a line's third edit leaves the two before it made,
// and they undo whole.
TEST_F(UndoTest, ReplaceAllRefusedByTheHistoryInsideALineUndoesWhatItMade)
{
    std::string line = "x x " + std::string(1000, 'x') + " x";
    setText(line + "\nend");
    // Magic mode makes "x+" a closure, so the thousand characters are one match and one large edit
    // instead of a thousand small ones.
    currentBuffer->modes |= MODE_MAGIC;
    undoForget(currentBuffer);
    undoLimit = 600; // room for short edits, not for the thousand characters
    moveDot(0, 0);
    // The last key answers the question raised at the third match. The replacement stops there, so
    // the single "x" at the end of the line stays too.
    feedKeys(std::string("x+") + ESC + "y" + ESC + "n");
    EXPECT_EQ(run(replaceString), FALSE);
    EXPECT_EQ(lastMessage(), "Change too large to undo; continue [y/n]? ");
    EXPECT_EQ(text(), "y y " + std::string(1000, 'x') + " x\nend");
    // One undo takes back both replacements, since the interrupted command still counts as one
    // step.
    ASSERT_EQ(run(undoChange), TRUE);
    EXPECT_EQ(text(), line + "\nend");
}

// Lines read from a file are packed without room to grow; undoing a
// replacement of the same length writes the old text back in place, so each
// line keeps its record.
TEST_F(UndoTest, UndoingAReplaceAllKeepsTheLinesReadFromAFile)
{
    char name[] = "/tmp/tovelin-undo-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string all;
    for (int i = 0; i < 200; ++i)
        all += "the cat and the hat\n";
    ASSERT_EQ(write(fd, all.data(), all.size()), (ssize_t)all.size());
    close(fd);
    ASSERT_EQ(readIntoBuffer(name, false), TRUE);
    unlink(name);
    // The addresses of the lines are compared, not their text: a line that was allocated anew
    // during the replacement or the undo would show up as a different pointer.
    std::vector<Line*> before;
    for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
        before.push_back(l);
    moveDot(0, 0);
    feedKeys(std::string("the") + ESC + "THE" + ESC);
    ASSERT_EQ(run(replaceString), TRUE);
    ASSERT_EQ(run(undoChange), TRUE);
    // The file ends in a newline, while the buffer's text is joined without one after the last
    // line.
    EXPECT_EQ(text() + "\n", all);
    std::vector<Line*> after;
    for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
        after.push_back(l);
    EXPECT_EQ(after, before);
}

// Random edits of many kinds, each one step; then every step is undone one at
// a time, each giving back the text before it, and redone to the last text.
TEST_F(UndoTest, RandomEditsUndoToTheFirstTextAndRedoToTheLast)
{
    const std::vector<std::string> words = {"the", "one", "Two", "a", " ", "x\ty", "", "end  "};
    for (unsigned seed = 1; seed <= 500; ++seed) {
        // Each seed starts its own generator, so with the same build a seed named in a failure
        // gives the same edits again.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
        std::string first;
        // Makes one to six lines of two words each, with a newline after all but the last. The
        // second word comes from the first five, so it is never empty.
        for (int i = pick(6); i >= 0; --i)
            first +=
                words[(size_t)pick((int)words.size())] + words[(size_t)pick(5)] + (i ? "\n" : "");
        setText(first);
        undoForget(currentBuffer);
        // Entry k is the text after k steps, beginning with the text before any. The walk at the
        // end depends on this list matching the history step for step.
        std::vector<std::string> states = {first};
        for (int step = 0; step < 60; ++step) {
            int lines = lineCount();
            // One more than the number of lines is allowed, which reaches the header line after
            // the last one; offset 0 is the only place there. On other lines the added 1 includes
            // the end of the line.
            int line = lines ? pick(lines + 1) : 0;
            Line* l = lineAt(line);
            moveDot(line, l == currentBuffer->headerLine ? 0 : pick(l->used + 1));
            int markLine = lines ? pick(lines) : 0;
            Line* m = lineAt(markLine);
            setMarkAt(markLine, m == currentBuffer->headerLine ? 0 : pick(m->used + 1));
            undoBoundary(); // the keys that moved dot and mark
            // Counts run from -1 to 2, so the commands also meet zero and a negative count.
            int n = pick(4) - 1;
            // Each key is at most one step, and a key that changes nothing makes
            // none; a typed character may join the step of the one before it.
            auto key = [&](auto command, bool typed = false) {
                // The number of steps decides what happens to the list. Typing "one" may add a
                // step for "o" and then join "n" and "e" to it, so the last entry changes from "o"
                // to "on" to "one" instead of the list growing.
                int64_t before = undoSteps(currentBuffer);
                command();
                int64_t after = undoSteps(currentBuffer);
                ASSERT_LE(after, before + 1) << "seed " << seed << " step " << step;
                if (after > before)
                    states.push_back(text());
                else if (typed)
                    states.back() = text();
                else
                    ASSERT_EQ(text(), states.back()) << "seed " << seed << ": a change unrecorded";
            };
            int op = pick(21);
            switch (op) {
            case 0:
                for (char c : words[(size_t)pick((int)words.size())])
                    key([&] { type(std::string(1, c)); }, true);
                break;
            case 1:
                key([&] { run(deleteNextCharacter, TRUE, n); });
                break;
            case 2:
                key([&] { run(deletePreviousCharacter, TRUE, n); });
                break;
            case 3:
                key([&] { run(killToEndOfLine, pick(2), n); });
                break;
            case 4:
                key([&] { run(yank, FALSE, 1 + pick(2)); });
                break;
            case 5:
                key([&] { run(newline, TRUE, 1 + pick(2)); });
                break;
            case 6:
                key([&] { run(openLine, FALSE, 1); });
                break;
            case 7:
                key([&] { run(killRegion); });
                break;
            case 8:
                key([&] { run(caseRegionUpper); });
                break;
            case 9:
                key([&] { run(caseRegionLower); });
                break;
            case 10:
                key([&] { run(transposeCharacters); });
                break;
            case 11:
                key([&] { run(indentRegion, TRUE, 1 + pick(2)); });
                break;
            case 12:
                key([&] { run(undentRegion); });
                break;
            case 13:
                key([&] { run(trimRegion, TRUE, 1 + pick(3)); });
                break;
            case 14:
                key([&] { run(caseWordCapitalize, TRUE, 1 + pick(2)); });
                break;
            case 15:
                key([&] { run(deleteBlankLines); });
                break;
            case 16:
                // The text to find is one of the first four words and never empty. The replacement
                // may be any word, the empty one included, which deletes the matches.
                feedKeys(words[(size_t)pick(4)] + ESC + words[(size_t)pick((int)words.size())] +
                         ESC);
                key([&] { run(replaceString); });
                break;
            case 17:
                key([&] { run(fillParagraph); });
                break;
            case 18:
                // If this adds a step to the history, its result is a state like any other, and
                // the final walk has to pass through it.
                key([&] { run(undoChange); });
                break;
            case 19:
                key([&] { run(redoChange); });
                break;
            case 20: // a join of two lines
                currentWindow->dotOffset = currentWindow->dotLine->used;
                key([&] { run(deleteNextCharacter); });
                break;
            }
            // A failed ASSERT inside the lambda returns only from the lambda, so the test has to
            // be stopped here.
            if (HasFatalFailure())
                return;
        }
        // A change ends any walk of undo and redo, so that undo starts from the end.
        moveDot(0, 0);
        // Keeps "#" from joining a character typed just before it. Joined, it would add an entry
        // to the list without a step to match.
        undoBoundary();
        type("#");
        states.push_back(text());
        // Undoing from entry k must give entry k - 1. With three entries there are two undos, and
        // the one after the loop has to fail because the history is used up.
        for (size_t k = states.size() - 1; k > 0; --k) {
            ASSERT_EQ(run(undoChange), TRUE)
                << "seed " << seed << " " << lastMessage() << " k " << k << " of " << states.size();
            ASSERT_EQ(text(), states[k - 1]) << "seed " << seed << " undo to step " << k - 1;
        }
        EXPECT_EQ(run(undoChange), FALSE) << "seed " << seed;
        EXPECT_EQ(text(), first) << "seed " << seed;
        while (run(redoChange) == TRUE) {}
        EXPECT_EQ(text(), states.back()) << "seed " << seed;
    }
}

} // namespace
} // namespace tovelin
