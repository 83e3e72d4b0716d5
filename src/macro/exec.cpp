/*
 * Interprets macro text: one command line at a time, whole buffers with directives, and files read
 * into a buffer of their own. Buffers go through runMacroBuffer, which pairs the loops with
 * scanLoops before executeLines walks the lines, obeys directives itself and hands other lines to
 * runCommandLine. That function finds a command or a "[name]" procedure buffer, and a procedure
 * leads back into runMacroBuffer, so the code is recursive. The levels share commandCursor,
 * commandLineMode and skipLevel, which therefore have to be saved, restored or reset around nested
 * runs. The commands at the end store and start macros and set or show variables.
 */
#include "macro/exec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/buffer.h"
#include "core/check.h"
#include "core/hooks.h"
#include "core/line.h"
#include "display/display.h"
#include "display/message.h"
#include "edit/editing.h"
#include "file/files.h"
#include "file/names.h"
#include "file/save.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/loop.h"
#include "input/prompt.h"
#include "macro/findfile.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "terminal/interrupt.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"

namespace tovelin
{

MacroExecState macroExecState;

// These names are references into macroExecState, so assigning a fresh state to the whole
// structure resets them too, and they stay bound to it.
static int& macroNesting = macroExecState.macroNesting;
static bool& nestingExceeded = macroExecState.nestingExceeded;
static std::string& trackCommand = macroExecState.trackCommand;

// Doubles every "%" so that a text shows literally through the message writer.
static std::string literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Text from buffers, variables or macro lines may hold "%", which messageForce would take as the
// start of a format. After doubling, "50%" goes in as "50%%" and appears as typed.
static void forceLiteral(const std::string& text)
{
    messageForce(literal(text).c_str());
}

// The text argument is used as a format and must already have its percent signs doubled, while the
// buffer name is doubled here. When a nested macro fails, each level that sees the failure reports
// in turn, so the outer report replaces the inner one in macroErrorText.
void reportMacroError(const char* text, const Buffer* b, const Line* line)
{
    macroErrorShown = true;
    std::string report = "\n";
    report += text; // the error texts carry their own "%%"
    report +=
        " in < " + literal(b->bufferName) + "> at line " + std::to_string(lineNumber(b, line));
    messageForce(report.c_str());
    // The copy comes from lastMessage because report still holds doubled percent signs. The
    // leading line break belongs to the display only and is left out.
    copyBounded(macroErrorText, lastMessage[0] == '\n' ? lastMessage + 1 : lastMessage,
                LAST_MESSAGE_SIZE - 1);
}

// Takes a line of the form "[count] name arguments". The name is looked up as a command first and
// then as a procedure buffer, so a command hides a procedure of the same name. The status also
// goes to macroStatus once something has run, but not when the line is skipped, cannot be read or
// names nothing known.
int runCommandLine(const char* line)
{
    // Inside a branch not taken, a line counts as successful without being read, so its arguments
    // have no side effects and executeLines goes on.
    if (skipLevel != 0)
        return TRUE;
    // commandCursor marks where the next argument is read, and the command itself reads on from
    // there through its prompts. An outer line may be half read at this point, so each return
    // below puts its cursor back.
    const char* savedCursor = commandCursor;
    commandCursor = line;
    // A command sees the flags of the one before it in lastCommandFlags and leaves its own in
    // thisCommandFlags, which therefore has to start at zero.
    lastCommandFlags = thisCommandFlags;
    thisCommandFlags = 0;

    char name[ARGUMENT_SIZE];
    int status = fetchArgument(name);
    if (status != TRUE) {
        commandCursor = savedCursor;
        return status;
    }
    int f = FALSE;
    int n = 1;
    // A first token that is not a plain word is a count. For "3 name" the token "3" gives n = 3
    // and f = TRUE, and the next fetch reads "name"; for "name" alone f stays FALSE and n stays 1.
    if (tokenKind(name) != TOKEN_WORD) {
        const char* count = evaluateToken(name);
        n = toInteger(count ? count : "");
        f = TRUE;
        status = fetchArgument(name);
        if (status != TRUE) {
            commandCursor = savedCursor;
            return status;
        }
    }

    // With commandLineMode on, prompts take their replies from the rest of this line instead of
    // the keyboard. The old value is restored rather than cleared because the caller may itself be
    // a running command line.
    bool savedMode = commandLineMode;
    if (const CommandEntry* command = findCommandEntry(name)) {
        commandLineMode = true;
        status = runCommand(command, f, n);
        checkEditor();
        commandLineMode = savedMode;
        macroStatus = status;
        commandCursor = savedCursor;
        return status;
    }
    // A procedure called "sort" lives in the buffer "[sort]". It runs n times until a run fails; a
    // count of zero or less runs nothing and still gives TRUE.
    std::string procedure = std::string("[") + name + "]";
    Buffer* b = findBuffer(procedure.c_str(), false, 0);
    if (!b) {
        messageWrite("[No such function]");
        commandCursor = savedCursor;
        return FALSE;
    }
    commandLineMode = true;
    status = TRUE;
    while (n-- > 0 && status == TRUE)
        status = runMacroBuffer(b);
    commandLineMode = savedMode;
    commandCursor = savedCursor;
    macroStatus = status;
    return status;
}

// ---- the loop scan ----

static void freeBlocks(LoopBlock* list)
{
    while (list) {
        LoopBlock* next = list->next;
        free(list);
        list = next;
    }
}

// Text of a line after its leading blanks, and how many characters remain.
static const char* lineStart(const Line* line, int32_t& length)
{
    int32_t i = 0;
    while (i < line->used && (line->text[i] == ' ' || line->text[i] == '\t'))
        ++i;
    length = line->used - i;
    return reinterpret_cast<const char*>(line->text) + i;
}

// The text need not end in a NUL, so the length is compared first to keep memcmp within the line.
static bool startsWith(const char* text, int32_t length, const char* prefix)
{
    size_t n = strlen(prefix);
    return (size_t)length >= n && memcmp(text, prefix, n) == 0;
}

// Pairs every !while and !break with its !endwhile; FALSE after reporting a fault.
static int scanLoops(Buffer* b, LoopBlock*& finished)
{
    // open is a stack of blocks still waiting for their end, innermost first. A !break is pushed
    // only on top of something, so the bottom entry is a !while whenever the stack is not empty.
    LoopBlock* open = nullptr;
    finished = nullptr;
    const char* error = nullptr;
    const Line* at = nullptr;
    for (Line* line = firstLine(b); line != b->headerLine && !error; line = line->next) {
        int32_t length;
        const char* text = lineStart(line, length);
        if (length < 2)
            continue;
        bool opens = startsWith(text, length, "!wh") || startsWith(text, length, "!br");
        if (opens) {
            int kind = text[1] == 'w' ? LOOP_WHILE : LOOP_BREAK;
            if (kind == LOOP_BREAK && !open) {
                error = "%%!BREAK outside of any !WHILE loop";
            } else {
                auto* block = static_cast<LoopBlock*>(malloc(sizeof(LoopBlock)));
                if (!block) {
                    error = "%%Out of memory during while scan";
                } else {
                    *block = LoopBlock{line, nullptr, kind, open};
                    open = block;
                }
            }
        } else if (startsWith(text, length, "!endw")) {
            if (!open)
                error = "%%!ENDWHILE with no preceding !WHILE";
            int kind = LOOP_BREAK;
            while (open && kind == LOOP_BREAK) {
                LoopBlock* block = open;
                open = block->next;
                block->end = line;
                block->next = finished;
                finished = block;
                kind = block->kind;
            }
        }
        if (error)
            at = line;
    }
    if (!error && open) {
        error = "%%!WHILE with no matching !ENDWHILE";
        at = b->headerLine;
    }
    // Blocks are in either open or finished, never in both, so freeing the two lists on a fault
    // releases each block once. On success open is already empty and the caller owns finished.
    freeBlocks(open);
    if (!error)
        return TRUE;
    reportMacroError(error, b, at);
    freeBlocks(finished);
    finished = nullptr;
    return FALSE;
}

// A line opens at most one block, so the kind need not be checked: the block found is that of the
// !while or !break standing on this line.
static LoopBlock* blockBeginningAt(LoopBlock* list, const Line* line)
{
    for (; list; list = list->next)
        if (list->begin == line)
            return list;
    return nullptr;
}

// The kind matters here because the breaks of a loop share its end line, and jumping back to a
// !break would leave the loop.
static LoopBlock* whileEndingAt(LoopBlock* list, const Line* line)
{
    for (; list; list = list->next)
        if (list->kind == LOOP_WHILE && list->end == line)
            return list;
    return nullptr;
}

// ---- directives ----

enum Directive {
    DIRECTIVE_IF,
    DIRECTIVE_ELSE,
    DIRECTIVE_ENDIF,
    DIRECTIVE_GOTO,
    DIRECTIVE_RETURN,
    DIRECTIVE_ENDM,
    DIRECTIVE_WHILE,
    DIRECTIVE_ENDWHILE,
    DIRECTIVE_BREAK,
    DIRECTIVE_FORCE,
};

// Tried in order; a directive matches on the first `length` letters of its name.
static const struct {
    const char* name;
    int length;
} directiveTable[] = {
    {"if", 2},   {"else", 4},  {"endif", 5},    {"goto", 4},  {"return", 6},
    {"endm", 4}, {"while", 5}, {"endwhile", 7}, {"break", 5}, {"force", 5},
};

// The index returned is used as a Directive, so directiveTable must keep the order of the enum.
// Letters after the compared length are ignored, so "endwhile" is recognised by "endwhil".
static int findDirective(const char* word)
{
    for (int i = 0; i < (int)(sizeof directiveTable / sizeof directiveTable[0]); ++i)
        if (strncmp(word, directiveTable[i].name, (size_t)directiveTable[i].length) == 0)
            return i;
    return -1;
}

// The first line whose text starts, in its first column, with "*" and the label.
static Line* findLabel(Buffer* b, const char* label)
{
    size_t length = strlen(label);
    for (Line* line = firstLine(b); line != b->headerLine; line = line->next)
        if (line->used >= (int32_t)length + 1 && line->text[0] == '*' &&
            memcmp(line->text + 1, label, length) == 0)
            return line;
    return nullptr;
}

// Puts every window of the current screen that shows b, and b's saved dot, on the line.
static void showFailingLine(Buffer* b, Line* line)
{
    for (Window* w = firstScreen->firstWindow; w; w = w->next)
        if (w->buffer == b) {
            w->dotLine = line;
            w->dotOffset = 0;
            w->flags |= WINDOW_HARD;
        }
    b->dotLine = line;
    b->dotOffset = 0;
}

static int debugStep(Buffer* b, const char* text, bool& stepOver);

// One execution of a macro buffer, after its loops were paired.
static int executeLines(Buffer* b, LoopBlock* blocks)
{
    bool stepOver = false;
    Line* line = firstLine(b);
    while (line != b->headerLine && !exitRequested) {
        if (nestingExceeded && macroNesting > 1)
            return FALSE;
        if (workInterrupted(true)) {
            messageWrite("[Aborted]");
            return ABORT;
        }
        int32_t used = 0;
        while (used < line->used && line->text[used])
            ++used;
        // The command parser needs terminated text, and the command may edit the macro buffer
        // while it runs, so it works on a private copy. A NUL inside the line ends the text. The
        // owner frees the copy on each continue and return.
        char* copy = static_cast<char*>(malloc((size_t)used + 1));
        if (!copy) {
            reportMacroError("%%Out of Memory during macro execution", b, line);
            return FALSE;
        }
        memcpy(copy, line->text, (size_t)used);
        copy[used] = '\0';
        std::unique_ptr<char, decltype(&free)> owner(copy, free);

        const char* text = copy;
        while (*text == ' ' || *text == '\t')
            ++text;
        Line* next = line->next;
        // After a step-over the trace was switched off for the line just run, macros called by it
        // included; moving on switches it back on at this level.
        auto advance = [&]() {
            line = next;
            if (stepOver)
                macroDebug = true;
        };
        if (!*text || *text == ';') {
            advance();
            continue;
        }
        if (macroDebug && !storingMacro && skipLevel == 0 && !debugStep(b, text, stepOver)) {
            reportMacroError("[Macro aborted]", b, line);
            return FALSE;
        }

        int directive = -1;
        // Directives are recognised before the storing test so that !endm can end the storing. The
        // other directives are recognised too, but while storing they are only copied.
        if (*text == '!') {
            directive = findDirective(text + 1);
            if (directive < 0) {
                reportMacroError("%%Unknown Directive", b, line);
                return FALSE;
            }
            if (directive == DIRECTIVE_ENDM) {
                storingMacro = false;
                storeBuffer = nullptr;
                advance();
                continue;
            }
        }
        // Lines are stored without their leading blanks. Empty lines and ";" comments were dropped
        // above, whereas labels are tested below and so do get stored, which keeps !goto working
        // in the stored macro.
        if (storingMacro) {
            if (lineAppend(storeBuffer, text) != TRUE) {
                reportMacroError("Out of memory while storing macro", b, line);
                return FALSE;
            }
            advance();
            continue;
        }
        if (*text == '*') {
            advance();
            continue;
        }

        const char* commandText = text;
        bool force = false;
        if (directive >= 0) {
            const char* rest = text;
            while (*rest && *rest != ' ' && *rest != '\t')
                ++rest;
            commandCursor = rest;
            char argument[ARGUMENT_SIZE];
            switch (directive) {
            // skipLevel counts the open !if levels since the first false one. A false !if makes it
            // 1, an !if nested inside makes it 2 without evaluating its condition, and the two
            // !endif lines bring it back to 0. A true !if adds nothing.
            case DIRECTIVE_IF:
                if (skipLevel != 0)
                    ++skipLevel;
                else if (fetchArgument(argument) != TRUE)
                    return TRUE;
                else if (!toBoolean(argument))
                    ++skipLevel;
                advance();
                continue;
            // Only levels 0 and 1 switch over. At 2 or more this !else belongs to an !if inside a
            // skipped branch, and both of its halves stay skipped.
            case DIRECTIVE_ELSE:
                if (skipLevel == 1)
                    skipLevel = 0;
                else if (skipLevel == 0)
                    skipLevel = 1;
                advance();
                continue;
            case DIRECTIVE_ENDIF:
                if (skipLevel != 0)
                    --skipLevel;
                advance();
                continue;
            case DIRECTIVE_GOTO: {
                if (skipLevel != 0) {
                    advance();
                    continue;
                }
                // The label is taken as written, not evaluated. The search begins at the top of
                // the buffer, so jumps may go backward as well as forward.
                nextToken(rest, argument, ARGUMENT_SIZE);
                Line* target = findLabel(b, argument);
                if (!target) {
                    reportMacroError("%%No such label", b, line);
                    return FALSE;
                }
                next = target->next;
                advance();
                continue;
            }
            case DIRECTIVE_RETURN:
                if (skipLevel == 0)
                    return TRUE;
                advance();
                continue;
            case DIRECTIVE_WHILE: {
                if (skipLevel == 0) {
                    if (fetchArgument(argument) != TRUE)
                        return TRUE;
                    if (toBoolean(argument)) {
                        advance();
                        continue;
                    }
                }
                // Reached with a false condition or inside a skipped branch. The whole loop is
                // jumped over, so directives in its body are not seen and skipLevel keeps its
                // value.
                LoopBlock* block = blockBeginningAt(blocks, line);
                if (!block) {
                    reportMacroError("%%Internal While loop error", b, line);
                    return FALSE;
                }
                next = block->end->next;
                advance();
                continue;
            }
            case DIRECTIVE_ENDWHILE: {
                if (skipLevel != 0) {
                    --skipLevel;
                    advance();
                    continue;
                }
                LoopBlock* block = whileEndingAt(blocks, line);
                if (!block) {
                    reportMacroError("%%Internal While loop error", b, line);
                    return FALSE;
                }
                // Goes back to the !while line itself, not the line after it, so that the
                // condition is evaluated again before another round.
                next = block->begin;
                advance();
                continue;
            }
            case DIRECTIVE_BREAK: {
                if (skipLevel == 0) {
                    LoopBlock* block = blockBeginningAt(blocks, line);
                    if (!block) {
                        reportMacroError("%%Internal While loop error", b, line);
                        return FALSE;
                    }
                    // Leaving from inside a true !if misses its !endif, which does no harm because
                    // a true !if did not raise skipLevel.
                    next = block->end->next;
                }
                advance();
                continue;
            }
            case DIRECTIVE_FORCE:
                commandText = rest;
                force = true;
                break;
            default:
                break;
            }
        }

        int status = runCommandLine(commandText);
        if (nestingExceeded && macroNesting > 1)
            return FALSE; // unwinding a runaway recursion: only the outermost level reports
        if (interruptSeen())
            return ABORT; // the abort key stops every level, !force or not, with no report
        if (force)
            status = TRUE;
        if (status != TRUE) {
            showFailingLine(b, line);
            reportMacroError("%%Macro Failed", b, line);
            return status;
        }
        advance();
    }
    return TRUE;
}

int runMacroBuffer(Buffer* b)
{
    // A runaway recursion stops at the limit, and every level above it stops
    // too, even behind !force, so that no pattern of calls can multiply.
    if (macroNesting >= MACRO_NESTING_LIMIT) {
        nestingExceeded = true;
        messageWrite("%%Macros nested too deeply");
        return FALSE;
    }
    // A macro starts with nothing skipped, whatever the last one left behind. Clearing it again at
    // the end suits the caller, since commands run only while skipLevel is 0.
    skipLevel = 0;
    ++macroNesting;
    // While execCount is not zero the buffer is in use as a program; the completion list, for one,
    // refuses to refill a buffer whose lines are being run.
    ++b->execCount;
    const char* savedCursor = commandCursor;
    LoopBlock* blocks = nullptr;
    int status = scanLoops(b, blocks);
    if (status == TRUE) {
        // Calling the macro went through runCommandLine, which moved the flags on by one step.
        // Moving them back lets the first command of the macro see the flags of the command that
        // ran before the call.
        thisCommandFlags = lastCommandFlags;
        status = executeLines(b, blocks);
    }
    freeBlocks(blocks);
    // Directives leave commandCursor pointing into a line copy that has since been freed, so the
    // caller's position must come back before anything reads another argument.
    commandCursor = savedCursor;
    skipLevel = 0;
    --b->execCount;
    if (--macroNesting == 0)
        nestingExceeded = false;
    return status;
}

// ---- the trace ----

static std::string traceText(Buffer* b, const char* text)
{
    std::string trace = "<<<";
    if (!trackCommand.empty()) {
        // The tracked expression is evaluated by a real set command, which would overwrite the
        // status the traced macro may be about to test.
        int saved = macroStatus;
        runCommandLine(trackCommand.c_str());
        macroStatus = saved;
        trace += std::string("[=") + readUserVariable("track") + "]";
    }
    trace += std::string(b->bufferName) + ":" + text + ">>>";
    // One column is kept free, so 80 columns show at most 79 characters. The cut comes before
    // forceLiteral doubles percent signs, so it counts characters as they appear.
    size_t limit = term.columns > 1 ? (size_t)term.columns - 1 : 1;
    if (trace.size() > limit)
        trace.resize(limit);
    return trace;
}

// Reads an expression for the trace's "e" and "t" keys, with echo on.
static bool readExpression(const char* prompt, char* reply)
{
    int savedEcho = disinp;
    disinp = TRUE;
    bool savedMode = commandLineMode;
    commandLineMode = false;
    int status = readReply(prompt, reply, ARGUMENT_SIZE);
    commandLineMode = savedMode;
    disinp = savedEcho;
    return status == TRUE;
}

// Runs a command read from the keyboard in the middle of a trace, with messages on.
static void traceCommand(CommandFunction command)
{
    int savedMessages = discmd;
    int savedEcho = disinp;
    int savedStatus = macroStatus;
    bool savedMode = commandLineMode;
    const char* savedCursor = commandCursor;
    discmd = disinp = TRUE;
    commandLineMode = false;
    command(FALSE, 1);
    commandLineMode = savedMode;
    commandCursor = savedCursor;
    discmd = savedMessages;
    disinp = savedEcho;
    macroStatus = savedStatus;
}

// Shows the line about to run and waits for a key; TRUE lets the line run and FALSE aborts the
// macro. It must be called with skipLevel at 0, because the expressions go through runCommandLine,
// which otherwise ignores them.
static int debugStep(Buffer* b, const char* text, bool& stepOver)
{
    std::string trace = traceText(b, text);
    for (;;) {
        forceLiteral(trace);
        update(true);
        int key = readCommandKey();
        if (key & KEY_MOUSE)
            continue;
        KeyBinding* binding = findBinding(key);
        if (binding && binding->kind == BINDING_COMMAND && binding->command == metaPrefix) {
            macroDebug = false;
            return TRUE;
        }
        if (key == abortKey)
            return FALSE;
        char reply[ARGUMENT_SIZE];
        switch (key) {
        case ' ':
            return TRUE;
        case '?':
            messageForce("(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop "
                         "debug");
            readCommandKey();
            break;
        case 'c':
            traceCommand(executeCommandLine);
            // The command may have changed the tracked variable, so the trace text is built anew.
            trace = traceText(b, text);
            break;
        case 'x':
            traceCommand(executeNamedCommand);
            trace = traceText(b, text);
            break;
        case 'e':
            if (readExpression("Exp:", reply)) {
                int saved = macroStatus;
                // Evaluating means assigning to %track and reading it back, so this key replaces
                // the value that variable had.
                runCommandLine((std::string("set %track ") + reply).c_str());
                macroStatus = saved;
                forceLiteral(std::string(" = [") + readUserVariable("track") + "]");
                update(true);
                readCommandKey();
            }
            break;
        case 't':
            if (readExpression("Exp: ", reply)) {
                // Only the command is kept here; traceText runs it for each trace line, so the
                // value shown follows the macro's progress.
                trackCommand = std::string("set %track ") + reply;
                trace = traceText(b, text);
            }
            break;
        case 's':
            stepOver = true;
            macroDebug = false;
            return TRUE;
        default:
            term.beep();
        }
    }
}

// ---- command files ----

int runCommandFile(const char* fileName)
{
    char name[BUFFER_NAME_SIZE];
    bufferNameFromFile(name, fileName);
    makeUniqueBufferName(name);
    Buffer* b = findBuffer(name, true, 0);
    if (!b)
        return FALSE;
    b->modes = MODE_VIEW;
    Buffer* saved = currentBuffer;
    // readIntoBuffer is given no buffer, so the new one is made current for the read. The old one
    // returns before the macro runs, so that its commands act on the user's buffer and not on
    // their own program.
    currentBuffer = b;
    int status = readIntoBuffer(fileName, false);
    currentBuffer = saved;
    b->flags |= BUFFER_OWN_FILE;
    if (status == TRUE)
        status = runMacroBuffer(b);
    // After a failure the buffer is kept, as its failing line is what the report refers to; a
    // buffer shown in a window is kept too.
    if (status == TRUE && b->windowCount == 0)
        deleteBufferRecord(b);
    return status;
}

// ---- commands ----

static Buffer* storedMacroBuffer(int number, bool create)
{
    char name[BUFFER_NAME_SIZE];
    snprintf(name, sizeof name, "[Macro %02d]", number);
    return findBuffer(name, create, BUFFER_INVISIBLE);
}

// Runs a macro buffer n times, stopping at the first status that is not TRUE.
static int runRepeated(Buffer* b, int n)
{
    int status = TRUE;
    while (n-- > 0 && status == TRUE)
        status = runMacroBuffer(b);
    return status;
}

// Only prepares the storing: the lines that follow in the running macro are appended by
// executeLines until !endm. The two storing variables are set last, so a failed clear leaves them
// as they were.
static int startStoring(Buffer* b)
{
    if (!b) {
        messageWrite("Can not create macro");
        return FALSE;
    }
    // A stored buffer is emptied without asking; it is the store command's own.
    b->flags &= (uint8_t)~BUFFER_CHANGED;
    int status = clearBuffer(b);
    if (status != TRUE)
        return status;
    storeBuffer = b;
    storingMacro = true;
    return TRUE;
}

int storeMacro(int f, int n)
{
    if (!f) {
        messageWrite("No macro specified");
        return FALSE;
    }
    if (n < 1 || n > MACRO_COUNT) {
        messageWrite("Macro number out of range");
        return FALSE;
    }
    return startStoring(storedMacroBuffer(n, true));
}

int storeProcedure(int f, int n)
{
    if (f)
        return storeMacro(f, n);
    // Room for 29 characters; with the brackets that makes 31, the longest buffer name.
    char name[30];
    int status = readReply("Procedure name: ", name, sizeof name);
    if (status != TRUE)
        return status;
    std::string bufferName = std::string("[") + name + "]";
    return startStoring(findBuffer(bufferName.c_str(), true, BUFFER_INVISIBLE));
}

// Names of up to 31 characters are taken; "[" + name + "]" of more than 31
// cannot be a buffer's name, so such a procedure is simply not found.
int executeProcedure(int, int n)
{
    char name[32];
    int status = readReply("Execute procedure: ", name, sizeof name);
    if (status != TRUE)
        return status;
    std::string bufferName = std::string("[") + name + "]";
    Buffer* b = findBuffer(bufferName.c_str(), false, 0);
    if (!b) {
        messageWrite("No such procedure");
        return FALSE;
    }
    return runRepeated(b, n);
}

int executeBuffer(int, int n)
{
    // Enter alone runs the current buffer. An aborted prompt and a name that no buffer has both
    // come back as null and give ABORT.
    Buffer* b = readBufferName("Execute buffer: ", currentBuffer->bufferName, false);
    if (!b)
        return ABORT;
    return runRepeated(b, n);
}

int executeFile(int, int n)
{
    char name[127];
    int status = readReply("File to execute: ", name, sizeof name);
    if (status != TRUE)
        return status;
    const char* path = findFile(name, true, true);
    std::string withExtension = std::string(name) + ".cmd";
    // The extension is tried only for a name without a dot: "setup" may lead to "setup.cmd", while
    // "setup.old" is looked for only as typed.
    if (!path && !strchr(name, '.'))
        path = findFile(withExtension.c_str(), true, true);
    if (!path) {
        if (!commandLineMode)
            messageWrite("%%No such file as %s", name);
        return FALSE;
    }
    std::string file = path;
    status = TRUE;
    while (n-- > 0 && status == TRUE)
        status = runCommandFile(file.c_str());
    return status;
}

int runStoredMacro(int, int n, int number)
{
    Buffer* b = storedMacroBuffer(number, false);
    if (!b) {
        messageWrite("Macro not defined");
        return FALSE;
    }
    return runRepeated(b, n);
}

int executeCommandLine(int, int)
{
    char line[ARGUMENT_SIZE];
    int status = readReply(": ", line, sizeof line);
    if (status != TRUE)
        return status;
    // A skip level left over would make runCommandLine ignore the typed line and still answer
    // TRUE.
    skipLevel = 0;
    return runCommandLine(line);
}

// From a command line the next token names the command, which then reads its
// own replies from the keyboard; interactively the name is typed with completion.
int executeNamedCommand(int f, int n)
{
    if (!commandLineMode) {
        const char* typed = readCompleted(": ", nullptr, COMPLETE_COMMAND, 128);
        if (!typed)
            return ABORT; // the prompt has said "[Aborted]"
        const CommandEntry* command = findCommandEntry(typed);
        if (!command) {
            messageWrite("[No such function]");
            return FALSE;
        }
        return runCommand(command, f, n);
    }
    char name[ARGUMENT_SIZE];
    commandCursor = nextToken(commandCursor ? commandCursor : "", name, ARGUMENT_SIZE);
    const char* value = evaluateToken(name);
    if (!value || strcmp(value, "ERROR") == 0)
        return FALSE;
    const CommandEntry* command = findCommandEntry(value);
    if (!command) {
        messageWrite("[No such function]");
        return FALSE;
    }
    // This part is reached only with commandLineMode on, so setting it to true afterwards restores
    // it.
    commandLineMode = false;
    int status = runCommand(command, f, n);
    commandLineMode = true;
    return status;
}

// The variable name of set and display: the next token of the line, or a reply.
static int readVariableName(const char* prompt, char* name)
{
    if (commandLineMode) {
        commandCursor = nextToken(commandCursor ? commandCursor : "", name, USER_NAME_SIZE);
        return TRUE;
    }
    return readReply(prompt, name, USER_NAME_SIZE);
}

// The name set and display report: as typed, or for "&ind %v" the variable
// %v names (evaluating "&ind" again would find no token left to read).
static std::string shownName(const char* name, VariableRef ref)
{
    if (name[0] != '&')
        return name;
    if (ref.kind == VARIABLE_ENVIRONMENT)
        return std::string("$") + environmentTable[ref.index].name;
    return std::string("%") + userVariables[ref.index].name;
}

// A value token of a command line that has no value (an aborted "@" prompt,
// a directive word) makes set fail and leaves the variable as it was.
int setCommand(int f, int n)
{
    char name[USER_NAME_SIZE];
    int status = readVariableName("Variable to set: ", name);
    if (status != TRUE)
        return status;
    VariableRef ref = findVariable(name);
    if (ref.kind == VARIABLE_NONE) {
        messageWrite("%%No such variable as '%s'", name);
        return FALSE;
    }
    char value[ARGUMENT_SIZE];
    if (f) {
        // A count in front supplies the value: "5 set %x" stores "5" in %x and asks for nothing.
        copyBounded(value, integerText(n), ARGUMENT_SIZE - 1);
    } else {
        bool fromLine = commandLineMode;
        status = readReply("Value: ", value, sizeof value);
        // FALSE has two meanings. From a command line it says that there was no value, and set
        // fails; from the keyboard it is an empty reply, which is a valid empty value.
        if (status == ABORT || (status == FALSE && fromLine))
            return status == ABORT ? ABORT : FALSE;
        if (status == FALSE)
            value[0] = '\0';
    }
    status = setVariable(ref, value);
    // The trace itself assigns to %track, and pausing for those assignments would ask for a key in
    // the middle of drawing a trace line. Others are shown in the form "(((%a <- 5)))" after they
    // have been made; the abort key then makes set fail, which stops the macro.
    if (macroDebug && strcmp(name, "%track") != 0) {
        forceLiteral("(((" + shownName(name, ref) + " <- " + value + ")))");
        update(true);
        if (readCommandKey() == abortKey) {
            messageForce("[Macro aborted]");
            return FALSE;
        }
    }
    return status;
}

int displayCommand(int, int)
{
    char name[USER_NAME_SIZE];
    int status = readVariableName("Variable to display: ", name);
    if (status != TRUE)
        return status;
    VariableRef ref = findVariable(name);
    if (ref.kind == VARIABLE_NONE) {
        messageWrite("%%No such variable as '%s'", name);
        return FALSE;
    }
    std::string shown = shownName(name, ref);
    const char* value = evaluateToken(shown.c_str());
    forceLiteral(shown + " = " + (value ? value : ""));
    update(true);
    return TRUE;
}

// ---- start-up ----

int setStartupValue(const char* name, const char* value)
{
    VariableRef ref = findVariable(name);
    if (ref.kind == VARIABLE_NONE) {
        messageWrite("%%No such variable as '%s'", name);
        return FALSE;
    }
    setVariable(ref, value);
    return TRUE;
}

// Resets the state in place, so the nesting count, the tracked expression and the references to
// them start afresh. It must not run while a macro is executing, as runMacroBuffer still has to
// count its level down.
void macroTeardown()
{
    macroValuesTeardown();
    macroExecState = {};
}

} // namespace tovelin
