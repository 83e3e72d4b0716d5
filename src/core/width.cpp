/*
 * Measures one UTF-8 character by decoding it, then treating stray bytes, controls and printable
 * clusters separately.
 */
#include "core/width.h"

namespace tovelin
{

WidthState widthState;

int32_t utf8CharacterWidth(const unsigned char* text, int32_t end, int32_t at, int32_t column,
                           int32_t* length)
{
    Decoded d = decodeUtf8(text + at, end - at);
    if (d.code < 0) {
        *length = 1;
        return RAW_BYTE_WIDTH;
    }
    if (d.code < 0xA0 && !isPrintableCode(d.code)) {
        *length = d.length;
        // A tab depends on column; U+0085 takes 4, as "^!" and "^E".
        return d.code < 0x80 ? charWidth(d.code, column) : 4;
    }
    // Only printable codes get here, as clusterWidth expects.
    return clusterWidth(text, end, at, length);
}

} // namespace tovelin
