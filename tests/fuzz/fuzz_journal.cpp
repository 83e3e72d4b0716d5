// The journal reader on any bytes: read back as a journal, and as the change
// records of one sound batch replayed on a text, they make no fault, and a
// replay that fits gives whole lines. The first byte says how many of the
// next bytes are the text the changes start from; the rest are the records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file/journal_format.h"

using namespace tovelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ParsedJournal parsed;
    if (parseJournal(bytes, parsed)) {
        std::string text = parsed.header.text;
        if (replayChanges(parsed.records, text, 1 << 20) && !text.empty() && text.back() != '\n')
            abort();
    }
    if (size < 1)
        return 0;
    JournalHeader h;
    h.subject = "bfuzz";
    h.hasText = true;
    size_t textSize = data[0] < size - 1 ? data[0] : size - 1;
    h.text = bytes.substr(1, textSize);
    if (!h.text.empty() && h.text.back() != '\n')
        h.text += '\n';
    std::string records = bytes.substr(1 + textSize);
    if (!parseJournal(journalHeaderBytes(h) + journalBatch(records), parsed) ||
        parsed.header.text != h.text)
        abort();
    std::string text = parsed.header.text;
    if (replayChanges(parsed.records, text, 1 << 20) && !text.empty() && text.back() != '\n')
        abort();
    return 0;
}
