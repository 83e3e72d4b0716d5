// The $ variables of the macro language: a sorted table binding each name to
// the editor state it reads and changes. The state itself belongs to the
// subsystem that uses it; this file only converts and dispatches.
#pragma once

#include "core/records.h"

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

constexpr int PALETTE_SIZE = 49;

// The variables with no other home.
struct VariablesState {
    bool macroDebug = false; // $debug: trace macro lines
    int hscrlbar = TRUE;     // $hscrlbar, $vscrlbar: kept for scripts, no effect
    int vscrlbar = TRUE;
    char palette[PALETTE_SIZE] = ""; // $palette as last set
    uint16_t savedCommandFlags = 0;  // lastCommandFlags as they were when $target was read
    bool operator==(const VariablesState&) const = default;
};
extern VariablesState variablesState;

inline bool& macroDebug = variablesState.macroDebug;
inline int& hscrlbar = variablesState.hscrlbar;
inline int& vscrlbar = variablesState.vscrlbar;

int findEnvironmentVariable(const char* name); // index, or -1
const char* readEnvironmentVariable(const char* name);
int setEnvironmentVariable(int index, const char* value);

void environmentInit(); // the settings this file keeps back to their start values

} // namespace tovelin
