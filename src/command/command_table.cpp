// The built-in tables: every command name with its function, sorted by name in
// byte order, and the default key bindings.
#include "command/bindings.h"
#include "command/loop.h"
#include "core/line.h"
#include "display/message.h"
#include "edit/motion.h"
#include "view/window.h"

namespace tovelin
{

// The header promises byte order, so a new row goes in its sorted place and not at the end:
// "resize-window" comes before "restore-window" because "i" is less than "t" at the fourth letter.
const CommandEntry commandTable[] = {
    {"abort-command", abortCommand},
    {"backward-character", backwardCharacter},
    {"begin-macro", beginMacro},
    {"change-screen-column", changeScreenColumn},
    {"change-screen-row", changeScreenRow},
    {"change-screen-size", changeScreenSize},
    {"change-screen-width", changeScreenWidth},
    {"clear-message-line", clearMessageLine},
    {"ctlx-prefix", ctlxPrefix},
    {"delete-other-windows", deleteOtherWindows},
    {"delete-window", deleteWindow},
    {"end-macro", endMacro},
    {"execute-macro", executeMacro},
    {"exit-tovel", exitTovel},
    {"forward-character", forwardCharacter},
    {"grow-window", growWindow},
    {"insert-space", insertSpace},
    {"meta-prefix", metaPrefix},
    {"move-window-down", moveWindowDown},
    {"move-window-up", moveWindowUp},
    {"next-window", nextWindow},
    {"nop", nop},
    {"previous-window", previousWindow},
    {"resize-window", resizeWindow},
    {"restore-window", restoreWindow},
    {"save-window", saveWindow},
    {"shrink-window", shrinkWindow},
    {"split-current-window", splitCurrentWindow},
    {"universal-argument", universalArgument},
};
// The header declares the array without a size, so sizeof works only here, after the full list;
// the 29 rows have no end marker, and a scan needs this count.
const int commandCount = sizeof commandTable / sizeof commandTable[0];

// After a prefix key, editorLoop turns a lower-case letter into upper case before it adds the
// prefix bits, so ^X e and ^X E both reach the "^XE" row, and a "^Xe" row would not be reached
// that way. While repeatKey keeps its default, editorLoop takes ^U itself before execute looks for
// a binding.
const DefaultBinding defaultBindings[] = {
    {"^B", backwardCharacter},   {"^C", insertSpace},       {"^F", forwardCharacter},
    {"^G", abortCommand},        {"^U", universalArgument}, {"^X", ctlxPrefix},
    {"^[", metaPrefix},          {"^X(", beginMacro},       {"^X)", endMacro},
    {"^X^C", exitTovel},         {"^XE", executeMacro},     {"FNB", backwardCharacter},
    {"FNC", insertSpace},        {"FNF", forwardCharacter}, {"FNd", backwardCharacter},
    {"FNf", forwardCharacter},   {"FNj", insertSpace},      {"^XO", nextWindow},
    {"^XP", previousWindow},     {"^X^N", moveWindowDown},  {"^X^P", moveWindowUp},
    {"^X2", splitCurrentWindow}, {"^X0", deleteWindow},     {"^X1", deleteOtherWindows},
    {"^XZ", growWindow},         {"^X^", growWindow},       {"^X^Z", shrinkWindow},
    {"^XW", resizeWindow},
};
// Follows the list by itself when rows are added or removed; it is 28 now.
const int defaultBindingCount = sizeof defaultBindings / sizeof defaultBindings[0];

} // namespace tovelin
