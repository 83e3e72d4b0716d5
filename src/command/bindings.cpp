/*
 * Keeps the table that ties key codes to commands or macro buffers, runs what a binding or hook
 * names, and carries out the commands that change or list those ties. A key code packs prefix bits
 * above a character byte; names are parsed into codes on the way in and rebuilt from them for
 * display. Lookups scan the table up to its end marker, so bindingsInit must run first and each
 * change has to leave a marker after the last entry. Hooks are single bindings outside the table,
 * run by the same route, which checks a command's traits before calling it.
 */
#include "command/bindings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "command/input.h"
#include "command/loop.h"
#include "command/prompt.h"
#include "core/buffer.h"
#include "core/line.h"
#include "core/records.h"
#include "display/message.h"
#include "display/popup.h"
#include "edit/editing.h"
#include "edit/word.h"
#include "macro/exec.h"
#include "terminal/terminal.h"

namespace tovelin
{

// Entries in use are contiguous from index 0 and followed by BINDING_END, so at most
// BINDING_TABLE_SIZE - 1 of them can be bindings.
KeyBinding bindingTable[BINDING_TABLE_SIZE];
KeyBinding bufHook, cmdHook, exbHook, readHook, wrapHook, writeHook;

static KeyBinding commandBinding(CommandFunction function)
{
    return KeyBinding{0, BINDING_COMMAND, function, nullptr};
}

void bindingsInit()
{
    int used = 0;
    // Stops one slot short of the full table so that the fill loop below always writes at least
    // one end marker.
    for (int i = 0; i < defaultBindingCount && used < BINDING_TABLE_SIZE - 1; ++i)
        bindingTable[used++] = KeyBinding{(uint16_t)parseKeyName(defaultBindings[i].key),
                                          BINDING_COMMAND, defaultBindings[i].function, nullptr};
    for (int i = used; i < BINDING_TABLE_SIZE; ++i)
        bindingTable[i] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    // Each hook starts as a real command, so it can be run without first testing whether one was
    // set.
    bufHook = cmdHook = exbHook = readHook = writeHook = commandBinding(nop);
    wrapHook = commandBinding(wrapWord);
}

int bindingCount()
{
    int count = 0;
    while (bindingTable[count].kind != BINDING_END)
        ++count;
    return count;
}

// Returns the first match, or null when the code is unbound. The code is cut to 16 bits because
// that is the width stored in the table. The pointer leads into the table itself: removing a
// binding can put another entry in that slot.
KeyBinding* findBinding(int code)
{
    for (KeyBinding* b = bindingTable; b->kind != BINDING_END; ++b)
        if (b->code == (uint16_t)code)
            return b;
    return nullptr;
}

// A linear search, since the command table is ordered by name and not by function. If two names
// shared a function, the earlier one would supply the name, description and traits.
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

// Null covers both an unbound key and a command function that has no table entry. The text belongs
// to the command table or the macro buffer, so the caller doesn't free it.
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

// Binary search, which relies on commandTable being sorted by name in strcmp order; an entry out
// of place could become unreachable by name. With 5 entries the first probe is index 2, then the
// search goes on in 0 to 1 or 3 to 4. An unknown name ends it when low passes high.
const CommandEntry* findCommandEntry(const char* name)
{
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
    return entry->function(f, n);
}

// A function outside the table (a test's, say) has no traits and just runs.
int runCommand(CommandFunction function, int f, int n)
{
    // The entry is looked up again from the function because a binding stores only the function,
    // and the traits live in the table.
    const CommandEntry* entry = commandEntry(function);
    return entry ? runCommand(entry, f, n) : function(f, n);
}

// A stored macro runs n times; a count of 0 or less runs it not at all.
int runBinding(const KeyBinding* binding, int f, int n)
{
    if (binding->kind == BINDING_COMMAND)
        return runCommand(binding->command, f, n);
    if (binding->kind == BINDING_MACRO && binding->macro) {
        // The first run that does not return TRUE stops the repetition and its status is passed
        // on. With a count of 0 the result is TRUE. A command, by contrast, is called once and
        // given n to interpret itself.
        int status = TRUE;
        while (n-- > 0 && status == TRUE)
            status = runMacroBuffer(binding->macro);
        return status;
    }
    // A hook that was switched off has kind BINDING_END and ends up here, so running it counts as
    // success.
    return TRUE;
}

// An empty name switches the hook off. Otherwise a command is tried before a macro, so a command
// hides a macro of the same name. An unknown name leaves the hook as it was.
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
    // The brackets and the terminating null take 3 bytes, so the longest name accepted has
    // BUFFER_NAME_SIZE - 3 characters. Longer names are not looked up at all, as a shortened one
    // might match a different buffer.
    Buffer* b = strlen(name) < BUFFER_NAME_SIZE - 2 ? findBuffer(bufferName, false, 0) : nullptr;
    if (!b) {
        messageWrite("[No such function]");
        return FALSE;
    }
    *hook = KeyBinding{0, BINDING_MACRO, nullptr, b};
    return TRUE;
}

// Fills the gap with the last entry and so does not keep the table's order. Removing index 0 of 3
// moves entry 2 to index 0 and makes slot 2 the end marker. If the entry is itself the last, it is
// copied onto itself and then cleared.
int removeBinding(int code)
{
    KeyBinding* found = findBinding(code);
    if (!found)
        return FALSE;
    int last = bindingCount() - 1;
    *found = bindingTable[last];
    bindingTable[last] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    return TRUE;
}

// Rebinding a code overwrites its entry in place, which works even when the table is full and adds
// no second entry for the code.
int bindKey(const KeyBinding& binding)
{
    if (KeyBinding* existing = findBinding(binding.code)) {
        *existing = binding;
        return TRUE;
    }
    int count = bindingCount();
    // One slot must stay free for the end marker written after the new entry.
    if (count >= BINDING_TABLE_SIZE - 1) {
        messageWrite("Binding table FULL!");
        return FALSE;
    }
    bindingTable[count] = binding;
    bindingTable[count + 1] = KeyBinding{0, BINDING_END, nullptr, nullptr};
    return TRUE;
}

static void removeBindingsOf(CommandFunction function)
{
    // The index stays put after a removal, because the last entry has just moved into this slot
    // and has not been examined yet.
    for (int i = 0; bindingTable[i].kind != BINDING_END;) {
        if (bindingTable[i].kind == BINDING_COMMAND && bindingTable[i].command == function)
            removeBinding(bindingTable[i].code);
        else
            ++i;
    }
}

static int parseWholeKeyName(const char* text, const char** end);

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
        // Empty text needs its own test: the parser turns it into a control code and reports no
        // trailing text. Anything left at `end` means more than one key was given.
        if (!*text || *end) {
            messageWrite("%%No such key as '%s'", text);
            return -1;
        }
        return code;
    }
    messageEcho(before);
    // Flushed so that the echoed text is on the screen while the read waits for a key.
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
    // FALSE is set even when a name was read, so a caller that gets null can return status
    // directly: ABORT for an abort, FALSE for an unknown name.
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
        // Each of these functions has one current key, held in its own variable as well as in the
        // table. The old entries must go before the new one is bound; done afterwards, this would
        // delete the new binding too.
        removeBindingsOf(function);
        if (function == universalArgument)
            repeatKey = key;
        else if (function == abortCommand)
            abortKey = key;
        else
            quoteKey = key;
    }
    if (bindKey(KeyBinding{(uint16_t)key, BINDING_COMMAND, function, nullptr}) != TRUE)
        return FALSE;
    // The key bound to metaPrefix is also stored in sterm and isterm, and only once the table has
    // accepted the binding.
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
    // The binding stores a pointer to the buffer, not its name, so the buffer must exist for as
    // long as the key is bound to it.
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
    // The entry is looked up only when an argument was given and the key runs a command; macros
    // have no description to show.
    const CommandEntry* entry =
        f && binding && binding->kind == BINDING_COMMAND ? commandEntry(binding->command) : nullptr;
    // An entry here implies a target that is not null, since both come from the same lookup of the
    // function.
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
    // Pads to DESCRIPTION_COLUMN, or by a single space when the text already reaches that far, so
    // the description never touches what precedes it.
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
        // A name of 11 characters gets 14 spaces, putting the key at index 25. Later lines start
        // empty and get 25 spaces, so further keys line up under the first.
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
    // With no key found nothing has been written yet, so the name still needs its line.
    return listed ? TRUE : finish(true);
}

// Commands come first in table order, then an empty line, then the buffers whose names begin with
// '[', bound or not. The filter is a case-sensitive substring test on the name. The same buffer is
// cleared and refilled on each call, and null is returned as soon as a line cannot be added.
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
    // The status is saved so that erasing the "[Building binding list]" message cannot affect what
    // is returned. When building fails, the message is left standing.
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

// Writes the name of a key code: the prefixes in fixed order, then the character.
void keyName(int code, char* out)
{
    // With every prefix set the result is 13 characters of prefix, the character and a null, so
    // `out` needs room for 15 bytes. The order matches the one the parser accepts, which lets a
    // written name be read back.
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

// Ignores any text after the first key, so it suits names known to be well formed.
int parseKeyName(const char* text)
{
    const char* end;
    return parseWholeKeyName(text, &end);
}

// Parses a key name and tells where it ended, so that callers can refuse trailing text.
static int parseWholeKeyName(const char* text, const char** end)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int bits = 0;
    // "^X" counts as a prefix only when something follows. "^X^F" becomes KEY_CTLX | KEY_CTRL |
    // 'F', while "^X" alone falls through to the '^' case below and becomes KEY_CTRL | 'X'.
    if (p[0] == '^' && p[1] == 'X' && p[2] != '\0') {
        bits |= KEY_CTLX;
        p += 2;
    }
    static const struct {
        const char* prefix;
        int bit;
    } prefixes[] = {
        {"A-", KEY_ALT}, {"S-", KEY_SHIFT}, {"MS", KEY_MOUSE}, {"M-", KEY_META}, {"FN", KEY_SPEC}};
    // One pass in table order: each prefix is taken at most once, and a name must give them in
    // this order to have them all recognized.
    for (const auto& prefix : prefixes)
        if (p[0] == (unsigned char)prefix.prefix[0] && p[0] &&
            p[1] == (unsigned char)prefix.prefix[1]) {
            bits |= prefix.bit;
            p += 2;
        }
    int c = p[0];
    // A '^' with nothing after it is the character itself, not a control prefix.
    if (c == '^' && p[1] != '\0') {
        bits |= KEY_CTRL;
        c = *++p;
    }
    // A raw control byte gets the same code as its written form: byte 0x06 becomes KEY_CTRL | 'F',
    // just as "^F" does.
    if (c < 0x20) {
        c += 0x40;
        bits |= KEY_CTRL;
    }
    // Letters after ^X or M- are folded to upper case, so "M-x" and "M-X" are one key. Plain
    // letters keep their case, and so do names with FN, MS, S- or A-, where "FNc" and "FNC" are
    // different codes.
    if (!(bits & (KEY_SPEC | KEY_MOUSE | KEY_SHIFT | KEY_ALT)) && (bits & (KEY_CTLX | KEY_META)) &&
        c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    *end = reinterpret_cast<const char*>(*p ? p + 1 : p);
    return bits | c;
}

} // namespace tovelin
