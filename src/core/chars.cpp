/*
 * Fills and reads the two case tables, where a nonzero entry both marks a byte as a letter and
 * gives its counterpart. initCharacterTables must run first, as zeroed tables hold no letters.
 * Each change to them also moves charTablesVersion on.
 */
#include "core/chars.h"

#include <cstring>

namespace tovelin
{

unsigned char upperOf[256];
unsigned char lowerOf[256];

unsigned charTablesVersion = 0;

void initCharacterTables()
{
    ++charTablesVersion;
    memset(upperOf, 0, sizeof upperOf);
    memset(lowerOf, 0, sizeof lowerOf);
    for (int c = 'a'; c <= 'z'; ++c) {
        // The cases differ in one bit: 'a' is 0x61, and 0x61 ^ 0x20 is 0x41, 'A'.
        upperOf[c] = (unsigned char)(c ^ 0x20);
        lowerOf[c ^ 0x20] = (unsigned char)c;
    }
}

int swapCase(int c)
{
    if (isLower(c))
        return upperOf[c & 0xFF];
    if (isUpper(c))
        return lowerOf[c & 0xFF];
    return c & 0xFF;
}

int upperInPlace(char* c)
{
    if (!isLower((unsigned char)*c))
        return 0;
    *c = (char)upperOf[(unsigned char)*c];
    return (unsigned char)*c;
}

int lowerInPlace(char* c)
{
    if (!isUpper((unsigned char)*c))
        return 0;
    *c = (char)lowerOf[(unsigned char)*c];
    return (unsigned char)*c;
}

void upperString(char* s)
{
    for (; *s; ++s)
        upperInPlace(s);
}

void lowerString(char* s)
{
    for (; *s; ++s)
        lowerInPlace(s);
}

// Sets one direction only, so a full pair also needs setUpperPair; u of 0 stops c being
// lower-case.
int setLowerPair(int c, int u)
{
    upperOf[c & 0xFF] = (unsigned char)u;
    ++charTablesVersion;
    return u & 0xFF;
}

int setUpperPair(int c, int l)
{
    lowerOf[c & 0xFF] = (unsigned char)l;
    ++charTablesVersion;
    return l & 0xFF;
}

char* reverseString(char* s)
{
    size_t length = strlen(s);
    // Returning here keeps length - 1 from wrapping on an empty string.
    if (length < 2)
        return s;
    for (char *a = s, *b = s + length - 1; a < b; ++a, --b) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    return s;
}

} // namespace tovelin
