/*
 * Checks that the save file written for a changed buffer is byte for byte what an ordinary save
 * produces. For each combination of line ends, encryption and missing final line end, the same
 * buffer goes through writeBuffer into one file and through writeSaveFiles into another, and the
 * two are compared. The files live in a temporary directory made in SetUp and removed in TearDown.
 */
#include "file/save_files.h"
#include "terminal/signals.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/line.h"
#include "editor_fixture.h"
#include "file/crypt.h"
#include "file/files.h"

namespace tovelin
{
namespace
{

class SaveFilesTest : public EditorTest
{
  protected:
    std::string dir;

    void SetUp() override
    {
        EditorTest::SetUp();
        // A writable array, because mkdtemp puts the final name in place of the Xs.
        char pattern[] = "/tmp/tovelin-signals-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    static std::string get(const std::string& file)
    {
        // Binary mode keeps CR LF and enciphered bytes as they are. A file that cannot be opened
        // reads as empty, so a missing save file fails the comparison.
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void changedBufferOf(const std::string& name, const std::string& text)
    {
        setText(text);
        copyBounded(currentBuffer->fileName, (dir + "/" + name).c_str(), FILE_NAME_SIZE - 1);
        currentBuffer->flags |= BUFFER_CHANGED;
    }
};

// The save file holds what saving the buffer would have written, so that it can
// take the file's place as it is.
TEST_F(SaveFilesTest, SaveFileIsWhatASaveWouldWrite)
{
    const struct {
        const char* what;
        bool crlf;
        const char* key;
        bool unterminated;
    } cases[] = {
        {"plain", false, "", false},
        {"CR LF", true, "", false},
        {"enciphered", false, "sesame", false},
        {"enciphered CR LF", true, "sesame", false},
        {"no final line end", false, "", true},
    };
    for (const auto& c : cases) {
        changedBufferOf("f", "first line\n\tsecond, with a tab\nthird");
        currentBuffer->crlf = c.crlf;
        currentBuffer->unterminated = c.unterminated;
        if (*c.key) {
            currentBuffer->modes |= MODE_CRYPT;
            storeCryptKey(currentBuffer, c.key);
        }
        ASSERT_EQ(writeBuffer((dir + "/written").c_str(), "w"), TRUE) << c.what;
        EXPECT_EQ(writeSaveFiles(), 0) << c.what;
        EXPECT_EQ(get(dir + "/f.save"), get(dir + "/written")) << c.what;
        // Removed so that the next case cannot pass on this case's file. The mode and key are
        // undone too, since the cases without a key do not reset them.
        unlink((dir + "/f.save").c_str());
        currentBuffer->modes &= (uint16_t)~MODE_CRYPT;
        currentBuffer->cryptKey[0] = '\0';
    }
}

} // namespace
} // namespace tovelin
