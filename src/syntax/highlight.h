// Colouring lines with a language's rules, and the region state at the start
// of each line of a buffer. Only lines being painted are coloured: the state
// comes from the nearest line above whose state is known (at most
// SYNTAX_SYNC_LINES above, else that line is taken to start outside every
// region), and a change to a line forgets the states of the lines below it.
// What was found is kept in a few runs per buffer, one for each place looked at.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/records.h"
#include "syntax/rules.h"

namespace tovelin
{

// Consecutive lines of a buffer whose starting states are known. A run
// starts at the first line or, found at a distance, in the state outside
// every region; its states follow from its own lines alone.
struct SyntaxRun {
    std::vector<const Line*> lines;
    std::vector<uint16_t> states;
    uint64_t used = 0; // when it was last looked at, for the one to give up
    bool operator==(const SyntaxRun&) const = default;
};

// What is known of one buffer: its language and a few runs of lines, so
// that windows on different parts of it each keep theirs.
struct BufferSyntax {
    int language = -2;    // index in languages; -1 none; -2 not looked for yet
    bool chosen = false;  // chosen by name: kept when the file name changes
    std::string foundFor; // the file name it was found for
    std::vector<SyntaxRun> runs;
    std::unordered_map<const Line*, uint32_t> index; // a run's number << 24 | the place in it
    uint64_t clock = 0;
    const Line* changed = nullptr; // the last line changed, and the state the line
    int stateAfterChanged = -1;    // after it started with then (-1 unknown)
    bool operator==(const BufferSyntax&) const = default;
};

// The highlighting's editor-wide state.
struct SyntaxState {
    int syntaxEnabled = 0; // $syntax
    std::unordered_map<const Buffer*, BufferSyntax> buffers;
    std::vector<std::string> directories; // where rules are read from, lowest precedence first
    std::vector<std::string> errors;      // of rule files refused, not yet shown
    bool rulesRead = false;
    bool operator==(const SyntaxState&) const = default;
};
extern SyntaxState syntaxState;
inline int& syntaxEnabled = syntaxState.syntaxEnabled;

constexpr int32_t SYNTAX_LINE_LIMIT = 10000; // longer lines are not coloured
constexpr int SYNTAX_SYNC_LINES = 300;       // how far up a state is looked for
constexpr size_t SYNTAX_RUNS = 4;            // runs of known states kept per buffer

// A stretch of a line in one style (an index in syntaxStyles).
struct SyntaxSpan {
    int32_t start;
    int32_t end;
    int style;
};

// Colours text[0..length) that starts in the given state (0 outside every
// region, k + 1 inside the region of rule k): the spans in order, and the
// state at its end. A line longer than SYNTAX_LINE_LIMIT gets no spans and
// keeps its state.
uint16_t highlightLine(const Language& language, const unsigned char* text, int32_t length,
                       uint16_t state, std::vector<SyntaxSpan>& spans);

// The language of a buffer in force for painting: null when $syntax is FALSE
// or the buffer has none. The first time (and after its file name changed)
// it is found from the file name and the first line.
const Language* bufferLanguage(const Buffer* b);
// Chooses a buffer's language by name, kept whatever its file name; an empty
// name chooses none. False when no language has the name.
bool setBufferLanguage(const Buffer* b, const char* name);

// The state at the start of a line of a buffer.
uint16_t syntaxStateAt(const Buffer* b, const Line* line);
// Records the state at the start of a line, as painting goes down the rows.
void syntaxNoteState(const Buffer* b, const Line* line, uint16_t state);
// After a change to `line`: whether the state the next line started with is
// still the one `stateOut` gives (false when it is not known).
bool syntaxNextStateHolds(const Buffer* b, const Line* line, uint16_t stateOut);

// Where rule files are read from, in rising precedence; they are read when
// first needed. Errors of files that could not be read are kept for the
// message line (takeSyntaxErrors).
void setSyntaxDirectories(const std::vector<std::string>& directories);
std::vector<std::string> takeSyntaxErrors();
void loadSyntaxRules(); // reads them now, if not yet read

// What the line primitives report: a line's text changed (moved to another
// record when `to` is not null); with `forget`, its own state is not known
// either (its record was freed, or a line went in above it); null for every line.
void syntaxLineChanged(const Line* line, const Line* to, bool forget);
void syntaxBufferFreed(const Buffer* b);

void syntaxTeardown(); // forgets every state, language and rule; $syntax back to FALSE

} // namespace tovelin
