// Timings of the editor's hot paths, in process and through the headless
// terminal: reading a file, inserting, searching, replacing and redisplaying
// a page, on a generated text of common English words. Run by hand (see the
// README); nothing here is part of the tests.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/editor_loop.h"
#include "command/startup.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/records.h"
#include "display/display.h"
#include "edit/motion.h"
#include "file/files.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "search/pattern.h"
#include "search/search.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

const char* const WORDS[] = {
    "the",   "of",    "and",    "to",   "in",    "is",     "that",  "for",   "it",    "as",
    "with",  "was",   "on",     "be",   "by",    "this",   "are",   "at",    "from",  "or",
    "have",  "not",   "which",  "but",  "they",  "all",    "were",  "when",  "your",  "can",
    "said",  "there", "use",    "each", "she",   "how",    "their", "will",  "other", "about",
    "many",  "then",  "them",   "some", "would", "make",   "like",  "time",  "look",  "more",
    "write", "see",   "number", "way",  "could", "people", "first", "water", "long",  "down",
};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// The same text on every run: lines of 20 to 100 characters, a number now and then.
std::string generatedText(int lines)
{
    uint64_t state = 12345;
    auto next = [&state](uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        size_t target = 20 + next(81);
        std::string line;
        while (line.size() < target) {
            if (!line.empty())
                line += ' ';
            line += next(12) == 0 ? std::to_string(next(100000)) : WORDS[next(WORD_COUNT)];
        }
        text += line;
        text += '\n';
    }
    return text;
}

// A started editor on the headless terminal, as the unit tests make one, ended on destruction.
struct Session {
    Session()
    {
        useHeadlessTerminal();
        headlessSetInput("");
        inputEndedHandler = nullptr;
        displayOpen();
        if (editorInit("main") != TRUE)
            abort();
    }
    ~Session()
    {
        editorTeardown();
        displayTeardown();
    }
};

// A file of the generated text in the temporary directory, removed on destruction.
struct TextFile {
    std::string path;
    size_t bytes;
    explicit TextFile(int lines, const std::string& last = "")
    {
        const char* directory = getenv("TMPDIR");
        path = std::string(directory && *directory ? directory : "/tmp") + "/tovelin-bench-" +
               std::to_string(getpid()) + ".txt";
        std::string text = generatedText(lines) + last;
        bytes = text.size();
        FILE* out = fopen(path.c_str(), "w");
        if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0)
            abort();
    }
    ~TextFile() { unlink(path.c_str()); }
};

// Reads the file into the current buffer and puts dot at its start.
void load(const TextFile& file)
{
    if (readIntoBuffer(file.path.c_str(), false) != TRUE)
        abort();
    beginningOfFile(FALSE, 1);
}

// Runs the editor loop on these input bytes until they are used up, as typing them would.
void typeKeys(const std::string& bytes)
{
    headlessSetInput(bytes);
    exitRequested = false;
    inputEndedHandler = [] { requestExit(2); };
    editorLoop();
    exitRequested = false;
    inputEndedHandler = nullptr;
}

// Whether some line of the current buffer holds the text.
bool bufferHolds(const std::string& text)
{
    for (Line* line = firstLine(currentBuffer); line != currentBuffer->headerLine;
         line = line->next)
        if (std::string((const char*)line->text, (size_t)line->used).find(text) !=
            std::string::npos)
            return true;
    return false;
}

// Stops the run when the keys did not do what the timing is meant to measure.
void check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "benchmark set-up failed: %s\n", what);
        abort();
    }
}

void readFileIntoBuffer(benchmark::State& state)
{
    Session session;
    TextFile file((int)state.range(0));
    for (auto _ : state)
        load(file);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.bytes);
}
BENCHMARK(readFileIntoBuffer)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// One character inserted and deleted again in the middle of a line of the given length.
void insertCharacter(benchmark::State& state)
{
    Session session;
    std::string line((size_t)state.range(0), 'a');
    lineAppend(currentBuffer, line.c_str(), (int32_t)line.size());
    currentWindow->dotLine = firstLine(currentBuffer);
    for (auto _ : state) {
        currentWindow->dotOffset = (int32_t)(line.size() / 2);
        lineInsert(1, 'x');
        currentWindow->dotOffset = (int32_t)(line.size() / 2);
        lineDelete(1, false);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(insertCharacter)->Arg(80)->Arg(1 << 20);

// A line of 60 letters and a return typed through the editor loop, redisplay included.
void typeLine(benchmark::State& state)
{
    Session session;
    TextFile file(10000);
    load(file);
    std::string keys = std::string(60, 'x') + "\r";
    for (auto _ : state)
        typeKeys(keys);
    check(bufferHolds(std::string(60, 'x')), "the typed line is not in the buffer");
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)keys.size());
}
BENCHMARK(typeLine);

// The binding of a key looked up as the editor loop does for every key: one
// bound near the front, one near the end, and a typed letter that is bound to
// nothing and so passes the whole table.
void lookUpBinding(benchmark::State& state)
{
    Session session;
    const int codes[] = {parseKeyName("^F"), parseKeyName("FNc"), 'x'};
    int code = codes[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(findBinding(code));
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(lookUpBinding)->Arg(0)->Arg(1)->Arg(2);

// A forward hunt from the start for the text of the last line: the whole buffer is scanned.
// The argument chooses the scan: 0 the literal one, 1 the MAGIC one.
void searchToTheEnd(benchmark::State& state)
{
    Session session;
    TextFile file(200000, "zebra quartz\n");
    load(file);
    bool magic = state.range(0) != 0;
    if (magic)
        currentBuffer->modes |= MODE_MAGIC;
    setSearchPattern(magic ? "ze[a-z]*a q" : "zebra quartz");
    for (auto _ : state) {
        beginningOfFile(FALSE, 1);
        if (huntForward(FALSE, 1) != TRUE)
            abort();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.bytes);
}
BENCHMARK(searchToTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// replace-string over the whole buffer, "the" to "thy" and back, so every
// iteration starts from the same text.
void replaceEverywhere(benchmark::State& state)
{
    Session session;
    TextFile file(10000);
    load(file);
    const std::string there = "\x1b<\x1bRthe\x1bthy\x1b";
    const std::string back = "\x1b<\x1bRthy\x1bthe\x1b";
    typeKeys(there);
    check(bufferHolds("thy") && !bufferHolds("the"), "replace-string left a \"the\"");
    typeKeys(back);
    check(!bufferHolds("thy"), "replace-string left a \"thy\"");
    for (auto _ : state)
        typeKeys(there + back);
    state.SetBytesProcessed((int64_t)state.iterations() * 2 * (int64_t)file.bytes);
}
BENCHMARK(replaceEverywhere)->Unit(benchmark::kMillisecond);

// A whole page of new text painted and sent: a page down, then a page up.
void redisplayNewPage(benchmark::State& state)
{
    Session session;
    TextFile file(10000);
    load(file);
    update(true);
    std::vector<std::string> first = headlessScreenRows();
    nextPage(FALSE, 1);
    update(true);
    check(headlessScreenRows()[0] != first[0], "the page did not move");
    for (auto _ : state) {
        nextPage(FALSE, 1);
        update(true);
        previousPage(FALSE, 1);
        update(true);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 2);
}
BENCHMARK(redisplayNewPage);

// Every window repainted into the screen image where nothing changed: nothing is sent.
void redisplayUnchangedPage(benchmark::State& state)
{
    Session session;
    TextFile file(10000);
    load(file);
    update(true);
    for (auto _ : state) {
        markAllWindows();
        update(true);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(redisplayUnchangedPage);

} // namespace
} // namespace tovelin

BENCHMARK_MAIN();
