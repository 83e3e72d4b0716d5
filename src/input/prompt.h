// Prompts on the message line: the line-input loop every prompt uses, the
// prompts with completion of buffer, command and file names, and the search
// prompt. Single keys and the yes/no question are in input.h.
#pragma once

#include "core/records.h"
#include "input/keys.h"

namespace tovelin
{

// The longest reply readCompleted returns, terminator included.
constexpr int REPLY_SIZE = FILE_NAME_SIZE;

// The prompts' ending keys, the last completed reply, and whether a command line answers them.
struct PromptState {
    int sterm = KEY_CTRL | '[';  // $sterm: ends search prompts and also completes names
    int isterm = KEY_CTRL | '['; // $isterm: ends incremental searches
    char completedReply[REPLY_SIZE] = {};
    bool commandLineMode = false; // a command line is running: prompts read its tokens
    bool operator==(const PromptState&) const = default;
};
extern PromptState promptState;

inline int& sterm = promptState.sterm;
inline int& isterm = promptState.isterm;

enum CompletionKind { COMPLETE_BUFFER = 0, COMPLETE_COMMAND = 1, COMPLETE_FILE = 2 };

// While a command line of the macro language runs, prompts take their reply
// from its next argument instead of the keyboard, through the hook
// replyFromCommandLine (core/hooks.h). It answers NOT_FROM_COMMAND_LINE when no
// command line is running, else TRUE, FALSE or ABORT with the reply in the buffer.
constexpr int NOT_FROM_COMMAND_LINE = -1;
inline bool& commandLineMode = promptState.commandLineMode;

// The reply from the running command line, or NOT_FROM_COMMAND_LINE when none runs.
int commandLineReply(const char* prompt, char* buffer, int size, int terminator);

// Writes text at the message-line cursor, control characters in visible form.
void messageEcho(const char* text);

// The candidates of the last completion list, one per line.
constexpr const char* COMPLETION_LIST_NAME = "[Completion list]";

int readReply(const char* prompt, char* buffer, int size);
// As readReply, with another key than Return ending the reply.
int readReplyEndedBy(const char* prompt, char* buffer, int size, int terminator);
int readString(char* buffer, int size, int terminator);
const char* readCompleted(const char* prompt, const char* defaultText, int kind, int maximum);
CommandFunction readCommandName(const char* prompt);
Buffer* readBufferName(const char* prompt, const char* defaultName, bool create);
const char* readFileName(const char* prompt);
int showSearchPrompt(const char* prompt, const char* pattern, int terminator);
int echoVisible(int c, int column);

} // namespace tovelin
