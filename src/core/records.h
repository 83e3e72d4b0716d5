// The four records the editor rests on (Line, Buffer, Window, Screen), their
// bit sets, and the few globals naming what is current. The operations that
// create, link and free the records live with the lines, buffers and views.
#pragma once

#include <cstdint>

namespace tovelin
{

constexpr int TRUE = 1;
constexpr int FALSE = 0;
constexpr int ABORT = 2;

constexpr int MARK_COUNT = 16;
constexpr int FILE_NAME_SIZE = 256;
constexpr int BUFFER_NAME_SIZE = 32;
constexpr int CRYPT_KEY_SIZE = 128;

// Every command takes (f, n) and returns TRUE, FALSE or ABORT.
using CommandFunction = int (*)(int f, int n);

// Whether AddressSanitizer watches this build; g++ and clang say it apart.
#if defined(__SANITIZE_ADDRESS__)
#define TOVELIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVELIN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TOVELIN_ADDRESS_SANITIZER
#define TOVELIN_ADDRESS_SANITIZER 0
#endif

struct Line;

#if TOVELIN_ADDRESS_SANITIZER
// The leak checker finds a line only through a whole pointer at an 8-byte
// boundary, so the sanitizer build links lines by plain pointers.
using LineLink = Line*;
#else
// A link to a line in six bytes: a Linux process's addresses lie below 2^48
// (the line allocator refuses any other), and a big file has millions of
// lines, each holding two links.
struct __attribute__((packed)) LineLink {
    unsigned char bytes[6];

    LineLink() = default;
    LineLink(Line* line) { *this = line; }
    LineLink& operator=(Line* line)
    {
        auto address = reinterpret_cast<uintptr_t>(line);
        auto low = (uint32_t)address;
        auto high = (uint16_t)(address >> 32);
        __builtin_memcpy(bytes, &low, sizeof low);
        __builtin_memcpy(bytes + sizeof low, &high, sizeof high);
        return *this;
    }
    // In two loads and no trip through memory: a pointer chased from line to
    // line is on the critical path of every scan.
    operator Line*() const
    {
        uint32_t low;
        uint16_t high;
        __builtin_memcpy(&low, bytes, sizeof low);
        __builtin_memcpy(&high, bytes + sizeof low, sizeof high);
        return reinterpret_cast<Line*>((uintptr_t)high << 32 | low);
    }
    Line* operator->() const { return *this; }
};
#endif

// One line of text; a buffer's lines form a ring through its header line.
// Lines read from files lie packed end to end, so the record asks for no
// alignment at all. What the text area can hold is the allocator's to know
// (lineCapacity).
struct __attribute__((packed)) Line {
    LineLink next;
    LineLink prev;
    int32_t used; // characters in use
    unsigned char text[];
};
#if !TOVELIN_ADDRESS_SANITIZER
static_assert(sizeof(Line) == 16, "a line's record is two six-byte links and its count");
#endif

// Mode bits of a buffer and of globalModes, in mode-name table order.
enum : uint16_t {
    MODE_WRAP = 0x0001,
    MODE_CMODE = 0x0002,
    MODE_SPELL = 0x0004,
    MODE_EXACT = 0x0008,
    MODE_VIEW = 0x0010,
    MODE_OVER = 0x0020,
    MODE_MAGIC = 0x0040,
    MODE_CRYPT = 0x0080,
    MODE_ASAVE = 0x0100,
    MODE_REP = 0x0200,
};
constexpr int MODE_COUNT = 10;
extern const char* const modeNames[MODE_COUNT];
extern const char modeLetters[MODE_COUNT + 1];

enum : uint8_t {
    BUFFER_INVISIBLE = 0x01,
    BUFFER_CHANGED = 0x02,
    BUFFER_TRUNCATED = 0x04,
    BUFFER_NARROWED = 0x08,
    BUFFER_OWN_FILE = 0x10, // a file the editor read for itself (help, command files)
};

// What the next redisplay of a window must redraw.
enum : uint8_t {
    WINDOW_FORCE = 0x01,
    WINDOW_MOVE = 0x02,
    WINDOW_EDIT = 0x04,
    WINDOW_HARD = 0x08,
    WINDOW_MODE = 0x10,
    WINDOW_COLOR = 0x20,
};

struct UndoLog;

// A file as the editor last read or wrote it; all zero when not known.
struct FileStamp {
    int64_t seconds; // modification time
    int64_t nanoseconds;
    int64_t size;
    uint64_t inode;
    uint64_t device;
};

// A text buffer: its ring of lines and, while no window shows it, the parked dot and marks.
struct Buffer {
    Buffer* next;
    Line* dotLine;
    int32_t dotOffset;
    Line* markLines[MARK_COUNT];
    int32_t markOffsets[MARK_COUNT];
    int32_t firstColumn;
    Line* headerLine;
    Line* narrowTop;     // first line hidden above a narrowed region
    Line* narrowBottom;  // first line hidden below a narrowed region
    uint8_t active;      // 0 while the file in fileName is still to be read, 2 while it is
    int32_t windowCount; // windows showing it, on every screen (screens are not limited)
    uint8_t execCount;   // runs of this buffer as a macro now in progress
    uint8_t hookCount;   // hooks now running for it: its file's read or write, a switch to it
    uint8_t flags;
    uint16_t modes;
    uint8_t crlf;         // its file's lines end with CR LF, and are written so
    uint8_t unterminated; // its file's last line had no line end, and is written so
    FileStamp stamp;      // its file when last read or written
    char fileName[FILE_NAME_SIZE];
    char bufferName[BUFFER_NAME_SIZE];
    char cryptKey[CRYPT_KEY_SIZE];
    UndoLog* undo; // the history of its text, made at the first change
};

// A view of one buffer inside one screen, with its own dot and marks.
struct Window {
    Window* next;
    Buffer* buffer;
    Line* topLine;
    Line* dotLine;
    int32_t dotOffset;
    Line* markLines[MARK_COUNT];
    int32_t markOffsets[MARK_COUNT];
    uint8_t topRow;
    uint8_t rows; // text rows, not counting the mode line below them
    int8_t
        forceRow; // row for dot at the next forced reframe: 0 centre, >0 from top, <0 from bottom
    uint8_t flags;
    uint8_t foreground;
    uint8_t background;
    int32_t firstColumn; // first text column shown
};

// A named arrangement of windows; the head of the screen list is the one shown.
struct Screen {
    Screen* next;
    Window* firstWindow;
    Window* currentWindow;
    char* name;
    int16_t rowOrigin;
    int16_t columnOrigin;
    int16_t rows;    // the terminal's lastRow when last shown
    int16_t columns; // the terminal's columns when last shown
};

// The lists of buffers, screens and windows, the current ones, and the global modes and colours.
struct RecordState {
    Buffer* firstBuffer = nullptr;
    Buffer* currentBuffer = nullptr;
    Window* currentWindow = nullptr;
    Window* firstWindow = nullptr;
    Screen* firstScreen = nullptr;
    Buffer* bufferListBuffer = nullptr;
    Buffer* screenListBuffer = nullptr;
    uint16_t globalModes = 0;
    int globalForeground = 7;
    int globalBackground = 0;
    bool operator==(const RecordState&) const = default;
};
extern RecordState recordState;

inline Buffer*& firstBuffer = recordState.firstBuffer;
inline Buffer*& currentBuffer = recordState.currentBuffer;
inline Window*& currentWindow = recordState.currentWindow;
inline Window*& firstWindow = recordState.firstWindow;
inline Screen*& firstScreen = recordState.firstScreen;
inline Buffer*& bufferListBuffer = recordState.bufferListBuffer;
inline Buffer*& screenListBuffer = recordState.screenListBuffer;
inline uint16_t& globalModes = recordState.globalModes;
inline int& globalForeground = recordState.globalForeground;
inline int& globalBackground = recordState.globalBackground;

// Calls fn(window) for every window of every screen.
template <typename Fn> void forEachWindow(Fn fn)
{
    for (Screen* s = firstScreen; s; s = s->next)
        for (Window* w = s->firstWindow; w; w = w->next)
            fn(w);
}

// Bounded copy: at most n characters, always terminated (dest holds n + 1 bytes).
void copyBounded(char* dest, const char* src, int n);

} // namespace tovelin
