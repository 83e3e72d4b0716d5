#include "terminal/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "terminal/headless.h"
#include "terminal/tty.h"

namespace tovelin
{

Terminal term = {101, 101, 80, 80, 0, 0, 8, 64, 100};

bool (*terminalTypeahead)() = nullptr;
bool (*terminalAbortPending)(int byte) = nullptr;
void (*terminalSetPalette)(const char* value) = nullptr;
void (*terminalSetStyle)(int style) = nullptr;
int terminalColours = 0;
void (*terminalSetClipboard)(const std::string& text) = nullptr;
bool (*terminalScrollRows)(int top, int bottom, int count) = nullptr;

int reverseAvailable = 0;
TerminalSettings terminalSettings;

bool headlessDriver = false;

bool termTakesClipboard(const char* name)
{
    if (!name)
        return false;
    for (const char* prefix : {"xterm", "tmux", "screen"})
        if (strncmp(name, prefix, strlen(prefix)) == 0)
            return true;
    return false;
}

std::string clipboardSequence(const std::string& text, bool screenPassThrough)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string sequence = "\x1b]52;c;";
    for (size_t i = 0; i < text.size(); i += 3) {
        unsigned value = (unsigned char)text[i] << 16;
        if (i + 1 < text.size())
            value |= (unsigned char)text[i + 1] << 8;
        if (i + 2 < text.size())
            value |= (unsigned char)text[i + 2];
        sequence += digits[(value >> 18) & 63];
        sequence += digits[(value >> 12) & 63];
        sequence += i + 1 < text.size() ? digits[(value >> 6) & 63] : '=';
        sequence += i + 2 < text.size() ? digits[value & 63] : '=';
    }
    sequence += "\a";
    if (!screenPassThrough)
        return sequence;
    // screen passes a DCS string's text to the terminal outside it, in pieces
    // short enough for its buffer.
    std::string wrapped;
    for (size_t i = 0; i < sequence.size(); i += 768)
        wrapped += "\x1bP" + sequence.substr(i, 768) + "\x1b\\";
    return wrapped;
}

ClipboardRoute clipboardRoute(const char* termName, const char* tmux, const char* sty)
{
    // ssh passes $TERM on but not $STY: "screen" alone says screen is outside.
    if (!termName || strncmp(termName, "screen", 6) != 0)
        return CLIPBOARD_PLAIN;
    if (!tmux || !*tmux)
        return CLIPBOARD_THROUGH_SCREEN;
    return sty && *sty ? CLIPBOARD_BOTH : CLIPBOARD_PLAIN;
}

bool selectTerminalDriver(bool headless)
{
    headlessDriver = headless;
    clipboardEnabled = termTakesClipboard(getenv("TERM"));
    if (headless) {
        useHeadlessTerminal();
        return true;
    }
    // Keys come from the terminal even when standard input is a pipe or a
    // file: text piped into the editor never runs as commands. The terminal
    // takes standard input's place, so that shells and filters see it too.
    if (!isatty(0)) {
        int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        if (dup2(fd, 0) < 0) {
            close(fd);
            return false;
        }
        close(fd);
    }
    useTtyTerminal();
    return true;
}

} // namespace tovelin
