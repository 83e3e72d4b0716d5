#include "terminal/keydecode.h"

#include <algorithm>
#include <vector>

namespace tovelin
{

namespace
{

// The keys a terminal reports with escape sequences. Terminals send one
// sequence for a keypad key and for the separate key of the same name, so
// both give the keypad codes; the "a".."k" codes are never produced.
enum Key {
    HOME,
    UP,
    PAGE_UP,
    LEFT,
    CENTRE,
    RIGHT,
    END,
    DOWN,
    PAGE_DOWN,
    INSERT,
    DELETE,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    KEYPAD_STAR,
    KEYPAD_MINUS,
    KEYPAD_PLUS,
    KEYPAD_SLASH,
    KEYPAD_ENTER,
    BACK_TAB,
};

// A key's codes alone and with each modifier; 0 where the key has no code for
// that modifier. A code below 0x100 is a plain character.
struct KeyCodes {
    int plain, shift, ctrl, alt;
};

const KeyCodes keyCodes[] = {
    {0x083C, 0, 0x093C, 0x4861},      // Home
    {0x0850, 0, 0x0950, 0x4862},      // Up
    {0x085A, 0, 0x095A, 0x4863},      // PgUp
    {0x0842, 0, 0x0942, 0x4864},      // Left
    {0x084C, 0, 0x094C, 0},           // keypad centre
    {0x0846, 0, 0x0946, 0x4866},      // Right
    {0x083E, 0, 0x093E, 0x4867},      // End
    {0x084E, 0, 0x094E, 0x4868},      // Down
    {0x0856, 0, 0x0956, 0x4869},      // PgDn
    {0x0843, 0, 0x0943, 0x486A},      // Ins
    {0x0844, 0, 0x0944, 0x486B},      // Del
    {0x0831, 0x2831, 0x0931, 0x4831}, // F1
    {0x0832, 0x2832, 0x0932, 0x4832}, // F2
    {0x0833, 0x2833, 0x0933, 0x4833}, // F3
    {0x0834, 0x2834, 0x0934, 0x4834}, // F4
    {0x0835, 0x2835, 0x0935, 0x4835}, // F5
    {0x0836, 0x2836, 0x0936, 0x4836}, // F6
    {0x0837, 0x2837, 0x0937, 0x4837}, // F7
    {0x0838, 0x2838, 0x0938, 0x4838}, // F8
    {0x0839, 0x2839, 0x0939, 0x4839}, // F9
    {0x0830, 0x2830, 0x0930, 0x4830}, // F10
    {0x082D, 0x282D, 0x092D, 0x482D}, // F11
    {0x083D, 0x283D, 0x093D, 0x483D}, // F12
    {'*', 0, 0x092A, 0x482A},         // keypad *
    {'-', 0, 0x092D, 0x482D},         // keypad -
    {'+', 0, 0x092B, 0x482B},         // keypad +
    {'/', 0, 0x092F, 0x482F},         // keypad /
    {'\r', 0, 0, 0x486C},             // keypad Enter
    {0x2149, 0x2149, 0x2149, 0x2149}, // Shift-Tab
};

enum : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// The code of a key with modifiers. A combination the key has no code for
// takes the code of its strongest modifier that has one: Alt, then Ctrl,
// then Shift, then the key alone.
int codeFor(Key key, int mods)
{
    const KeyCodes& k = keyCodes[key];
    if ((mods & MOD_ALT) && k.alt)
        return k.alt;
    if ((mods & MOD_CTRL) && k.ctrl)
        return k.ctrl;
    if ((mods & MOD_SHIFT) && k.shift)
        return k.shift;
    return k.plain;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
int xtermModifiers(int parameter)
{
    if (parameter < 2)
        return 0;
    int bits = parameter - 1;
    int mods = bits & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (bits & 8)
        mods |= MOD_ALT;
    return mods;
}

// The numbered keys of "CSI n ~" (xterm, vt220, linux console, rxvt, screen).
struct NumberedKey {
    int number;
    Key key;
    int mods;
};

const NumberedKey numberedKeys[] = {
    {1, HOME, 0},        {2, INSERT, 0},      {3, DELETE, 0},      {4, END, 0},
    {5, PAGE_UP, 0},     {6, PAGE_DOWN, 0},   {7, HOME, 0},        {8, END, 0},
    {11, F1, 0},         {12, F2, 0},         {13, F3, 0},         {14, F4, 0},
    {15, F5, 0},         {17, F6, 0},         {18, F7, 0},         {19, F8, 0},
    {20, F9, 0},         {21, F10, 0},        {23, F11, 0},        {24, F12, 0},
    {25, F3, MOD_SHIFT}, {26, F4, MOD_SHIFT}, {28, F5, MOD_SHIFT}, {29, F6, MOD_SHIFT},
    {31, F7, MOD_SHIFT}, {32, F8, MOD_SHIFT}, {33, F9, MOD_SHIFT}, {34, F10, MOD_SHIFT},
};

// Keys named by the final byte of a CSI or SS3 sequence.
struct LetterKey {
    char letter;
    Key key;
    int mods;
};

const LetterKey csiLetters[] = {
    {'A', UP, 0},           {'B', DOWN, 0},       {'C', RIGHT, 0},        {'D', LEFT, 0},
    {'E', CENTRE, 0},       {'F', END, 0},        {'G', CENTRE, 0},       {'H', HOME, 0},
    {'P', F1, 0},           {'Q', F2, 0},         {'R', F3, 0},           {'S', F4, 0},
    {'Z', BACK_TAB, 0},     {'a', UP, MOD_SHIFT}, {'b', DOWN, MOD_SHIFT}, {'c', RIGHT, MOD_SHIFT},
    {'d', LEFT, MOD_SHIFT},
};

const LetterKey ss3Letters[] = {
    {'A', UP, 0},          {'B', DOWN, 0},        {'C', RIGHT, 0},        {'D', LEFT, 0},
    {'E', CENTRE, 0},      {'F', END, 0},         {'H', HOME, 0},         {'P', F1, 0},
    {'Q', F2, 0},          {'R', F3, 0},          {'S', F4, 0},           {'M', KEYPAD_ENTER, 0},
    {'j', KEYPAD_STAR, 0}, {'k', KEYPAD_PLUS, 0}, {'m', KEYPAD_MINUS, 0}, {'o', KEYPAD_SLASH, 0},
    {'a', UP, MOD_CTRL},   {'b', DOWN, MOD_CTRL}, {'c', RIGHT, MOD_CTRL}, {'d', LEFT, MOD_CTRL},
};

// Keypad keys that only ever give their character, in application keypad mode.
const struct {
    char letter;
    char character;
} ss3Characters[] = {
    {'l', ','}, {'n', '.'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

constexpr unsigned char ESC = 0x1B;
constexpr size_t LONGEST_SEQUENCE = 64; // a longer sequence is garbage and dropped whole
constexpr size_t GARBAGE_LIMIT = 4096;  // parameters beyond this are dropped unseen
constexpr size_t STRING_LIMIT = 65536;  // a terminal string longer is dropped as it comes

const char PASTE_END_MARK[] = "\x1b[201~";
constexpr size_t PASTE_END_LENGTH = sizeof PASTE_END_MARK - 1;

// What the bytes at the front of the pending input make.
struct Step {
    enum Kind { INCOMPLETE, PLAIN, KEY, CODE, MOUSE, DROP, PASTE, LONG_STRING } kind;
    size_t length = 0;
    int byte = 0;   // PLAIN, and the key code of CODE
    Key key = HOME; // KEY
    int mods = 0;
    int button = 0, x = 0, y = 0; // MOUSE, as the SGR report gives them
    bool release = false;
};

Step plain(int byte, size_t length)
{
    Step s{Step::PLAIN};
    s.byte = byte;
    s.length = length;
    return s;
}

Step keyStep(Key key, int mods, size_t length)
{
    Step s{Step::KEY};
    s.key = key;
    s.mods = mods;
    s.length = length;
    return s;
}

Step dropStep(size_t length)
{
    Step s{Step::DROP};
    s.length = length;
    return s;
}

// Splits "1;5" into numbers; an empty field is -1.
std::vector<int> parameters(const std::string& text)
{
    std::vector<int> out;
    int value = -1;
    for (char c : text) {
        if (c == ';') {
            out.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000)
                value = 100000;
        }
    }
    out.push_back(value);
    return out;
}

bool allDigitsAndSemicolons(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// A complete CSI sequence: parameters and final byte.
Step csiKey(const std::string& params, char final, size_t length)
{
    if (final == 'M' || final == 'm') {
        if (params.empty() || params[0] != '<')
            return dropStep(length);
        std::vector<int> p = parameters(params.substr(1));
        if (p.size() != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1)
            return dropStep(length);
        Step s{Step::MOUSE};
        s.button = p[0];
        s.x = p[1];
        s.y = p[2];
        s.release = final == 'm';
        s.length = length;
        return s;
    }
    if (!allDigitsAndSemicolons(params))
        return dropStep(length); // private replies and reports the editor never asked for
    std::vector<int> p = parameters(params);
    int mods = p.size() >= 2 ? xtermModifiers(p[1]) : 0;
    if (final == '~' && params == "200") {
        Step paste{Step::PASTE};
        paste.length = length;
        return paste;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        if (final == '$')
            mods |= MOD_SHIFT;
        else if (final == '^')
            mods |= MOD_CTRL;
        else if (final == '@')
            mods |= MOD_CTRL | MOD_SHIFT;
        for (const NumberedKey& k : numberedKeys)
            if (k.number == p[0])
                return keyStep(k.key, mods | k.mods, length);
        return dropStep(length);
    }
    for (const LetterKey& k : csiLetters)
        if (k.letter == final)
            return keyStep(k.key, mods | k.mods, length);
    return dropStep(length);
}

// A complete SS3 sequence; an optional parameter carries the modifiers ("ESC O 5 P").
Step ss3Key(const std::string& params, char final, size_t length)
{
    std::vector<int> p = parameters(params);
    int mods = xtermModifiers(p.back());
    for (const auto& k : ss3Characters)
        if (k.letter == final)
            return plain((unsigned char)k.character, length);
    for (const LetterKey& k : ss3Letters)
        if (k.letter == final)
            return keyStep(k.key, mods | k.mods, length);
    return dropStep(length);
}

// ESC [ ... or ESC O ...: collects parameter bytes up to the final byte.
Step escapeSequence(const std::string& in, size_t at, bool csi)
{
    size_t i = at + 2;
    if (csi && i < in.size() && in[i] == '[') {
        // The linux console's F1 to F5: ESC [ [ A .. E.
        if (i + 1 >= in.size())
            return Step{Step::INCOMPLETE};
        char c = in[i + 1];
        if (c >= 'A' && c <= 'E')
            return keyStep((Key)(F1 + (c - 'A')), 0, 4);
        return plain(ESC, 1);
    }
    std::string params;
    for (; i < in.size(); ++i) {
        unsigned char c = (unsigned char)in[i];
        size_t length = i + 1 - at;
        if (c >= 0x30 && c <= 0x3F) {
            if (length > GARBAGE_LIMIT)
                return dropStep(length);
            params += (char)c;
        } else if ((c >= 0x40 && c <= 0x7E) || (csi && c == '$')) {
            // rxvt's shifted keys end in '$'
            if (length > LONGEST_SEQUENCE)
                return dropStep(length);
            return csi ? csiKey(params, (char)c, length) : ss3Key(params, (char)c, length);
        } else {
            return plain(ESC, 1); // not a sequence after all: ESC and the bytes as they are
        }
    }
    return Step{Step::INCOMPLETE};
}

// The strings a terminal sends (OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^,
// SOS ESC X), colour and other replies among them, end with ST (ESC \\) or,
// for OSC, BEL; they are dropped whole. Their text is printable, so a control
// character or an ESC that does not begin ST shows that the bytes are keys
// after all (ESC X, typed fast, is M-X and what follows it). Until the end
// arrives the string is incomplete, so that a wait that runs out gives its
// bytes as keys too.
Step terminalString(const std::string& in, size_t at)
{
    bool osc = in[at + 1] == ']';
    for (size_t i = at + 2; i < in.size(); ++i) {
        unsigned char c = (unsigned char)in[i];
        if (c == '\a' && osc)
            return dropStep(i + 1 - at);
        if (c == ESC) {
            if (i + 1 >= in.size())
                return Step{Step::INCOMPLETE};
            if (in[i + 1] == '\\')
                return dropStep(i + 2 - at);
            return plain(ESC, 1);
        }
        if (c < 0x20 || c == 0x7F)
            return plain(ESC, 1);
    }
    if (in.size() - at > STRING_LIMIT) {
        Step s{Step::LONG_STRING};
        s.length = in.size() - at;
        return s;
    }
    return Step{Step::INCOMPLETE};
}

bool isStringIntroducer(char c)
{
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

Step decodeStep(const std::string& in, size_t at, bool utf8)
{
    unsigned char b = (unsigned char)in[at];
    if (b == 0)
        return Step{Step::CODE, 1}; // NUL (Ctrl-Space, Ctrl-2, Ctrl-@): the special key of code 0
    if (b == ESC) {
        if (at + 1 >= in.size())
            return Step{Step::INCOMPLETE};
        char next = in[at + 1];
        if (next == '[' || next == 'O')
            return escapeSequence(in, at, next == '[');
        if (isStringIntroducer(next))
            return terminalString(in, at);
        if (next == (char)ESC) {
            // ESC before a key's sequence: that key with Alt (rxvt, and the Meta-sends-Escape
            // mode).
            Step inner = decodeStep(in, at + 1, utf8);
            if (inner.kind == Step::INCOMPLETE)
                return inner;
            if (inner.kind == Step::KEY)
                return keyStep(inner.key, inner.mods | MOD_ALT, inner.length + 1);
        }
        return plain(ESC, 1);
    }
    if (utf8 && (b == 0xC2 || b == 0xC3)) {
        if (at + 1 >= in.size())
            return Step{Step::INCOMPLETE};
        unsigned char c = (unsigned char)in[at + 1];
        if (c >= 0x80 && c <= 0xBF)
            return plain(((b & 0x1F) << 6) | (c & 0x3F), 2);
    }
    return plain(b, 1);
}

void mouseEvent(KeyDecoder& d, std::string& out, const Step& s, MouseReports reports)
{
    if (reports == MOUSE_NONE)
        return;
    if (s.button & 128)
        return; // the extra buttons have no codes
    int column = std::clamp(s.x - 1, 0, 255);
    int row = std::clamp(s.y - 1, 0, 255);
    if (s.button & 64) {
        // The wheel: 64 up, 65 down, 66 left, 67 right; Shift turns up and
        // down sideways. Only presses are reported.
        static const char wheel[4] = {WHEEL_UP, WHEEL_DOWN, WHEEL_LEFT, WHEEL_RIGHT};
        int direction = s.button & 3;
        if ((s.button & 4) && direction < 2)
            direction += 2;
        if (s.release)
            return;
        out += '\0';
        out += (char)((s.button & 16) ? 0x11 : 0x10);
        out += (char)column;
        out += (char)row;
        out += wheel[direction];
        return;
    }
    // SGR numbers the buttons left 0, middle 1, right 2; the editor calls the
    // right button 2 and the middle one 3.
    static const int buttonBit[4] = {1, 4, 2, 0};
    int bit = buttonBit[s.button & 3];
    int state = d.mouseButtons;
    if (!(s.button & 32))
        state = s.release ? state & ~bit : state | bit;
    if (state == d.mouseButtons && column == d.mouseColumn && row == d.mouseRow)
        return;
    int high = (s.button & 4) ? 0x30 : (s.button & 16) ? 0x11 : 0x10;
    auto emit = [&](char letter) {
        out += '\0';
        out += (char)high;
        out += (char)column;
        out += (char)row;
        out += letter;
    };
    if (state == d.mouseButtons) {
        if (reports == MOUSE_BUTTONS_AND_MOVES)
            emit('m');
        d.mouseColumn = column;
        d.mouseRow = row;
        return;
    }
    static const char letters[3][2] = {{'a', 'b'}, {'e', 'f'}, {'c', 'd'}};
    for (int i = 0; i < 3; ++i) {
        int m = 1 << i;
        if ((state ^ d.mouseButtons) & m) {
            emit(letters[i][(state & m) ? 0 : 1]);
            break;
        }
    }
    d.mouseButtons = state;
    d.mouseColumn = column;
    d.mouseRow = row;
}

} // namespace

void appendSpecialKey(std::string& out, int code)
{
    out += '\0';
    out += (char)((code >> 8) & 0xFF);
    out += (char)(code & 0xFF);
}

// Pasted text from `at` up to the paste's end, appended as plain bytes; a tail
// that may be the start of the end mark waits for more, unless the wait ran
// out. Returns where the text stopped.
static size_t pasteText(KeyDecoder& d, size_t at, std::string& out, bool timedOut)
{
    const std::string& in = d.pending;
    size_t end = in.find(PASTE_END_MARK, at);
    size_t stop = end;
    if (end == std::string::npos) {
        stop = in.size();
        if (!timedOut) {
            for (size_t keep = std::min(PASTE_END_LENGTH - 1, in.size() - at); keep > 0; --keep)
                if (in.compare(in.size() - keep, keep, PASTE_END_MARK, keep) == 0) {
                    stop = in.size() - keep;
                    break;
                }
        }
    }
    for (size_t i = at; i < stop; ++i) {
        if (in[i] == '\0')
            appendSpecialKey(out, 0);
        else
            out += in[i];
    }
    if (end != std::string::npos || timedOut) {
        appendSpecialKey(out, PASTE_END_CODE);
        d.inPaste = false;
        return end != std::string::npos ? end + PASTE_END_LENGTH : stop;
    }
    return stop;
}

// Drops the rest of a long terminal string up to its end; returns where the
// next input starts, or `at` while an ESC at the end may begin ST.
static size_t skipString(KeyDecoder& d, size_t at)
{
    const std::string& in = d.pending;
    for (size_t i = at; i < in.size(); ++i) {
        if (in[i] == '\a') {
            d.inString = false;
            return i + 1;
        }
        if (in[i] == (char)ESC) {
            if (i + 1 >= in.size())
                return i;
            d.inString = false;
            return in[i + 1] == '\\' ? i + 2 : i;
        }
    }
    return in.size();
}

bool decodeKeys(KeyDecoder& d, std::string& out, bool timedOut, MouseReports mouseReports)
{
    size_t at = 0;
    size_t before = out.size();
    const std::string& in = d.pending;
    if (timedOut)
        d.inString = false; // its end never came: what follows is keys
    if (timedOut && d.inPaste && in.empty()) {
        appendSpecialKey(out, PASTE_END_CODE);
        d.inPaste = false;
        return true;
    }
    while (at < in.size() && out.size() == before) {
        if (d.inPaste || d.inString) {
            size_t next = d.inPaste ? pasteText(d, at, out, timedOut) : skipString(d, at);
            if (next == at && out.size() == before)
                break; // a possible end mark waits for its rest
            at = next;
            continue;
        }
        Step s = decodeStep(in, at, d.utf8);
        switch (s.kind) {
        case Step::INCOMPLETE:
            if (!timedOut) {
                d.pending.erase(0, at);
                return false;
            }
            s = plain((unsigned char)in[at], 1);
            out += (char)s.byte;
            break;
        case Step::PLAIN:
            out += (char)s.byte;
            break;
        case Step::KEY: {
            int code = codeFor(s.key, s.mods);
            if (code < 0x100)
                out += (char)code;
            else
                appendSpecialKey(out, code);
            break;
        }
        case Step::CODE:
            appendSpecialKey(out, s.byte);
            break;
        case Step::MOUSE:
            mouseEvent(d, out, s, mouseReports);
            break;
        case Step::PASTE:
            appendSpecialKey(out, PASTE_START_CODE);
            d.inPaste = true;
            break;
        case Step::LONG_STRING:
            d.inString = true;
            break;
        case Step::DROP:
            break;
        }
        at += s.length;
    }
    d.pending.erase(0, at);
    return out.size() != before;
}

MouseReports mouseReportsFor(int enabled, int moveMode, int movesAllowed)
{
    if (!enabled)
        return MOUSE_NONE;
    if (moveMode == 2 || (moveMode == 1 && movesAllowed))
        return MOUSE_BUTTONS_AND_MOVES;
    return MOUSE_BUTTONS;
}

bool decoderWaiting(const KeyDecoder& d)
{
    return !d.pending.empty() || d.inPaste || d.inString;
}

int decoderWaitMilliseconds(const KeyDecoder& d)
{
    // A lone ESC is most likely the key itself; the rest of a sequence that
    // has begun may be a little late, over a slow link.
    if (d.inPaste)
        return 2000;
    return d.pending == "\x1b" ? d.escapeWait : 4 * d.escapeWait;
}

} // namespace tovelin
