// Letter tests and case conversion through two 256-entry tables, so that the
// macro language can declare further letters (accented ones above 127) while
// the editor runs. Every case-sensitive decision of the editor asks here.
#pragma once

namespace tovelin
{

// upperOf[c]: the upper-case form of lower-case letter c, else 0.
extern unsigned char upperOf[256];
// lowerOf[c]: the lower-case form of upper-case letter c, else 0.
extern unsigned char lowerOf[256];

void initCharacterTables(); // a to z and A to Z are the only letters

// Grows whenever the tables change, so that what was derived from them can be checked.
extern unsigned charTablesVersion;

// Only the low byte of a character argument counts.
inline bool isLower(int c)
{
    return upperOf[c & 0xFF] != 0;
}
inline bool isUpper(int c)
{
    return lowerOf[c & 0xFF] != 0;
}
inline bool isLetter(int c)
{
    return isLower(c) || isUpper(c);
}
inline int toUpper(int c)
{
    return isLower(c) ? upperOf[c & 0xFF] : (c & 0xFF);
}
inline int toLower(int c)
{
    return isUpper(c) ? lowerOf[c & 0xFF] : (c & 0xFF);
}
int swapCase(int c);

// In place: returns the new character, or 0 when nothing was converted.
int upperInPlace(char* c);
int lowerInPlace(char* c);
void upperString(char* s);
void lowerString(char* s);

// Declares u the upper-case form of c (upperOf only); returns u.
int setLowerPair(int c, int u);
// Declares l the lower-case form of c (lowerOf only); returns l.
int setUpperPair(int c, int l);

char* reverseString(char* s);

} // namespace tovelin
