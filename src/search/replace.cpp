#include "search/replace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "display/mode_line.h"
#include "edit/motion.h"
#include "input/input.h"
#include "input/keys.h"
#include "search/search.h"
#include "terminal/terminal.h"

namespace tovelin
{

ReplaceState replaceState;

static char*& undoText = replaceState.undoText;

void clearReplacement()
{
    for (ReplacementElement* e = replacementElements; e->kind != REPLACE_END; ++e)
        free(e->text);
    replacementElements[0] = {REPLACE_END, 0, nullptr};
}

void setReplacePattern(const char* text)
{
    copyBounded(replacePattern, text, PATTERN_SIZE - 1);
    clearReplacement();
}

int compileReplacement()
{
    clearReplacement();
    replacementMagical = false;
    int count = 0;
    char run[PATTERN_SIZE];
    int pending = 0;
    auto add = [&](uint16_t kind, int group) {
        replacementElements[count++] = {kind, group, nullptr};
    };
    auto flush = [&]() {
        if (pending == 0)
            return true;
        run[pending] = '\0';
        char* text = strdup(run);
        if (!text) {
            messageForce("%%Out of memory");
            return false;
        }
        replacementElements[count++] = {REPLACE_LITERAL, 0, text};
        pending = 0;
        return true;
    };
    bool ok = true;
    for (const char* p = replacePattern; *p && ok; ++p) {
        if (*p == '&') {
            ok = flush();
            add(REPLACE_MATCH, 0);
            replacementMagical = true;
        } else if (*p == '\\' && p[1] >= '1' && p[1] <= '9') {
            ok = flush();
            add(REPLACE_GROUP, *++p - '0');
            replacementMagical = true;
        } else if (*p == '\\') {
            run[pending++] = p[1] ? *++p : '\\';
            ok = flush();
            replacementMagical = true;
        } else {
            run[pending++] = *p;
        }
        replacementElements[count] = {REPLACE_END, 0, nullptr};
    }
    if (ok && replacementMagical)
        ok = flush();
    replacementElements[count] = {REPLACE_END, 0, nullptr};
    return ok ? TRUE : FALSE;
}

// Replaces the d characters after dot on its line with the n characters of s
// (neither holds a line end), moving the line's tail once; dot ends after them.
static int spliceAtDot(int32_t d, const char* s, int32_t n)
{
    if (d == 0 && n == 0)
        return TRUE;
    if (currentBuffer->modes & MODE_VIEW)
        return refuseInView();
    return lineSplice(d, s, n);
}

// The text a replacement inserts: the compiled pieces in MAGIC mode, else the text.
static char* replacementText(const char* text, bool useCompiled, size_t& length)
{
    bool compiled = useCompiled && (currentWindow->buffer->modes & MODE_MAGIC);
    auto piece = [](const ReplacementElement& e) {
        return e.kind == REPLACE_LITERAL ? e.text
               : e.kind == REPLACE_MATCH ? groupText(0)
                                         : groupText(e.group);
    };
    length = 0;
    if (compiled)
        for (const ReplacementElement* e = replacementElements; e->kind != REPLACE_END; ++e)
            length += strlen(piece(*e));
    else
        length = strlen(text);
    char* out = static_cast<char*>(malloc(length + 1));
    if (!out) {
        messageForce("%%Out of memory");
        return nullptr;
    }
    if (!compiled) {
        memcpy(out, text, length + 1);
        return out;
    }
    char* p = out;
    for (const ReplacementElement* e = replacementElements; e->kind != REPLACE_END; ++e) {
        size_t size = strlen(piece(*e));
        memcpy(p, piece(*e), size);
        p += size;
    }
    *p = '\0';
    return out;
}

// Whether the count characters after dot run through the last line's end.
static bool reachesBufferEnd(int32_t count)
{
    const Line* header = currentBuffer->headerLine;
    const Line* line = currentWindow->dotLine;
    int32_t offset = currentWindow->dotOffset;
    if (line == header)
        return false;
    while (line != header) {
        if (count <= line->used - offset)
            return false;
        count -= line->used - offset + 1;
        line = line->next;
        offset = 0;
    }
    return true;
}

// The last line's end is never deleted: when the deleted text takes it, it
// stays and stands for the insertion's own final line end, so that a
// replacement ending in a line end adds no empty line; dot ends after it.
int deleteAndInsert(int32_t count, const char* text, bool useCompiled)
{
    replacedLength = 0;
    size_t length;
    char* insertion = replacementText(text, useCompiled, length);
    if (!insertion)
        return FALSE;
    const char* run = insertion;
    const char* end = insertion + length;
    bool keepsFinalEnd = reachesBufferEnd(count);
    if (keepsFinalEnd) {
        --count;
        if (end > run && end[-1] == '\r')
            --end;
    }
    auto runLength = [&]() {
        const void* brk = memchr(run, '\r', (size_t)(end - run));
        return (int32_t)((brk ? static_cast<const char*>(brk) : end) - run);
    };
    Line* line = currentWindow->dotLine;
    int status;
    if (line != currentBuffer->headerLine && currentWindow->dotOffset + count <= line->used) {
        status = spliceAtDot(count, run, runLength());
    } else {
        status = lineDelete(count, false);
        if (status != TRUE) {
            messageWrite("%%ERROR while deleting");
            free(insertion);
            return status;
        }
        status = spliceAtDot(0, run, runLength());
    }
    run += runLength();
    while (status == TRUE && run < end) {
        status = lineNewline();
        ++run;
        if (status == TRUE) {
            status = spliceAtDot(0, run, runLength());
            run += runLength();
        }
    }
    if (status == TRUE && keepsFinalEnd) {
        currentWindow->dotLine = currentBuffer->headerLine;
        currentWindow->dotOffset = 0;
        currentWindow->flags |= WINDOW_MOVE;
    }
    if (status == TRUE)
        replacedLength = (int32_t)(end - insertion) + (keepsFinalEnd ? 1 : 0);
    free(insertion);
    return status;
}

namespace
{

// One run of replace-string or query-replace-string.
struct ReplaceRun {
    bool query;
    Line* startLine;
    int32_t startOffset;
    int32_t substitutions;
    bool undoable; // the last replacement made while asking can be taken back
    Line* undoLine;
    int32_t undoOffset;
    int32_t undoMatchLength;
};

enum Answer { ANSWER_REPLACE, ANSWER_SKIP, ANSWER_REST, ANSWER_UNDO, ANSWER_STOP, ANSWER_BACK };

} // namespace

// Appends text in its visible form, cut with "$" once the column is reached;
// false when it was cut.
static bool appendVisible(char* out, int& used, const char* text, int column)
{
    for (const char* p = text; *p; ++p) {
        if (used >= column) {
            out[used++] = '$';
            return false;
        }
        int c = (unsigned char)*p;
        if (c == '\r') {
            memcpy(out + used, "<NL>", 4);
            used += 4;
        } else if (c < 0x20 || c == 0x7F) {
            out[used++] = '^';
            out[used++] = (char)(c ^ 0x40);
        } else {
            out[used++] = (char)c;
        }
    }
    return true;
}

static void showQuery()
{
    char text[256];
    int used = 0;
    auto append = [&](const char* s) {
        size_t size = strlen(s);
        memcpy(text + used, s, size);
        used += (int)size;
    };
    append("Replace '");
    appendVisible(text, used, groupText(0), 64);
    append("' with '");
    if (replacementMagical && (currentWindow->buffer->modes & MODE_MAGIC)) {
        for (const ReplacementElement* e = replacementElements; e->kind != REPLACE_END; ++e) {
            const char* piece = e->kind == REPLACE_LITERAL ? e->text
                                : e->kind == REPLACE_MATCH ? groupText(0)
                                                           : groupText(e->group);
            if (!appendVisible(text, used, piece, 120))
                break;
        }
    } else {
        appendVisible(text, used, replacePattern, 120);
    }
    append("'? ");
    text[used] = '\0';
    messageWrite("%s", text);
}

// Asks about the occurrence at dot until an answer is given.
static Answer ask(const ReplaceRun& run)
{
    showQuery();
    if (posflag)
        markModeLines();
    update(true);
    for (;;) {
        int key = readCommandKey();
        messageErase();
        // Only plain keys answer; a cursor or mouse key is not a letter.
        int c = (key & (KEY_SPEC | KEY_MOUSE | KEY_META | KEY_CTLX)) ? -1 : keyToChar(key) & 0xFF;
        switch (c) {
        case 'y':
        case 'Y':
        case ' ':
            return ANSWER_REPLACE;
        case 'n':
        case 'N':
            return ANSWER_SKIP;
        case '!':
            return ANSWER_REST;
        case 'u':
        case 'U':
            if (run.undoable)
                return ANSWER_UNDO;
            term.beep();
            showQuery();
            continue;
        case 0x07:
            return ANSWER_STOP;
        case '.':
            return ANSWER_BACK;
        case '?':
            break;
        default:
            if (key == abortKey)
                return ANSWER_STOP;
            term.beep();
            break;
        }
        messageWrite("(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ");
    }
}

namespace
{

// Replacing without asking builds each changed line once: the new text from
// the first replacement on collects here while the scan goes on through the
// old text, and the line takes it in one splice when the scan leaves it.
struct LineRebuild {
    Line* line = nullptr; // null when no line is being rebuilt
    int32_t from = 0;     // where the first replacement starts
    int32_t copied = 0;   // the old text before this offset is in `text`
    std::string text;
    std::vector<LineEdit> changes; // in the line's old offsets
};

} // namespace

// Puts the rebuilt text into its line. Dot goes where the last replacement
// ended, or stays where the scan left it on a later line; the other windows'
// dots and every mark on the line move as single replacements would move them.
static int finishRebuild(LineRebuild& r)
{
    if (!r.line)
        return TRUE;
    Line* line = r.line;
    int32_t endOfLast = r.from + (int32_t)r.text.size();
    int32_t oldCopied = r.copied;
    r.text.append(reinterpret_cast<const char*>(line->text) + r.copied,
                  (size_t)(line->used - r.copied));
    Line* scanLine = currentWindow->dotLine;
    int32_t scanOffset = currentWindow->dotOffset;
    currentWindow->dotLine = line;
    currentWindow->dotOffset = r.from;
    int status = lineSpliceEdits(line->used - r.from, r.text.data(), (int32_t)r.text.size(),
                                 r.changes.data(), r.changes.size());
    // A refused edit leaves those before it made, in a line that may be new.
    Line* rebuilt = currentWindow->dotLine;
    if (matchLine == line) {
        matchLine = rebuilt;
        matchOffset = matchOffset >= oldCopied
                          ? endOfLast + (matchOffset - oldCopied)
                          : lineEditsMove(r.changes.data(), r.changes.size(), matchOffset);
        matchOffset = std::min(matchOffset, rebuilt->used);
    }
    if (status == TRUE) {
        if (scanLine == line) {
            // The scan stopped on this line, at or after the last replacement.
            currentWindow->dotOffset = endOfLast + (scanOffset - oldCopied);
        } else {
            currentWindow->dotLine = scanLine;
            currentWindow->dotOffset = scanOffset;
        }
        currentWindow->flags |= WINDOW_MOVE;
    }
    r = LineRebuild{};
    return status;
}

// Whether the match at dot can join the line being rebuilt: it lies within
// one line and puts in no line end.
static bool rebuildable(const LineRebuild& r, const char* insertion, size_t length)
{
    Line* line = currentWindow->dotLine;
    if (line == currentBuffer->headerLine || matchLength == 0 ||
        currentWindow->dotOffset + matchLength > line->used ||
        memchr(insertion, '\r', length) != nullptr)
        return false;
    return !r.line || r.line == line;
}

// Replaces the match at dot into the rebuilt text; dot moves past the match
// in the old text, where the scan goes on.
static int rebuildOccurrence(ReplaceRun& run, LineRebuild& r, bool& done)
{
    size_t length;
    char* insertion = replacementText(replacePattern, replacementMagical, length);
    if (!insertion)
        return FALSE;
    done = rebuildable(r, insertion, length);
    if (done) {
        Line* line = currentWindow->dotLine;
        int32_t at = currentWindow->dotOffset;
        if (!r.line) {
            r.line = line;
            r.from = r.copied = at;
        }
        r.text.append(reinterpret_cast<const char*>(line->text) + r.copied,
                      (size_t)(at - r.copied));
        r.text.append(insertion, length);
        r.changes.push_back({at, matchLength, (int32_t)length});
        r.copied = at + matchLength;
        currentWindow->dotOffset = r.copied;
        replacedLength = (int32_t)length;
        ++run.substitutions;
    }
    free(insertion);
    return TRUE;
}

// Runs an edit that may reallocate the start's line, keeping the start valid:
// it then moves to the start of that line.
template <typename Edit> static int keepingStart(ReplaceRun& run, Edit edit)
{
    Line* before = currentWindow->dotLine == run.startLine ? run.startLine->prev : nullptr;
    int status = edit();
    if (before) {
        run.startLine = before->next;
        run.startOffset = 0;
    }
    return status;
}

static int replaceOccurrence(ReplaceRun& run)
{
    int32_t length = matchLength;
    int status = keepingStart(
        run, [&] { return deleteAndInsert(length, replacePattern, replacementMagical); });
    if (status != TRUE)
        return status;
    ++run.substitutions;
    if (!run.query)
        return TRUE;
    free(undoText);
    undoText = strdup(groupText(0));
    if (!undoText) {
        messageForce("%%Out of memory");
        return ABORT;
    }
    run.undoable = true;
    run.undoLine = currentWindow->dotLine;
    run.undoOffset = currentWindow->dotOffset;
    run.undoMatchLength = length;
    return TRUE;
}

// Puts the last replacement's text back; the loop then finds the same occurrence again.
static int undoReplacement(ReplaceRun& run)
{
    currentWindow->dotLine = run.undoLine;
    currentWindow->dotOffset = run.undoOffset;
    currentWindow->flags |= WINDOW_MOVE;
    backwardCharacter(FALSE, replacedLength);
    int status =
        keepingStart(run, [&] { return deleteAndInsert(replacedLength, undoText, false); });
    if (status != TRUE)
        return status;
    --run.substitutions;
    backwardCharacter(FALSE, run.undoMatchLength);
    matchLine = currentWindow->dotLine;
    matchOffset = currentWindow->dotOffset;
    matchLength = run.undoMatchLength;
    run.undoable = false;
    return TRUE;
}

static int replaceMatches(ReplaceRun& run, LineRebuild& rebuild, int f, int n)
{
    bool endsWithLineEnd = patternLength > 0 && searchPattern[patternLength - 1] == '\r';
    bool magicScan = patternMagical && (currentWindow->buffer->modes & MODE_MAGIC);
    bool lastOnLastLine = false;
    int32_t matches = 0;
    for (;;) {
        if ((f && matches >= n) || (endsWithLineEnd && lastOnLastLine))
            break;
        int found = magicScan ? patternScan(FORWARD, false, 1) : plainScan(FORWARD, false, 1);
        if (found == ABORT)
            return ABORT;
        if (found != TRUE)
            break;
        ++matches;
        lastOnLastLine = matchLine->next == currentBuffer->headerLine;
        if (run.query) {
            switch (ask(run)) {
            case ANSWER_SKIP:
                forwardCharacter(FALSE, 1);
                continue;
            case ANSWER_UNDO: {
                int status = undoReplacement(run);
                if (status != TRUE)
                    return status;
                continue;
            }
            case ANSWER_STOP:
                messageWrite("Aborted!");
                return FALSE;
            case ANSWER_BACK:
                currentWindow->dotLine = run.startLine;
                currentWindow->dotOffset = run.startOffset;
                currentWindow->flags |= WINDOW_MOVE;
                messageWrite("Aborted!");
                return FALSE;
            case ANSWER_REST:
                run.query = false;
                break;
            case ANSWER_REPLACE:
                break;
            }
        }
        // A match on a later line first puts the line being rebuilt in place,
        // then starts that line's rebuild.
        bool rebuilt = false;
        int status = TRUE;
        if (!run.query && rebuild.line && rebuild.line != currentWindow->dotLine)
            status = finishRebuild(rebuild);
        if (status == TRUE && !run.query)
            status = rebuildOccurrence(run, rebuild, rebuilt);
        if (status == TRUE && !rebuilt) {
            status = finishRebuild(rebuild);
            if (status == TRUE)
                status = replaceOccurrence(run);
        }
        if (status != TRUE)
            return status;
        if (!run.query && matchLength == 0) {
            messageWrite("Empty string replaced, stopping.");
            return FALSE;
        }
    }
    return TRUE;
}

static int replaceLoop(ReplaceRun& run, int f, int n)
{
    LineRebuild rebuild;
    int status = replaceMatches(run, rebuild, f, n);
    int finished = finishRebuild(rebuild);
    if (status == TRUE && finished != TRUE)
        return finished;
    if (status == TRUE)
        messageWrite("%D substitutions", run.substitutions);
    return status;
}

static int replaceCommand(int f, int n, bool query)
{
    if (f && n < 0)
        return FALSE;
    int status = readPattern(query ? "Query replace " : "Replace ", searchPattern, true);
    if (status != TRUE)
        return status;
    if (readPattern("with ", replacePattern, false) == ABORT)
        return ABORT;
    ReplaceRun run{query, currentWindow->dotLine, currentWindow->dotOffset, 0, false, nullptr, 0,
                   0};
    mouseMovesAllowed = 0;
    status = replaceLoop(run, f, n);
    mouseMovesAllowed = 1;
    free(undoText);
    undoText = nullptr;
    return status;
}

int replaceString(int f, int n)
{
    return replaceCommand(f, n, false);
}

int queryReplaceString(int f, int n)
{
    return replaceCommand(f, n, true);
}

void replaceTeardown()
{
    clearReplacement();
    free(undoText);
    replaceState = {};
}

} // namespace tovelin
