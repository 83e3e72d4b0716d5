// The invariant checks of the debug and sanitizer builds stop the editor on
// each kind of broken state; a sound editor passes them.
#include <functional>
#include <string>

#include "core/check.h"
#include "core/columns.h"
#include "core/line.h"
#include "editor_fixture.h"

namespace tovelin
{
namespace
{

class CheckTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so neither the base fixture's setup nor the test body
        // runs in such a build.
        if (!TOVELIN_CHECKS)
            GTEST_SKIP() << "the checks are compiled out of this build";
        EditorTest::SetUp();
        setText("one\ntwo\nthree\n" + std::string(3 * COLUMN_CHECKPOINT_SPACING, 'x'));
    }
};

TEST_F(CheckTest, SoundEditorPasses)
{
    currentWindow->markLines[3] = lineAt(2);
    currentWindow->markOffsets[3] = 5;
    moveDot(3, 2 * COLUMN_CHECKPOINT_SPACING);
    lineColumn(lineAt(3), 2 * COLUMN_CHECKPOINT_SPACING + 1, false);
    // Text rewritten in place and reported keeps the checks quiet.
    lineAt(3)->text[10] = '\t';
    // The measure above stored columns for the old text. Reporting the change must come before the
    // next measure and checkEditor, or the tab would leave those columns stale, as a case below
    // shows.
    lineChange(WINDOW_EDIT);
    lineColumn(lineAt(3), 2 * COLUMN_CHECKPOINT_SPACING + 1, false);
    checkEditor();
    SUCCEED();
}

TEST_F(CheckTest, EachBrokenInvariantStopsTheEditor)
{
    // In this style the child process runs the test afresh up to its death statement. The damage
    // is done in the child alone, so the next case starts from a sound editor.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> thenRun;
        // It is matched as a regular expression, so parentheses and stars of the check's text are
        // escaped in the table.
        const char* check; // the failed check's text
    } cases[] = {
        {"a link not mirrored", [this] { lineAt(1)->prev = lineAt(2); }, checkEditor,
         "next->prev == line"},
        {"dot past its line's end",
         [this] {
             moveDot(0, 0);
             currentWindow->dotOffset = 4;
         },
         checkEditor, "offset <= line->used"},
        {"dot past its line's end, met by a primitive",
         [this] {
             moveDot(0, 0);
             currentWindow->dotOffset = 4;
         },
         [] { lineInsert(1, 'a'); }, "dotOffset <= line->used"},
        {"a negative mark offset",
         [] {
             currentWindow->markLines[2] = currentBuffer->headerLine->next;
             currentWindow->markOffsets[2] = -1;
         },
         checkEditor, "offset >= 0"},
        {"a mark in another buffer",
         [] { currentWindow->markLines[0] = bufferListBuffer->headerLine; }, checkEditor,
         "inRing\\(ring, line\\)"},
        {"the top line outside the buffer",
         [] { currentWindow->topLine = screenListBuffer->headerLine; }, checkEditor, "topLine"},
        {"text changed behind lineChange's back",
         [this] {
             lineColumn(lineAt(3), 2 * COLUMN_CHECKPOINT_SPACING + 1, false);
             lineAt(3)->text[10] = '\t';
         },
         checkEditor, "checkpointAgrees\\(e, k\\)"},
        {"text changed behind lineChange's back, met by a measure from the next checkpoint",
         [this] {
             lineColumn(lineAt(3), 2 * COLUMN_CHECKPOINT_SPACING + 1, false);
             // The tab lands between the first and second checkpoints, so the column kept for the
             // second is stale. The measure that follows asks just beyond that one and meets it
             // without checkEditor.
             lineAt(3)->text[COLUMN_CHECKPOINT_SPACING + 10] = '\t';
         },
         [this] { lineColumn(lineAt(3), 2 * COLUMN_CHECKPOINT_SPACING + 2, false); },
         "checkpointAgrees\\(\\*e"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(
            {
                c.breakIt();
                c.thenRun();
            },
            std::string("check failed: .*") + c.check)
            << c.what;
}

} // namespace
} // namespace tovelin
