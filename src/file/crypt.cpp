#include "file/crypt.h"

#include <cstring>

#include "display/message.h"
#include "file/fileio.h"
#include "input/prompt.h"

namespace tovelin
{

CryptState cryptState;
static uint32_t& runningKey = cryptState.runningKey;
static uint16_t& changedCount = cryptState.changedCount;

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

// Asks for the key without echo; the buffer keeps it enciphered with itself.
int setEncryptionKey(int, int)
{
    char key[CRYPT_KEY_SIZE];
    int echo = disinp;
    disinp = FALSE;
    int status = readReply("Encryption String: ", key, CRYPT_KEY_SIZE - 1);
    disinp = echo;
    if (status == TRUE)
        storeCryptKey(currentBuffer, key);
    memset(key, 0, sizeof key);
    if (status != TRUE)
        return status;
    messageWrite(" ");
    return TRUE;
}

int prepareCryptKey()
{
    cryptActive = false;
    Buffer* b = currentBuffer;
    if (!(b->modes & MODE_CRYPT))
        return TRUE;
    if (!b->cryptKey[0]) {
        int status = setEncryptionKey(FALSE, 0);
        if (status != TRUE)
            return status;
    }
    cryptActive = true;
    auto* key = reinterpret_cast<unsigned char*>(b->cryptKey);
    int32_t length = (int32_t)strlen(b->cryptKey);
    cryptRestart();
    cryptApply(key, length); // the plain key
    cryptRestart();
    cryptApply(key, length); // stored enciphered again; the state is now seeded by the key
    return TRUE;
}

} // namespace tovelin
