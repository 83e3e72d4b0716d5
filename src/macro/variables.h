// The $ variables of the macro language: a sorted table binding each name to
// the editor state it reads and changes. The state itself belongs to the
// subsystem that uses it; this file only converts and dispatches.
#pragma once

namespace tovelin
{

// One $ variable: how to read it and, unless it is read-only, how to assign it.
struct EnvironmentVariable {
    const char* name;
    const char* (*read)();
    int (*assign)(const char* value); // null for a read-only variable
};

extern const EnvironmentVariable environmentTable[];
extern const int environmentCount;

extern bool macroDebug; // $debug: trace macro lines
extern int hscrlbar;    // $hscrlbar, $vscrlbar: kept for scripts, no effect
extern int vscrlbar;

int findEnvironmentVariable(const char* name); // index, or -1
const char* readEnvironmentVariable(const char* name);
int setEnvironmentVariable(int index, const char* value);

void environmentInit(); // the settings this file keeps back to their start values

} // namespace tovelin
