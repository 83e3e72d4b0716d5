// The key decoder on any bytes: decoding them all at once and decoding them
// as they would come one by one must give the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "terminal/keydecode.h"

using namespace tovelin;

static std::string decodeAll(const std::string& bytes, size_t step, MouseReports mouse)
{
    KeyDecoder d;
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += step) {
        d.pending.append(bytes, at, step);
        while (decodeKeys(d, out, false, mouse)) {}
    }
    while (decodeKeys(d, out, true, mouse)) {}
    if (!d.pending.empty())
        abort(); // once the wait has run out, nothing may stay pending
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto mouse = static_cast<MouseReports>(data[0] % 3);
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string whole = decodeAll(bytes, bytes.size() + 1, mouse);
    if (decodeAll(bytes, 1, mouse) != whole)
        abort();
    return 0;
}
