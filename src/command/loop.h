// The editor's spine: the editor loop, execute with the insertion of unbound
// printable keys, keyboard macros, the exit request, and the quit commands.
#pragma once

#include <cstdint>

#include "command/keys.h"
#include "core/records.h"
#include "display/message.h"

namespace tovelin
{

enum : uint16_t {
    COMMAND_LINE_MOVE = 0x01,
    COMMAND_KILL = 0x02,
    COMMAND_SEARCH = 0x04,
    COMMAND_YANK = 0x08,
};

enum KeyMacroMode { STOP = 0, PLAY = 1, RECORD = 2 };
constexpr int KEY_MACRO_SIZE = 256;

// The editor loop's state: command flags, the numeric argument, the keyboard macro, exit and the
// settings it applies.
struct LoopState {
    uint16_t thisCommandFlags = 0;
    uint16_t lastCommandFlags = 0;
    uint16_t pendingPrefix = 0; // modifier bits waiting for the next key
    int prefixFlag = FALSE;     // f and n in force when the prefix command ran
    int prefixCount = 1;
    int repeatKey = KEY_CTRL | 'U'; // the key that starts a numeric argument
    uint16_t keyMacroBuffer[KEY_MACRO_SIZE] = {};
    int keyMacroPosition = 0;
    int keyMacroEnd = 0;
    int keyMacroRepeat = 0;
    int keyMacroMode = STOP;
    int keyMacroTimes = 0; // the repetitions asked of the playback under way
    bool exitRequested = false;
    int exitStatus = 0;
    bool restrictedMode = false;
    bool macroErrorShown = false;
    char macroErrorText[LAST_MESSAGE_SIZE] = {}; // the failure kept in view while waiting for a key
    int fillcol = 72;                            // $fillcol
    int gflags = 1;                              // $gflags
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

inline uint16_t (&keyMacroBuffer)[KEY_MACRO_SIZE] = loopState.keyMacroBuffer;
inline int& keyMacroPosition = loopState.keyMacroPosition;
inline int& keyMacroEnd = loopState.keyMacroEnd;
inline int& keyMacroRepeat = loopState.keyMacroRepeat;
inline int& keyMacroMode = loopState.keyMacroMode;

inline bool& exitRequested = loopState.exitRequested;
inline int& exitStatus = loopState.exitStatus;
inline bool& restrictedMode = loopState.restrictedMode;
inline bool& macroErrorShown = loopState.macroErrorShown;
inline char (&macroErrorText)[LAST_MESSAGE_SIZE] = loopState.macroErrorText;
inline int& fillcol = loopState.fillcol;
inline int& gflags = loopState.gflags;
inline int& asave = loopState.asave;
inline int& acount = loopState.acount;

// Releases the file locks before leaving; set by the locking layer.
extern int (*releaseAllLocks)();

int requestExit(int status);
int editorLoop();
int execute(int c, int f, int n);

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
