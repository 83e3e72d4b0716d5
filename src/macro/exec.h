// Running the macro language: command lines, macro buffers with their
// directives and loops, stored macros and procedures, command files, the
// error report and the trace, and the commands that start them.
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"

namespace tovelin
{

constexpr int MACRO_COUNT = 40;
constexpr int MACRO_NESTING_LIMIT = 100; // macro buffers running inside each other

enum LoopKind { LOOP_WHILE = 1, LOOP_BREAK = 2 };

// A !while (or !break) line and the !endwhile that closes it.
struct LoopBlock {
    Line* begin;
    Line* end;
    int kind;
    LoopBlock* next;
};

// The state of the running macros.
struct MacroExecState {
    int16_t skipLevel = 0;     // levels of !if blocks being skipped
    bool storingMacro = false; // lines go to storeBuffer until !endm
    Buffer* storeBuffer = nullptr;
    int macroNesting = 0;         // macro buffers now running
    bool nestingExceeded = false; // every running macro unwinds until the outermost
    std::string trackCommand = {};
    bool operator==(const MacroExecState&) const = default;
};
extern MacroExecState macroExecState;

inline int16_t& skipLevel = macroExecState.skipLevel;
inline bool& storingMacro = macroExecState.storingMacro;
inline Buffer*& storeBuffer = macroExecState.storeBuffer;

int runCommandLine(const char* line);
int runMacroBuffer(Buffer* b);
int runCommandFile(const char* fileName);
int runStoredMacro(int f, int n, int number);
void reportMacroError(const char* text, const Buffer* b, const Line* line);

void macroTeardown(); // frees the language's values and forgets a store in progress

int executeCommandLine(int f, int n);
int executeNamedCommand(int f, int n);
int storeMacro(int f, int n);
int storeProcedure(int f, int n);
int executeProcedure(int f, int n);
int executeBuffer(int f, int n);
int executeFile(int f, int n);
int setCommand(int f, int n);
int displayCommand(int f, int n);
int describeVariables(int f, int n);
int describeFunctions(int f, int n);

// execute-macro-1 ... execute-macro-40.
template <int N> int executeStoredMacro(int f, int n)
{
    return runStoredMacro(f, n, N);
}

// -i: sets a variable from the command line; FALSE (after its message) when
// there is no such variable.
int setStartupValue(const char* name, const char* value);

} // namespace tovelin
