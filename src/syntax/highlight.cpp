/*
 * Colours lines by a language's rules and remembers, for each buffer, the region state in which
 * lines start. syntaxStateAt finds a start state by colouring down from a known line above,
 * highlightLine turns a line and its start state into spans and the next line's state, and
 * syntaxNoteState stores states met on the way. Runs hold the states in line order and the index
 * leads from a line to its place, so both must change together. Edits must be reported through
 * syntaxLineChanged, which drops the states that may no longer hold.
 */
#include "syntax/highlight.h"

#include <unordered_map>

#include "core/utf8.h"

namespace tovelin
{

SyntaxState syntaxState;

namespace
{

std::unordered_map<const Buffer*, BufferSyntax>& buffers = syntaxState.buffers;

// Keeps a place in a run well below the 24 bits the index has for it (16777215 at most).
constexpr size_t CHAIN_LIMIT = 200000;

void addSpan(std::vector<SyntaxSpan>& spans, int32_t start, int32_t end, int style)
{
    if (end > start)
        spans.push_back({start, end, style});
}

// Where a region that is open at `from` ends, or -1 when it runs past the line.
int32_t regionEnd(const SyntaxRule& r, const unsigned char* text, int32_t length, int32_t from)
{
    // The end of the line is tried too, so that an end pattern which takes no characters can match
    // there. At that point text[p] must not be read, hence the tests of p before it.
    for (int32_t p = from; p <= length;) {
        if (p < length && r.escape >= 0 && text[p] == r.escape) {
            p += 2;
            continue;
        }
        int32_t end;
        if ((p == length || r.end.firstBytes[text[p]]) &&
            matchLinePattern(r.end, text, length, p, &end))
            return end;
        if (p == length)
            break;
        p = utf8 && text[p] >= 0x80 ? nextCharacter(text, length, p) : p + 1;
    }
    return -1;
}

struct Place {
    size_t run;
    size_t at;
};

bool locate(const BufferSyntax& s, const Line* line, Place& place)
{
    auto found = s.index.find(line);
    if (found == s.index.end())
        return false;
    // The inverse of the packing in append: 33554437 is 2 << 24 | 5, so run 2, place 5.
    place = {found->second >> 24, found->second & 0xFFFFFF};
    return true;
}

// Keeps the first `keep` lines of a run.
void truncate(BufferSyntax& s, size_t run, size_t keep)
{
    // The run itself stays in the list even when emptied: the index holds run numbers, and
    // removing one would shift those after it. startRun fills the empty places again.
    SyntaxRun& r = s.runs[run];
    for (size_t k = keep; k < r.lines.size(); ++k)
        s.index.erase(r.lines[k]);
    r.lines.resize(keep);
    r.states.resize(keep);
}

void forgetAll(BufferSyntax& s)
{
    s.runs.clear();
    s.index.clear();
}

void append(BufferSyntax& s, size_t run, const Line* line, uint16_t state)
{
    Place other;
    if (locate(s, line, other)) // another run starts here: this one goes on from above it
        truncate(s, other.run, other.at);
    SyntaxRun& r = s.runs[run];
    // A full run starts over at this line, whose state is known, so nothing has to be coloured
    // again to go on.
    if (r.lines.size() >= CHAIN_LIMIT)
        truncate(s, run, 0);
    // Must come before the line is pushed, while the size is still the place the line will get.
    s.index[line] = (uint32_t)(run << 24 | r.lines.size());
    r.lines.push_back(line);
    r.states.push_back(state);
    r.used = ++s.clock;
}

// A new run at `line`: in an empty place, else in that of the run looked at longest ago.
size_t startRun(BufferSyntax& s, const Line* line, uint16_t state)
{
    size_t run = s.runs.size();
    for (size_t k = 0; k < s.runs.size(); ++k)
        if (s.runs[k].lines.empty()) {
            run = k;
            break;
        }
    if (run == s.runs.size() && s.runs.size() >= SYNTAX_RUNS) {
        run = 0;
        for (size_t k = 1; k < s.runs.size(); ++k)
            if (s.runs[k].used < s.runs[run].used)
                run = k;
        truncate(s, run, 0);
    }
    if (run == s.runs.size())
        s.runs.emplace_back();
    append(s, run, line, state);
    return run;
}

} // namespace

uint16_t highlightLine(const Language& language, const unsigned char* text, int32_t length,
                       uint16_t state, std::vector<SyntaxSpan>& spans)
{
    spans.clear();
    if (length > SYNTAX_LINE_LIMIT)
        return state;
    int32_t i = 0;
    // A state beyond the number of rules is treated as 0, outside every region.
    if (state > 0 && state <= language.rules.size()) {
        const SyntaxRule& r = language.rules[state - 1];
        int32_t end = regionEnd(r, text, length, 0);
        if (end < 0) {
            addSpan(spans, 0, length, r.style);
            return state;
        }
        addSpan(spans, 0, end, r.style);
        i = end;
    }
    while (i < length) {
        unsigned char c = text[i];
        bool wordStart = isWordByte(c) && (i == 0 || !isWordByte(text[i - 1]));
        int32_t wordEnd = i;
        if (wordStart)
            while (wordEnd < length && isWordByte(text[wordEnd]))
                ++wordEnd;
        int keywordRule = -2; // the rule that has the word at i as a keyword; -2 not looked up
        bool matched = false;
        // The first rule in the list that matches takes the text, so the order in rulesAt decides
        // between rules that fit at the same place.
        for (uint16_t k : language.rulesAt[c]) {
            const SyntaxRule& r = language.rules[k];
            int32_t end = i;
            if (r.kind == SyntaxRule::KEYWORDS) {
                if (!wordStart)
                    continue;
                // The word is looked up once for all the keyword rules at this place. The length
                // bits spare the lookup for words of a length no keyword has.
                if (keywordRule == -2) {
                    keywordRule = -1;
                    size_t n = (size_t)(wordEnd - i);
                    if (language.keywordLengths[c] & keywordLengthBit(n)) {
                        auto found =
                            language.keywords.find(std::string_view((const char*)text + i, n));
                        if (found != language.keywords.end())
                            keywordRule = found->second;
                    }
                }
                // The word is another rule's keyword or none at all; that other rule gets it only
                // when its own turn comes, so rules listed before it still go first.
                if (keywordRule != (int)k)
                    continue;
                end = wordEnd;
            } else if ((r.start.anchored && i > 0) ||
                       !matchLinePattern(r.start, text, length, i, &end) || end == i) {
                // An empty match is refused as well, since i would not move on and the loop would
                // never end.
                continue;
            }
            if (r.kind == SyntaxRule::REGION) {
                // The search for the end begins after the start match, so a quote that opens a
                // string does not also close it.
                int32_t close = regionEnd(r, text, length, end);
                if (close < 0) {
                    addSpan(spans, i, length, r.style);
                    return (uint16_t)(k + 1);
                }
                end = close;
            }
            addSpan(spans, i, end, r.style);
            i = end;
            matched = true;
            break;
        }
        // A word no rule took is passed over whole, so no rule is tried in the middle of it.
        if (!matched)
            i = wordStart ? wordEnd : (utf8 && c >= 0x80 ? nextCharacter(text, length, i) : i + 1);
    }
    return 0;
}

void setSyntaxDirectories(const std::vector<std::string>& list)
{
    syntaxState.directories = list;
    syntaxState.rulesRead = false;
}

void loadSyntaxRules()
{
    if (syntaxState.rulesRead)
        return;
    // Set before reading, so a directory that gives errors is not read again at each call;
    // setSyntaxDirectories clears it.
    syntaxState.rulesRead = true;
    rulesTeardown();
    for (const std::string& d : syntaxState.directories)
        loadSyntaxDirectory(d, syntaxState.errors);
    for (auto& [buffer, s] : buffers)
        s.language = -2; // found again among the new rules
}

std::vector<std::string> takeSyntaxErrors()
{
    std::vector<std::string> taken;
    taken.swap(syntaxState.errors);
    return taken;
}

const Language* bufferLanguage(const Buffer* b)
{
    if (!syntaxEnabled)
        return nullptr;
    loadSyntaxRules();
    BufferSyntax& s = buffers[b];
    // A language chosen by name is not looked for again on a change of file name, even when the
    // choice was none (-1).
    if (s.language == -2 || (!s.chosen && s.foundFor != b->fileName)) {
        const Line* first = b->headerLine->next;
        // The lines form a ring through the header line, so a first line equal to the header means
        // there is no text to look at.
        bool hasLine = first != b->headerLine;
        const Language* l = languageForFile(b->fileName, hasLine ? first->text : nullptr,
                                            hasLine ? first->used : 0);
        s.language = l ? (int)(l - languages.data()) : -1;
        s.foundFor = b->fileName;
        // A state is a rule's number plus one in the old language and would mean another region in
        // the new one.
        forgetAll(s);
    }
    return s.language >= 0 ? &languages[(size_t)s.language] : nullptr;
}

bool setBufferLanguage(const Buffer* b, const char* name)
{
    loadSyntaxRules();
    int index = -1;
    if (name[0]) {
        const Language* l = languageNamed(name);
        if (!l)
            return false;
        index = (int)(l - languages.data());
    }
    BufferSyntax& s = buffers[b];
    s.language = index;
    s.chosen = true;
    forgetAll(s);
    return true;
}

uint16_t syntaxStateAt(const Buffer* b, const Line* line)
{
    BufferSyntax& s = buffers[b];
    Place known;
    if (locate(s, line, known)) {
        SyntaxRun& r = s.runs[known.run];
        r.used = ++s.clock;
        return r.states[known.at];
    }
    const Language* language = bufferLanguage(b);
    if (!language)
        return 0;
    // Up to the nearest line whose state is known, the first line, or the sync distance.
    const Line* from = line;
    uint16_t state = 0;
    size_t run = 0;
    bool found = false;
    for (int back = 0; from->prev != b->headerLine && back < SYNTAX_SYNC_LINES; ++back) {
        from = from->prev;
        if (locate(s, from, known)) {
            run = known.run;
            // The states below the known line are dropped, so that the lines appended next follow
            // it without a gap.
            truncate(s, run, known.at + 1);
            state = s.runs[run].states[known.at];
            found = true;
            break;
        }
    }
    if (!found)
        run = startRun(s, from, 0);
    // Only the state matters here; the spans are thrown away, and the vector is static to reuse
    // its memory.
    static std::vector<SyntaxSpan> spans;
    for (const Line* l = from; l != line; l = l->next) {
        state = highlightLine(*language, l->text, l->used, state, spans);
        append(s, run, l->next, state);
    }
    return state;
}

void syntaxNoteState(const Buffer* b, const Line* line, uint16_t state)
{
    BufferSyntax& s = buffers[b];
    Place known;
    if (locate(s, line, known)) {
        // Nothing changed, so the known states below this line remain good.
        if (s.runs[known.run].states[known.at] == state)
            return;
        truncate(s, known.run, known.at); // what follows was found from another state
        append(s, known.run, line, state);
        return;
    }
    // A line may only extend a run whose last line is the one just above it; otherwise the run
    // would no longer be consecutive, and the state is not kept.
    if (locate(s, line->prev, known) && known.at + 1 == s.runs[known.run].lines.size())
        append(s, known.run, line, state);
}

bool syntaxNextStateHolds(const Buffer* b, const Line* line, uint16_t stateOut)
{
    BufferSyntax& s = buffers[b];
    // An unknown state is -1, which no uint16_t equals, so it gives false.
    return s.changed == line && s.stateAfterChanged == (int)stateOut;
}

void syntaxLineChanged(const Line* line, const Line* to, bool forget)
{
    for (auto& [buffer, s] : buffers) {
        if (s.index.empty())
            continue;
        if (!line) {
            forgetAll(s);
            s.changed = nullptr;
            continue;
        }
        Place known;
        if (!locate(s, line, known))
            continue;
        SyntaxRun& r = s.runs[known.run];
        size_t k = known.at;
        if (forget) {
            truncate(s, known.run, k);
            s.changed = nullptr;
            continue;
        }
        // A line reported again (moved, then changed) keeps the state first remembered.
        if (k + 1 < r.states.size())
            s.stateAfterChanged = r.states[k + 1];
        else if (s.changed != line)
            s.stateAfterChanged = -1;
        s.changed = to ? to : line;
        // The line's own starting state depends only on the lines above it, so it is kept; those
        // below go.
        truncate(s, known.run, k + 1);
        if (to) {
            s.index.erase(line);
            r.lines[k] = to;
            s.index[to] = (uint32_t)(known.run << 24 | k);
        }
    }
}

void syntaxBufferFreed(const Buffer* b)
{
    // A later buffer could get the same address and would otherwise inherit these states.
    buffers.erase(b);
}

void syntaxTeardown()
{
    // Assigned in place, because buffers and syntaxEnabled are references into this object.
    syntaxState = {};
    rulesTeardown();
}

} // namespace tovelin
