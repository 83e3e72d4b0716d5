/*
 * Runs real shells and programs and checks what comes back through files and exit statuses. Quoted
 * text goes through printf into a temporary file and is read back byte for byte, so both the text
 * and the file's name pass through the quoting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "terminal/subprocess.h"

namespace tovelin
{
namespace
{

TEST(Subprocess, QuotedTextIsOneShellWordWhateverItHolds)
{
    const char* texts[] = {"plain", "two words", "it's", "$(touch pwned)", "a;b|c&d", "`x`", ""};
    for (const char* text : texts) {
        std::string out = makeTemporaryFile();
        ASSERT_FALSE(out.empty());
        int status = runShellLine("printf %s " + shellQuote(text) + " > " + shellQuote(out));
        EXPECT_EQ(status, 0);
        std::ifstream in(out);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, text);
        unlink(out.c_str());
    }
    // An unquoted $(touch pwned) would have been run by the shell, leaving this file in the
    // working directory.
    EXPECT_NE(access("pwned", F_OK), 0);
}

TEST(Subprocess, TemporaryFilesArePrivateAndInTheNamedDirectory)
{
    // mkdtemp writes over the six X in place, so this must be a writable array.
    char dir[] = "/tmp/tovelin test $dir XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("TMPDIR", dir, 1);
    std::string name = makeTemporaryFile();
    unsetenv("TMPDIR");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(std::string(dir) + "/", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    unlink(name.c_str());
    rmdir(dir);
}

TEST(Subprocess, ProgramsRunWithoutAShell)
{
    EXPECT_EQ(splitWords("  printf  %s\ta  b "),
              (std::vector<std::string>{"printf", "%s", "a", "b"}));
    EXPECT_EQ(runProgram("/bin/sh", {"sh", "-c", "exit 3"}), 3);
    // A program that cannot be started gives -1, apart from exit statuses such as the 3 above.
    EXPECT_EQ(runProgram("/no/such/program", {"x"}), -1);
    EXPECT_EQ(runShellLine("exit 5"), 5);
}

} // namespace
} // namespace tovelin
