// The binding table (key codes to commands or stored macros), the sorted
// command-name table, and the six hooks. The tables' contents are in
// command_table.cpp; the commands that change bindings live with them.
#pragma once

#include <cstdint>

#include "command/keys.h"
#include "core/records.h"

namespace tovelin
{

enum BindingKind : int16_t { BINDING_END = 0, BINDING_COMMAND = 1, BINDING_MACRO = 2 };

// One key's binding: a command function or the buffer of a stored macro.
struct KeyBinding {
    uint16_t code;
    int16_t kind;
    CommandFunction command; // for BINDING_COMMAND
    Buffer* macro;           // for BINDING_MACRO
    bool operator==(const KeyBinding&) const = default;
};

// A command name and its function; the table is sorted by name in byte order.
struct CommandEntry {
    const char* name;
    CommandFunction function;
};

// A default binding, written as keyName prints it.
struct DefaultBinding {
    const char* key;
    CommandFunction function;
};

constexpr int BINDING_TABLE_SIZE = 300;
// The key bindings.
struct BindingState {
    KeyBinding bindingTable[BINDING_TABLE_SIZE] = {};
    KeyBinding bufHook = {}, cmdHook = {}, exbHook = {}, readHook = {}, wrapHook = {},
               writeHook = {};
    bool operator==(const BindingState&) const = default;
};
extern BindingState bindingState;

inline KeyBinding (&bindingTable)[BINDING_TABLE_SIZE] = bindingState.bindingTable;

extern const CommandEntry commandTable[];
extern const int commandCount;
extern const DefaultBinding defaultBindings[];
extern const int defaultBindingCount;

inline KeyBinding& bufHook = bindingState.bufHook;
inline KeyBinding& cmdHook = bindingState.cmdHook;
inline KeyBinding& exbHook = bindingState.exbHook;
inline KeyBinding& readHook = bindingState.readHook;
inline KeyBinding& wrapHook = bindingState.wrapHook;
inline KeyBinding& writeHook = bindingState.writeHook;

void bindingsInit(); // the default bindings and hooks
KeyBinding* findBinding(int code);
const char* bindingTargetName(const KeyBinding* binding);
CommandFunction findCommand(const char* name);
const char* commandName(CommandFunction function); // first name of a function, or null
int runBinding(const KeyBinding* binding, int f, int n);
int removeBinding(int code);
// Points a hook at a command, or at the stored macro "[name]"; an empty name clears it.
int setHook(KeyBinding* hook, const char* name);
int bindingCount();
// Binds a key, replacing its binding in place when it has one; FALSE when the table is full.
int bindKey(const KeyBinding& binding);
// The text of "describe-bindings" (filter null) or "apropos" in the buffer "Binding list".
Buffer* makeBindingList(const char* filter);

int bindToKey(int f, int n);
int macroToKey(int f, int n);
int unbindKey(int f, int n);
int describeKey(int f, int n);
int describeBindings(int f, int n);
int apropos(int f, int n);

} // namespace tovelin
