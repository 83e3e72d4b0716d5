#include "input/prompt.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "core/utf8.h"
#include "display/display.h"
#include "display/message.h"
#include "input/bindings.h"
#include "input/input.h"
#include "input/keys.h"
#include "input/loop.h"
#include "terminal/dirsearch.h"
#include "terminal/terminal.h"

namespace tovelin
{

PromptState promptState;
constexpr int ENTER_KEY = KEY_CTRL | 'M';

static char (&completedReply)[REPLY_SIZE] = promptState.completedReply;

int commandLineReply(const char* prompt, char* buffer, int size, int terminator)
{
    if (!replyFromCommandLine)
        return NOT_FROM_COMMAND_LINE;
    return replyFromCommandLine(prompt, buffer, size, terminator);
}

// --- echo on the message line ---------------------------------------------

static void putMessage(int c)
{
    messagePut(c);
}

static void putMessageText(const char* s)
{
    while (*s)
        putMessage((unsigned char)*s++);
}

// Columns a reply character takes when echoed: "<NL>" for a line break, "^X" for a control.
static int echoWidth(int c)
{
    c &= 0xFF;
    if (c == '\r')
        return 4;
    if (c < 0x20 || c == 0x7F)
        return 2;
    return 1;
}

// Writes a reply character in its visible form at the message-line cursor.
static void echoChar(int c)
{
    c &= 0xFF;
    if (c == '\r') {
        putMessageText("<NL>");
    } else if (c < 0x20 || c == 0x7F) {
        putMessage('^');
        putMessage(c ^ 0x40);
    } else {
        putMessage(c);
    }
}

void messageEcho(const char* text)
{
    while (*text)
        echoChar((unsigned char)*text++);
}

// Takes back the last `columns` columns of the message line.
static void eraseColumns(int columns)
{
    while (columns-- > 0 && cursorColumn > 0) {
        --cursorColumn;
        messageChar(8);
        messageChar(' ');
        messageChar(8);
    }
}

// Columns the echo of reply bytes text[0..length) took.
static int echoColumns(const char* text, int length)
{
    const auto* bytes = (const unsigned char*)text;
    int columns = 0;
    for (int i = 0; i < length;) {
        Decoded d = utf8 ? decodeUtf8(bytes + i, length - i) : Decoded{bytes[i], 1};
        if (d.code < 0x80 || !utf8)
            columns += echoWidth(bytes[i]);
        else
            columns += d.code < 0xA0 ? 1 : codeWidth(d.code);
        i += d.length;
    }
    return columns;
}

// Takes the last character (all its bytes) off a reply of `length` bytes and
// off the message line; returns the new length.
static int eraseLastCharacter(const char* text, int length)
{
    int start = previousCharacter((const unsigned char*)text, length);
    eraseColumns(echoColumns(text + start, length - start));
    return start;
}

static void abortPrompt()
{
    abortCommand(FALSE, 1);
    term.flush();
}

// --- line input ------------------------------------------------------------

int readReply(const char* prompt, char* buffer, int size)
{
    return readReplyEndedBy(prompt, buffer, size, ENTER_KEY);
}

int readReplyEndedBy(const char* prompt, char* buffer, int size, int terminator)
{
    int status = commandLineReply(prompt, buffer, size, terminator);
    if (status != NOT_FROM_COMMAND_LINE)
        return status;
    if (discmd)
        messageWrite("%s", prompt);
    else
        placeCursor(term.lastRow, 0);
    return readString(buffer, size, terminator);
}

int readString(char* buffer, int size, int terminator)
{
    int used = 0;
    bool quoted = false;
    auto store = [&](int c) {
        // A NUL would end the reply early and hide what follows it.
        if (c == 0 || used >= size - 1)
            return;
        buffer[used++] = (char)c;
        if (disinp)
            echoChar(c);
    };
    auto erase = [&] {
        if (disinp)
            used = eraseLastCharacter(buffer, used);
        else
            used = previousCharacter((const unsigned char*)buffer, used);
    };
    buffer[0] = '\0';
    for (;;) {
        int key = readCommandKey();
        int c = keyToChar(key) & 0xFF;
        if (!quoted) {
            if (key == terminator) {
                buffer[used] = '\0';
                messageErase();
                return used > 0 ? TRUE : FALSE;
            }
            if (key == abortKey) {
                buffer[used] = '\0';
                abortPrompt();
                return ABORT;
            }
            if (key == KEY_PASTE) {
                // A reply is one line: pasted text goes in without its line ends.
                for (char ch : pastedText)
                    if (ch != '\r' && ch != '\n')
                        store((unsigned char)ch);
                term.flush();
                continue;
            }
            if (key & (KEY_SPEC | KEY_MOUSE))
                continue;
            if (c == 0x08 || c == 0x7F) {
                if (used > 0)
                    erase();
                term.flush();
                continue;
            }
            if (c == 0x0B) {
                buffer[0] = '\0';
                messageErase();
                return TRUE;
            }
            if (c == 0x15) {
                while (used > 0)
                    erase();
                term.flush();
                continue;
            }
            if (key == quoteKey) {
                quoted = true;
                continue;
            }
        }
        quoted = false;
        if (key & (KEY_SPEC | KEY_MOUSE)) {
            char name[KEY_NAME_SIZE];
            keyName(key, name);
            for (const char* p = name; *p; ++p)
                store((unsigned char)*p);
        } else {
            store(c);
        }
        buffer[used] = '\0';
        term.flush();
    }
}

// --- completion ------------------------------------------------------------

static bool startsWith(const char* name, const std::string& typed)
{
    return strncmp(name, typed.c_str(), typed.size()) == 0;
}

// Calls fn(name) for every buffer name in list order or every command name in table order.
template <typename Fn> static void forEachName(int kind, Fn fn)
{
    if (kind == COMPLETE_BUFFER) {
        for (Buffer* b = firstBuffer; b; b = b->next)
            fn(b->bufferName);
    } else {
        for (int i = 0; i < commandCount; ++i)
            fn(commandTable[i].name);
    }
}

static void echoText(const std::string& text)
{
    for (char c : text)
        echoChar((unsigned char)c);
}

static void eraseText(const std::string& text)
{
    eraseColumns(echoColumns(text.data(), (int)text.size()));
}

static void appendTyped(std::string& typed, int c)
{
    typed += (char)c;
    echoChar(c);
}

// Extends a buffer or command name while every candidate agrees on the next
// character; true when the text has become a whole name that no other extends.
static bool completeName(std::string& typed, int kind, size_t limit)
{
    for (bool firstPass = true;; firstPass = false) {
        int next = -1;
        bool differ = false;
        forEachName(kind, [&](const char* name) {
            if (!startsWith(name, typed))
                return;
            int c = (unsigned char)name[typed.size()];
            if (next < 0)
                next = c;
            else if (next != c)
                differ = true;
        });
        if (next < 0) {
            if (firstPass)
                term.beep();
            return false;
        }
        if (differ)
            return false;
        if (next == 0)
            return true;
        if (typed.size() >= limit)
            return false;
        appendTyped(typed, next);
    }
}

static std::vector<std::string> fileMatches(const std::string& typed)
{
    std::vector<std::string> names;
    for (const char* m = firstFileMatch(typed.c_str()); m; m = nextFileMatch())
        if (startsWith(m, typed))
            names.push_back(m);
    return names;
}

// Extends a file name to the longest beginning the matching names share;
// true when exactly one name matched and it is not a directory.
static bool completeFile(std::string& typed, size_t limit)
{
    if (typed.empty())
        return false;
    std::vector<std::string> names = fileMatches(typed);
    if (names.empty()) {
        term.beep();
        return false;
    }
    size_t common = names[0].size();
    for (const std::string& name : names) {
        size_t i = typed.size();
        while (i < common && i < name.size() && name[i] == names[0][i])
            ++i;
        common = i;
    }
    for (size_t i = typed.size(); i < common && typed.size() < limit; ++i)
        appendTyped(typed, (unsigned char)names[0][i]);
    return names.size() == 1 && typed == names[0] && names[0].back() != '/';
}

// Fills "[Completion list]" with every candidate that begins with the typed text.
static Buffer* fillCompletionList(const std::string& typed, int kind)
{
    Buffer* list = findBuffer(COMPLETION_LIST_NAME, true, BUFFER_INVISIBLE);
    if (!list || list->execCount != 0) // a macro running the list reads its lines
        return nullptr;
    emptyBuffer(list);
    bool ok = true;
    if (kind == COMPLETE_FILE) {
        for (const std::string& name : fileMatches(typed))
            ok = ok && lineAppend(list, name.c_str()) == TRUE;
    } else {
        forEachName(kind, [&](const char* name) {
            if (startsWith(name, typed))
                ok = ok && lineAppend(list, name) == TRUE;
        });
    }
    return ok ? list : nullptr;
}

static void writeCompletionPrompt(const char* prompt, const char* defaultText, int kind,
                                  const std::string& typed)
{
    if (kind == COMPLETE_COMMAND)
        messageWrite("%s", prompt);
    else if (defaultText)
        messageWrite("%s[%s]: ", prompt, defaultText);
    else
        messageWrite("%s: ", prompt);
    echoText(typed);
}

// Shows the candidates, then redraws the screen and writes the prompt again.
static void showCandidates(const char* prompt, const char* defaultText, int kind,
                           const std::string& typed)
{
    Buffer* list = fillCompletionList(typed, kind);
    if (!list) {
        abortPrompt();
        return;
    }
    if (showCompletionList)
        showCompletionList(list);
    screenGarbage = true;
    update(true);
    writeCompletionPrompt(prompt, defaultText, kind, typed);
}

// Home-directory and environment-variable forms of a file prompt, expanded
// when "/" is typed after them: "~/", "~user/", "$NAME/".
static bool expandFilePrefix(std::string& typed)
{
    std::string expanded;
    if (typed[0] == '~') {
        const char* home = getenv("HOME");
        if (!home)
            return false;
        expanded = home;
        std::string user = typed.substr(1);
        if (!user.empty()) {
            size_t slash = expanded.rfind('/');
            expanded = (slash == std::string::npos ? "" : expanded.substr(0, slash + 1)) + user;
        }
    } else if (typed[0] == '$' && typed.size() >= 2) {
        // Names are tried as typed first: variables on this system are case-sensitive.
        std::string name = typed.substr(1);
        const char* value = getenv(name.c_str());
        if (!value) {
            for (char& ch : name)
                if (ch >= 'a' && ch <= 'z')
                    ch = (char)(ch - 'a' + 'A');
            value = getenv(name.c_str());
        }
        expanded = value ? value : "";
    } else {
        return false;
    }
    if (expanded.empty() || expanded.back() != '/')
        expanded += '/';
    eraseText(typed);
    typed = expanded;
    echoText(typed);
    return true;
}

const char* readCompleted(const char* prompt, const char* defaultText, int kind, int maximum)
{
    int status = commandLineReply("", completedReply, 128, ENTER_KEY);
    if (status != NOT_FROM_COMMAND_LINE)
        return status == TRUE ? completedReply : nullptr;

    // The maximum counts the terminator: a buffer name of 32 holds 31 characters.
    size_t limit = (size_t)(maximum < REPLY_SIZE ? maximum : REPLY_SIZE) - 1;
    std::string typed;
    // Answered, the prompt leaves the message line, as a reply ended with Enter does.
    auto done = [&](const std::string& text) {
        copyBounded(completedReply, text.c_str(), (int)limit);
        messageErase();
        return completedReply;
    };
    writeCompletionPrompt(prompt, defaultText, kind, typed);
    term.flush();
    bool quoted = false; // the quote key makes the next key part of the name: ^Q SPC types a space
    for (;;) {
        int key = readCommandKey();
        if (key == KEY_PASTE) {
            // A name takes what was pasted up to its first blank or line end.
            for (char ch : pastedText) {
                if ((unsigned char)ch <= ' ' || typed.size() >= limit)
                    break;
                appendTyped(typed, (unsigned char)ch);
            }
            term.flush();
            continue;
        }
        if (key & (KEY_SPEC | KEY_MOUSE))
            continue;
        int c = keyToChar(key) & 0xFF;
        if (quoted) {
            quoted = false;
            if (c != 0 && typed.size() < limit)
                appendTyped(typed, c);
        } else if (key == quoteKey) {
            quoted = true;
        } else if (c == '\n' || c == '\r') {
            return done(typed.empty() && defaultText ? defaultText : typed);
        } else if (key == abortKey) {
            abortPrompt();
            return nullptr;
        } else if (c == 0x08 || c == 0x7F) {
            if (!typed.empty())
                typed.resize((size_t)eraseLastCharacter(typed.data(), (int)typed.size()));
        } else if (c == 0x15) {
            eraseText(typed);
            typed.clear();
        } else if (c == ' ' || key == sterm || c == '\t') {
            bool whole = kind == COMPLETE_FILE ? completeFile(typed, limit)
                                               : completeName(typed, kind, limit);
            if (whole)
                return done(typed);
            showCandidates(prompt, defaultText, kind, typed);
        } else if (c == '?') {
            showCandidates(prompt, defaultText, kind, typed);
        } else if (c == '/' && kind == COMPLETE_FILE && !typed.empty() && expandFilePrefix(typed)) {
            if (typed.size() > limit) {
                eraseText(typed);
                typed.resize(limit);
                echoText(typed);
            }
        } else if (c > ' ' && typed.size() < limit) {
            appendTyped(typed, c);
        }
        term.flush();
    }
}

CommandFunction readCommandName(const char* prompt)
{
    const char* name = readCompleted(prompt, nullptr, COMPLETE_COMMAND, 128);
    return name ? findCommand(name) : nullptr;
}

Buffer* readBufferName(const char* prompt, const char* defaultName, bool create)
{
    const char* name = readCompleted(prompt, defaultName, COMPLETE_BUFFER, BUFFER_NAME_SIZE);
    // An empty reply names no buffer; a buffer without a name could never be chosen again.
    if (!name || !*name)
        return nullptr;
    return findBuffer(name, create, 0);
}

const char* readFileName(const char* prompt)
{
    const char* defaultName = currentBuffer->fileName[0] ? currentBuffer->fileName : nullptr;
    return readCompleted(prompt, defaultName, COMPLETE_FILE, FILE_NAME_SIZE);
}

// --- search prompt ---------------------------------------------------------

int showSearchPrompt(const char* prompt, const char* pattern, int terminator)
{
    if (!discmd)
        return 0;
    messageWrite("%s", prompt);
    if (*pattern) {
        putMessage('[');
        for (const char* p = pattern; *p; ++p) {
            if (cursorColumn >= 64) {
                putMessage('$');
                break;
            }
            echoVisible((unsigned char)*p, cursorColumn);
        }
        putMessage(']');
    }
    putMessage('<');
    if (terminator == (KEY_CTRL | 'M')) {
        putMessageText("NL");
    } else if (terminator == (KEY_CTRL | '[')) {
        putMessageText("META");
    } else {
        char name[KEY_NAME_SIZE];
        keyName(terminator, name);
        putMessageText(name);
    }
    putMessageText(">: ");
    term.flush();
    return cursorColumn;
}

int echoVisible(int c, int column)
{
    placeCursor(term.lastRow, column);
    echoChar(c);
    term.flush();
    return cursorColumn;
}

} // namespace tovelin
