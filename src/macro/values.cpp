/*
 * Cuts a macro command line into tokens, gives each token its text value, and converts between
 * texts, 16-bit numbers and truth values. nextArgument drives this: nextToken cuts at
 * commandCursor, evaluateToken chooses by the first character, and the value is copied into the
 * caller's buffer. Values travel as pointers, often into static storage that a later evaluation
 * overwrites, so they must be copied before the next one. An assignment takes two steps:
 * findVariable yields a reference, making a user slot if needed, and setVariable stores through
 * it.
 */
#include "macro/values.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/buffer.h"
#include "core/records.h"
#include "display/display.h"
#include "display/message.h"
#include "input/keys.h"
#include "input/prompt.h"
#include "macro/functions.h"
#include "macro/variables.h"
#include "terminal/terminal.h"

namespace tovelin
{

// The header's short names, such as commandCursor, are references into this object, so assigning
// to it as a whole resets them too.
MacroValuesState macroValuesState;

// The opening quote stays in out, because tokenKind knows a string by it; the closing one is
// dropped. Characters beyond size - 1 are used up without being stored, so the tail of an overlong
// token does not turn into the next token.
const char* nextToken(const char* position, char* out, int size)
{
    const char* p = position;
    while (*p == ' ' || *p == '\t')
        ++p;
    int stored = 0;
    bool quoted = false;
    auto store = [&](char c) {
        if (stored < size - 1)
            out[stored++] = c;
    };
    while (*p) {
        char c = *p;
        // Escapes are handled before the tests for blanks and quotes, so a tilde lets a blank or a
        // quote stand inside an unquoted token.
        if (c == '~') {
            ++p;
            if (!*p)
                break; // a tilde at the very end ends the token
            switch (*p) {
            case 't':
                c = '\t';
                break;
            case 'l':
                c = '\n';
                break;
            case 'n':
            case 'r':
                c = '\r';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            default:
                c = *p;
            }
            store(c);
            ++p;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            ++p; // the blank that ended the token is used up
            break;
        }
        if (c == '"') {
            if (quoted) {
                ++p; // the closing quote is dropped and used up
                break;
            }
            quoted = true;
        }
        store(c);
        ++p;
    }
    if (size > 0)
        out[stored] = '\0';
    return p;
}

// The first character alone decides: -5 is a word and 3abc a number, but evaluateToken returns
// both unchanged.
int tokenKind(const char* token)
{
    switch (token[0]) {
    case '\0':
        return TOKEN_EMPTY;
    case '@':
        return TOKEN_PROMPT;
    case '#':
        return TOKEN_BUFFER;
    case '%':
        return TOKEN_USER;
    case '$':
        return TOKEN_ENVIRONMENT;
    case '&':
        return TOKEN_FUNCTION;
    case '!':
        return TOKEN_DIRECTIVE;
    case '*':
        return TOKEN_LABEL;
    case '"':
        return TOKEN_STRING;
    default:
        return token[0] >= '0' && token[0] <= '9' ? TOKEN_NUMBER : TOKEN_WORD;
    }
}

// The reply to an "@" prompt and the line read by a "#" token.
static char (&promptResult)[ARGUMENT_SIZE + 1] = macroValuesState.promptResult;

// The text after @ is itself a token, so the prompt can be a string, a variable or a function.
static const char* evaluatePrompt(const char* rest)
{
    const char* prompt = evaluateToken(rest);
    char text[ARGUMENT_SIZE];
    // The prompt may lie in promptResult, as with @#, so it is copied out before the reply
    // overwrites it.
    copyBounded(text, prompt ? prompt : "", ARGUMENT_SIZE - 1);
    bool saved = commandLineMode;
    // With the mode off, commandLineArgument declines, and the reply is not taken from the rest of
    // the macro line.
    commandLineMode = false;
    messageWrite("%s", text);
    int status = readString(promptResult, ARGUMENT_SIZE, KEY_CTRL | 'M');
    commandLineMode = saved;
    // An abort leaves the token without a value, while FALSE stands for an empty reply, which is a
    // value.
    if (status == ABORT)
        return nullptr;
    if (status == FALSE)
        promptResult[0] = '\0';
    return promptResult;
}

// Reads the next line of the named buffer from its saved dot and steps past it.
static const char* evaluateBufferLine(const char* rest)
{
    const char* name = evaluateToken(rest);
    if (!name)
        return nullptr;
    Buffer* b = findBuffer(name, false, 0);
    if (!b)
        return nullptr;
    // The live dot of the current buffer is kept in its window, so it is brought into the buffer
    // first in case b is that buffer.
    if (b->windowCount > 0) {
        currentBuffer->dotLine = currentWindow->dotLine;
        currentBuffer->dotOffset = currentWindow->dotOffset;
    }
    if (b->dotLine == b->headerLine)
        return "<END>";
    Line* line = b->dotLine;
    int32_t offset = b->dotOffset < line->used ? b->dotOffset : line->used;
    int count = 0;
    // Copying stops at a zero byte or after 128 characters; the extra byte of promptResult holds
    // the terminator. The rest of a longer line is skipped, since dot then goes to the next line.
    while (offset + count < line->used && count < ARGUMENT_SIZE && line->text[offset + count])
        ++count;
    memcpy(promptResult, line->text + offset, (size_t)count);
    promptResult[count] = '\0';
    b->dotLine = line->next;
    b->dotOffset = 0;
    if (b->windowCount > 0) {
        currentWindow->dotLine = currentBuffer->dotLine;
        currentWindow->dotOffset = 0;
        currentWindow->flags |= WINDOW_MOVE;
    }
    return promptResult;
}

// Numbers, words and strings come back as pointers into token, which must therefore outlive the
// result. An unknown variable gives the text "ERROR", not null.
const char* evaluateToken(const char* token)
{
    switch (tokenKind(token)) {
    case TOKEN_EMPTY:
        return "";
    case TOKEN_NUMBER:
    case TOKEN_WORD:
        return token;
    case TOKEN_STRING:
        return token + 1;
    case TOKEN_USER:
        return readUserVariable(token + 1);
    case TOKEN_ENVIRONMENT:
        return readEnvironmentVariable(token + 1);
    case TOKEN_FUNCTION:
        return callFunction(token + 1);
    case TOKEN_PROMPT:
        return evaluatePrompt(token + 1);
    case TOKEN_BUFFER:
        return evaluateBufferLine(token + 1);
    default:
        return nullptr; // directives and labels have no value
    }
}

int nextArgument(const char* prompt, char* buffer, int size, int terminator)
{
    if (!commandLineMode) {
        if (discmd)
            messageWrite("%s", prompt);
        else
            placeCursor(term.lastRow, 0);
        return readString(buffer, size, terminator);
    }
    if (!commandCursor)
        commandCursor = "";
    char token[RESULT_SIZE];
    int tokenSize = size < RESULT_SIZE ? size : RESULT_SIZE;
    // The cursor moves on before the evaluation because a function takes its own arguments from
    // there: for &add 1 2 it must already stand at the 1.
    commandCursor = nextToken(commandCursor, token, tokenSize);
    const char* value = evaluateToken(token);
    // Without a value the caller still gets the raw token, together with FALSE.
    if (!value) {
        copyBounded(buffer, token, size - 1);
        return FALSE;
    }
    copyBounded(buffer, value, size - 1);
    return TRUE;
}

// Turns the mode on for one call, so that the argument comes from the line even if the caller runs
// with it off.
int fetchArgument(char* buffer)
{
    bool saved = commandLineMode;
    commandLineMode = true;
    int status = nextArgument("", buffer, ARGUMENT_SIZE, KEY_CTRL | 'M');
    commandLineMode = saved;
    return status;
}

int commandLineArgument(const char* prompt, char* buffer, int size, int terminator)
{
    if (!commandLineMode)
        return NOT_FROM_COMMAND_LINE;
    return nextArgument(prompt, buffer, size, terminator);
}

// Reading stops at the first character that is not a digit, so 12ab gives 12 and an empty text 0.
// The value wraps at 16 bits: 40000 gives -25536 and 70000 gives 4464.
int16_t toInteger(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p == '+')
        ++p;
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = (uint16_t)(value * 10 + (uint16_t)(*p - '0'));
    if (negative)
        value = (uint16_t)(0u - value);
    return (int16_t)value;
}

// The buffer is shared with integerText, so a call to either replaces the text of the one before.
// The longest result, -2147483648, takes 12 of the 16 bytes.
const char* longText(int32_t n)
{
    static char text[16];
    snprintf(text, sizeof text, "%ld", (long)n);
    return text;
}

const char* integerText(int n)
{
    return longText((int16_t)n);
}

// Only a capital F or T is recognised; other texts count as numbers, so "ERROR" and a lower-case
// "true" are both false.
bool toBoolean(const char* text)
{
    if (text[0] == 'F')
        return false;
    if (text[0] == 'T')
        return true;
    return toInteger(text) != 0;
}

const char* booleanText(bool b)
{
    return b ? "TRUE" : "FALSE";
}

// Names of ten or more characters are cut to nine, both when a variable is
// read and when it is found for assignment, so that what set stores can be read.
static void userName(char* out, const char* name)
{
    size_t length = strlen(name);
    copyBounded(out, name, length >= USER_NAME_SIZE - 1 ? USER_NAME_SIZE - 2 : (int)length);
}

const char* readUserVariable(const char* name)
{
    char cut[USER_NAME_SIZE];
    userName(cut, name);
    for (const UserVariable& v : userVariables) {
        if (!v.name[0])
            break;
        if (strcmp(v.name, cut) == 0)
            return v.value ? v.value : "ERROR";
    }
    return "ERROR";
}

// A missing name gets the first free slot at once, with a null value that reads as "ERROR" until
// setVariable fills it. VARIABLE_NONE means that all slots are taken.
static VariableRef findUserVariable(const char* name)
{
    char cut[USER_NAME_SIZE];
    userName(cut, name);
    int freeSlot = -1;
    for (int i = 0; i < USER_VARIABLE_COUNT; ++i) {
        if (!userVariables[i].name[0]) {
            if (freeSlot < 0)
                freeSlot = i;
        } else if (strcmp(userVariables[i].name, cut) == 0) {
            return VariableRef{VARIABLE_USER, i};
        }
    }
    if (freeSlot < 0)
        return VariableRef{VARIABLE_NONE, 0};
    strcpy(userVariables[freeSlot].name, cut);
    userVariables[freeSlot].value = nullptr;
    return VariableRef{VARIABLE_USER, freeSlot};
}

VariableRef findVariable(const char* name)
{
    char indirect[ARGUMENT_SIZE];
    // "&ind" names the variable whose name is the value of the next token;
    // every step uses up a token of the line, so the chain ends with it.
    while (name[0] == '&' && strncmp(name + 1, "ind", 3) == 0) {
        if (!commandCursor || !*commandCursor)
            return VariableRef{VARIABLE_NONE, 0};
        char token[ARGUMENT_SIZE];
        commandCursor = nextToken(commandCursor, token, ARGUMENT_SIZE);
        const char* value = evaluateToken(token);
        if (!value)
            return VariableRef{VARIABLE_NONE, 0};
        // The value can point into token, which ends with this pass of the loop, so the name is
        // kept in indirect. If %x holds %y, then &ind %x ends up at the variable %y.
        copyBounded(indirect, value, ARGUMENT_SIZE - 1);
        name = indirect;
    }
    if (name[0] == '$') {
        int index = findEnvironmentVariable(name + 1);
        if (index < 0)
            return VariableRef{VARIABLE_NONE, 0};
        return VariableRef{VARIABLE_ENVIRONMENT, index};
    }
    if (name[0] == '%' && name[1])
        return findUserVariable(name + 1);
    return VariableRef{VARIABLE_NONE, 0};
}

// The slot owns its heap copy, which lasts until the next assignment or the teardown.
int setVariable(VariableRef ref, const char* value)
{
    if (ref.kind == VARIABLE_ENVIRONMENT)
        return setEnvironmentVariable(ref.index, value);
    if (ref.kind != VARIABLE_USER)
        return FALSE;
    UserVariable& v = userVariables[ref.index];
    free(v.value);
    v.value = strdup(value);
    if (!v.value)
        return FALSE;
    // The text "ERROR" is stored like any other, but the FALSE lets a failed evaluation show in
    // the status of the assignment.
    return strcmp(value, "ERROR") == 0 ? FALSE : TRUE;
}

// Seeds from 1 to 2147483646 stay in that range. Seed 1 gives 16807; seed 2147483646 has high
// 16807 and low 2835, which makes -16807, and adding the modulus gives 2147466840.
int32_t nextRandom()
{
    // Schrage's method keeps 16807 * seed mod (2^31 - 1) within 32 bits.
    const int32_t modulus = 2147483647;
    int32_t high = randomSeed / 127773;
    int32_t low = randomSeed % 127773;
    int32_t next = 16807 * low - 2836 * high;
    if (next <= 0)
        next += modulus;
    randomSeed = next;
    return next;
}

// The reset also nulls the freed pointers, so a second call does no harm.
void macroValuesTeardown()
{
    for (UserVariable& v : userVariables)
        free(v.value);
    macroValuesState = {};
}

} // namespace tovelin
