// The bytes of a journal of unsaved changes: a header saying whose it is and
// what text the changes start from, then batches of change records, each
// batch with its length and a checksum so that a batch cut short or spoiled
// by a crash is seen and left out. Pure: no files, no buffers.
#pragma once

#include <cstdint>
#include <string>

namespace tovelin
{

// What a journal begins with.
struct JournalHeader {
    long pid = 0;
    std::string boot;           // the system's boot id: a journal of an earlier boot has no owner
    long long processStart = 0; // the owner's start, in clock ticks after boot
    long long started = 0;      // when the journal began, in seconds since 1970
    std::string subject;        // "f" and a file's absolute path, or "b" and a buffer's name
    bool hasBase = false;       // for a file: the file as last read or written
    long long baseSize = -1, baseSeconds = 0, baseNanoseconds = 0;
    uint64_t baseHash = 0; // textHash of the file's text
    bool hasText = false;  // the text the changes start from is in the journal
    std::string text;      // lines each ended by '\n'
};

// A journal read back: its header and the changes of its whole batches.
struct ParsedJournal {
    JournalHeader header;
    std::string records;
    int64_t changes = 0;
};

void putVarint(std::string& out, uint64_t v);
bool getVarint(const char*& p, const char* end, uint64_t& v);

// A change record: at line (1 the first) and offset, `removed` characters out
// and `added` in; a line break is one character, '\n'.
void appendChange(std::string& out, int64_t line, int32_t offset, int64_t removed,
                  const char* added, int64_t addedLength);
// A copy record: at line and offset, a copy of the `length` characters that
// start at fromLine and fromOffset is put in (a yank repeated, after its
// first copy). It begins with a line of 0, which no change record has.
void appendCopy(std::string& out, int64_t line, int32_t offset, int64_t fromLine,
                int32_t fromOffset, int64_t length);

std::string journalHeaderBytes(const JournalHeader& header);
// One batch around `records`, to append to a journal: its head (the mark and
// the length), the records, and its tail (the checksum).
std::string journalBatch(const std::string& records);
std::string journalBatchHead(size_t length);
std::string journalBatchTail(const std::string& records);
// False when the bytes do not begin with a whole header; batches after the
// last whole and sound one are left out.
bool parseJournal(const std::string& bytes, ParsedJournal& out);

// Makes the changes of `records` on `text` in order; false when one does not
// fit the text (a place past a line's end, or text removed past the end).
bool replayChanges(const std::string& records, std::string& text);

// What identifies a text besides its file's stamp: its size and its first 64 KB.
uint64_t textHash(const char* start, size_t available, int64_t size);

std::string encodeJournalName(const std::string& s);
std::string decodeJournalName(const std::string& s);

} // namespace tovelin
