// The pattern compiler and scanners on any pattern and text: the first byte
// picks the modes and the direction, the bytes up to the first NUL are the
// pattern, the rest is the text. Every match found lies inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/line.h"
#include "core/records.h"
#include "fuzz_editor.h"
#include "search/pattern.h"
#include "view/window.h"

using namespace tovelin;

// Walks the ring and compares addresses, so a stray line pointer is never read unless it is found.
// An offset equal to used is the end of the line and is allowed; on the header line only offset 0
// is.
static bool inBuffer(const Line* line, int32_t offset)
{
    for (const Line* l = firstLine(currentBuffer); l != currentBuffer->headerLine; l = l->next)
        if (l == line)
            return offset >= 0 && offset <= l->used;
    return line == currentBuffer->headerLine && offset == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    int choice = data[0];
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    size_t restSize = size - 1;
    const void* nul = memchr(rest, 0, restSize);
    size_t patternSize = nul ? (size_t)(static_cast<const char*>(nul) - rest) : restSize;
    // The pattern is cut to PATTERN_SIZE - 1 bytes, but the text is still found by the uncut
    // patternSize, just after the NUL.
    std::string pattern(rest, patternSize < PATTERN_SIZE - 1 ? patternSize : PATTERN_SIZE - 1);
    std::string text = nul ? std::string(rest + patternSize + 1, restSize - patternSize - 1) : "";

    fuzzEditorStart();
    Buffer* b = currentBuffer;
    size_t start = 0;
    // With <= the piece after a last newline becomes a line too: "a\n" gives "a" and "", and an
    // empty text gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lineAppend(b, text.data() + start, (int32_t)(end - start));
        start = end + 1;
    }
    // Bits 0 and 1 set the modes, bit 2 the direction, bits 3 and 4 a count of 1 to 4, bit 5 the
    // scans' second argument. So 0x2D is magic, backward, a count of 2 and the argument true.
    b->modes = (uint16_t)((choice & 1 ? MODE_MAGIC : 0) | (choice & 2 ? MODE_EXACT : 0));
    int direction = choice & 4 ? BACKWARD : FORWARD;
    Window* w = currentWindow;
    // A backward scan starts from the header line, which follows the last line, so that the whole
    // text lies ahead of it.
    w->dotLine = direction == FORWARD ? firstLine(b) : b->headerLine;
    w->dotOffset = 0;
    setSearchPattern(pattern.c_str());
    if (compilePattern() == TRUE) {
        int count = 1 + ((choice >> 3) & 3);
        int status = patternMagical && (b->modes & MODE_MAGIC)
                         ? patternScan(direction, (choice & 32) != 0, count)
                         : plainScan(direction, (choice & 32) != 0, count);
        if (status == TRUE) {
            if (!inBuffer(matchLine, matchOffset) || !inBuffer(w->dotLine, w->dotOffset))
                abort();
            // Group 0 is asked for as well, so the loop runs up to and including groupCount.
            for (int g = 0; g <= groupCount; ++g)
                if (!groupText(g))
                    abort();
        }
    }
    searchTeardown();
    fuzzEditorEnd();
    return 0;
}
