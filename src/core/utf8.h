// UTF-8 text: decoding one character, its width, and the clusters (a character
// with the marks that join it) that motion, deletion and the display treat as
// one. The buffer stays bytes; nothing here converts it. With utf8 off every
// byte is one character, as on an 8-bit terminal.
#pragma once

#include <cstdint>
#include <string>

namespace tovelin
{

// How text bytes are taken.
struct Utf8State {
    int utf8 = 0; // $utf8: text is UTF-8; set from the locale at start-up
    bool operator==(const Utf8State&) const = default;
};
extern Utf8State utf8State;

inline int& utf8 = utf8State.utf8;

// The UTF-8 locale setting of the environment (LC_ALL, LC_CTYPE, LANG).
bool localeIsUtf8();

// One decoded character: code is -1 for a byte that begins no well-formed
// sequence (overlong, surrogate, out of range, truncated or stray), which
// then stands alone with length 1.
struct Decoded {
    int32_t code;
    int32_t length;
};
Decoded decodeUtf8(const unsigned char* text, int32_t available);

// Writes the UTF-8 form of code (at most four bytes); returns its length.
int encodeUtf8(int32_t code, char* out);

// Columns a printable code point takes alone: 0 (combining marks and other
// zero-width characters), 2 (wide East Asian characters and most emoji) or 1.
int codeWidth(int32_t code);

// Whether code joins the character before it into one cluster (combining
// marks, the zero-width joiner, emoji modifiers).
bool joinsPrevious(int32_t code);

// A code point that shows as itself: not a C0 or C1 control, not DEL.
inline bool isPrintableCode(int32_t code)
{
    return code >= 0xA0 || (code >= 0x20 && code < 0x7F);
}

// Columns of the cluster of a printable character that starts at text[at] (a
// lone mark takes one, shown on a blank); *length receives its bytes.
int32_t clusterWidth(const unsigned char* text, int32_t end, int32_t at, int32_t* length);

// Start of the single code point (not cluster) that ends at `at` (above 0).
int32_t codeStartBefore(const unsigned char* text, int32_t at);

// Offset just after the character that starts at `at` in text[0..end): a
// cluster in UTF-8 mode, a byte otherwise. `at` must be below end.
int32_t nextCharacter(const unsigned char* text, int32_t end, int32_t at);
// Offset where the character that ends at `at` starts; `at` must be above 0.
int32_t previousCharacter(const unsigned char* text, int32_t at);

// Characters of text[0..length) as forward-character steps over them:
// clusters in UTF-8 mode, bytes otherwise.
int32_t characterCount(const unsigned char* text, int32_t length);

// The code point of the character at text[at] (its first one for a cluster),
// the byte itself outside UTF-8 mode or for a byte of no sequence.
int32_t codeAt(const unsigned char* text, int32_t end, int32_t at);

// Case and letters of any script (through the C library's UTF-8 tables).
int32_t upperCode(int32_t code);
int32_t lowerCode(int32_t code);
bool isAlphanumericCode(int32_t code);

// ---- screen cells

// What one screen cell shows: a byte or code point below GLYPH_CLUSTER; a
// cluster of several code points as GLYPH_CLUSTER plus its index in the glyph
// table; GLYPH_TAIL for the columns after the first of a wide character.
// GLYPH_MARKED on a cell asks for reverse video (the visible form of a byte
// that is no character).
using Glyph = uint32_t;
constexpr Glyph GLYPH_CLUSTER = 0x40000000;
constexpr Glyph GLYPH_MARKED = 0x20000000;
constexpr Glyph GLYPH_TAIL = 0x10000000;
constexpr Glyph GLYPH_VALUE = 0x0FFFFFFF;

// The glyph of bytes text[0..length), one cluster of the given width.
Glyph clusterGlyph(const unsigned char* text, int32_t length, int width);
// Columns a glyph takes: 0 for a tail.
int glyphWidth(Glyph g);
// Appends the UTF-8 text of a glyph (its code point or cluster) to out.
void appendGlyphText(Glyph g, std::string& out);

} // namespace tovelin
