// The built-in tables: every command name with its function, sorted by name in
// byte order, and the default key bindings.
#include "command/bindings.h"
#include "command/loop.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/motion.h"

namespace tovelin
{

const CommandEntry commandTable[] = {
    {"abort-command", abortCommand},
    {"backward-character", backwardCharacter},
    {"begin-macro", beginMacro},
    {"clear-message-line", clearMessageLine},
    {"ctlx-prefix", ctlxPrefix},
    {"end-macro", endMacro},
    {"execute-macro", executeMacro},
    {"exit-tovel", exitTovel},
    {"forward-character", forwardCharacter},
    {"insert-space", insertSpace},
    {"meta-prefix", metaPrefix},
    {"nop", nop},
    {"universal-argument", universalArgument},
};
const int commandCount = sizeof commandTable / sizeof commandTable[0];

const DefaultBinding defaultBindings[] = {
    {"^B", backwardCharacter}, {"^C", insertSpace},       {"^F", forwardCharacter},
    {"^G", abortCommand},      {"^U", universalArgument}, {"^X", ctlxPrefix},
    {"^[", metaPrefix},        {"^X(", beginMacro},       {"^X)", endMacro},
    {"^X^C", exitTovel},       {"^XE", executeMacro},     {"FNB", backwardCharacter},
    {"FNC", insertSpace},      {"FNF", forwardCharacter}, {"FNd", backwardCharacter},
    {"FNf", forwardCharacter}, {"FNj", insertSpace},
};
const int defaultBindingCount = sizeof defaultBindings / sizeof defaultBindings[0];

} // namespace tovelin
