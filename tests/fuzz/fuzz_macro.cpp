// The macro interpreter on any program, in a freshly started editor for each
// input. The editor is restricted, so that no program reaches a file or a
// shell, and the abort key arrives after a while, so that a loop that never
// ends is stopped as a user would stop it.
#include <ctime>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "core/records.h"
#include "fuzz_editor.h"
#include "input/loop.h"
#include "macro/exec.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"

using namespace tovelin;

static struct timespec started;

static bool abortAfterAWhile(int)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - started.tv_sec) * 1000 + (now.tv_nsec - started.tv_nsec) / 1000000;
    return elapsed > 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string program(reinterpret_cast<const char*>(data), size);
    fuzzEditorStart();
    restrictedMode = true;
    terminalAbortPending = abortAfterAWhile;
    clock_gettime(CLOCK_MONOTONIC, &started);
    Buffer* b = findBuffer("[fuzz]", true, BUFFER_INVISIBLE);
    size_t start = 0;
    while (b && start <= program.size()) {
        size_t end = program.find('\n', start);
        if (end == std::string::npos)
            end = program.size();
        lineAppend(b, program.data() + start, (int32_t)(end - start));
        start = end + 1;
    }
    if (b)
        runMacroBuffer(b);
    clearInterrupt();
    fuzzEditorEnd();
    return 0;
}
