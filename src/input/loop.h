// The editor loop's state: the flags of the last command, the numeric
// argument and prefixes, the exit request and the settings every command
// reads; the keyboard macro, prefix and quit commands. The loop itself is
// command/editor_loop.h.
#pragma once

#include <cstdint>

#include "core/key_macro.h"
#include "core/records.h"
#include "display/display.h"
#include "display/message.h"
#include "input/keys.h"

namespace tovelin
{

enum : uint16_t {
    COMMAND_LINE_MOVE = 0x01,
    COMMAND_KILL = 0x02,
    COMMAND_SEARCH = 0x04,
    COMMAND_YANK = 0x08,
};

// The editor loop's state: command flags, the numeric argument, exit and the settings it applies.
struct LoopState {
    uint16_t thisCommandFlags = 0;
    uint16_t lastCommandFlags = 0;
    uint16_t pendingPrefix = 0; // modifier bits waiting for the next key
    int prefixFlag = FALSE;     // f and n in force when the prefix command ran
    int prefixCount = 1;
    int repeatKey = KEY_CTRL | 'U'; // the key that starts a numeric argument
    bool exitRequested = false;
    int exitStatus = 0;
    bool restrictedMode = false;
    bool macroErrorShown = false;
    char macroErrorText[LAST_MESSAGE_SIZE] = {}; // the failure kept in view while waiting for a key
    int fillcol = 72;                            // $fillcol
    int asave = 256;                             // $asave: typed characters between automatic saves
    int acount = 256; // $acount: typed characters left before the next automatic save
    bool operator==(const LoopState&) const = default;
};
extern LoopState loopState;

inline uint16_t& thisCommandFlags = loopState.thisCommandFlags;
inline uint16_t& lastCommandFlags = loopState.lastCommandFlags;

inline uint16_t& pendingPrefix = loopState.pendingPrefix;
inline int& prefixFlag = loopState.prefixFlag;
inline int& prefixCount = loopState.prefixCount;
inline int& repeatKey = loopState.repeatKey;

inline bool& exitRequested = loopState.exitRequested;
inline int& exitStatus = loopState.exitStatus;
inline bool& restrictedMode = loopState.restrictedMode;
inline bool& macroErrorShown = loopState.macroErrorShown;
inline char (&macroErrorText)[LAST_MESSAGE_SIZE] = loopState.macroErrorText;
inline int& fillcol = loopState.fillcol;
inline int& asave = loopState.asave;
inline int& acount = loopState.acount;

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
