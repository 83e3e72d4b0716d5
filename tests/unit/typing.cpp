/*
 * Turns the key notation of the tests into raw terminal bytes and runs the real editor loop on
 * them. type() feeds the bytes, lets the loop consume them and relies on the handler for ended
 * input to stop it, while beeps are counted through the terminal's beep hook.
 */
#include "typing.h"

#include <map>
#include <stdexcept>

#include "command/editor_loop.h"
#include "core/hooks.h"
#include "edit/editing.h"
#include "input/loop.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{

int TypingTest::beeps = 0;

std::string keyBytes(const std::string& notation)
{
    static const std::map<std::string, std::string> named = {
        {"RET", "\r"},      {"TAB", "\t"},      {"ESC", "\x1b"},    {"SPC", " "},
        {"LF", "\n"},       {"DEL", "\x7f"},    {"FNP", "\x1b[A"},  {"FNN", "\x1b[B"},
        {"FNF", "\x1b[C"},  {"FNB", "\x1b[D"},  {"FN<", "\x1b[H"},  {"FN>", "\x1b[F"},
        {"FNZ", "\x1b[5~"}, {"FNV", "\x1b[6~"}, {"FND", "\x1b[3~"}, {"LBRACE", "{"},
        {"RBRACE", "}"},
    };
    std::string out;
    for (size_t i = 0; i < notation.size(); ++i) {
        if (notation[i] != '{') {
            out += notation[i];
            continue;
        }
        size_t end = notation.find('}', i + 1);
        if (end == std::string::npos)
            throw std::invalid_argument("unclosed key in " + notation);
        std::string name = notation.substr(i + 1, end - i - 1);
        // The loop's own increment then steps past the closing brace.
        i = end;
        std::string prefix;
        // The size test leaves a bare "{M-}" without a prefix, so it ends as an unknown key.
        if (name.size() > 2 && name.compare(0, 2, "M-") == 0) {
            prefix = "\x1b";
            name = name.substr(2);
        }
        // The string is built with a length of 1, so "{0x00}" yields a real zero byte. Further
        // down, "{^K}" becomes 0x4b ^ 0x40 = 0x0b, and "{^?}" is DEL.
        if (name.size() == 4 && name.compare(0, 2, "0x") == 0)
            out += prefix + std::string(1, (char)std::stoi(name.substr(2), nullptr, 16));
        else if (auto it = named.find(name); it != named.end())
            out += prefix + it->second;
        else if (name.size() == 2 && name[0] == '^')
            out +=
                prefix + std::string(1, name[1] == '?' ? '\x7f' : (char)(toupper(name[1]) ^ 0x40));
        else if (name.size() == 1)
            out += prefix + name;
        else
            throw std::invalid_argument("unknown key {" + name + "}");
    }
    return out;
}

static void countBeep()
{
    ++TypingTest::beeps;
}

void TypingTest::SetUp()
{
    EditorTest::SetUp();
    beeps = 0;
    term.beep = countBeep;
    term.fencePause = 0; // no pause on matching fences unless a test asks for one
}

void TypingTest::TearDown()
{
    EditorTest::TearDown();
    useHeadlessTerminal();
    term.fencePause = 100;
}

void TypingTest::type(const std::string& notation)
{
    feed(keyBytes(notation));
    // A request left standing could end the loop before the keys are read. It is cleared again
    // afterwards, because the handler below sets it when the input runs out.
    exitRequested = false;
    inputEndedHandler = [] { requestExit(2); };
    editorLoop();
    exitRequested = false;
}

int32_t TypingTest::dotLineNumber() const
{
    return lineNumber(currentBuffer, currentWindow->dotLine);
}

int32_t TypingTest::dotOffset() const
{
    return currentWindow->dotOffset;
}

} // namespace tovelin
