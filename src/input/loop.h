// The editor loop's state: the flags of the last command, the numeric
// argument and prefixes, the exit request and the settings every command
// reads; the keyboard macro, prefix and quit commands. The loop itself is
// command/editor_loop.h.
#pragma once

#include <cstdint>

#include "core/key_macro.h"
#include "display/display.h"
#include "display/message.h"

namespace tovelin
{

enum : uint16_t {
    COMMAND_LINE_MOVE = 0x01,
    COMMAND_KILL = 0x02,
    COMMAND_SEARCH = 0x04,
    COMMAND_YANK = 0x08,
};

extern uint16_t thisCommandFlags;
extern uint16_t lastCommandFlags;

extern uint16_t pendingPrefix; // modifier bits waiting for the next key
extern int prefixFlag;         // f and n in force when the prefix command ran
extern int prefixCount;
extern int repeatKey; // the key that starts a numeric argument

extern bool exitRequested;
extern int exitStatus;
extern bool restrictedMode;
extern bool macroErrorShown;
extern char macroErrorText[LAST_MESSAGE_SIZE]; // the failure kept in view while waiting for a key
extern int fillcol;                            // $fillcol
extern int asave;                              // $asave: typed characters between automatic saves
extern int acount; // $acount: typed characters left before the next automatic save

int requestExit(int status);

int abortCommand(int f, int n);
int beginMacro(int f, int n);
int endMacro(int f, int n);
int executeMacro(int f, int n);
int metaPrefix(int f, int n);
int ctlxPrefix(int f, int n);
int universalArgument(int f, int n);
int nop(int f, int n);
int exitTovel(int f, int n);

} // namespace tovelin
