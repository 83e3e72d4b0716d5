/*
 * Tests the line-by-line file layer beneath the buffers: what bytes it delivers and writes, and
 * which status it returns on missing files, lack of memory and failed writes. Each test works in
 * its own temporary directory, where put and get go around the layer with plain streams, so that
 * readAll and writeAll are checked against independent bytes. The layer keeps one open file and
 * its line ends, cipher and failure counters in global state, so every use runs as open, lines,
 * close.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "file/crypt.h"
#include "file/fileio.h"

namespace tovelin
{
namespace
{

class FileLayerTest : public EditorTest
{
  protected:
    std::string dir;

    void SetUp() override
    {
        EditorTest::SetUp();
        char pattern[] = "/tmp/tovelin-fileio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        fileLayerTeardown();
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        EditorTest::TearDown();
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    void put(const char* name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the layer opens it.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every line of a file, as the layer delivers them.
    std::vector<std::string> readAll(const char* name, FileStatus* last = nullptr)
    {
        std::vector<std::string> lines;
        EXPECT_EQ(fileOpenRead(path(name).c_str()), FILE_OK);
        int32_t length;
        FileStatus s;
        // Any status but FILE_OK ends the loop, and the caller gets it through last to tell a
        // normal end from an error. The file stays open, so that questions about the whole file
        // can still be asked.
        while ((s = fileReadLine(length)) == FILE_OK) {
            EXPECT_EQ(fileLineText()[length], '\0') << "a NUL follows every line";
            lines.emplace_back(reinterpret_cast<const char*>(fileLineText()), (size_t)length);
        }
        if (last)
            *last = s;
        return lines;
    }
    // A failed ASSERT returns only from this helper; the calling test goes on and then compares
    // whatever was written.
    void writeAll(const char* name, const std::vector<std::string>& lines, bool crlf,
                  const char* mode = "w")
    {
        ASSERT_EQ(fileOpenWrite(path(name).c_str(), mode, crlf), FILE_OK);
        for (const std::string& line : lines)
            ASSERT_EQ(fileWriteLine(reinterpret_cast<const unsigned char*>(line.data()),
                                    (int32_t)line.size()),
                      FILE_OK);
        ASSERT_EQ(fileClose(), FILE_OK);
    }
};

TEST_F(FileLayerTest, LinesKeepEveryByteAndTheLineEndsAreJudgedOverTheWholeFile)
{
    using V = std::vector<std::string>;
    // A '\r' before '\n' stays in the line, as a reader can't know until the end whether the whole
    // file uses CR LF. A last line without an end does not count against it: "a\r\nb" is judged
    // true, while "a\r\nb\n" has one bare '\n' and is false. With no line end at all, as in
    // "last", the answer is false.
    const struct {
        std::string bytes;
        V lines;
        bool allCrLf;
    } cases[] = {
        {"a\r\nb\r\n", V{"a\r", "b\r"}, true},
        {"a\r\nb", V{"a\r", "b"}, true},
        {"a\r\nb\n", V{"a\r", "b"}, false},
        {"x\ry\n", V{"x\ry"}, false},
        {"a\r\r\n", V{"a\r\r"}, true},
        {std::string("n\0u\x1al\n\x1a", 7), V{std::string("n\0u\x1al", 5), "\x1a"}, false},
        {"", V{}, false},
        {"\n\n", V{"", ""}, false},
        {"last", V{"last"}, false},
    };
    for (const auto& c : cases) {
        put("f", c.bytes);
        FileStatus last;
        EXPECT_EQ(readAll("f", &last), c.lines) << testing::PrintToString(c.bytes);
        EXPECT_EQ(last, FILE_END);
        EXPECT_EQ(fileAllLinesEndCrLf(), c.allCrLf) << testing::PrintToString(c.bytes);
        fileClose();
    }
}

TEST_F(FileLayerTest, LinesAcrossBlocksAndLongerThanABlockReadWhole)
{
    std::string big(3 << 20, 'x');
    // Marks at a step of 4099 bytes fall at shifting places within power-of-two blocks, so a lost,
    // doubled or swapped block changes the comparison.
    for (size_t i = 0; i < big.size(); i += 4099)
        big[i] = (char)('a' + i % 26);
    std::vector<std::string> lines;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back(std::string((size_t)(i % 97), (char)('A' + i % 26)));
        if (i == 12345)
            lines.push_back(big);
    }
    for (const auto& line : lines)
        bytes += line + "\n";
    put("f", bytes);
    EXPECT_EQ(readAll("f"), lines);
}

TEST_F(FileLayerTest, NoMemoryForTheLineBufferEndsTheRead)
{
    // A line longer than a read block is gathered in the growing line buffer.
    put("g", "first\n" + std::string(300000, 'z') + "\n");
    ASSERT_EQ(fileOpenRead(path("g").c_str()), FILE_OK);
    int32_t length;
    ASSERT_EQ(fileReadLine(length), FILE_OK);
    // Makes the next growth of the line buffer fail. The short first line was read before this,
    // which shows that reading works until the long line needs more room.
    lineBufferAllocFailures = 1;
    EXPECT_EQ(fileReadLine(length), FILE_NO_MEMORY);
    EXPECT_EQ(fileClose(), FILE_OK);
}

TEST_F(FileLayerTest, MissingFileAndDirectoryAreTold)
{
    EXPECT_EQ(fileOpenRead(path("nothing").c_str()), FILE_NOT_FOUND);
    EXPECT_EQ(fileOpenRead(dir.c_str()), FILE_ERROR);
    EXPECT_FALSE(fileExists(path("nothing").c_str()));
    put("f", "x");
    EXPECT_TRUE(fileExists(path("f").c_str()));
}

TEST_F(FileLayerTest, LineEndsWritten)
{
    // A set lineTerminator wins over crlf: "\n" with crlf true still writes "a\nb\n". Only without
    // one does crlf choose between "\n" and "\r\n". Mode "a" keeps the old line in front.
    const struct {
        const char* terminator;
        bool crlf;
        const char* mode;
        std::string expected;
    } cases[] = {
        {"", false, "w", "a\nb\n"},   {"", true, "w", "a\r\nb\r\n"},   {"\n", true, "w", "a\nb\n"},
        {"\r", false, "w", "a\rb\r"}, {"", false, "a", "old\na\nb\n"},
    };
    for (const auto& c : cases) {
        put("out", "old\n");
        copyBounded(lineTerminator, c.terminator, LINE_TERMINATOR_SIZE - 1);
        writeAll("out", {"a", "b"}, c.crlf, c.mode);
        EXPECT_EQ(get("out"), c.expected) << c.terminator << " " << c.crlf << " " << c.mode;
    }
}

TEST_F(FileLayerTest, EncipheredFileReadsBackAndKeepsItsLineStructure)
{
    const std::vector<std::string> lines = {"Attack at dawn", "\tthe tab stays", "", "~ end ~"};
    cryptActive = true;
    cryptRestart();
    writeAll("secret", lines, false);
    std::string bytes = get("secret");
    EXPECT_EQ(bytes.find("dawn"), std::string::npos);
    // The sizes are those of the four lines, each with its '\n', 39 bytes in all, so the cipher
    // adds nothing. The second line starts at 15 with its tab unchanged, and the '\n' at 30 is the
    // empty third line.
    EXPECT_EQ(bytes.size(), 14 + 1 + 14 + 1 + 1 + 7 + 1u);
    EXPECT_EQ(bytes[15], '\t');
    EXPECT_EQ(bytes[30], '\n');
    cryptRestart();
    EXPECT_EQ(readAll("secret"), lines);
}

TEST_F(FileLayerTest, FailedWritesAreErrors)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(fileOpenWrite("/dev/full", "w", false), FILE_OK);
    std::string line(1 << 20, 'q');
    FileStatus s = FILE_OK;
    // Output may be buffered, so the error can show up later than the first write. Lines of one
    // megabyte, at most three, force it out, and the close must report the failure too.
    for (int i = 0; i < 3 && s == FILE_OK; ++i)
        s = fileWriteLine(reinterpret_cast<const unsigned char*>(line.data()),
                          (int32_t)line.size());
    EXPECT_EQ(s, FILE_ERROR);
    EXPECT_EQ(fileClose(), FILE_ERROR);
    EXPECT_EQ(fileOpenWrite((dir + "/no/such/dir").c_str(), "w", false), FILE_ERROR);
}

} // namespace
} // namespace tovelin
