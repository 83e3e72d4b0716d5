// The listings of the macro language: every $ variable and user variable with
// its value, and every function name, shown with showList.
#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/line.h"
#include "display/message.h"
#include "macro/exec.h"
#include "macro/functions.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "view/buffer_commands.h"
#include "view/popup.h"

namespace tovelin
{

constexpr size_t LISTING_LINE_LIMIT = 255;

// The listing buffer, found or made and emptied; null after the message when that fails.
static Buffer* listingBuffer(const char* name, const char* failure)
{
    Buffer* b = findBuffer(name, true, BUFFER_INVISIBLE);
    if (!b || clearBuffer(b) != TRUE) {
        messageWrite("%s", failure);
        return nullptr;
    }
    return b;
}

static bool addEntry(Buffer* b, char sigil, const char* name, const char* value)
{
    std::string line(1, sigil);
    line += name;
    if (value) {
        if (line.size() < 14)
            line.resize(14, ' ');
        line += value;
    }
    if (line.size() > LISTING_LINE_LIMIT)
        line.resize(LISTING_LINE_LIMIT);
    return lineAppend(b, line.data(), (int32_t)line.size()) == TRUE;
}

static int showListing(Buffer* b)
{
    int status = showList(b);
    messageErase();
    return status;
}

// A user variable that exists without a value is listed as it reads: "ERROR".
int describeVariables(int, int)
{
    Buffer* b = listingBuffer("Variable list", "Can not display variable list");
    if (!b)
        return FALSE;
    messageWrite("[Building variable list]");
    for (int i = 0; i < environmentCount; ++i)
        if (!addEntry(b, '$', environmentTable[i].name, readEnvironmentValue(i)))
            return FALSE;
    if (lineAppend(b, "") != TRUE)
        return FALSE;
    for (const UserVariable& v : userVariables) {
        if (!v.name[0])
            break;
        if (!addEntry(b, '%', v.name, v.value ? v.value : "ERROR"))
            return FALSE;
    }
    return showListing(b);
}

int describeFunctions(int, int)
{
    Buffer* b = listingBuffer("Function list", "Can not display function list");
    if (!b)
        return FALSE;
    messageWrite("[Building function list]");
    for (int i = 0; i < functionCount; ++i)
        if (!addEntry(b, '&', functionTable[i].name, nullptr))
            return FALSE;
    if (lineAppend(b, "") != TRUE)
        return FALSE;
    return showListing(b);
}

} // namespace tovelin
