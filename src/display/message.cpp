#include "display/message.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace tovelin
{

MessageState messageState;
static int& lastMessageLength = messageState.lastMessageLength;

// The first bytes of a UTF-8 character written to the message line, until it is whole.
static unsigned char (&pending)[4] = messageState.pending;
static int& pendingLength = messageState.pendingLength;

static void record(int c)
{
    if (c == 8) {
        if (lastMessageLength > 0)
            lastMessage[--lastMessageLength] = '\0';
    } else if (lastMessageLength < LAST_MESSAGE_SIZE - 1) {
        lastMessage[lastMessageLength++] = (char)c;
        lastMessage[lastMessageLength] = '\0';
    }
}

void messageChar(int c)
{
    if (cursorColumn + 1 < term.columns)
        term.putChar(c);
    record(c);
}

// Bytes the UTF-8 sequence that lead byte b starts takes (1 when b starts none).
static int sequenceLength(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

// Shows the pending bytes: as their character when they form one, else "?" each.
static void showPending()
{
    Decoded d = decodeUtf8(pending, pendingLength);
    int count = d.code >= 0 && d.length == pendingLength ? 1 : pendingLength;
    for (int k = 0; k < count; ++k) {
        Glyph g = count == 1 ? (Glyph)d.code : (Glyph)'?';
        int width = glyphWidth(g);
        if (cursorColumn + width < term.columns)
            term.putChar((int)g);
        cursorColumn += width;
    }
    pendingLength = 0;
}

// Writes one byte of message text and advances the message-line cursor; in
// UTF-8 mode the bytes of a character go out together as that character.
static void emit(int c)
{
    c &= 0xFF;
    if (pendingLength > 0 && (c & 0xC0) != 0x80)
        showPending(); // a sequence cut short
    if (!utf8 || c < 0x80) {
        messageChar(c);
        ++cursorColumn;
        return;
    }
    record(c);
    pending[pendingLength++] = (unsigned char)c;
    if (pendingLength >= sequenceLength(pending[0]))
        showPending();
}

void messagePut(int c)
{
    emit(c);
}

// Writes the digits of |value| in the given base, with a leading "-" when negative.
static void emitNumber(int32_t value, int base)
{
    static const char digits[] = "0123456789ABCDEF";
    char text[40];
    int count = 0;
    int64_t v = value;
    if (v < 0) {
        emit('-');
        v = -v;
    }
    do {
        text[count++] = digits[v % base];
        v /= base;
    } while (v != 0);
    while (count > 0)
        emit(text[--count]);
}

static void emitFixed(int32_t v)
{
    emitNumber(v / 100, 10);
    emit('.');
    int cents = v % 100;
    if (cents < 0)
        cents = -cents;
    emit('0' + cents / 10);
    emit('0' + cents % 10);
}

static void messageWriteList(const char* format, va_list args)
{
    if (!discmd)
        return;
    term.setForeground(globalForeground);
    term.setBackground(globalBackground);
    placeCursor(term.lastRow, 0);
    lastMessageLength = 0;
    lastMessage[0] = '\0';
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            emit((unsigned char)*p);
            continue;
        }
        char directive = *++p;
        if (directive == '\0')
            break;
        switch (directive) {
        case 'd':
            emitNumber((int16_t)va_arg(args, int), 10);
            break;
        case 'o':
            emitNumber((int16_t)va_arg(args, int), 8);
            break;
        case 'x':
            emitNumber((int16_t)va_arg(args, int), 16);
            break;
        case 'D':
            emitNumber(va_arg(args, int32_t), 10);
            break;
        case 'f':
            emitFixed(va_arg(args, int32_t));
            break;
        case 's':
            for (const char* s = va_arg(args, const char*); s && *s; ++s)
                emit((unsigned char)*s);
            break;
        default:
            emit((unsigned char)directive);
        }
    }
    if (pendingLength > 0)
        showPending();
    term.eraseToEndOfLine();
    term.flush();
    messagePresent = true;
    if (messageListener)
        messageListener(lastMessage);
}

// Writes a formatted message: %d %o %x take 16-bit ints, %D a long, %f a long in hundredths, %s
// text.
void messageWrite(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    messageWriteList(format, args);
    va_end(args);
}

void messageForce(const char* text)
{
    int saved = discmd;
    discmd = 1;
    messageWrite(text);
    discmd = saved;
}

void messageErase()
{
    placeCursor(term.lastRow, 0);
    if (!discmd)
        return;
    term.setForeground(globalForeground);
    term.setBackground(globalBackground);
    term.eraseToEndOfLine();
    term.flush();
    messagePresent = false;
}

void messageEraseForced()
{
    int saved = discmd;
    discmd = 1;
    messageErase();
    discmd = saved;
}

} // namespace tovelin
