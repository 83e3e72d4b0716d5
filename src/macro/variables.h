// The $ variables of the macro language: a sorted table binding each name to
// the editor setting it reads and changes, or to the functions of a variable
// that computes its value. The state itself belongs to the subsystem that uses
// it; this file only converts and dispatches.
#pragma once

#include "core/records.h"

#include <climits>
#include <cstdint>

#include "input/bindings.h"

namespace tovelin
{

enum SettingKind : uint8_t {
    SETTING_NUMBER,   // an int, kept between low and high
    SETTING_TRUTH,    // an int that is TRUE or FALSE
    SETTING_KEY,      // an int key code, read and assigned as the key's name
    SETTING_TEXT,     // a character array of `size` bytes, the closing NUL included
    SETTING_HOOK,     // a hook, read and assigned as the name of what it runs
    SETTING_CONSTANT, // a fixed text that assignments leave alone
    SETTING_COMPUTED, // read and assigned by its own functions
};

// One $ variable: the setting it is, or the functions that compute it.
struct EnvironmentVariable {
    const char* name;
    SettingKind kind;
    int* number = nullptr; // NUMBER, TRUTH, KEY
    char* text = nullptr;  // TEXT
    int size = 0;          // TEXT
    KeyBinding* hook = nullptr;
    const char* constant = nullptr;
    int low = INT_MIN; // NUMBER
    int high = INT_MAX;
    void (*changed)() = nullptr;     // runs after an assignment, to redraw what shows the setting
    const char* (*read)() = nullptr; // COMPUTED
    int (*assign)(const char*) = nullptr; // COMPUTED; null for a read-only variable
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

int findEnvironmentVariable(const char* name);         // index, or -1
const char* readEnvironmentVariable(const char* name); // "ERROR" for an unknown name
const char* readEnvironmentValue(int index);
int setEnvironmentVariable(int index, const char* value);

} // namespace tovelin
