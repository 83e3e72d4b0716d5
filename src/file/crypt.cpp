#include "file/crypt.h"

#include <cstring>

namespace tovelin
{

static uint32_t runningKey = CRYPT_START_KEY;
static uint16_t changedCount = CRYPT_START_COUNT;

void cryptRestart()
{
    runningKey = CRYPT_START_KEY;
    changedCount = CRYPT_START_COUNT;
}

// Only space to tilde change, and they stay in that range, so line structure,
// tabs and other control bytes pass through and leave the state alone.
void cryptApply(unsigned char* bytes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        unsigned c = bytes[i];
        if (c < 32 || c > 126)
            continue;
        runningKey ^= (runningKey >> 29) & 3u;
        runningKey &= 0x1FFFFFFFu;
        int k = (int)(runningKey % 95u);
        int changed = (k - (int)(c - 32)) % 95;
        if (changed < 0)
            changed += 95;
        changed += 32;
        if (++changedCount == CRYPT_COUNT_LIMIT)
            changedCount = 0;
        runningKey = runningKey * 2u + (c ^ (unsigned)changed) + changedCount;
        bytes[i] = (unsigned char)changed;
    }
}

void storeCryptKey(Buffer* b, const char* key)
{
    char text[CRYPT_KEY_SIZE];
    copyBounded(text, key, CRYPT_KEY_SIZE - 1);
    cryptRestart();
    cryptApply(reinterpret_cast<unsigned char*>(text), (int32_t)strlen(text));
    memcpy(b->cryptKey, text, sizeof text);
}

} // namespace tovelin
