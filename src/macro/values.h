// The values of the macro language: cutting command lines into tokens, what
// each token is worth, the conversions between texts, numbers and truth
// values, the user variables, and the arguments prompts take from a running
// command line. The functions and the $ variables have their own files.
#pragma once

#include <cstdint>

#include "core/records.h"

namespace tovelin
{

enum TokenKind {
    TOKEN_EMPTY,
    TOKEN_PROMPT,      // @
    TOKEN_BUFFER,      // #
    TOKEN_USER,        // %
    TOKEN_ENVIRONMENT, // $
    TOKEN_FUNCTION,    // &
    TOKEN_DIRECTIVE,   // !
    TOKEN_LABEL,       // *
    TOKEN_NUMBER,
    TOKEN_STRING,
    TOKEN_WORD,
};

constexpr int USER_VARIABLE_COUNT = 512;
constexpr int USER_NAME_SIZE = 11; // ten characters and the terminator
constexpr int ARGUMENT_SIZE = 128;
constexpr int RESULT_SIZE = 256;

// A user variable: a name (empty when the slot is free) and a heap copy of its value, or none.
struct UserVariable {
    char name[USER_NAME_SIZE];
    char* value;
    bool operator==(const UserVariable&) const = default;
};

enum VariableKind { VARIABLE_NONE, VARIABLE_USER, VARIABLE_ENVIRONMENT };

// What findVariable found: a user slot or an environment-table row.
struct VariableRef {
    VariableKind kind;
    int index;
};

// The user variables and the state of the running command line.
struct MacroValuesState {
    UserVariable userVariables[USER_VARIABLE_COUNT] = {};
    const char* commandCursor = nullptr; // next unread character of that line
    int32_t randomSeed = 1;              // $seed
    int macroStatus = TRUE;              // $status
    char promptResult[ARGUMENT_SIZE + 1] = {};
    bool operator==(const MacroValuesState&) const = default;
};
extern MacroValuesState macroValuesState;

inline UserVariable (&userVariables)[USER_VARIABLE_COUNT] = macroValuesState.userVariables;
inline const char*& commandCursor = macroValuesState.commandCursor;
inline int32_t& randomSeed = macroValuesState.randomSeed;
inline int& macroStatus = macroValuesState.macroStatus;

const char* nextToken(const char* position, char* out, int size);
int tokenKind(const char* token);
const char* evaluateToken(const char* token); // null when the token has no value
int nextArgument(const char* prompt, char* buffer, int size, int terminator);
int fetchArgument(char* buffer); // buffer of ARGUMENT_SIZE bytes
// The prompts' source of replies: the running command line's next argument, if any.
int commandLineArgument(const char* prompt, char* buffer, int size, int terminator);

int16_t toInteger(const char* text);
const char* integerText(int n); // valid until the next call
const char* longText(int32_t n);
bool toBoolean(const char* text);
const char* booleanText(bool b);

const char* readUserVariable(const char* name);
VariableRef findVariable(const char* name);
int setVariable(VariableRef ref, const char* value);

int32_t nextRandom(); // Park and Miller's minimal standard generator

void macroValuesTeardown(); // frees the values: every user slot empty, seed 1

} // namespace tovelin
