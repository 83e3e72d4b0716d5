// The editor's own stream cipher for CRYPT buffers: the cipher state, the key
// kept enciphered with itself in the buffer, and the preparation done before
// every read or write of a file.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

// The starting state and the counter's wrap limit; files written by one build
// must read back with the next, so these never change.
constexpr uint32_t CRYPT_START_KEY = 0x2C6E5A31u;
constexpr uint16_t CRYPT_START_COUNT = 0;
constexpr uint16_t CRYPT_COUNT_LIMIT = 29989;

// The running key of the encryption.
struct CryptState {
    uint32_t runningKey = CRYPT_START_KEY;
    uint16_t changedCount = CRYPT_START_COUNT;
    bool operator==(const CryptState&) const = default;
};
extern CryptState cryptState;

void cryptRestart();
// Enciphers or deciphers in place: applied twice from the same state it gives the bytes back.
void cryptApply(unsigned char* bytes, int32_t count);
// Stores a typed key in a buffer, enciphered with itself from the starting state.
void storeCryptKey(Buffer* b, const char* key);

// Before a read or write of the current buffer's file: sets cryptActive and seeds
// the cipher with the key for a CRYPT buffer, asking for the key when it has none.
int prepareCryptKey();
int setEncryptionKey(int f, int n);

} // namespace tovelin
