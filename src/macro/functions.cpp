/*
 * Computes the built-in functions of the macro language. A call enters through callFunction, which
 * shortens the name, finds its row in functionTable by binary search, fetches as many arguments as
 * the row asks for and passes them to the row's handler. Handlers receive text and return text:
 * numbers and truth values are converted on the way in and out. A handler either fills the one
 * static result buffer it is given or returns a pointer to text held elsewhere, so a caller that
 * needs the value beyond the next call must copy it. Failures come back as the text "ERROR".
 */
#include "macro/functions.h"

#include "macro/findfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chars.h"
#include "core/records.h"
#include "display/message.h"
#include "file/fileio.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keys.h"
#include "input/loop.h"
#include "macro/exec.h"
#include "macro/findfile.h"
#include "macro/values.h"
#include "search/pattern.h"

namespace tovelin
{

namespace
{

using Arguments = char[][128];

const char* number(char* result, int n)
{
    copyBounded(result, integerText(n), RESULT_SIZE - 1);
    return result;
}

// The text comes from booleanText and the result buffer is not touched, which is why handlers
// ending here leave their second parameter unnamed.
const char* truth(bool b)
{
    return booleanText(b);
}

// Operands are narrowed to 16 bits here, but the handlers then calculate in int: 300 times 300
// reaches number() as 90000.
int16_t num(Arguments a, int i)
{
    return toInteger(a[i]);
}

const char* fnAbs(Arguments a, char* r)
{
    int n = num(a, 0);
    return number(r, n < 0 ? -n : n); // -32768 wraps back to itself
}
const char* fnAdd(Arguments a, char* r)
{
    return number(r, num(a, 0) + num(a, 1));
}
// Both arguments were fetched before this runs, so a false first one does not stop the second from
// being fetched.
const char* fnAnd(Arguments a, char*)
{
    return truth(toBoolean(a[0]) && toBoolean(a[1]));
}
// The empty text gives 0, its terminator. The cast keeps bytes above 127 from turning negative.
const char* fnAsc(Arguments a, char* r)
{
    return number(r, (unsigned char)a[0][0]);
}
const char* fnBan(Arguments a, char* r)
{
    return number(r, num(a, 0) & num(a, 1));
}
// A key without a named binding gives "ERROR" rather than a null pointer.
const char* fnBin(Arguments a, char*)
{
    const char* name = bindingTargetName(findBinding(parseKeyName(a[0])));
    return name ? name : "ERROR";
}
const char* fnBno(Arguments a, char* r)
{
    return number(r, ~num(a, 0));
}
const char* fnBor(Arguments a, char* r)
{
    return number(r, num(a, 0) | num(a, 1));
}
const char* fnBxo(Arguments a, char* r)
{
    return number(r, num(a, 0) ^ num(a, 1));
}
const char* fnCat(Arguments a, char* r)
{
    snprintf(r, RESULT_SIZE, "%s%s", a[0], a[1]);
    return r;
}
// Only the low byte of the code counts; code 0 (or 256) gives the empty text.
const char* fnChr(Arguments a, char* r)
{
    r[0] = (char)(num(a, 0) & 0xFF);
    r[1] = '\0';
    return r;
}
// The quotient of -32768 by -1 does not fit and wraps to -32768, as &neg does.
const char* fnDiv(Arguments a, char* r)
{
    int divisor = num(a, 1);
    if (divisor == 0) {
        messageWrite("%%Division by Zero is illegal");
        return "ERROR";
    }
    return number(r, num(a, 0) / divisor);
}
// An unset variable reads as the empty text. The value is returned where getenv keeps it, not
// copied into the result buffer.
const char* fnEnv(Arguments a, char*)
{
    const char* value = getenv(a[0]);
    return value ? value : "";
}
const char* fnEqu(Arguments a, char*)
{
    return truth(num(a, 0) == num(a, 1));
}
const char* fnExi(Arguments a, char*)
{
    return truth(fileExists(a[0]));
}
// The path is copied because findFile's text lasts only until the next search; no match gives the
// empty text.
const char* fnFin(Arguments a, char* r)
{
    const char* path = findFile(a[0], true, true);
    copyBounded(r, path ? path : "", RESULT_SIZE - 1);
    return r;
}
const char* fnGre(Arguments a, char*)
{
    return truth(num(a, 0) > num(a, 1));
}
// Groups 0 to 9 of the last MAGIC match; any other number is an error.
const char* fnGro(Arguments a, char*)
{
    int n = num(a, 0);
    if (n < 0 || n > 9)
        return "ERROR";
    return groupText(n);
}
const char* fnGtc(Arguments, char* r)
{
    keyName(readPrefixedKey(), r);
    return r;
}
// Only the low byte of the key is kept, so a key whose low byte is 0 gives the empty text.
const char* fnGtk(Arguments, char* r)
{
    r[0] = (char)(readKey() & 0xFF);
    r[1] = '\0';
    return r;
}
// Takes the argument's text as a token in its own right and evaluates that; a null answer becomes
// the empty text.
const char* fnInd(Arguments a, char* r)
{
    const char* value = evaluateToken(a[0]);
    copyBounded(r, value ? value : "", RESULT_SIZE - 1);
    return r;
}
// Accepts blanks, one sign, digits with at most one point, then blanks up to the end: " -12.5 "
// passes, "1.2.3" fails at its second point. No digit is demanded, so the empty text passes too.
const char* fnIsn(Arguments a, char*)
{
    const char* p = a[0];
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '-' || *p == '+')
        ++p;
    bool point = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.') {
            if (point)
                return truth(false);
            point = true;
        }
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return truth(*p == '\0');
}
const char* fnLef(Arguments a, char* r)
{
    int n = num(a, 1);
    copyBounded(r, a[0], n > 0 ? n : 0);
    return r;
}
const char* fnLen(Arguments a, char* r)
{
    return number(r, (int)strlen(a[0]));
}
const char* fnLes(Arguments a, char*)
{
    return truth(num(a, 0) < num(a, 1));
}
// A start below 1 counts as 1 and one beyond the end as the last character;
// the empty text and counts of 0 or less give the empty text.
const char* fnLow(Arguments a, char* r)
{
    copyBounded(r, a[0], RESULT_SIZE - 1);
    lowerString(r);
    return r;
}
// Positions count from 1: "abcdef" with start 2 and count 3 copies from offset 1 and gives "bcd";
// start 9 is pulled back to 6 and gives "f".
const char* fnMid(Arguments a, char* r)
{
    int length = (int)strlen(a[0]);
    int start = num(a, 1);
    int count = num(a, 2);
    r[0] = '\0';
    if (length == 0 || count <= 0)
        return r;
    if (start < 1)
        start = 1;
    if (start > length)
        start = length;
    copyBounded(r, a[0] + start - 1, count);
    return r;
}
// The remainder takes the sign of the first operand, as in C++: -7 by 3 gives -1.
const char* fnMod(Arguments a, char* r)
{
    int divisor = num(a, 1);
    if (divisor == 0) {
        messageWrite("%%Division by Zero is illegal");
        return "ERROR";
    }
    return number(r, num(a, 0) % divisor);
}
const char* fnNeg(Arguments a, char* r)
{
    return number(r, -num(a, 0));
}
const char* fnNot(Arguments a, char*)
{
    return truth(!toBoolean(a[0]));
}
const char* fnOr(Arguments a, char*)
{
    return truth(toBoolean(a[0]) || toBoolean(a[1]));
}
const char* fnRev(Arguments a, char* r)
{
    int length = (int)strlen(a[0]);
    for (int i = 0; i < length; ++i)
        r[i] = a[0][length - 1 - i];
    r[length] = '\0';
    return r;
}
// A count of 0 or less gives the empty text.
const char* fnRig(Arguments a, char* r)
{
    int length = (int)strlen(a[0]);
    int n = num(a, 1);
    if (n < 0)
        n = 0;
    if (n > length)
        n = length;
    // With n held between 0 and length the start stays inside the text: "abcdef" and 2 copy from
    // offset 4, giving "ef".
    copyBounded(r, a[0] + length - n, n);
    return r;
}
// &rnd 0 has no number to give and yields 0 without drawing one; for -32768
// the range stops at 32767, the largest number the language can write.
const char* fnRnd(Arguments a, char* r)
{
    int range = num(a, 0);
    if (range < 0)
        range = -range;
    if (range > 32767)
        range = 32767;
    if (range == 0)
        return number(r, 0);
    // Results run from 1 to range: a draw of 14 with range 6 leaves 2 and gives 3.
    return number(r, (int)(nextRandom() % range) + 1);
}
const char* fnSeq(Arguments a, char*)
{
    return truth(strcmp(a[0], a[1]) == 0);
}
// Order is by bytes, not by value: "10" sorts before "9", so this is false where &gre is true.
const char* fnSgr(Arguments a, char*)
{
    return truth(strcmp(a[0], a[1]) > 0);
}
// Gives the first match counted from 1, or 0 for none: "ll" in "hello" matches at offset 2 and
// gives 3. Characters are compared through charsMatch, unlike the exact comparison in &seq. An
// empty pattern matches at 1, except in an empty text, where the loop never starts.
const char* fnSin(Arguments a, char* r)
{
    const char* text = a[0];
    const char* pattern = a[1];
    size_t textLength = strlen(text);
    size_t patternLength = strlen(pattern);
    int position = 0;
    for (size_t start = 0; start < textLength && patternLength <= textLength - start; ++start) {
        size_t i = 0;
        while (i < patternLength &&
               charsMatch((unsigned char)text[start + i], (unsigned char)pattern[i]))
            ++i;
        if (i == patternLength) {
            position = (int)start + 1;
            break;
        }
    }
    return number(r, position);
}
const char* fnSle(Arguments a, char*)
{
    return truth(strcmp(a[0], a[1]) < 0);
}
// &slo and &sup with an empty text declare nothing: the terminator is never a letter.
const char* fnSlo(Arguments a, char* r)
{
    if (a[0][0] && a[1][0])
        setLowerPair((unsigned char)a[0][0], (unsigned char)a[1][0]);
    r[0] = '\0';
    return r;
}
const char* fnSub(Arguments a, char* r)
{
    return number(r, num(a, 0) - num(a, 1));
}
const char* fnSup(Arguments a, char* r)
{
    if (a[0][0] && a[1][0])
        setUpperPair((unsigned char)a[0][0], (unsigned char)a[1][0]);
    r[0] = '\0';
    return r;
}
const char* fnTim(Arguments a, char* r)
{
    return number(r, num(a, 0) * num(a, 1));
}
// Removes blanks and tabs from the end only; leading ones stay.
const char* fnTri(Arguments a, char* r)
{
    int length = (int)strlen(a[0]);
    while (length > 0 && (a[0][length - 1] == ' ' || a[0][length - 1] == '\t'))
        --length;
    copyBounded(r, a[0], length);
    return r;
}
const char* fnTru(Arguments a, char*)
{
    return truth(num(a, 0) == 42);
}
const char* fnUpp(Arguments a, char* r)
{
    copyBounded(r, a[0], RESULT_SIZE - 1);
    upperString(r);
    return r;
}
// A character of the text found in "from" beyond the end of "to" has no
// replacement and stays as it is.
const char* fnXla(Arguments a, char* r)
{
    size_t toLength = strlen(a[2]);
    int i = 0;
    for (const char* p = a[0]; *p; ++p, ++i) {
        const char* at = strchr(a[1], *p);
        // A character missing from "from" gets toLength as its position, so the one test below
        // covers both cases that keep it. Translating "abc" from "ab" to "x" gives "xbc". For a
        // character repeated in "from", the first place counts.
        size_t position = at ? (size_t)(at - a[1]) : toLength;
        r[i] = position < toLength ? a[2][position] : *p;
    }
    r[i] = '\0';
    return r;
}

} // namespace

// Rows must stay in strcmp order, or the binary search misses them. Names are lower case and at
// most three letters, matching what callFunction looks up, and an argument count may not exceed
// the three slots there. A trailing true marks a function refused in restricted mode.
const MacroFunction functionTable[] = {
    {"abs", 1, fnAbs},       {"add", 2, fnAdd}, {"and", 2, fnAnd},       {"asc", 1, fnAsc},
    {"ban", 2, fnBan},       {"bin", 1, fnBin}, {"bno", 1, fnBno},       {"bor", 2, fnBor},
    {"bxo", 2, fnBxo},       {"cat", 2, fnCat}, {"chr", 1, fnChr},       {"div", 2, fnDiv},
    {"env", 1, fnEnv, true}, {"equ", 2, fnEqu}, {"exi", 1, fnExi, true}, {"fin", 1, fnFin, true},
    {"gre", 2, fnGre},       {"gro", 1, fnGro}, {"gtc", 0, fnGtc},       {"gtk", 0, fnGtk},
    {"ind", 1, fnInd},       {"isn", 1, fnIsn}, {"lef", 2, fnLef},       {"len", 1, fnLen},
    {"les", 2, fnLes},       {"low", 1, fnLow}, {"mid", 3, fnMid},       {"mod", 2, fnMod},
    {"neg", 1, fnNeg},       {"not", 1, fnNot}, {"or", 2, fnOr},         {"rev", 1, fnRev},
    {"rig", 2, fnRig},       {"rnd", 1, fnRnd}, {"seq", 2, fnSeq},       {"sgr", 2, fnSgr},
    {"sin", 2, fnSin},       {"sle", 2, fnSle}, {"slo", 2, fnSlo},       {"sub", 2, fnSub},
    {"sup", 2, fnSup},       {"tim", 2, fnTim}, {"tri", 1, fnTri},       {"tru", 1, fnTru},
    {"upp", 1, fnUpp},       {"xla", 3, fnXla},
};
const int functionCount = sizeof functionTable / sizeof functionTable[0];

static const MacroFunction* findFunction(const char* name)
{
    int low = 0;
    int high = functionCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = strcmp(functionTable[middle].name, name);
        if (order == 0)
            return &functionTable[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// Only the first three letters count, in either case: "LENGTH" is looked up as "len".
const char* callFunction(const char* name)
{
    static char result[RESULT_SIZE];
    char cut[4];
    int i = 0;
    for (; i < 3 && name[i]; ++i)
        cut[i] = (char)toLower((unsigned char)name[i]);
    cut[i] = '\0';
    const MacroFunction* function = findFunction(cut);
    if (!function) {
        messageWrite("%%No such function as '%s'", cut);
        return "ERROR";
    }
    // The arguments are local to this call, so a function called while one is being fetched may
    // reuse the static result without disturbing those already stored.
    char arguments[3][128];
    for (int k = 0; k < function->argumentCount; ++k)
        if (fetchArgument(arguments[k]) != TRUE)
            return "ERROR";
    // This test follows the fetching, so a refused call has already taken its arguments, but its
    // handler never runs.
    if (function->restricted && restrictedMode) {
        messageWrite("[That function is RESTRICTED]");
        return "ERROR";
    }
    return function->compute(arguments, result);
}

} // namespace tovelin
