#include "command/binding_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "command/command_table.h"

#include "core/buffer.h"
#include "core/line.h"
#include "core/records.h"
#include "display/message.h"
#include "edit/editing.h"
#include "edit/word.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keys.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/exec.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"
#include "view/popup.h"

namespace tovelin
{

static KeyBinding commandBinding(CommandFunction function)
{
    return KeyBinding{0, BINDING_COMMAND, function, nullptr};
}

void bindingsInit()
{
    int used = 0;
    for (int i = 0; i < defaultBindingCount && used < BINDING_TABLE_SIZE - 1; ++i)
        bindingTable[used++] = KeyBinding{(uint16_t)parseKeyName(defaultBindings[i].key),
                                          BINDING_COMMAND, defaultBindings[i].function, nullptr};
    for (int i = used; i < BINDING_TABLE_SIZE; ++i)
        bindingTable[i] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    bufHook = cmdHook = exbHook = readHook = writeHook = commandBinding(nop);
    wrapHook = commandBinding(wrapWord);
}

// The abort key, and the byte by which long work notices it as it comes:
// only a control key or a plain character is one byte on the keyboard.
static void setAbortKey(int key)
{
    abortKey = key;
    int plain = key & 0xFF;
    if ((key & ~0xFF) == KEY_CTRL)
        interruptByte = plain & 0x1F;
    else if ((key & ~0xFF) == 0)
        interruptByte = plain;
    else
        interruptByte = -1;
}

static void removeBindingsOf(CommandFunction function)
{
    for (int i = 0; bindingTable[i].kind != BINDING_END;) {
        if (bindingTable[i].kind == BINDING_COMMAND && bindingTable[i].command == function)
            removeBinding(bindingTable[i].code);
        else
            ++i;
    }
}

// The key for a binding command. A running command line gives it as a key
// name; otherwise it is typed, with one prefix folded in unless `literal`,
// after echoing `before`, and its name is echoed. -1 when there is no key.
static int readBindingKey(bool literal, const char* before)
{
    char text[128];
    int status = commandLineReply("", text, sizeof text, KEY_CTRL | 'M');
    if (status != NOT_FROM_COMMAND_LINE) {
        if (status != TRUE)
            return -1;
        const char* end = nullptr;
        int code = parseWholeKeyName(text, &end);
        if (!*text || *end) {
            messageWrite("%%No such key as '%s'", text);
            return -1;
        }
        return code;
    }
    messageEcho(before);
    term.flush();
    int key = literal ? readCommandKey() : readPrefixedKey();
    char name[KEY_NAME_SIZE];
    keyName(key, name);
    messageEcho(name);
    term.flush();
    return key;
}

// Reads a command name; null after an abort (its message stays) or, with
// "[No such function]", for a name that is not a command.
static CommandFunction readKnownCommand(const char* prompt, int& status)
{
    const char* name = readCompleted(prompt, nullptr, COMPLETE_COMMAND, 128);
    status = name ? FALSE : ABORT;
    if (!name)
        return nullptr;
    CommandFunction function = findCommand(name);
    if (!function)
        messageWrite("[No such function]");
    return function;
}

int bindToKey(int, int)
{
    int status;
    CommandFunction function = readKnownCommand(": bind-to-key ", status);
    if (!function)
        return status;
    // These keys act before any binding is looked up, so a prefix cannot be folded into them.
    bool literal = function == metaPrefix || function == ctlxPrefix ||
                   function == universalArgument || function == abortCommand;
    int key = readBindingKey(literal, " ");
    if (key < 0)
        return FALSE;
    if (function == universalArgument || function == abortCommand || function == quoteCharacter) {
        removeBindingsOf(function);
        if (function == universalArgument)
            repeatKey = key;
        else if (function == abortCommand)
            setAbortKey(key);
        else
            quoteKey = key;
    }
    if (bindKey(KeyBinding{(uint16_t)key, BINDING_COMMAND, function, nullptr}) != TRUE)
        return FALSE;
    if (function == metaPrefix)
        sterm = isterm = key;
    return TRUE;
}

int macroToKey(int, int)
{
    char name[30];
    int status = readReply(": macro-to-key ", name, sizeof name);
    if (status != TRUE)
        return status;
    char bufferName[BUFFER_NAME_SIZE];
    snprintf(bufferName, sizeof bufferName, "[%s]", name);
    Buffer* macro = findBuffer(bufferName, false, 0);
    if (!macro) {
        messageWrite("Macro not defined");
        return FALSE;
    }
    messageWrite(": macro-to-key %s ", name);
    int key = readBindingKey(false, "");
    if (key < 0)
        return FALSE;
    return bindKey(KeyBinding{(uint16_t)key, BINDING_MACRO, nullptr, macro});
}

int unbindKey(int, int)
{
    messageWrite(": unbind-key ");
    int key = readBindingKey(false, "");
    if (key < 0)
        return FALSE;
    if (removeBinding(key) != TRUE) {
        messageWrite("[Key not bound]");
        return FALSE;
    }
    return TRUE;
}

// With an argument a command's description follows its name.
int describeKey(int f, int)
{
    messageWrite(": describe-key ");
    int key = readBindingKey(false, "");
    if (key < 0)
        return FALSE;
    char name[KEY_NAME_SIZE];
    keyName(key, name);
    const KeyBinding* binding = findBinding(key);
    const char* target = bindingTargetName(binding);
    const CommandEntry* entry =
        f && binding && binding->kind == BINDING_COMMAND ? commandEntry(binding->command) : nullptr;
    if (entry)
        messageWrite(": describe-key %s %s: %s", name, target, entry->description);
    else
        messageWrite(": describe-key %s %s", name, target ? target : "Not Bound");
    return TRUE;
}

// One entry of the binding list: the name, then a line per key that runs it
// (the first on the name's line, in column 25), or the name alone; a
// description, when given, ends the first line.
template <typename Runs>
static int listBindings(Buffer* list, const char* name, const char* description, Runs runs)
{
    std::string line = name;
    auto finish = [&](bool first) {
        if (first && description) {
            line.resize(std::max(line.size() + 1, DESCRIPTION_COLUMN), ' ');
            line += description;
        }
        return lineAppend(list, line.c_str());
    };
    bool listed = false;
    for (const KeyBinding* b = bindingTable; b->kind != BINDING_END; ++b) {
        if (!runs(*b))
            continue;
        if (line.size() < 25)
            line.resize(25, ' ');
        char key[KEY_NAME_SIZE];
        keyName(b->code, key);
        line += key;
        if (finish(!listed) != TRUE)
            return FALSE;
        line.clear();
        listed = true;
    }
    return listed ? TRUE : finish(true);
}

Buffer* makeBindingList(const char* filter, bool described)
{
    Buffer* list = findBuffer("Binding list", true, BUFFER_INVISIBLE);
    if (!list || clearBuffer(list) != TRUE) {
        messageWrite("Can not display binding list");
        return nullptr;
    }
    messageWrite("[Building binding list]");
    auto wanted = [&](const char* name) { return !filter || strstr(name, filter); };
    for (int i = 0; i < commandCount; ++i) {
        CommandFunction function = commandTable[i].function;
        if (wanted(commandTable[i].name) &&
            listBindings(list, commandTable[i].name,
                         described ? commandTable[i].description : nullptr,
                         [&](const KeyBinding& b) {
                             return b.kind == BINDING_COMMAND && b.command == function;
                         }) != TRUE)
            return nullptr;
    }
    if (lineAppend(list, "") != TRUE)
        return nullptr;
    for (Buffer* macro = firstBuffer; macro; macro = macro->next) {
        if (macro->bufferName[0] != '[' || !wanted(macro->bufferName))
            continue;
        if (listBindings(list, macro->bufferName, nullptr, [&](const KeyBinding& b) {
                return b.kind == BINDING_MACRO && b.macro == macro;
            }) != TRUE)
            return nullptr;
    }
    return list;
}

static int showBindingList(const char* filter, bool described)
{
    Buffer* list = makeBindingList(filter, described);
    if (!list)
        return FALSE;
    int status = showList(list);
    messageErase();
    return status;
}

int describeBindings(int f, int)
{
    return showBindingList(nullptr, f != FALSE);
}

int apropos(int f, int)
{
    char text[128];
    int status = readReply("Apropos string: ", text, sizeof text);
    if (status != TRUE)
        return status;
    return showBindingList(text, f != FALSE);
}

} // namespace tovelin
