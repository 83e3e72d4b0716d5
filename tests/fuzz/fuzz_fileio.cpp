// The file reader and writer on any bytes: a file read into a buffer and
// written back, to a new name or over the file itself, is byte for byte the
// same, whatever its line ends and bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/records.h"
#include "file/files.h"
#include "fuzz_editor.h"

using namespace tovelin;

static std::string directory()
{
    static std::string made;
    if (made.empty()) {
        // In memory where there is such a file system: every save flushes to disk.
        char pattern[] = "/dev/shm/tovelin-fuzz-XXXXXX";
        if (access("/dev/shm", W_OK) != 0)
            memcpy(pattern, "/tmp/tovelin-fuzz-XXXXXX", sizeof "/tmp/tovelin-fuzz-XXXXXX");
        if (!mkdtemp(pattern))
            abort();
        made = pattern;
    }
    return made;
}

static std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string in = directory() + "/in", out = directory() + "/out";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(in, std::ios::binary) << bytes;
    unlink(out.c_str());
    fuzzEditorStart();
    if (readIntoBuffer(in.c_str(), false) != TRUE)
        abort();
    if (writeBuffer(out.c_str(), "w") != TRUE || contents(out) != bytes)
        abort(); // a new file
    if (writeBuffer(out.c_str(), "w") != TRUE || contents(out) != bytes)
        abort(); // the safe save over an existing file
    fuzzEditorEnd();
    return 0;
}
