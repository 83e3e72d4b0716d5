#include "terminal/keydecode.h"

#include <gtest/gtest.h>

#include <string>

namespace tovelin
{
namespace
{

std::string special(int code)
{
    return std::string{'\0', (char)(code >> 8), (char)(code & 0xFF)};
}

std::string mouse(int high, int column, int row, char letter)
{
    return std::string{'\0', (char)high, (char)column, (char)row, letter};
}

// Decodes all that can be decoded now, one event after another.
void drain(KeyDecoder& d, std::string& out, bool timedOut,
           MouseReports wanted = MOUSE_BUTTONS_AND_MOVES)
{
    while (decodeKeys(d, out, timedOut, wanted)) {}
}

// Everything a run of bytes decodes to when it arrives in one read and
// nothing follows it.
std::string decodeAll(const std::string& bytes, bool utf8 = false)
{
    KeyDecoder d;
    d.utf8 = utf8;
    d.pending = bytes;
    std::string out;
    drain(d, out, false);
    drain(d, out, true);
    return out;
}

std::string printable(const std::string& s)
{
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c >= 0x21 && c < 0x7F) {
            out += (char)c;
        } else {
            snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

TEST(KeyDecode, SpecialKeysOfTheCommonTerminals)
{
    const struct {
        const char* sequence;
        int code;
    } cases[] = {
        // cursor keys: xterm normal and application modes, linux console, rxvt, screen
        {"\x1b[A", 0x0850},
        {"\x1bOA", 0x0850},
        {"\x1b[B", 0x084E},
        {"\x1bOB", 0x084E},
        {"\x1b[C", 0x0846},
        {"\x1b[D", 0x0842},
        {"\x1b[H", 0x083C},
        {"\x1bOH", 0x083C},
        {"\x1b[1~", 0x083C},
        {"\x1b[7~", 0x083C},
        {"\x1b[F", 0x083E},
        {"\x1bOF", 0x083E},
        {"\x1b[4~", 0x083E},
        {"\x1b[8~", 0x083E},
        {"\x1b[5~", 0x085A},
        {"\x1b[6~", 0x0856},
        {"\x1b[2~", 0x0843},
        {"\x1b[3~", 0x0844},
        {"\x1b[E", 0x084C},
        {"\x1bOE", 0x084C},
        {"\x1b[G", 0x084C},
        // function keys
        {"\x1bOP", 0x0831},
        {"\x1bOQ", 0x0832},
        {"\x1bOR", 0x0833},
        {"\x1bOS", 0x0834},
        {"\x1b[11~", 0x0831},
        {"\x1b[14~", 0x0834},
        {"\x1b[[A", 0x0831},
        {"\x1b[[E", 0x0835},
        {"\x1b[15~", 0x0835},
        {"\x1b[17~", 0x0836},
        {"\x1b[20~", 0x0839},
        {"\x1b[21~", 0x0830},
        {"\x1b[23~", 0x082D},
        {"\x1b[24~", 0x083D},
        // xterm's modifier parameters
        {"\x1b[1;5D", 0x0942},
        {"\x1b[1;5C", 0x0946},
        {"\x1b[1;5A", 0x0950},
        {"\x1b[1;5B", 0x094E},
        {"\x1b[1;5H", 0x093C},
        {"\x1b[1;5F", 0x093E},
        {"\x1b[5;5~", 0x095A},
        {"\x1b[6;5~", 0x0956},
        {"\x1b[2;5~", 0x0943},
        {"\x1b[3;5~", 0x0944},
        {"\x1b[1;5E", 0x094C},
        {"\x1b[1;3H", 0x4861},
        {"\x1b[1;3A", 0x4862},
        {"\x1b[5;3~", 0x4863},
        {"\x1b[1;3D", 0x4864},
        {"\x1b[1;3C", 0x4866},
        {"\x1b[1;3F", 0x4867},
        {"\x1b[1;3B", 0x4868},
        {"\x1b[6;3~", 0x4869},
        {"\x1b[2;3~", 0x486A},
        {"\x1b[3;3~", 0x486B},
        {"\x1b[1;2P", 0x2831},
        {"\x1b[1;2S", 0x2834},
        {"\x1b[15;2~", 0x2835},
        {"\x1b[21;2~", 0x2830},
        {"\x1b[23;2~", 0x282D},
        {"\x1b[24;2~", 0x283D},
        {"\x1b[1;5P", 0x0931},
        {"\x1b[21;5~", 0x0930},
        {"\x1b[23;5~", 0x092D},
        {"\x1b[24;5~", 0x093D},
        {"\x1b[1;3P", 0x4831},
        {"\x1b[21;3~", 0x4830},
        {"\x1b[23;3~", 0x482D},
        {"\x1b[24;3~", 0x483D},
        {"\x1bO5P", 0x0931},
        {"\x1b[1;9A", 0x4862}, // Meta counts as Alt
        // combinations without a code of their own fall back to the strongest modifier
        {"\x1b[1;2A", 0x0850},
        {"\x1b[1;6D", 0x0942},
        {"\x1b[1;7D", 0x4864},
        {"\x1b[1;6P", 0x0931},
        {"\x1b[1;3E", 0x084C},
        // rxvt: shifted keys end in '$', controlled ones in '^', both in '@'
        {"\x1b[a", 0x0850},
        {"\x1bOd", 0x0942},
        {"\x1bOc", 0x0946},
        {"\x1b[11^", 0x0931},
        {"\x1b[23$", 0x282D},
        {"\x1b[24^", 0x093D},
        {"\x1b[5^", 0x095A},
        {"\x1b[11@", 0x0931},
        {"\x1b\x1b[A", 0x4862},
        // the linux console and rxvt send Shift-F3 .. Shift-F10 as F13 .. F20
        {"\x1b[25~", 0x2833},
        {"\x1b[29~", 0x2836},
        {"\x1b[34~", 0x2830},
        // keypad operators with Ctrl and Alt in application keypad mode
        {"\x1bO5j", 0x092A},
        {"\x1bO5m", 0x092D},
        {"\x1bO5k", 0x092B},
        {"\x1bO5o", 0x092F},
        {"\x1bO3j", 0x482A},
        {"\x1bO3m", 0x482D},
        {"\x1bO3k", 0x482B},
        {"\x1bO3o", 0x482F},
        {"\x1bO3M", 0x486C},
        // Shift-Tab and NUL
        {"\x1b[Z", 0x2149},
        {"", 0},
    };
    for (const auto& c : cases) {
        std::string sequence = *c.sequence ? c.sequence : std::string(1, '\0');
        EXPECT_EQ(printable(decodeAll(sequence)), printable(special(c.code)))
            << "sequence " << printable(sequence);
    }
}

TEST(KeyDecode, PlainBytesAndKeypadCharacters)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"abc\r\x7f\x01", "abc\r\x7f\x01"},
        {"\xe9\xff", "\xe9\xff"},
        {"\x1bOj\x1bOk\x1bOm\x1bOo\x1bOM", "*+-/\r"},
        {"\x1bOp\x1bOy\x1bOn\x1bOl\x1bOX", "09.,="},
        // ESC that begins no known sequence stays ESC, so META folds ESC x into M-X
        {"\x1bx", "\x1bx"},
        {"\x1b\x1b", "\x1b\x1b"},
        {"\x1b[\r", "\x1b[\r"}, // Alt-[ then Return
        {"\x1b", "\x1b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(decodeAll(c.in)), printable(c.out)) << printable(c.in);
}

TEST(KeyDecode, Utf8InputGivesLatin1Bytes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"\xc3\xa9", "\xe9"},
        {"\xc2\xa0x", "\xa0x"},
        {"\xe2\x82\xac", "\xe2\x82\xac"}, // beyond one byte: kept as it came
        {"\xc3", "\xc3"},                 // a lead byte whose rest never came
        {"\xc3z", "\xc3z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(decodeAll(c.in, true)), printable(c.out)) << printable(c.in);
    EXPECT_EQ(printable(decodeAll("\xc3\xa9", false)), printable("\xc3\xa9"));
}

TEST(KeyDecode, CompleteUnknownSequencesAreDroppedWhole)
{
    const char* garbage[] = {
        "\x1b[99~", "\x1b[?1;2c", "\x1b[I",  "\x1b[O",       "\x1b[201~",
        "\x1bOz",   "\x1b[<1;2M", "\x1b[5y", "\x1b[27;5;9~", "\x1b[>0;95;0c",
    };
    for (const char* g : garbage)
        EXPECT_EQ(printable(decodeAll(std::string(g) + "q")), "q") << printable(g);
    // an endless parameter run is garbage too: it never turns into text
    std::string longRun = "\x1b[" + std::string(200, '1') + "~";
    EXPECT_EQ(printable(decodeAll(longRun)).find('~'), std::string::npos);
}

TEST(KeyDecode, SequencesSplitAcrossReadsDecodeAsOne)
{
    const std::string stream = std::string("a\x1b[1;5Db\x1bOPc\x1b[<0;10;5Md\xc3\xa9") +
                               "\x1b[[Ae\x1b\x1b[Bf\x1b[<0;10;5m";
    KeyDecoder whole;
    whole.utf8 = true;
    whole.pending = stream;
    std::string expected;
    drain(whole, expected, false);
    ASSERT_TRUE(whole.pending.empty());
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        KeyDecoder d;
        d.utf8 = true;
        std::string out;
        d.pending = stream.substr(0, cut);
        drain(d, out, false);
        d.pending += stream.substr(cut);
        drain(d, out, false);
        EXPECT_EQ(printable(out), printable(expected)) << "cut at " << cut;
        EXPECT_TRUE(d.pending.empty());
    }
}

TEST(KeyDecode, LoneEscWaitsThenArrives)
{
    KeyDecoder d;
    std::string out;
    d.pending = "\x1b";
    drain(d, out, false);
    EXPECT_EQ(out, "");
    EXPECT_EQ(d.pending, "\x1b");
    EXPECT_EQ(decoderWaitMilliseconds(d), 25);
    drain(d, out, true);
    EXPECT_EQ(out, "\x1b");
    EXPECT_TRUE(d.pending.empty());

    // a begun sequence whose rest never comes is delivered as the bytes it was
    d.pending = "\x1b[1;";
    drain(d, out = "", false);
    EXPECT_EQ(out, "");
    EXPECT_GT(decoderWaitMilliseconds(d), 25);
    drain(d, out, true);
    EXPECT_EQ(out, "\x1b[1;");

    // both waits follow $escwait
    d.escapeWait = 60;
    d.pending = "\x1b";
    EXPECT_EQ(decoderWaitMilliseconds(d), 60);
    d.pending = "\x1b[";
    EXPECT_EQ(decoderWaitMilliseconds(d), 240);
}

const std::string PASTE_START = special(PASTE_START_CODE);
const std::string PASTE_END = special(PASTE_END_CODE);

TEST(KeyDecode, PastedTextArrivesUndecodedBetweenItsCodes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\x1b[200~line 1\rline 2\x1b[201~b",
         "a" + PASTE_START + "line 1\rline 2" + PASTE_END + "b"},
        // sequences inside are text, a NUL is the special key of code 0
        {"\x1b[200~\x1b[A\x1b[<0;1;1M\x1b\x1b]11;x\a" + std::string(1, '\0') + "\x1b[201~",
         PASTE_START + "\x1b[A\x1b[<0;1;1M\x1b\x1b]11;x\a" + special(0) + PASTE_END},
        {"\x1b[200~\x1b[201~", PASTE_START + PASTE_END},
        // a paste whose end never comes ends when the wait runs out
        {"\x1b[200~abc\x1b[20", PASTE_START + "abc\x1b[20" + PASTE_END},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(decodeAll(c.in)), printable(c.out)) << printable(c.in);

    // cut anywhere, the end mark included, a paste decodes as in one read
    const std::string stream = "x\x1b[200~p\x1b[20q\r\x1b[201~\x1b[Ay";
    const std::string expected =
        "x" + PASTE_START + "p\x1b[20q\r" + PASTE_END + special(0x0850) + "y";
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        KeyDecoder d;
        std::string out;
        d.pending = stream.substr(0, cut);
        drain(d, out, false);
        EXPECT_TRUE(decoderWaiting(d) || d.pending.empty()) << "cut at " << cut;
        d.pending += stream.substr(cut);
        drain(d, out, false);
        EXPECT_EQ(printable(out), printable(expected)) << "cut at " << cut;
        EXPECT_FALSE(decoderWaiting(d)) << "cut at " << cut;
    }

    KeyDecoder d;
    d.pending = "\x1b[200~";
    std::string out;
    drain(d, out, false);
    EXPECT_TRUE(decoderWaiting(d));
    EXPECT_EQ(decoderWaitMilliseconds(d), 2000);
}

TEST(KeyDecode, TerminalStringsAreDroppedWhole)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"\x1b]11;rgb:0000/0000/0000\x1b\\q", "q"}, // a colour reply ended by ST
        {"\x1b]10;rgb:ffff/ffff/ffff\aq", "q"},     // ... and by BEL
        {"\x1bP1$r0;1m\x1b\\q", "q"},               // DCS
        {"\x1b_Gi=1;OK\x1b\\q", "q"},               // APC
        {"\x1b^note\x1b\\q", "q"},                  // PM
        {"\x1bXstart\x1b\\q", "q"},                 // SOS
        {"\x1b]\x1b\\q", "q"},
        // keys after all: ESC X typed fast is M-X and its reply
        {"\x1bXfind\r", "\x1bXfind\r"},
        {"\x1bPab\x1bx", "\x1bPab\x1bx"},
        {"\x1bXab\a", "\x1bXab\a"}, // BEL ends OSC only
        {"\x1b]", "\x1b]"},         // M-] alone, once the wait ran out
        {"\x1b]11;rgb", "\x1b]11;rgb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(decodeAll(c.in)), printable(c.out)) << printable(c.in);

    const std::string reply = "a\x1b]11;rgb:1a1a/1a1a/1a1a\x1b\\b";
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        KeyDecoder d;
        std::string out;
        d.pending = reply.substr(0, cut);
        drain(d, out, false);
        d.pending += reply.substr(cut);
        drain(d, out, false);
        EXPECT_EQ(out, "ab") << "cut at " << cut;
    }

    // A string too long to keep is dropped as it comes, to its end.
    KeyDecoder d;
    std::string out;
    d.pending = "\x1bP" + std::string(70000, 'z');
    drain(d, out, false);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(d.pending.empty());
    EXPECT_TRUE(decoderWaiting(d));
    d.pending = std::string(5000, 'z') + "\x1b\\k";
    drain(d, out, false);
    EXPECT_EQ(out, "k");
    // ... and when its end never comes, what follows the wait is keys again
    d.pending = "\x1b]" + std::string(70000, 'z');
    drain(d, out = "", false);
    drain(d, out, true);
    d.pending = "k";
    drain(d, out, false);
    EXPECT_EQ(out, "k");
}

// Feeds SGR reports one after another to one decoder and collects the result.
std::string mouseRun(const std::string& reports, MouseReports wanted = MOUSE_BUTTONS_AND_MOVES)
{
    KeyDecoder d;
    d.pending = reports;
    std::string out;
    drain(d, out, false, wanted);
    return out;
}

TEST(KeyDecode, MouseReports)
{
    const struct {
        std::string reports, out;
    } cases[] = {
        {"\x1b[<0;11;6M", mouse(0x10, 10, 5, 'a')},
        {"\x1b[<0;11;6M\x1b[<0;11;6m", mouse(0x10, 10, 5, 'a') + mouse(0x10, 10, 5, 'b')},
        {"\x1b[<2;1;1M\x1b[<2;1;1m", mouse(0x10, 0, 0, 'e') + mouse(0x10, 0, 0, 'f')},
        {"\x1b[<1;3;4M\x1b[<1;3;4m", mouse(0x10, 2, 3, 'c') + mouse(0x10, 2, 3, 'd')},
        {"\x1b[<4;2;2M", mouse(0x30, 1, 1, 'a')},  // Shift
        {"\x1b[<16;2;2M", mouse(0x11, 1, 1, 'a')}, // Ctrl
        {"\x1b[<20;2;2M", mouse(0x30, 1, 1, 'a')}, // Shift wins over Ctrl
        {"\x1b[<8;2;2M", mouse(0x10, 1, 1, 'a')},  // Alt is not reported
        // a drag: moves with the button held, then the release where it ended
        {"\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;7;5M\x1b[<0;7;5m",
         mouse(0x10, 4, 4, 'a') + mouse(0x10, 5, 4, 'm') + mouse(0x10, 6, 4, 'm') +
             mouse(0x10, 6, 4, 'b')},
        // a report that repeats the last state and position gives nothing
        {"\x1b[<35;5;5M\x1b[<35;5;5M", mouse(0x10, 4, 4, 'm')},
        {"\x1b[<0;5;5M\x1b[<0;5;5M", mouse(0x10, 4, 4, 'a')},
        // positions beyond 255 are clamped
        {"\x1b[<0;300;1000M", mouse(0x10, 255, 255, 'a')},
        // the wheel: up, down, left, right; Shift turns up and down sideways
        {"\x1b[<64;5;5M\x1b[<65;5;5M", mouse(0x10, 4, 4, 'u') + mouse(0x10, 4, 4, 'n')},
        {"\x1b[<66;1;2M\x1b[<67;1;2M", mouse(0x10, 0, 1, 'l') + mouse(0x10, 0, 1, 'r')},
        {"\x1b[<68;1;2M\x1b[<69;1;2M", mouse(0x10, 0, 1, 'l') + mouse(0x10, 0, 1, 'r')},
        {"\x1b[<80;3;3M", mouse(0x11, 2, 2, 'u')}, // Ctrl
        // the extra buttons have no codes
        {"\x1b[<128;5;5M\x1b[<129;5;5m", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printable(mouseRun(c.reports)), printable(c.out)) << printable(c.reports);
}

TEST(KeyDecode, MouseMovesOnlyWhenWanted)
{
    std::string drag = "\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<0;6;5m";
    EXPECT_EQ(printable(mouseRun(drag, MOUSE_BUTTONS)),
              printable(mouse(0x10, 4, 4, 'a') + mouse(0x10, 5, 4, 'b')));
    EXPECT_EQ(mouseRun("\x1b[<35;9;9M", MOUSE_BUTTONS), "");
    // with reporting off, reports still in transit give nothing, and keys pass
    EXPECT_EQ(mouseRun(drag + "x", MOUSE_NONE), "x");

    // events are decoded one at a time, so what is wanted when each is taken decides
    KeyDecoder d;
    d.pending = "\x1b[<35;2;2M\x1b[<35;3;3M\x1b[<35;4;4M";
    std::string out;
    EXPECT_TRUE(decodeKeys(d, out, false, MOUSE_BUTTONS_AND_MOVES));
    EXPECT_FALSE(decodeKeys(d, out, false, MOUSE_BUTTONS));
    EXPECT_EQ(printable(out), printable(mouse(0x10, 1, 1, 'm')));
    EXPECT_TRUE(d.pending.empty());
}

} // namespace
} // namespace tovelin
