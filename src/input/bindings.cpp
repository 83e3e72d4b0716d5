/*
 * Keeps the table of key bindings and the six hooks, looks commands up by name or function, and
 * runs what a key is bound to. The bindings are an unsorted array closed by a BINDING_END entry,
 * which the scans rely on and each change must keep; the command table is sorted by name and can
 * be searched by halves. A code found by findBinding goes to runBinding, which runs a stored macro
 * or hands a command to runCommand, where its traits are checked first.
 */
#include "input/bindings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/records.h"
#include "display/message.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "terminal/terminal.h"

namespace tovelin
{

BindingState bindingState;
const CommandEntry* commandTable = nullptr;
int commandCount = 0;

// The count leaves out the end entry, so it is also that entry's index, where bindKey puts a new
// binding.
int bindingCount()
{
    int count = 0;
    while (bindingTable[count].kind != BINDING_END)
        ++count;
    return count;
}

KeyBinding* findBinding(int code)
{
    for (KeyBinding* b = bindingTable; b->kind != BINDING_END; ++b)
        if (b->code == (uint16_t)code)
            return b;
    return nullptr;
}

const CommandEntry* commandEntry(CommandFunction function)
{
    for (int i = 0; i < commandCount; ++i)
        if (commandTable[i].function == function)
            return &commandTable[i];
    return nullptr;
}

const char* commandName(CommandFunction function)
{
    const CommandEntry* entry = commandEntry(function);
    return entry ? entry->name : nullptr;
}

const char* bindingTargetName(const KeyBinding* binding)
{
    if (!binding)
        return nullptr;
    if (binding->kind == BINDING_COMMAND)
        return commandName(binding->command);
    if (binding->kind == BINDING_MACRO && binding->macro)
        return binding->macro->bufferName;
    return nullptr;
}

const CommandEntry* findCommandEntry(const char* name)
{
    // An empty table makes high -1, so the loop is skipped and the result is null.
    int low = 0;
    int high = commandCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = strcmp(commandTable[middle].name, name);
        if (order == 0)
            return &commandTable[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

CommandFunction findCommand(const char* name)
{
    const CommandEntry* entry = findCommandEntry(name);
    return entry ? entry->function : nullptr;
}

// Restricted mode is tested first: a command refused for both says RESTRICTED.
int runCommand(const CommandEntry* entry, int f, int n)
{
    if ((entry->traits & RESTRICTED) && restrictedMode)
        return refuseRestricted();
    if ((entry->traits & CHANGES_TEXT) && (currentBuffer->modes & MODE_VIEW))
        return refuseInView();
    if ((entry->traits & CHANGES_TEXT) && currentBuffer->execCount != 0)
        return refuseExecuting();
    return entry->function(f, n);
}

// A function outside the table (a test's, say) has no traits and just runs.
int runCommand(CommandFunction function, int f, int n)
{
    // Any row of a shared function will do for the checks, since such rows have the same traits.
    const CommandEntry* entry = commandEntry(function);
    return entry ? runCommand(entry, f, n) : function(f, n);
}

// A stored macro runs n times; a count of 0 or less runs it not at all.
int runBinding(const KeyBinding* binding, int f, int n)
{
    if (binding->kind == BINDING_COMMAND)
        return runCommand(binding->command, f, n);
    if (binding->kind == BINDING_MACRO && binding->macro) {
        // The first status other than TRUE ends the repeats and is returned: with n 3 and a
        // failing second run, the third never starts.
        int status = TRUE;
        while (n-- > 0 && status == TRUE)
            status = runMacroBinding ? runMacroBinding(binding->macro) : FALSE;
        return status;
    }
    // A cleared hook ends up here, so running it counts as success.
    return TRUE;
}

// A command wins over a stored macro of the same name, and an unknown name leaves the hook as it
// was.
int setHook(KeyBinding* hook, const char* name)
{
    if (!*name) {
        *hook = KeyBinding{0, BINDING_END, nullptr, nullptr};
        return TRUE;
    }
    if (CommandFunction function = findCommand(name)) {
        *hook = KeyBinding{0, BINDING_COMMAND, function, nullptr};
        return TRUE;
    }
    char bufferName[BUFFER_NAME_SIZE + 2];
    snprintf(bufferName, sizeof bufferName, "[%s]", name);
    // The name, two brackets and the terminator must fit in BUFFER_NAME_SIZE; a longer name counts
    // as not found without a lookup.
    Buffer* b = strlen(name) < BUFFER_NAME_SIZE - 2 ? findBuffer(bufferName, false, 0) : nullptr;
    if (!b) {
        messageWrite("[No such function]");
        return FALSE;
    }
    *hook = KeyBinding{0, BINDING_MACRO, nullptr, b};
    return TRUE;
}

int removeBinding(int code)
{
    KeyBinding* found = findBinding(code);
    if (!found)
        return FALSE;
    // The last entry fills the gap, so order is not kept: removing index 1 of 5 moves index 4
    // there and ends the table at 4. A pointer from an earlier findBinding may then show another
    // key's binding.
    int last = bindingCount() - 1;
    *found = bindingTable[last];
    bindingTable[last] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    return TRUE;
}

int bindKey(const KeyBinding& binding)
{
    if (KeyBinding* existing = findBinding(binding.code)) {
        *existing = binding;
        return TRUE;
    }
    int count = bindingCount();
    // One slot is kept for the end entry, so 300 slots hold 299 bindings. Replacing an existing
    // binding needs no room and works even in a full table.
    if (count >= BINDING_TABLE_SIZE - 1) {
        messageWrite("Binding table FULL!");
        return FALSE;
    }
    bindingTable[count] = binding;
    bindingTable[count + 1] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    return TRUE;
}

// Writes the name of a key code: the prefixes in fixed order, then the character.
void keyName(int code, char* out)
{
    // With all prefixes set this writes six pairs, "^", the character and the terminator, 15
    // bytes, which KEY_NAME_SIZE covers.
    char* p = out;
    auto put = [&](const char* s) {
        while (*s)
            *p++ = *s++;
    };
    if (code & KEY_CTLX)
        put("^X");
    if (code & KEY_ALT)
        put("A-");
    if (code & KEY_SHIFT)
        put("S-");
    if (code & KEY_MOUSE)
        put("MS");
    if (code & KEY_META)
        put("M-");
    if (code & KEY_SPEC)
        put("FN");
    if (code & KEY_CTRL)
        put("^");
    *p++ = (char)(code & 0xFF);
    *p = '\0';
}

int parseKeyName(const char* text)
{
    const char* end;
    return parseWholeKeyName(text, &end);
}

int parseWholeKeyName(const char* text, const char** end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int bits = 0;
    // "^X" is a prefix only when something follows; alone it falls through to the "^" case below
    // and means control-X.
    if (p[0] == '^' && p[1] == 'X' && p[2] != '\0') {
        bits |= KEY_CTLX;
        p += 2;
    }
    static const struct {
        const char* prefix;
        int bit;
    } prefixes[] = {
        {"A-", KEY_ALT}, {"S-", KEY_SHIFT}, {"MS", KEY_MOUSE}, {"M-", KEY_META}, {"FN", KEY_SPEC}};
    // One pass in keyName's order: "A-M-x" sets both bits, but in "M-A-x" the "A" is taken as the
    // character and the end is left at "-x".
    for (const auto& prefix : prefixes)
        if (p[0] == (unsigned char)prefix.prefix[0] && p[0] &&
            p[1] == (unsigned char)prefix.prefix[1]) {
            bits |= prefix.bit;
            p += 2;
        }
    int c = p[0];
    if (c == '^' && p[1] != '\0') {
        bits |= KEY_CTRL;
        c = *++p;
    }
    // A raw control byte is folded to its letter: 0x03 becomes KEY_CTRL with "C".
    if (c < 0x20) {
        c += 0x40;
        bits |= KEY_CTRL;
    }
    // Letters after ^X or M- are stored in upper case, as readPrefixedKey does, so "M-x" and "M-X"
    // are one key. The other four modifiers keep case, as in "FNp".
    if (!(bits & (KEY_SPEC | KEY_MOUSE | KEY_SHIFT | KEY_ALT)) && (bits & (KEY_CTLX | KEY_META)) &&
        c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    *end = reinterpret_cast<const char*>(*p ? p + 1 : p);
    return bits | c;
}

} // namespace tovelin
