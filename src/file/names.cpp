#include "file/names.h"

#include <cstring>

#include "core/buffer.h"
#include "core/records.h"

namespace tovelin
{

int bufferNameFromFile(char* name, const char* fileName)
{
    const char* slash = strrchr(fileName, '/');
    const char* base = slash ? slash + 1 : fileName;
    copyBounded(name, base, BUFFER_NAME_SIZE - 1);
    return (int)(base - fileName);
}

// main.c becomes main.c0, then main.c1 ... main.c8, then main.c80.
void makeUniqueBufferName(char* name)
{
    // Bounded: a 31-character name cannot grow, and its last digit can only cycle.
    for (int round = 0; round < 1000 && findBuffer(name, false, 0); ++round) {
        size_t length = strlen(name);
        if (length == 0 || name[length - 1] < '0' || name[length - 1] > '8') {
            if (length >= (size_t)BUFFER_NAME_SIZE - 1)
                --length; // a full-length name gives up its last character for the digit
            name[length] = '0';
            name[length + 1] = '\0';
        } else {
            ++name[length - 1];
        }
    }
}

} // namespace tovelin
