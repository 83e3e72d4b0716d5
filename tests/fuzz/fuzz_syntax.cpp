// The rule parser and the colouring of lines on any rules and text: the first
// byte says whether the text is UTF-8, the bytes up to the first NUL are a
// rule file (after a "language" line), the rest is the text. A file the parser
// takes colours every line with spans in order, inside the line, of known
// styles, and a state that names a region rule or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "syntax/highlight.h"
#include "syntax/rules.h"

using namespace tovelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    utf8 = data[0] & 1;
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    size_t restSize = size - 1;
    const void* nul = memchr(rest, 0, restSize);
    size_t rulesSize = nul ? (size_t)(static_cast<const char*>(nul) - rest) : restSize;
    std::string rules = "language f\n" + std::string(rest, rulesSize);
    std::string text = nul ? std::string(rest + rulesSize + 1, restSize - rulesSize - 1) : "";

    Language language;
    std::string error;
    if (parseLanguage("f.syntax", rules, language, error)) {
        uint16_t state = 0;
        std::vector<SyntaxSpan> spans;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const auto* line = reinterpret_cast<const unsigned char*>(text.data() + start);
            int32_t length = (int32_t)(end - start);
            state = highlightLine(language, line, length, state, spans);
            int32_t previous = 0;
            for (const SyntaxSpan& s : spans) {
                if (s.start < previous || s.end <= s.start || s.end > length || s.style < 0 ||
                    (size_t)s.style >= syntaxStyles.size())
                    abort();
                previous = s.end;
            }
            if (state > language.rules.size() ||
                (state > 0 && language.rules[state - 1u].kind != SyntaxRule::REGION))
                abort();
            start = end + 1;
        }
    } else if (error.rfind("f.syntax:", 0) != 0) {
        abort(); // a refusal names the file and the line
    }
    rulesTeardown();
    return 0;
}
