// The functions of the macro language (&add, &cat, &sin ...): their sorted
// table, the fetching of their arguments from the running command line, and
// their results.
#pragma once

namespace tovelin
{

// A function's name (its three letters), its number of arguments and its body.
struct MacroFunction {
    const char* name;
    int argumentCount;
    const char* (*compute)(char arguments[][128], char* result);
    bool restricted; // reads the environment or the file system: refused in restricted mode
};

extern const MacroFunction functionTable[];
extern const int functionCount;

// Calls the function named (first three letters, any case); "ERROR" when it fails.
const char* callFunction(const char* name);

} // namespace tovelin
