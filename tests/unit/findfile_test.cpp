/*
 * Tests the lookup of command files along the home directory, the current directory and DPATH, and
 * the startup code that runs what is found. Each test gets a fresh scratch tree, with HOME
 * pointing into it, DPATH unset and the process moved into work/, so results depend on
 * process-wide state that TearDown must put back. Lookup results are compared as paths relative to
 * the tree; startup results are read from a user variable the executed file sets.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command/startup.h"
#include "core/records.h"
#include "macro/findfile.h"
#include "macro/values.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"

namespace tovelin
{
namespace
{

// A scratch tree: home/, work/ (the current directory), p1/ and p2/ for DPATH.
class FindFileTest : public ::testing::Test
{
  protected:
    std::string root, oldDir, oldHome;
    bool hadHome = false;

    void SetUp() override
    {
        char pattern[] = "/tmp/tovelin-find-XXXXXX";
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // literal.
        root = mkdtemp(pattern);
        // Parents come before children, since mkdir makes one level only. work/sub.rc is a
        // directory named like a command file.
        for (const char* d : {"home", "work", "p1", "p2", "work/sub.rc"})
            mkdir((root + "/" + d).c_str(), 0700);
        char cwd[4096];
        oldDir = getcwd(cwd, sizeof cwd);
        hadHome = getenv("HOME") != nullptr;
        if (hadHome)
            oldHome = getenv("HOME");
        setenv("HOME", (root + "/home").c_str(), 1);
        unsetenv("DPATH");
        ASSERT_EQ(chdir((root + "/work").c_str()), 0);
    }
    void TearDown() override
    {
        // Leave the tree before it is removed.
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        unsetenv("DPATH");
        EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
    void make(const std::string& path) { std::ofstream(root + "/" + path) << "x\n"; }
    // Cuts the root and its slash off a result, so root + "/p1/a.cmd" reads "p1/a.cmd"; a relative
    // result or one outside the tree comes back whole.
    std::string find(const char* name, bool homeFirst, bool current = true)
    {
        const char* path = findFile(name, homeFirst, current);
        if (!path)
            return "(none)";
        std::string p = path;
        return p.rfind(root, 0) == 0 ? p.substr(root.size() + 1) : p;
    }
};

TEST_F(FindFileTest, SearchOrder)
{
    for (const char* f : {"home/a.cmd", "work/a.cmd", "p1/a.cmd", "p2/a.cmd", "p2/b.cmd"})
        make(f);
    // The list starts with an empty entry, and p2 ends in a slash that must not show up doubled in
    // the result.
    setenv("DPATH", (":" + root + "/p1:" + root + "/p2/").c_str(), 1);
    EXPECT_EQ(find("a.cmd", true), "home/a.cmd");
    EXPECT_EQ(find("a.cmd", false), "a.cmd") << "the current directory";
    EXPECT_EQ(find("a.cmd", false, false), "p1/a.cmd");
    EXPECT_EQ(find("b.cmd", true), "p2/b.cmd");
    EXPECT_EQ(find("sub.rc", false), "(none)") << "a directory is not a file";
    EXPECT_EQ(find("missing.cmd", true), "(none)");
    EXPECT_EQ(find("../p2/b.cmd", false), "../p2/b.cmd") << "a name with a slash is tried alone";
    EXPECT_EQ(find("../p2/a.cmd", true, false), "../p2/a.cmd");
    // b.cmd exists only in p2, so finding it here would mean DPATH was searched despite the slash.
    EXPECT_EQ(find("./b.cmd", true), "(none)");
}

TEST_F(FindFileTest, HelpFileIsFoundFromTheSourceTree)
{
    std::string path = find("tovel.hlp", false);
    EXPECT_EQ(path, std::string(TOVELIN_SOURCE_DATA_DIR) + "/tovel.hlp");
}

TEST_F(FindFileTest, StartupFileIsNeverTakenFromTheCurrentDirectory)
{
    // Each command file records that it ran by setting a user variable.
    auto write = [&](const std::string& path, const char* value) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // startupFile reads it.
        std::ofstream(root + "/" + path) << "set %ran " << value << "\n";
    };
    useHeadlessTerminal();
    headlessSetInput("");
    term.open();
    ASSERT_EQ(editorInit("main"), TRUE);
    write("work/tovel.rc", "work");
    EXPECT_EQ(startupFile(""), TRUE) << "nothing found counts as done";
    EXPECT_STREQ(readUserVariable("ran"), "ERROR") << "the current directory's file did not run";

    write("home/tovel.rc", "home");
    EXPECT_EQ(startupFile(""), TRUE);
    EXPECT_STREQ(readUserVariable("ran"), "home");

    write("work/job.cmd", "job");
    write("work/plain", "plain");
    EXPECT_EQ(startupFile("job"), TRUE);
    EXPECT_STREQ(readUserVariable("ran"), "job") << "\".cmd\" is added to a name without \".\"";
    // The dot keeps ".cmd" from being added, and work/plain must not stand in for plain.x, so the
    // variable keeps its last value.
    startupFile("plain.x");
    EXPECT_STREQ(readUserVariable("ran"), "job") << "plain.x is absent";
    editorTeardown();
}

} // namespace
} // namespace tovelin
