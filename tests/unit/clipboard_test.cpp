/*
 * Checks how copied text becomes a terminal sequence and which way it is sent. The text is coded
 * as base64 inside OSC 52, and for screen the finished sequence is cut into DCS pieces. The
 * terminal's name and two more strings, either of which may be null, then select the plain form,
 * the wrapped one or both.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

TEST(Clipboard, SequenceIsBase64InOsc52)
{
    // The single byte "a" is 0x61: its bits split into 24 and 16, giving "YQ", and two "=" fill
    // the group of four. The last text holds a NUL, so it needs an explicit length.
    const struct {
        std::string text, base64;
    } cases[] = {
        {"", ""},        {"a", "YQ=="},           {"ab", "YWI="},
        {"abc", "YWJj"}, {"hi\nyou", "aGkKeW91"}, {std::string("\xff\0\x80", 3), "/wCA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboardSequence(c.text, false), "\x1b]52;c;" + c.base64 + "\a") << c.text;
}

TEST(Clipboard, ScreenGetsItInPiecesOfDcs)
{
    std::string text(2000, 'q');
    std::string plain = clipboardSequence(text, false);
    std::string wrapped = clipboardSequence(text, true);
    std::string inside;
    size_t pieces = 0;
    for (size_t at = 0; at < wrapped.size(); ++pieces) {
        ASSERT_EQ(wrapped.compare(at, 2, "\x1bP"), 0) << "at " << at;
        size_t end = wrapped.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        // The limit counts the payload alone, without the two bytes that open a piece and the two
        // that close it.
        EXPECT_LE(end - at - 2, 768u);
        inside += wrapped.substr(at + 2, end - at - 2);
        at = end + 2;
    }
    EXPECT_EQ(inside, plain);
    // 2000 bytes make 2668 of base64, and 8 more frame them: 2676 bytes need 4 pieces, the last
    // partly filled.
    EXPECT_EQ(pieces, (plain.size() + 767) / 768);
}

TEST(Clipboard, TerminalsThatTakeIt)
{
    for (const char* yes : {"xterm", "xterm-256color", "tmux-256color", "screen", "screen.xterm"})
        EXPECT_TRUE(termTakesClipboard(yes)) << yes;
    for (const char* no : {"linux", "dumb", "vt100", "rxvt", ""})
        EXPECT_FALSE(termTakesClipboard(no)) << no;
    EXPECT_FALSE(termTakesClipboard(nullptr));
}

TEST(Clipboard, RouteThroughScreenWhenItIsThere)
{
    // An empty string counts as unset, as the row with two of them shows.
    const struct {
        const char *term, *tmux, *sty;
        ClipboardRoute route;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, CLIPBOARD_PLAIN},
        {"tmux-256color", "/tmp/tmux-0/default,1,0", "12.pts-1.host", CLIPBOARD_PLAIN},
        {"screen", "/tmp/tmux-0/default,1,0", nullptr, CLIPBOARD_PLAIN}, // tmux's own TERM
        {"screen.xterm-256color", nullptr, "12.pts-1.host", CLIPBOARD_THROUGH_SCREEN},
        {"screen", nullptr, nullptr, CLIPBOARD_THROUGH_SCREEN}, // over ssh from screen
        {"screen", "/tmp/tmux-0/default,1,0", "12.pts-1.host", CLIPBOARD_BOTH}, // nested
        {"screen", "", "", CLIPBOARD_THROUGH_SCREEN},
        {nullptr, nullptr, nullptr, CLIPBOARD_PLAIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clipboardRoute(c.term, c.tmux, c.sty), c.route)
            << (c.term ? c.term : "-") << " " << (c.tmux ? c.tmux : "-") << " "
            << (c.sty ? c.sty : "-");
}

} // namespace
} // namespace tovelin
