#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "command/editor_loop.h"
#include "core/line.h"
#include "core/undo.h"
#include "display/message.h"
#include "edit/editing.h"
#include "edit/kill_commands.h"
#include "edit/region.h"
#include "edit/undo_commands.h"
#include "edit/word.h"
#include "editor_fixture.h"
#include "file/journal.h"
#include "file/journal_format.h"
#include "input/loop.h"
#include "search/replace.h"

namespace tovelin
{
namespace
{

// Changes as a journal holds them.
struct Change {
    int64_t line;
    int32_t offset;
    int64_t removed;
    std::string added;
};

std::string records(const std::vector<Change>& changes)
{
    std::string out;
    for (const Change& c : changes)
        appendChange(out, c.line, c.offset, c.removed, c.added.data(), (int64_t)c.added.size());
    return out;
}

// The same changes made the slow, plain way: a place is found by counting lines.
bool replayPlainly(const std::vector<Change>& changes, std::string& text)
{
    for (const Change& c : changes) {
        size_t at = 0;
        for (int64_t l = 1; l < c.line; ++l) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                return false;
            ++at;
        }
        size_t lineEnd = text.find('\n', at);
        if ((lineEnd == std::string::npos ? text.size() : lineEnd) - at < (size_t)c.offset)
            return false;
        at += (size_t)c.offset;
        if ((size_t)c.removed > text.size() - at)
            return false;
        text.replace(at, (size_t)c.removed, c.added);
    }
    return true;
}

TEST(JournalFormat, ChangesReplayAtTheirPlacesAndMisfitsAreRefused)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Change> changes;
        bool fits;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"typing mid-line", "one\ntwo\n", {{2, 1, 0, "x"}, {2, 2, 0, "y"}}, true, "one\ntxywo\n"},
        {"a break typed", "one\n", {{1, 2, 0, "\n"}}, true, "on\ne\n"},
        {"lines joined backwards", "a\nb\nc\n", {{3, 0, 0, "!"}, {1, 1, 1, ""}}, true, "ab\n!c\n"},
        {"removal across lines", "abc\ndef\nghi\n", {{1, 2, 7, "-"}}, true, "ab-hi\n"},
        {"at the end, a new line", "a\n", {{2, 0, 0, "z\n"}}, true, "a\nz\n"},
        {"into an empty text", "", {{1, 0, 0, "new\n"}}, true, "new\n"},
        {"offset past the line", "ab\ncd\n", {{1, 3, 0, "x"}}, false, ""},
        {"a line past the end", "ab\n", {{3, 0, 0, "x"}}, false, ""},
        {"removal past the end", "ab\n", {{1, 1, 3, ""}}, false, ""},
        {"line zero", "ab\n", {{0, 0, 0, "x"}}, false, ""},
        {"a line past any count", "ab\ncd\n", {{-1, 0, 0, "x"}}, false, ""},
        {"the last line end taken", "ab\n", {{1, 2, 1, ""}}, false, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replayChanges(records(c.changes), text), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(text, c.after) << c.name;
        }
    }
}

// A copy record puts in a copy of text already there, which may hold line
// breaks and go into a line; one from outside the text, or past the limit
// on the replayed text's size, does not fit.
TEST(JournalFormat, CopyRecordsPutInTheTextTheyName)
{
    struct Case {
        const char* name;
        int64_t line, offset, fromLine, fromOffset, length;
        size_t limit;
        bool fits;
        std::string after;
    };
    const std::string text = "one\ntwo\n";
    const std::vector<Case> cases = {
        {"a line after the last", 3, 0, 1, 0, 4, SIZE_MAX, true, "one\ntwo\none\n"},
        {"into a line", 2, 1, 1, 2, 3, SIZE_MAX, true, "one\nte\ntwo\n"},
        {"the whole text before itself", 1, 0, 1, 0, 8, SIZE_MAX, true, "one\ntwo\none\ntwo\n"},
        {"nothing", 1, 1, 2, 0, 0, SIZE_MAX, true, text},
        {"from past the end", 1, 0, 4, 0, 1, SIZE_MAX, false, ""},
        {"longer than what follows", 1, 0, 2, 0, 5, SIZE_MAX, false, ""},
        {"to a place past its line", 1, 4, 1, 0, 1, SIZE_MAX, false, ""},
        {"past the limit", 3, 0, 1, 0, 4, 11, false, ""},
        {"up to the limit", 3, 0, 1, 0, 4, 12, true, "one\ntwo\none\n"},
    };
    for (const Case& c : cases) {
        std::string records;
        appendCopy(records, c.line, (int32_t)c.offset, c.fromLine, (int32_t)c.fromOffset, c.length);
        std::string replayed = text;
        EXPECT_EQ(replayChanges(records, replayed, c.limit), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(replayed, c.after) << c.name;
        }
    }
}

// Changes all over a text, up and down and across lines, as a fill or a
// replace-all makes them: the gap the replay keeps must land where counting does.
TEST(JournalFormat, RandomChangesReplayAsCountingLinesDoes)
{
    const std::vector<std::string> pieces = {"", "a", "bc", "\n", "x\ny", "\n\n", "long piece "};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](size_t n) { return (size_t)(random() % n); };
        std::string text;
        for (size_t i = pick(8); i > 0; --i)
            text += pieces[pick(pieces.size())] + "\n";
        std::string plain = text;
        std::vector<Change> changes;
        for (int step = 0; step < 40; ++step) {
            // A place in the plain text now, as line and offset.
            size_t at = pick(plain.size() + 1);
            int64_t line = 1;
            size_t lineStart = 0;
            for (size_t i = 0; i < at; ++i)
                if (plain[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            Change c{line, (int32_t)(at - lineStart), (int64_t)pick(plain.size() - at + 1), ""};
            if (at + (size_t)c.removed == plain.size() && c.removed > 0)
                --c.removed; // the last line end stays
            c.added = pieces[pick(pieces.size())];
            if (at == plain.size() && !c.added.empty() && c.added.back() != '\n')
                c.added += '\n'; // what goes in at the end comes with its line end
            ASSERT_TRUE(replayPlainly({c}, plain));
            changes.push_back(c);
        }
        std::string replayed = text;
        ASSERT_TRUE(replayChanges(records(changes), replayed)) << "seed " << seed;
        EXPECT_EQ(replayed, plain) << "seed " << seed;
    }
}

TEST(JournalFormat, ABatchCutShortOrSpoiledEndsTheJournalThere)
{
    JournalHeader h;
    h.pid = 42;
    h.boot = "boot-id";
    h.subject = "f/home/me/notes 100%.txt";
    h.hasBase = true;
    h.baseSize = 9;
    h.baseHash = 0xfeedULL;
    h.hasText = true;
    h.text = "changes\nin the text\n"; // the header's own last word, as text
    std::string first = records({{1, 0, 0, "A"}, {1, 1, 0, "B"}});
    std::string second = records({{2, 0, 3, ""}});
    std::string bytes = journalHeaderBytes(h) + journalBatch(first) + journalBatch(second);

    ParsedJournal whole;
    ASSERT_TRUE(parseJournal(bytes, whole));
    EXPECT_EQ(whole.header.subject, h.subject);
    EXPECT_EQ(whole.header.text, h.text);
    EXPECT_EQ(whole.header.pid, 42);
    EXPECT_EQ(whole.header.boot, "boot-id");
    EXPECT_EQ(whole.header.baseHash, 0xfeedULL);
    EXPECT_EQ(whole.changes, 3);
    EXPECT_EQ(whole.records, first + second);

    // Every cut inside the second batch leaves the first whole.
    size_t secondStart = bytes.size() - journalBatch(second).size();
    for (size_t cut = secondStart; cut < bytes.size(); ++cut) {
        ParsedJournal parsed;
        ASSERT_TRUE(parseJournal(bytes.substr(0, cut), parsed));
        EXPECT_EQ(parsed.changes, 2) << "cut at " << cut;
    }
    std::string spoiled = bytes;
    spoiled[secondStart + 3] ^= 0x20;
    ParsedJournal parsed;
    ASSERT_TRUE(parseJournal(spoiled, parsed));
    EXPECT_EQ(parsed.records, first);
    // Zeros where a crash left blocks unwritten read as no batch.
    ASSERT_TRUE(parseJournal(bytes.substr(0, secondStart) + std::string(64, '\0'), parsed));
    EXPECT_EQ(parsed.changes, 2);
    // A header cut short is no journal.
    EXPECT_FALSE(parseJournal(journalHeaderBytes(h).substr(0, 60), parsed));
}

// Every byte of a batch counts in its sum, whichever of the checksum's
// lanes or its tail the byte falls in, and so does the batch's length.
TEST(JournalFormat, AnyChangedByteOfABatchSpoilsIt)
{
    JournalHeader h;
    h.subject = "bscratch";
    std::string head = journalHeaderBytes(h);
    std::string batch = records({{1, 0, 0, std::string(70, 'x') + "\n"}, {2, 3, 1, "yz"}});
    std::string bytes = head + journalBatch(batch);
    size_t start = head.size() + journalBatchHead(batch.size()).size();
    for (size_t i = start; i < start + batch.size(); ++i)
        for (int bit : {0, 7}) {
            std::string spoiled = bytes;
            spoiled[i] ^= (char)(1 << bit);
            ParsedJournal parsed;
            ASSERT_TRUE(parseJournal(spoiled, parsed));
            EXPECT_EQ(parsed.changes, 0) << "byte " << i - start << ", bit " << bit;
        }
    // Trailing zeros are not the same records.
    std::string longer = batch + std::string(3, '\0');
    EXPECT_NE(journalBatchTail(batch), journalBatchTail(longer));
}

// A journal that an editor of before left, summed a byte at a time, is still
// read back after an update.
TEST(JournalFormat, AJournalOfTheFormerFormIsStillRead)
{
    JournalHeader h;
    h.subject = "f/home/me/a.txt";
    h.hasText = true;
    h.text = "one\n";
    std::string batch = records({{1, 3, 0, " two"}});
    std::string head = journalHeaderBytes(h);
    ASSERT_EQ(head.compare(0, 18, "tovelin journal 3\n"), 0);
    uint32_t sum = 2166136261u;
    for (char c : batch)
        sum = (sum ^ (unsigned char)c) * 16777619u;
    std::string former =
        "tovelin journal 2\n" + head.substr(18) + journalBatchHead(batch.size()) + batch;
    for (int i = 0; i < 4; ++i)
        former += (char)(sum >> (8 * i));
    ParsedJournal parsed;
    ASSERT_TRUE(parseJournal(former, parsed));
    EXPECT_EQ(parsed.changes, 1);
    std::string text = parsed.header.text;
    ASSERT_TRUE(replayChanges(parsed.records, text));
    EXPECT_EQ(text, "one two\n");
    // The newer sum under the former name is a spoiled batch.
    std::string mixed = "tovelin journal 2\n" + head.substr(18) + journalBatch(batch);
    ASSERT_TRUE(parseJournal(mixed, parsed));
    EXPECT_EQ(parsed.changes, 0);
}

class JournalTest : public EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        feed("");
        journalflag = TRUE;
    }
    // The text as a journal holds it: every line ended.
    std::string wholeText() const
    {
        std::string out;
        for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
            out.append(reinterpret_cast<const char*>(l->text), (size_t)l->used) += '\n';
        return out;
    }
    static std::string readAll(const std::string& path)
    {
        std::string bytes;
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return bytes;
        char block[65536];
        for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
            bytes.append(block, (size_t)n);
        close(fd);
        return bytes;
    }
    // What a new editor would make of this buffer's journal on disk.
    std::string recovered()
    {
        journalFlush();
        std::string path = journalPath(currentBuffer);
        ParsedJournal parsed;
        if (path.empty() || !parseJournal(readAll(path), parsed) || !parsed.header.hasText)
            return "(no journal)";
        std::string text = parsed.header.text;
        if (!replayChanges(parsed.records, text))
            return "(changes do not fit)";
        return text;
    }
};

// Every command that changes text tells the journal what it put in, not only
// where: a journal replayed on its text gives the buffer's text.
TEST_F(JournalTest, ReplayedJournalEqualsTheTextAfterRandomEdits)
{
    const std::vector<std::string> words = {"the", "one", "Two", "a", " ", "x\ty", "", "end  "};
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
        std::string first;
        for (int i = pick(6); i >= 0; --i)
            first += words[(size_t)pick((int)words.size())] + " " +
                     words[(size_t)pick((int)words.size())] + (i ? "\n" : "");
        setText(first);
        undoForget(currentBuffer);
        journalDiscard(currentBuffer); // the text was set behind the journal's back
        for (int step = 0; step < 50; ++step) {
            int lines = 0;
            for (Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
                ++lines;
            int line = lines ? pick(lines + 1) : 0;
            Line* l = lineAt(line);
            moveDot(line, l == currentBuffer->headerLine ? 0 : pick(l->used + 1));
            setMarkAt(lines ? pick(lines) : 0, 0);
            int n = pick(4) - 1;
            switch (pick(20)) {
            case 0:
                type(words[(size_t)pick((int)words.size())]);
                break;
            case 1:
                run(deleteNextCharacter, TRUE, n);
                break;
            case 2:
                run(deletePreviousCharacter, TRUE, n);
                break;
            case 3:
                run(killToEndOfLine, pick(2), n);
                break;
            case 4:
                run(yank, FALSE, 1 + pick(2));
                break;
            case 5:
                run(newline, TRUE, 1 + pick(2));
                break;
            case 6:
                run(openLine, FALSE, 1);
                break;
            case 7:
                run(killRegion);
                break;
            case 8:
                run(caseRegionUpper);
                break;
            case 9:
                run(transposeCharacters);
                break;
            case 10:
                run(indentRegion, TRUE, 1 + pick(2));
                break;
            case 11:
                run(trimRegion, TRUE, 1 + pick(3));
                break;
            case 12:
                run(caseWordCapitalize, TRUE, 1 + pick(2));
                break;
            case 13:
                run(fillParagraph);
                break;
            case 14:
                run(undoChange);
                break;
            case 15:
                run(redoChange);
                break;
            case 16: // a paste, broken into lines
                undoBoundary();
                lineInsertText("pa\nste", (size_t)6);
                break;
            case 17:
                feed(words[(size_t)pick(4)] + "\x1b" + words[(size_t)pick((int)words.size())] +
                     "\x1b");
                run(replaceString);
                break;
            case 18:
                run(insertSpace, TRUE, 1 + pick(3));
                break;
            case 19: // changes made while narrowed count the hidden lines
                if (run(narrowToRegion) == TRUE) {
                    type("in");
                    run(deletePreviousCharacter, TRUE, 3);
                    run(widenFromRegion);
                }
                break;
            }
            if (pick(4) == 0)
                journalHandOver(); // as a key read does, now and then
        }
        ASSERT_EQ(recovered(), wholeText()) << "seed " << seed;
    }
}

// A journal that grows past a few times its text is written again as the
// text, in place: what it recovers stays the same, and it shrinks.
TEST_F(JournalTest, AGrownJournalIsCompactedToTheText)
{
    std::string first;
    for (int i = 0; i < 4000; ++i)
        first += "some more text to change " + std::to_string(i) + "\n";
    setText(first);
    journalDiscard(currentBuffer);
    int64_t largest = 0;
    bool compacted = false;
    for (int round = 0; round < 80 && !compacted; ++round) {
        moveDot(0, 0);
        feed(round % 2 ? std::string("E\x1b"
                                     "e\x1b")
                       : std::string("e\x1b"
                                     "E\x1b"));
        ASSERT_EQ(run(replaceString), TRUE);
        journalHandOver();
        ASSERT_EQ(recovered(), wholeText()) << "round " << round;
        struct stat st;
        ASSERT_EQ(stat(journalPath(currentBuffer).c_str(), &st), 0);
        compacted = st.st_size < largest;
        largest = std::max<int64_t>(largest, st.st_size);
    }
    EXPECT_TRUE(compacted);
    EXPECT_GT(largest, 4 * (int64_t)wholeText().size());
}

// A yank of many megabytes makes changes faster than the disk takes them:
// the writer takes them in turns with the command, and all of them arrive.
// The copies of a yank after its first are kept as copies of the first, not
// as its text again, wherever they go in.
TEST_F(JournalTest, LargeYanksRepeatedAreJournaledWholeAndOnce)
{
    std::string first = std::string(3000, 'a') + std::string(3000, 'b') + "\n";
    for (int i = 0; i < 120000; ++i)
        first += "line " + std::to_string(i) + " of a large region to copy and yank again\n";
    setText(first);
    journalDiscard(currentBuffer);
    auto journalSize = [&] {
        recovered();
        struct stat st;
        return stat(journalPath(currentBuffer).c_str(), &st) == 0 ? (size_t)st.st_size : 0;
    };
    auto copy = [&](int line, int offset, int toLine, int toOffset) {
        setMarkAt(line, offset);
        moveDot(toLine, toOffset);
        ASSERT_EQ(run(copyRegion), TRUE);
    };
    copy(0, 0, 120001, 0); // the whole text, line breaks and all
    type("z");             // the journal starts with the text so far
    size_t before = journalSize();
    ASSERT_GT(before, first.size());
    moveDot(1, 0); // whole lines go in as lines
    ASSERT_EQ(run(yank, TRUE, 3), TRUE);
    EXPECT_LT(journalSize() - before, first.size() + 4096);
    ASSERT_EQ(recovered(), wholeText());
    moveDot(2, 4); // and into a line, its last line's tail ending the next's
    ASSERT_EQ(run(yank, TRUE, 2), TRUE);
    ASSERT_EQ(recovered(), wholeText());
    ASSERT_GT(wholeText().size(), (size_t)30 << 20);

    copy(0, 1000, 0, 5000); // no line break
    moveDot(5, 7);
    ASSERT_EQ(run(yank, TRUE, 4), TRUE);
    moveDot(5, 0);
    ASSERT_EQ(run(yank, FALSE, 1), TRUE);
    EXPECT_EQ(recovered(), wholeText());
}

// A copy of a yank that did not put in what the first did (one cut short,
// one that took text out, one after a copy that was not whole) is not kept
// as a copy: the journal is written again as the text.
TEST_F(JournalTest, ACopyOfAYankThatWentWrongIsKeptAsTheText)
{
    struct Step {
        YankStep step;
        bool whole;
        const char* insert; // then taken out again, when "-"
    };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"as the first",
         {{YankStep::first, true, "copy\nme"},
          {YankStep::again, true, "copy\nme"},
          {YankStep::again, true, "copy\nme"},
          {YankStep::done, true, ""}}},
        {"cut short",
         {{YankStep::first, true, "copy\nme"},
          {YankStep::again, true, "copy\n"},
          {YankStep::done, true, ""}}},
        {"text taken out",
         {{YankStep::first, true, "copy\nme"},
          {YankStep::again, true, "copy\nmex"},
          {YankStep::again, true, "-"},
          {YankStep::done, true, ""}}},
        {"after a copy not whole",
         {{YankStep::first, true, "copy\nme"},
          {YankStep::again, true, "copy\nme"},
          {YankStep::again, false, "copy\nme"},
          {YankStep::done, true, ""}}},
    };
    for (const auto& [name, steps] : cases) {
        setText("one\ntwo\n");
        journalDiscard(currentBuffer);
        type("z");
        moveDot(1, 1);
        for (const Step& s : steps) {
            journalYankStep(currentBuffer, s.step, s.whole);
            undoBoundary();
            if (std::string(s.insert) == "-")
                run(deletePreviousCharacter);
            else if (*s.insert)
                lineInsertText(s.insert, strlen(s.insert));
        }
        EXPECT_EQ(recovered(), wholeText()) << name;
    }
}

TEST_F(JournalTest, EncipheredBuffersAndJournalsTurnedOffKeepNone)
{
    setText("secret");
    journalDiscard(currentBuffer);
    type("x");
    journalHandOver();
    journalFlush();
    std::string path = journalPath(currentBuffer);
    ASSERT_FALSE(path.empty());
    currentBuffer->modes |= MODE_CRYPT;
    type("more secret");
    journalHandOver();
    journalFlush();
    EXPECT_TRUE(journalPath(currentBuffer).empty());
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the journal of an enciphered buffer stayed";
    currentBuffer->modes &= (uint16_t)~MODE_CRYPT;
    journalflag = FALSE;
    type("y");
    journalHandOver();
    EXPECT_TRUE(journalPath(currentBuffer).empty());
    // Turned on again, the changed buffer's journal starts with its whole text.
    journalflag = TRUE;
    journalHandOver();
    EXPECT_EQ(recovered(), wholeText());
}

} // namespace
} // namespace tovelin
