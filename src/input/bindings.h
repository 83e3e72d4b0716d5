// The binding table (key codes to commands or stored macros), the sorted
// command-name table, and the six hooks. The tables' contents are in
// command_table.cpp; the commands that change bindings are in
// command/binding_commands.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/records.h"
#include "input/keys.h"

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

// What a command is, for the dispatcher and the listings.
enum CommandTraits : uint8_t {
    CHANGES_TEXT = 0x01, // refused at once in a VIEW buffer (commands that ask first meet the
                         // refusal in the line primitives and are not marked)
    RESTRICTED = 0x02,   // refused in restricted mode
    MOTION = 0x04,       // only moves dot (or the mark) in the current buffer
};

// A command name, its function, its traits and a one-line description; the
// table is sorted by name in byte order, and rows sharing a function share traits.
struct CommandEntry {
    const char* name;
    CommandFunction function;
    uint8_t traits;
    const char* description;
};

// A default binding, written as keyName prints it.
struct DefaultBinding {
    const char* key;
    CommandFunction function;
};

// Where the binding list puts a command's description, which fits in the 80 columns after it.
constexpr size_t DESCRIPTION_COLUMN = 32;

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

// The command table in use, sorted by name: empty until start-up gives it the
// built-in one (command/command_table.h), which a test may replace with a copy
// of its own.
extern const CommandEntry* commandTable;
extern int commandCount;

inline KeyBinding& bufHook = bindingState.bufHook;
inline KeyBinding& cmdHook = bindingState.cmdHook;
inline KeyBinding& exbHook = bindingState.exbHook;
inline KeyBinding& readHook = bindingState.readHook;
inline KeyBinding& wrapHook = bindingState.wrapHook;
inline KeyBinding& writeHook = bindingState.writeHook;

KeyBinding* findBinding(int code);
const char* bindingTargetName(const KeyBinding* binding);
CommandFunction findCommand(const char* name);
const CommandEntry* findCommandEntry(const char* name);
const CommandEntry* commandEntry(CommandFunction function); // its first row, or null
const char* commandName(CommandFunction function);          // first name of a function, or null
// Runs a command as the editor loop and command lines do: refused, with a beep and a
// message, when its traits forbid it in restricted mode or in a VIEW buffer.
int runCommand(const CommandEntry* entry, int f, int n);
int runCommand(CommandFunction function, int f, int n);
int runBinding(const KeyBinding* binding, int f, int n);
int removeBinding(int code);
// Points a hook at a command, or at the stored macro "[name]"; an empty name clears it.
int setHook(KeyBinding* hook, const char* name);
int bindingCount();
// Binds a key, replacing its binding in place when it has one; FALSE when the table is full.
int bindKey(const KeyBinding& binding);
} // namespace tovelin
