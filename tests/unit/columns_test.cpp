/*
 * Compares the column measures, which keep checkpoints along long lines, with naive walks that
 * start from offset 0 and remember nothing. Random text is measured, changed and measured again,
 * so that a checkpoint left stale by a change shows up as a difference. The same naive walks then
 * give the expected results for motion to a goal column. A last test counts how often a very long
 * line moves in memory while it is typed into.
 */
#include <random>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/line.h"
#include "core/utf8.h"
#include "core/width.h"
#include "edit/motion.h"
#include "editor_fixture.h"

namespace tovelin
{
namespace
{

// Walks the line from its start, a character at a time.
int32_t naiveColumn(const Line* line, int32_t offset, bool high)
{
    int32_t column = 0;
    int32_t length = 0;
    for (int32_t i = 0; i < line->used; i += length) {
        int32_t width = characterWidth(line->text, line->used, i, column, high, &length);
        // An offset inside a character gets the column where that character starts: in a two-byte
        // character at column 0, offset 1 still gives 0.
        if (i + length > offset)
            break;
        column += width;
    }
    return column;
}

// Finds the character that covers the target column and stores the column where it starts. With
// tab stops of 8 and the text "a", tab, "b", target 5 gives offset 1 and start 1, since the tab
// covers columns 1 to 7. A target past the text gives line->used.
int32_t naiveOffset(const Line* line, int32_t target, bool high, int32_t* start)
{
    int32_t column = 0;
    int32_t i = 0;
    int32_t length = 0;
    for (; i < line->used; i += length) {
        int32_t next = column + characterWidth(line->text, line->used, i, column, high, &length);
        if (next > target)
            break;
        column = next;
    }
    *start = column;
    return i;
}

// Mostly letters, with tabs, controls, DEL and bytes from 0x80 among them.
std::string mixedText(std::mt19937& random, int32_t length)
{
    const std::string pool = "abcdefghij \t\t\x01\x1b\x7f\x80\x89\xe9\xff";
    std::string s;
    for (int32_t i = 0; i < length; ++i)
        s += random() % 3 ? (char)('a' + random() % 26) : pool[random() % pool.size()];
    return s;
}

// UTF-8 of several widths and lengths, with marks, bytes of no character and tabs.
std::string mixedUtf8Text(std::mt19937& random, int32_t length)
{
    const std::vector<std::string> pool = {"\xc3\xa9",  "\xe6\x97\xa5", "\xf0\x9f\x98\x80",
                                           "e\xcc\x81", "\xcc\x88",     "\xff",
                                           "\xe6\x97",  "\t",           "\x01",
                                           " "};
    std::string s;
    // Pieces have up to four bytes and are added whole, so the result can exceed the length by as
    // many as three.
    while ((int32_t)s.size() < length)
        s += random() % 3 ? std::string(1, (char)('a' + random() % 26))
                          : pool[random() % pool.size()];
    return s;
}

class ColumnsTest : public EditorTest
{
  public: // for the table of changes below
    using EditorTest::lineAt;
    using EditorTest::moveDot;

  protected:
    // The fixed seed makes a failing text and its questions come out the same on the next run.
    std::mt19937 random{7};

    // Asks in a scattered order, as display and motion do, and compares with a plain count.
    void expectAgrees(const char* when)
    {
        // Two lines exist after each of the changes below; when the first is broken, these are its
        // halves.
        for (int index = 0; index < 2; ++index)
            expectAgrees(when, lineAt(index));
    }

    void expectAgrees(const char* when, const Line* line)
    {
        // The extra ten columns ask beyond the end of the line too, and keep the divisor below
        // above zero for an empty line.
        int32_t end = naiveColumn(line, line->used, true) + 10;
        for (int k = 0; k < 300; ++k) {
            bool high = k % 2;
            // Offsets run from 0 to line->used + 1, so the end of the line and one past it are
            // asked for as well.
            int32_t offset = (int32_t)(random() % (uint32_t)(line->used + 2));
            ASSERT_EQ(lineColumn(line, offset, high), naiveColumn(line, offset, high))
                << when << ", line of " << line->used << ": column of offset " << offset
                << (high ? " with carets" : "");
            int32_t column = (int32_t)(random() % (uint32_t)end);
            int32_t start = -1;
            int32_t expectedStart = -1;
            ASSERT_EQ(lineOffsetAtColumn(line, column, high, &start),
                      naiveOffset(line, column, high, &expectedStart))
                << when << ": offset at column " << column;
            ASSERT_EQ(start, expectedStart) << when << ": start of the character at " << column;
        }
    }
};

TEST_F(ColumnsTest, LongLinesMeasureAsAPlainCountDoesThroughEveryKindOfChange)
{
    for (int32_t length :
         {100, 5 * COLUMN_CHECKPOINT_SPACING + 77, -100, -5 * COLUMN_CHECKPOINT_SPACING - 77}) {
        SCOPED_TRACE(length);
        utf8 = length < 0; // negative lengths: UTF-8 text
        length = std::abs(length);
        setText((utf8 ? mixedUtf8Text(random, length) : mixedText(random, length)) +
                "\nsecond line");
        expectAgrees("fresh");

        struct Change {
            const char* name;
            void (*apply)(ColumnsTest&);
        };
        // clang-format off
        const Change changes[] = {
            {"tab typed early", [](ColumnsTest& t) { t.moveDot(0, 5); lineInsert(1, '\t'); }},
            {"control typed late", [](ColumnsTest& t) { t.moveDot(0, t.lineAt(0)->used - 3); lineInsert(2, 1); }},
            {"deleted in the middle", [](ColumnsTest& t) { t.moveDot(0, t.lineAt(0)->used / 2); lineDelete(7, false); }},
            {"deleted backward", [](ColumnsTest& t) { t.moveDot(0, t.lineAt(0)->used / 3); lineDelete(-5, false); }},
            {"line broken", [](ColumnsTest& t) { t.moveDot(0, t.lineAt(0)->used / 2); lineNewline(); }},
            {"lines joined", [](ColumnsTest& t) { t.moveDot(0, t.lineAt(0)->used); lineDeleteNewline(); }},
            {"rewritten in place", [](ColumnsTest& t) { t.lineAt(0)->text[1] = '\t'; lineChange(WINDOW_EDIT); }},
            {"tab stops changed", [](ColumnsTest&) { hardtab = 3; }},
            {"many typed, growing the line", [](ColumnsTest& t) { t.moveDot(0, 9); for (int i = 0; i < 40; ++i) lineInsert(1, i % 5 ? 'x' : '\t'); }},
        };
        // clang-format on
        for (const Change& change : changes) {
            // The changes add up: each works on the text left by the one before, and "lines
            // joined" undoes the break made just ahead of it. The questions asked after one change
            // also fill the checkpoints that the next must discard.
            change.apply(*this);
            expectAgrees(change.name);
        }
        // A failed ASSERT leaves only expectAgrees, so this line and the reset of utf8 are still
        // reached.
        hardtab = 8;
    }
    utf8 = 0;
}

TEST_F(ColumnsTest, MotionFindsGoalColumnsOnALongLine)
{
    std::string text = mixedText(random, 5 * COLUMN_CHECKPOINT_SPACING);
    setText(text);
    const Line* line = lineAt(0);
    for (int32_t target : {0, 1, 9, 4096, 12345, 19999, 1 << 30}) {
        SCOPED_TRACE(target);
        int32_t start = 0;
        int32_t covering = naiveOffset(line, target, false, &start);
        goalColumn = target;
        EXPECT_EQ(offsetForGoal(line), covering);
        // Motion doesn't stop on a character that begins short of the target but steps over it.
        // For a tab covering columns 1 to 7 and target 5, dot goes after the tab, at column 8.
        // Adding 1 is enough because this text is measured a byte at a time.
        int32_t expected = covering < line->used && start < target ? covering + 1 : covering;
        int status = moveToColumn(target);
        EXPECT_EQ(currentWindow->dotOffset, expected);
        // TRUE means the target was reached or passed; a line that ends too soon, as for 1 << 30,
        // leaves dot at its end and gives FALSE.
        EXPECT_EQ(status, naiveColumn(line, expected, false) >= target ? TRUE : FALSE);
        EXPECT_EQ(currentColumn(false), naiveColumn(line, expected, false));
    }
}

TEST_F(ColumnsTest, TypingIntoALongLineCopiesItRarely)
{
    setText(std::string(1 << 20, 'a'));
    moveDot(0, 1 << 19);
    int moves = 0;
    for (int i = 0; i < 2000; ++i) {
        const Line* before = lineAt(0);
        ASSERT_EQ(lineInsert(1, 'b'), TRUE);
        // A line that outgrows its room gets a new address, so comparing pointers counts the
        // copies.
        moves += lineAt(0) != before;
    }
    // One move at most for 2000 bytes requires a growth to leave ample spare room; growing by a
    // small fixed step would copy the megabyte again and again.
    EXPECT_LE(moves, 1);
    EXPECT_EQ(lineAt(0)->used, (1 << 20) + 2000);
}

} // namespace
} // namespace tovelin
