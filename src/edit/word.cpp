/*
 * Moves, changes and deletes text by words and paragraphs, working on dot in currentWindow. The
 * word commands step one character at a time and ask inWord() about the character at dot, so most
 * of them return FALSE when a step fails at an end of the buffer. The deleting commands walk dot
 * to the far end first, measure the distance in bytes, put dot back and then call lineDelete.
 * Filling takes the paragraph's lines out, lets fillBreak choose the breaks in one joined string
 * and inserts that string again.
 */
#include "edit/word.h"

#include <cstdlib>
#include <cstring>

#include "core/chars.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "core/utf8.h"
#include "core/width.h"
#include "display/message.h"
#include "edit/kill_commands.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "terminal/interrupt.h"

namespace tovelin
{

static bool stepForward()
{
    return forwardCharacter(FALSE, 1) == TRUE;
}
static bool stepBackward()
{
    return backwardCharacter(FALSE, 1) == TRUE;
}

// Leaves the word at dot first, then skips to the start of the next: in "ab cd" with dot on a, it
// stops on c. A count of 0 moves nothing and succeeds; a failed step leaves dot where it got to.
int nextWord(int f, int n)
{
    if (n < 0)
        return previousWord(f, -n);
    while (n--) {
        while (inWord())
            if (!stepForward())
                return FALSE;
        while (!inWord())
            if (!stepForward())
                return FALSE;
    }
    return TRUE;
}

// The two loops run in the opposite order to nextWord, so dot stops just after a word: in "ab cd"
// from a, on the blank after b.
int endOfWord(int f, int n)
{
    if (n < 0)
        return previousWord(f, -n);
    while (n--) {
        while (!inWord())
            if (!stepForward())
                return FALSE;
        while (inWord())
            if (!stepForward())
                return FALSE;
    }
    return TRUE;
}

// The first step back keeps a word that starts at dot from being counted. The loops then run one
// character past the word's start, and the last step forward corrects that: in "x ab cd" from c,
// dot goes back to the blank before ab, then forward to a.
int previousWord(int f, int n)
{
    if (n < 0)
        return nextWord(f, -n);
    if (!stepBackward())
        return FALSE;
    while (n--) {
        while (!inWord())
            if (!stepBackward())
                return FALSE;
        while (inWord())
            if (!stepBackward())
                return FALSE;
    }
    return forwardCharacter(FALSE, 1);
}

// The character at dot, which must not be a line end.
static unsigned char& charAtDot()
{
    return currentWindow->dotLine->text[currentWindow->dotOffset];
}

static void changeAtDot(int c)
{
    auto ch = (unsigned char)c;
    lineOverwriteAt(currentWindow->dotLine, currentWindow->dotOffset, &ch, 1);
}

// Changes the case of the UTF-8 character at dot (the first of its cluster),
// putting in other bytes when the other case has another length; dot stays
// at the character's start.
static void changeCodeAtDot(bool upper)
{
    Window* w = currentWindow;
    Line* line = w->dotLine;
    Decoded d = decodeUtf8(line->text + w->dotOffset, line->used - w->dotOffset);
    // Bytes that do not decode stay as they are.
    if (d.code < 0)
        return;
    int32_t changed = upper ? upperCode(d.code) : lowerCode(d.code);
    if (changed == d.code)
        return;
    // Room for the four bytes of the longest UTF-8 character and the zero that ends the string for
    // lineInsertString.
    char bytes[5] = {};
    int length = encodeUtf8(changed, bytes);
    if (length == d.length) {
        lineOverwriteAt(line, w->dotOffset, reinterpret_cast<unsigned char*>(bytes), length);
        return;
    }
    // The insertion may move the line to new memory; dot follows it there.
    int32_t start = w->dotOffset;
    if (lineDelete(d.length, false) != TRUE || lineInsertString(bytes) != TRUE)
        return;
    // caseWords steps over the character itself, so dot must be on its first byte again.
    w->dotOffset = start;
}

enum class WordCase { Upper, Lower, Capitalize };

// Changes from dot to the end of the word, so a start in mid-word leaves the earlier letters
// alone. Capitalize raises the first character it meets and lowers the rest: with n = 2, "foo BAR"
// becomes "Foo Bar". Dot ends after the last word changed.
static int caseWords(int n, WordCase kind)
{
    if (n < 0)
        return FALSE;
    while (n--) {
        while (!inWord())
            if (!stepForward())
                return FALSE;
        bool first = true;
        while (inWord()) {
            int c = charAtDot();
            bool upper = kind == WordCase::Upper || (kind == WordCase::Capitalize && first);
            // Only in UTF-8 text can a byte from 0x80 up belong to a longer character; everything
            // else is changed as a single byte.
            if (utf8 && c >= 0x80)
                changeCodeAtDot(upper);
            else
                changeAtDot(upper ? toUpper(c) : toLower(c));
            first = false;
            if (!stepForward())
                return FALSE;
        }
    }
    return TRUE;
}

int caseWordUpper(int, int n)
{
    return caseWords(n, WordCase::Upper);
}
int caseWordLower(int, int n)
{
    return caseWords(n, WordCase::Lower);
}
int caseWordCapitalize(int, int n)
{
    return caseWords(n, WordCase::Capitalize);
}

static bool atLineEnd()
{
    return currentWindow->dotOffset == currentWindow->dotLine->used;
}

// A count of 0 deletes just to the end of the word, while a positive count also takes the blanks
// and line ends after the last word. In "foo bar baz" from the start, n = 0 deletes "foo" (3
// bytes), n = 1 "foo " (4) and n = 2 "foo bar " (8).
int deleteNextWord(int, int n)
{
    if (n < 0)
        return FALSE;
    killPrepare();
    Line* startLine = currentWindow->dotLine;
    int32_t startOffset = currentWindow->dotOffset;
    auto step = [&] { return stepForward(); };
    auto restore = [&] {
        currentWindow->dotLine = startLine;
        currentWindow->dotOffset = startOffset;
    };
    bool ok = true;
    while (ok && !inWord())
        ok = step();
    if (ok && n == 0) {
        while (ok && inWord())
            ok = step();
    }
    for (int i = 0; ok && i < n; ++i) {
        while (ok && atLineEnd())
            ok = step();
        while (ok && inWord())
            ok = step();
        if (i < n - 1)
            while (ok && !inWord())
                ok = step();
    }
    // The buffer ended before enough words were found: dot goes back and nothing is deleted.
    if (!ok) {
        restore();
        return FALSE;
    }
    // atLineEnd() must be tested first, since charAtDot() has no character to read there. Reaching
    // the buffer's end here only stops the skipping; the words found are still deleted.
    if (n > 0)
        while (atLineEnd() || charAtDot() == ' ' || charAtDot() == '\t')
            if (!step())
                break;
    int32_t count =
        bytesBetween(startLine, startOffset, currentWindow->dotLine, currentWindow->dotOffset);
    // lineDelete works forward from dot, so dot must be at the start again before the call.
    restore();
    return lineDelete(count, true);
}

// Searches back as previousWord does: in "foo bar" with dot at the end, it stops on the blank,
// steps forward to b and deletes 3 bytes. Counts of 0 or less are refused.
int deletePreviousWord(int, int n)
{
    if (n <= 0)
        return FALSE;
    killPrepare();
    Window* w = currentWindow;
    Line* endLine = w->dotLine;
    int32_t endOffset = w->dotOffset;
    // Measures while dot is at the front of the range, then returns dot to where the command
    // began, because the negative count deletes backward from there.
    auto deleteBackToDot = [&] {
        int32_t count = bytesBetween(w->dotLine, w->dotOffset, endLine, endOffset);
        w->dotLine = endLine;
        w->dotOffset = endOffset;
        return lineDelete(-count, true);
    };
    if (!stepBackward())
        return FALSE;
    while (n--) {
        while (!inWord())
            if (!stepBackward())
                return FALSE;
        while (inWord()) {
            if (!stepBackward())
                return deleteBackToDot(); // the start of the buffer ends the word
        }
    }
    // Dot is on the character before the word, which must stay.
    if (forwardCharacter(FALSE, 1) != TRUE)
        return FALSE;
    return deleteBackToDot();
}

// Turns the nearest blank before dot into a line break and returns dot to its place in the text.
// In "aaa bbb" with dot at the end, count is 3 when the blank is found, so dot moves 3 characters
// into the new line, again after the last b.
int wrapWord(int, int)
{
    if (!stepBackward())
        return FALSE;
    int32_t count = 0;
    Window* w = currentWindow;
    while (w->dotOffset != 0) {
        int c = charAtDot();
        if (c == ' ' || c == '\t') {
            if (lineDelete(1, false) != TRUE || lineNewline() != TRUE)
                return FALSE;
            if (forwardCharacter(FALSE, count) != TRUE)
                return FALSE;
            if (w->firstColumn != 0) {
                w->firstColumn = 0;
                w->flags |= WINDOW_MOVE | WINDOW_HARD | WINDOW_MODE;
            }
            return TRUE;
        }
        if (!stepBackward())
            return FALSE;
        ++count;
    }
    // No blank was found to break at, so the new line starts after the whole line and no word is
    // split.
    w->dotOffset = w->dotLine->used;
    return lineNewline();
}

// Swaps blanks for '\r' one for one, so the text keeps its length, which fillParagraph relies on
// to find dot again. With fillcol 10, "aaaa bbbb cccc" passes column 10 at the first c, and the
// blank before it becomes the break.
void fillBreak(char* text)
{
    auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int32_t end = (int32_t)strlen(text);
    int32_t column = 0;
    char* afterBlank = text; // just after the last blank seen
    for (char* p = text; *p;) {
        char c = *p;
        if (c == ' ' || c == '\t') {
            // A tab goes to the next multiple of 8: from column 3 to 8, from 8 to 16.
            column = c == ' ' ? column + 1 : (column / 8 + 1) * 8;
            if (column > fillcol) {
                *p = '\r';
                column = 0;
            }
            afterBlank = ++p;
            continue;
        }
        int32_t length = 1;
        int32_t width = 1;
        // As the screen shows it: a cluster, "<FF>", "^!^E".
        if (utf8 && ((unsigned char)c >= 0x80 || (unsigned char)p[1] >= 0x80))
            width = utf8CharacterWidth(bytes, end, (int32_t)(p - text), column, &length);
        column += width;
        // The word is measured again from column 0 after the break. The test for '\r' keeps a word
        // wider than fillcol from being sent back forever; it stays whole on its own line.
        if (column > fillcol && afterBlank > text && afterBlank[-1] != '\r') {
            afterBlank[-1] = '\r';
            p = afterBlank;
            column = 0;
            continue;
        }
        p += length;
    }
}

int fillParagraph(int, int)
{
    if (fillcol == 0) {
        messageWrite("No fill column set");
        return FALSE;
    }
    Window* w = currentWindow;
    Line* dotLine = w->dotLine;
    int32_t dotOffset = w->dotOffset;
    nextParagraph(FALSE, 1);
    // The first line after the paragraph, which the loops below do not include.
    Line* end = w->dotLine->next;
    previousParagraph(FALSE, 1);
    Line* first = w->dotLine;

    // Stopped by the abort key only here, before anything changed: once the
    // lines are gathered, they are put back whole.
    int32_t total = 0;
    for (Line* line = first; line != end && line != currentBuffer->headerLine; line = line->next) {
        if (workInterrupted()) {
            messageWrite("[Aborted]");
            return ABORT;
        }
        total += line->used + 1;
    }
    if (total == 0)
        return TRUE;
    char* block = static_cast<char*>(malloc((size_t)total + 10));
    if (!block) {
        messageForce("%%Out of memory");
        return FALSE;
    }
    int32_t length = 0;
    int32_t back = 0;
    bool seenDot = false;
    for (Line* line = first; line != end && line != currentBuffer->headerLine;) {
        // Taken first, because lineRemove takes the line out of the list.
        Line* next = line->next;
        if (line == dotLine) {
            // Counts the bytes from dot to the paragraph's end, one for each line end. With dot at
            // 4 in a line of 10 this gives 7, and a following line of 5 makes it 13.
            back = line->used - dotOffset + 1;
            seenDot = true;
        } else if (seenDot) {
            back += line->used + 1;
        }
        memcpy(block + length, line->text, (size_t)line->used);
        length += line->used;
        block[length++] = ' ';
        if (lineRemove(line) != TRUE) {
            free(block);
            return FALSE;
        }
        line = next;
    }
    // The last joining blank gives way to the terminator; lineNewline supplies that line end after
    // the insertion, so the count in back still fits.
    block[length - 1] = '\0';
    fillBreak(block);
    int status = lineInsertString(block);
    if (status == TRUE)
        status = lineNewline();
    if (status == TRUE)
        status = backwardBytes(back);
    if (w->firstColumn != 0) {
        w->firstColumn = 0;
        w->flags |= WINDOW_MOVE | WINDOW_HARD | WINDOW_MODE;
    }
    free(block);
    return status;
}

// A negative count kills nothing and fails: paragraphs are only killed forward.
int killParagraph(int, int n)
{
    if (n < 0)
        return FALSE;
    while (n--) {
        Window* w = currentWindow;
        nextParagraph(FALSE, 1);
        // The paragraph's end becomes mark 0, replacing what was there, and dot goes to its first
        // line, which gives killRegion both ends.
        w->markLines[0] = w->dotLine;
        w->markOffsets[0] = w->dotOffset;
        previousParagraph(FALSE, 1);
        w->dotOffset = 0;
        int status = runCommand(killRegion, FALSE, 1);
        if (status != TRUE)
            return status;
        thisCommandFlags |= COMMAND_KILL;
        lastCommandFlags |= COMMAND_KILL;
        lineDelete(2, true);
    }
    return TRUE;
}

// Other characters separate words, so "don't" counts as two.
static bool asciiWordChar(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A word is counted at each change from a non-word to a word character. Line ends count as
// characters too.
int countWords(int, int)
{
    Region region;
    int status = getRegion(&region);
    if (status != TRUE)
        return status;
    int32_t characters = 0;
    int32_t words = 0;
    int32_t lines = 0;
    bool previousWasWord = false;
    // In UTF-8 text a character (a cluster) counts once, and a letter or
    // digit of any script is a word character.
    const Line* current = nullptr;
    int32_t nextStart = 0;
    walkRegion(region, [&](const Line* line, int32_t offset) {
        if (line != current) {
            current = line;
            nextStart = offset;
        }
        int c = regionChar(line, offset);
        if (offset == line->used) {
            ++lines;
        } else if (utf8 && offset < nextStart) {
            // This byte belongs to a character already counted, so previousWasWord stays
            // untouched.
            return true;
        } else if (utf8) {
            c = decodeUtf8(line->text + offset, line->used - offset).code;
            nextStart = nextCharacter(line->text, line->used, offset);
        }
        bool wordChar = utf8 && c >= 0x80 ? isAlphanumericCode(c) : asciiWordChar(c);
        if (wordChar && !previousWasWord)
            ++words;
        previousWasWord = wordChar;
        ++characters;
        return true;
    });
    // Kept in hundredths: 11 characters in 2 words give 550. The 64-bit product cannot overflow
    // before the division.
    int32_t average = words > 0 ? (int32_t)(100LL * characters / words) : 0;
    messageWrite("Words %D Chars %D Lines %D Avg chars/word %f", words, characters, lines + 1,
                 average);
    return TRUE;
}

} // namespace tovelin
