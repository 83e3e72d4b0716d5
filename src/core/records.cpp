/*
 * Defines the editor's shared record state, its mode tables and a truncating string copy.
 */
#include "core/records.h"

namespace tovelin
{

// Index i matches mode bit 1 << i: CMODE, index 1, is 0x0002.
const char* const modeNames[MODE_COUNT] = {"WRAP", "CMODE", "SPELL", "EXACT", "VIEW",
                                           "OVER", "MAGIC", "CRYPT", "ASAVE", "REP"};
const char modeLetters[MODE_COUNT + 1] = "WCSEVOMYAR";

RecordState recordState;

void copyBounded(char* dest, const char* src, int n)
{
    int i = 0;
    for (; i < n && src[i]; ++i)
        dest[i] = src[i];
    // Runs even when n is 0, so dest[0] is written.
    dest[i] = '\0';
}

} // namespace tovelin
