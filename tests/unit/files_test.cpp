/*
 * Checks reading, saving and locking of whole files against a real directory, comparing the bytes
 * on disk, the buffer's text, the flags and the messages shown. A test puts files in place, calls
 * readIntoBuffer, writeBuffer or releaseFileLocks, and then looks at what is left in the
 * directory. Messages arrive through a static listener, which has to be set again after keys are
 * fed. Cases that depend on permissions run as an ordinary user, and those that could block run in
 * a child process. Several tests change limits, environment variables or the effective user, which
 * belong to the whole process.
 */
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/hooks.h"
#include "core/line.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "file/files.h"
#include "file/lock.h"

namespace tovelin
{
namespace
{

class FilesTest : public EditorTest
{
  protected:
    std::string dir;
    std::vector<std::string> messages;
    // The listener lambda captures nothing, so it finds the running test through this pointer. It
    // must be set before listen().
    static FilesTest* self;

    void SetUp() override
    {
        // The base SetUp feeds empty input, which stops the message listener, so listen() can only
        // come after it.
        EditorTest::SetUp();
        char pattern[] = "/tmp/tovelin-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        self = this;
        listen();
    }
    static void listen()
    {
        messageListener = [](const char* text) { self->messages.emplace_back(text); };
    }
    // Keys for the prompts to come; feeding input stops the message listener, so listen again.
    void type(const std::string& keys)
    {
        feed(keys);
        listen();
    }
    void TearDown() override
    {
        // The listener goes first, so that messages shown while the editor is taken down are no
        // longer added to this test.
        messageListener = nullptr;
        EditorTest::TearDown();
        // Tests leave directories at mode 0555, which an ordinary user's rm could not empty, so
        // the owner's rights are restored first.
        std::string command = "chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Takes a full path, unlike put, because the round trip over the system's headers also reads
    // files outside the test directory.
    static std::string get(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Compares whole messages and searches all that were heard, since the one looked for may have
    // been followed by others.
    bool saw(const std::string& message) const
    {
        for (const auto& m : messages)
            if (m == message)
                return true;
        return false;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.emplace_back(e->d_name);
        closedir(d);
        // readdir gives names in no set order, so they are sorted to compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs fn with the permissions of an ordinary user, also when the tests run as root.
    // Runs fn in a child process: "passed", "failed", or "hung" when it takes over five seconds.
    static std::string inChild(const std::function<bool()>& fn)
    {
        pid_t child = fork();
        // The child works on a copy of the editor, so only its exit status gets back to the
        // parent. _exit skips the exit handlers; a plain exit would run the one that removes the
        // state directory the parent still uses.
        if (child == 0)
            _exit(fn() ? 0 : 1);
        int status = -1;
        // 500 polls with 10 ms between them make the five seconds. WNOHANG makes waitpid return at
        // once while the child still runs.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(child, &status, WNOHANG) == child)
                return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "passed" : "failed";
            usleep(10000);
        }
        kill(child, SIGKILL);
        // Collects the killed child, so that no zombie is left behind.
        waitpid(child, &status, 0);
        return "hung";
    }
    // Only the effective user changes; the real one stays root, which is what allows seteuid(0)
    // afterwards. An ASSERT that fails inside fn returns from fn alone, so root is still restored.
    static void asOrdinaryUser(const std::function<void()>& fn)
    {
        bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(seteuid(65534), 0);
        }
        fn();
        if (root) {
            ASSERT_EQ(seteuid(0), 0);
        }
    }
};
FilesTest* FilesTest::self = nullptr;

// Every header of the system, read and written to a new name, comes back byte for byte.
TEST_F(FilesTest, HeadersRoundTripByteForByte)
{
    std::vector<std::string> files;
    std::function<void(const std::string&)> walk = [&](const std::string& d) {
        DIR* handle = opendir(d.c_str());
        if (!handle)
            return;
        while (dirent* e = readdir(handle)) {
            std::string p = d + "/" + e->d_name;
            // lstat does not follow links, so a symbolic link counts as neither directory nor file
            // here, and the walk cannot run in circles.
            struct stat st;
            if (e->d_name[0] == '.' || lstat(p.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                walk(p);
            else if (S_ISREG(st.st_mode))
                files.push_back(p);
        }
        closedir(handle);
    };
    walk("/usr/include/linux");
    if (files.empty())
        GTEST_SKIP() << "no /usr/include/linux";
    std::string out = path("copy");
    for (const std::string& file : files) {
        ASSERT_EQ(readIntoBuffer(file.c_str(), false), TRUE) << file;
        // Removes the last copy so that each save creates its file, rather than replacing an
        // existing one.
        unlink(out.c_str());
        ASSERT_EQ(writeBuffer(out.c_str(), "w"), TRUE) << file;
        ASSERT_EQ(get(out), get(file)) << file;
    }
}

TEST_F(FilesTest, LineEndsAndOddBytesComeBackUnchanged)
{
    // When every ended line has CR LF, the '\r' leaves the text and comes back on saving. One bare
    // '\n' turns that off: "one\r\ntwo\n" keeps its '\r' as text. In "one\r\ntwo\r" the last '\r'
    // ends no line, so it stays as a character. Whether the last line had an end is remembered
    // too, as "no end" is written without one.
    const struct {
        std::string bytes;
        std::string text; // as the buffer holds it
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo"},
        {"one\r\ntwo", "one\ntwo"},
        {"one\r\ntwo\r", "one\ntwo\r"},
        {"one\r\ntwo\n", "one\r\ntwo"},
        {"x\ry\n", "x\ry"},
        {std::string("n\0ul\x1az\n\x1a\n", 9), std::string("n\0ul\x1az\n\x1a", 8)},
        {"no end", "no end"},
        {"", ""},
    };
    for (const auto& c : cases) {
        put("in", c.bytes);
        readIntoBuffer(path("in").c_str(), false);
        EXPECT_EQ(text(), c.text) << testing::PrintToString(c.bytes);
        ASSERT_EQ(writeBuffer(path("out").c_str(), "w"), TRUE);
        EXPECT_EQ(get(path("out")), c.bytes) << testing::PrintToString(c.bytes);
    }
    // Lines added after a last line without an end: the new last line has none.
    put("in", "no end");
    readIntoBuffer(path("in").c_str(), false);
    ASSERT_EQ(insertFromFile(path("in").c_str()), TRUE);
    ASSERT_EQ(writeBuffer(path("out").c_str(), "w"), TRUE);
    EXPECT_EQ(get(path("out")), "no end\nno end");
}

TEST_F(FilesTest, OneMegabyteLineReadsEditsAndSavesWhole)
{
    std::string line;
    // Numbered words make each stretch of the line different, so a piece lost or moved in reading
    // or saving would show. The loop overshoots a little and resize cuts the line to 1048576
    // bytes.
    for (int i = 0; line.size() < (1u << 20); ++i)
        line += "word" + std::to_string(i) + " ";
    line.resize(1u << 20);
    put("long", line + "\n");
    ASSERT_EQ(readIntoBuffer(path("long").c_str(), false), TRUE);
    EXPECT_STREQ(lastMessage, "[Read 1 line]");
    ASSERT_EQ(lineAt(0)->used, 1 << 20);
    // Inserts at 524288, the middle of the line, so the text on both sides of the new character
    // must survive.
    moveDot(0, 1 << 19);
    ASSERT_EQ(lineInsert(1, '#'), TRUE);
    ASSERT_EQ(writeBuffer(path("long").c_str(), "w"), TRUE);
    EXPECT_EQ(get(path("long")), line.substr(0, 1 << 19) + "#" + line.substr(1 << 19) + "\n");
}

TEST_F(FilesTest, ReadMessagesAndResults)
{
    put("empty", "");
    put("one", "x\n");
    put("three", "a\nb\nc\n");
    EXPECT_EQ(readIntoBuffer(path("empty").c_str(), false), TRUE);
    EXPECT_STREQ(lastMessage, "[Read 0 line]");
    EXPECT_EQ(readIntoBuffer(path("one").c_str(), false), TRUE);
    EXPECT_STREQ(lastMessage, "[Read 1 line]");
    // A missing file gives FALSE but still empties the buffer and gives it the new name. The
    // directory further down also gives FALSE, yet leaves both text and name alone, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(readIntoBuffer(path("missing").c_str(), false), FALSE);
    EXPECT_STREQ(lastMessage, "[New file]");
    EXPECT_STREQ(currentBuffer->fileName, path("missing").c_str());
    EXPECT_EQ(text(), "");
    moveDot(0, 0);
    EXPECT_EQ(insertFromFile(path("three").c_str()), TRUE);
    EXPECT_STREQ(lastMessage, "[Inserted 3 lines]");
    EXPECT_EQ(text(), "a\nb\nc");
    // Clears the changed flag, so the read below starts from a buffer without unsaved changes.
    currentBuffer->flags &= (uint8_t)~BUFFER_CHANGED;
    EXPECT_EQ(readIntoBuffer(dir.c_str(), false), FALSE) << "a directory is not a new file";
    EXPECT_TRUE(saw("%Cannot read file: " + dir + " is a directory"));
    EXPECT_EQ(text(), "a\nb\nc") << "the buffer keeps its text";
    EXPECT_STREQ(currentBuffer->fileName, path("missing").c_str());
}

TEST_F(FilesTest, RunningOutOfMemoryKeepsTheLinesReadAndMarksTheBuffer)
{
    std::string bytes;
    // Short lines come first, so there is something to keep: the read stops at the long line,
    // reports 812 lines, and never reaches "after".
    for (int i = 0; i < 812; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    put("big", bytes + std::string(400000, 'L') + "\nafter\n");
    lineBufferAllocFailures = 1; // the long line cannot be gathered
    EXPECT_EQ(readIntoBuffer(path("big").c_str(), false), TRUE);
    EXPECT_STREQ(lastMessage, "[OUT OF MEMORY, Read 812 lines]");
    EXPECT_TRUE(currentBuffer->flags & BUFFER_TRUNCATED);
    EXPECT_EQ(text() + "\n", bytes);

    // This time the allocation of a buffer line fails rather than the gathering of a long one. It
    // fails at the first line, so the count is 0. Either way the result is TRUE, and only the flag
    // and the message show that text is missing.
    lineAllocFailures = 1;
    EXPECT_EQ(readIntoBuffer(path("big").c_str(), false), TRUE);
    EXPECT_STREQ(lastMessage, "[OUT OF MEMORY, Read 0 line]");
    EXPECT_TRUE(currentBuffer->flags & BUFFER_TRUNCATED);
}

TEST_F(FilesTest, SafeSaveKeepsModeAndSavesThroughSymbolicLinks)
{
    put("plain", "old\n");
    // Mode 0640 is set by chmod, which the umask does not alter, so the exact bits can be compared
    // after the save.
    chmod(path("plain").c_str(), 0640);
    ASSERT_EQ(mkdir(path("real").c_str(), 0755), 0);
    put("real/target", "old target\n");
    // The link is relative, so the save has to resolve it from the link's own directory.
    ASSERT_EQ(symlink("real/target", path("link").c_str()), 0);

    setText("new text");
    ASSERT_EQ(writeBuffer(path("plain").c_str(), "w"), TRUE);
    ASSERT_EQ(writeBuffer(path("link").c_str(), "w"), TRUE);
    struct stat st;
    ASSERT_EQ(stat(path("plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(get(path("plain")), "new text\n");
    ASSERT_EQ(lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(get(path("real/target")), "new text\n");
    // The list also shows that neither a temporary file nor a backup stays behind after these
    // saves.
    EXPECT_EQ(entries(), (std::vector<std::string>{"link", "plain", "real"}));
    EXPECT_STREQ(lastMessage, "[Wrote 1 line]");
}

TEST_F(FilesTest, HardLinkedFileIsWrittenInPlaceAfterABackup)
{
    put("a", "old\n");
    ASSERT_EQ(link(path("a").c_str(), path("b").c_str()), 0);
    setText("new");
    ASSERT_EQ(writeBuffer(path("a").c_str(), "w"), TRUE);
    // Renaming a new file over "a" would leave "b" with the old text, so reading "b" shows that
    // the shared file itself was written.
    EXPECT_EQ(get(path("b")), "new\n") << "both names still share the file";
    EXPECT_EQ(get(path("a~")), "old\n");

    // A backup name someone made ready, open to all, is replaced, never written into.
    put("a~", "planted\n");
    ASSERT_EQ(chmod(path("a~").c_str(), 0666), 0);
    setText("newer");
    ASSERT_EQ(writeBuffer(path("a").c_str(), "w"), TRUE);
    // The second backup holds what the first save wrote. Mode 0600 instead of the planted 0666
    // shows that the name now belongs to a newly made file.
    EXPECT_EQ(get(path("a~")), "new\n");
    struct stat st;
    ASSERT_EQ(stat(path("a~").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save's temporary is named at random in every run: a name known in advance
// could be made ready by another user to turn the save from its safe path.
TEST_F(FilesTest, TemporaryNamesAreNotKnownInAdvance)
{
    put("f", "old\n");
    setText("new");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after put, so the making of "f" is not counted. It asks for IN_CREATE
    // alone, as a rename is reported by other events and would add names that are not new
    // temporaries.
    ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
    std::vector<std::string> created;
    for (int run = 0; run < 2; ++run) {
        // Both children are copies of the same parent, so names drawn from a state kept in the
        // process would come out equal. Two saves in one process could differ merely because a
        // counter had moved on.
        EXPECT_EQ(inChild([&] { return writeBuffer(path("f").c_str(), "w") == TRUE; }), "passed");
        alignas(inotify_event) char events[4096];
        ssize_t n = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len)
                created.emplace_back(event->name);
            // Events vary in length: a fixed header is followed by len bytes of padded name, so
            // the step has to add both. If read finds nothing it returns -1, and the loop does not
            // run.
            at += (ssize_t)(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    EXPECT_EQ(get(path("f")), "new\n");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_NE(created[0], created[1]) << "the first temporary of two runs";
}

TEST_F(FilesTest, FailedSaveLeavesTheFileAndTheBufferAsTheyWere)
{
    put("f", "the old text\n");
    setText(std::string(200000, 'n'));
    currentBuffer->flags |= BUFFER_CHANGED;
    copyBounded(currentBuffer->fileName, path("f").c_str(), FILE_NAME_SIZE - 1);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The 200000 bytes of text do not fit in 65536, so the write fails partway. Only the soft
    // limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 65536;
    // Going over the limit raises SIGXFSZ, which would end the process. When it is ignored, the
    // write fails with EFBIG instead, the "File too large" of the message.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int status = saveFile(FALSE, 1);
    // The limit is lifted before the checks, so that it cannot affect output the test framework
    // writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(get(path("f")), "the old text\n");
    EXPECT_TRUE(currentBuffer->flags & BUFFER_CHANGED);
    EXPECT_EQ(entries(), std::vector<std::string>{"f"}) << "the temporary file is gone";
    EXPECT_TRUE(saw("Write I/O error"));
    EXPECT_TRUE(saw("%Not saved (File too large): the file is unchanged"));
}

// A writable file in a directory that takes no new file is written in place,
// after a flushed backup in the user's state directory; without one, not at all.
TEST_F(FilesTest, UnwritableDirectorySavesInPlaceAfterABackupElsewhere)
{
    put("f", "old\n");
    chmod(path("f").c_str(), 0666);
    put("f~", "planted\n");
    chmod(path("f~").c_str(), 0666);
    ASSERT_EQ(mkdir(path("state").c_str(), 0700), 0);
    // Under root the save runs as user 65534, who must own the state directory to create anything
    // in it. Both steps come before the test directory loses its write permission.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path("state").c_str(), 65534, 65534), 0);
    }
    chmod(dir.c_str(), 0555);
    setText("new");
    // "none" does not exist and cannot be made inside a directory of mode 0555, so there is no
    // place for a backup and the save must refuse.
    setenv("XDG_STATE_HOME", path("none").c_str(), 1);
    asOrdinaryUser([&] { EXPECT_EQ(writeBuffer(path("f").c_str(), "w"), FALSE); });
    EXPECT_EQ(get(path("f")), "old\n") << "no backup could be made";

    setenv("XDG_STATE_HOME", path("state").c_str(), 1);
    asOrdinaryUser([&] { EXPECT_EQ(writeBuffer(path("f").c_str(), "w"), TRUE); });
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(get(path("f")), "new\n");
    std::string backup = path("state/tovelin/") + path("f") + "~";
    // The backup's name is the file's full path with each '/' turned into '%', so /tmp/d/f gives
    // %tmp%d%f~. The replacement starts after the state directory's part, whose slashes are real.
    std::replace(backup.begin() + (long)path("state/tovelin/").size(), backup.end(), '/', '%');
    EXPECT_EQ(get(backup), "old\n");
    // The backup went to the state directory, so the planted file next to the original stays as it
    // was.
    EXPECT_EQ(get(path("f~")), "planted\n");
}

// Another user's file that the user may write keeps its owner: it is written in
// place after a backup, as a new file renamed over it would be the user's, and a
// shared directory such as /tmp refuses that rename.
TEST_F(FilesTest, AnotherUsersFileIsWrittenInPlaceAndKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    // mkdtemp makes the directory with mode 0700, through which the ordinary user could not reach
    // the file.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("sticky").c_str(), 0777), 0);
    // The umask can take bits from mkdir's mode, so chmod sets it exactly. With the sticky bit,
    // users may create files here but may not rename over or remove another user's.
    ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
    put("sticky/f", "old\n");
    ASSERT_EQ(chmod(path("sticky/f").c_str(), 0666), 0);
    struct stat before, after;
    ASSERT_EQ(stat(path("sticky/f").c_str(), &before), 0);
    setText("new");
    int status = FALSE;
    // The result is carried out of the lambda so that it is checked as root again, with the last
    // message shown on failure.
    asOrdinaryUser([&] { status = writeBuffer(path("sticky/f").c_str(), "w"); });
    EXPECT_EQ(status, TRUE) << lastMessage;
    EXPECT_EQ(get(path("sticky/f")), "new\n");
    ASSERT_EQ(stat(path("sticky/f").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // The same inode number shows that the file was written in place; a replacement would have
    // another one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(get(path("sticky/f~")), "old\n");
}

// Renaming a new file over a read-only one would write past its protection.
TEST_F(FilesTest, ReadOnlyFileIsNotReplaced)
{
    put("f", "protected\n");
    chmod(path("f").c_str(), 0444);
    // The directory is open to everyone and the file belongs to the user who saves. That leaves
    // the file's own mode as the reason for refusing, as a rename would have been possible.
    chmod(dir.c_str(), 0777);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path("f").c_str(), 65534, 65534), 0);
    }
    setText("new");
    asOrdinaryUser([&] { EXPECT_EQ(writeBuffer(path("f").c_str(), "w"), FALSE); });
    EXPECT_EQ(get(path("f")), "protected\n");
    EXPECT_TRUE(saw("%Not saved: the file is read-only (Permission denied)"));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"}) << "no temporary file is left";
}

// A named pipe that nobody writes to must not hang the editor in its open.
TEST_F(FilesTest, NamedPipeWithoutWriterDoesNotHang)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    EXPECT_EQ(inChild([&] {
                  // An empty pipe without a writer reads as a file of no lines. fileExists is
                  // called in the child as well, since it must not wait on the pipe either.
                  int read = readIntoBuffer(path("pipe").c_str(), false);
                  return read == TRUE && fileExists(path("pipe").c_str()) && text().empty();
              }),
              "passed");
}

// A lock "file" that is a link or a named pipe is not read: the question would
// show another file's lines, or wait for ever on the pipe.
TEST_F(FilesTest, LockFileThatIsNotAFileIsAnError)
{
    put("f", "text\n");
    // These four lines have the shape of a lock file, so following the link would put them into
    // the question.
    put("secret", "0\nroot:x:0:0\nline three\nline four\n");
    ASSERT_EQ(mkdir(path("_xlk").c_str(), 0755), 0);
    ASSERT_EQ(symlink(path("secret").c_str(), path("_xlk/f").c_str()), 0);
    // A "y" waits in the input, so if the question were asked the read would go on. ABORT
    // therefore means it was refused without asking.
    type("y");
    EXPECT_EQ(readIntoBuffer(path("f").c_str(), true), ABORT);
    EXPECT_EQ(lastMessage, std::string("LOCK ERROR -- Can not read lock file - Error # ") +
                               std::to_string(ELOOP));
    unlink(path("_xlk/f").c_str());
    ASSERT_EQ(mkfifo(path("_xlk/f").c_str(), 0600), 0);
    EXPECT_EQ(inChild([&] { return readIntoBuffer(path("f").c_str(), true) == ABORT; }), "passed");
}

TEST_F(FilesTest, UnreadableFileIsNotANewFile)
{
    put("secret", "keep\n");
    // Mode 0 denies even the owner. Run as root, the 0700 directory already stops the ordinary
    // user; both ways the error is "Permission denied".
    chmod(path("secret").c_str(), 0);
    int status = FALSE;
    asOrdinaryUser([&] { status = readIntoBuffer(path("secret").c_str(), false); });
    EXPECT_EQ(status, FALSE);
    EXPECT_TRUE(saw("%Cannot read file: Permission denied"));
    EXPECT_TRUE(currentBuffer->flags & BUFFER_TRUNCATED);
}

TEST_F(FilesTest, CipherTurnsBackAndKeepsItsFormat)
{
    unsigned char all[256], copy[256];
    for (int i = 0; i < 256; ++i)
        all[i] = (unsigned char)i;
    memcpy(copy, all, sizeof all);
    // Enciphering and deciphering are the same call, and the second pass undoes the first only
    // when both start from a restart.
    cryptRestart();
    cryptApply(copy, 256);
    for (int i = 0; i < 256; ++i) {
        // Bytes outside 32 to 126 pass through unchanged and printable ones stay printable, so
        // tabs and line ends keep their places in an enciphered file.
        if (i < 32 || i > 126)
            EXPECT_EQ(copy[i], i);
        else
            EXPECT_TRUE(copy[i] >= 32 && copy[i] <= 126);
    }
    cryptRestart();
    cryptApply(copy, 256);
    EXPECT_EQ(memcmp(copy, all, sizeof all), 0);

    // Files written by one build must read back with the next one.
    unsigned char text[] = "Hello, world";
    cryptRestart();
    cryptApply(text, 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "ax&|w`LKsy8[");
}

TEST_F(FilesTest, EncipheredBufferRoundTrip)
{
    currentBuffer->modes |= MODE_CRYPT;
    storeCryptKey(currentBuffer, "sesame");
    EXPECT_EQ(strstr(currentBuffer->cryptKey, "sesame"), nullptr);
    setText("open the door\n\tand the gate");
    ASSERT_EQ(writeBuffer(path("locked").c_str(), "w"), TRUE);
    std::string bytes = get(path("locked"));
    EXPECT_EQ(bytes.find("door"), std::string::npos);
    EXPECT_EQ(bytes.find("sesame"), std::string::npos);
    // Both lines have 13 bytes, the second with its tab, and each gets a '\n', so the file is as
    // long as the plain text: 28 bytes.
    EXPECT_EQ(bytes.size(), 13 + 1 + 13 + 1u);
    ASSERT_EQ(writeBuffer(path("again").c_str(), "w"), TRUE);
    EXPECT_EQ(get(path("again")), bytes) << "the same text and key give the same file";
    ASSERT_EQ(readIntoBuffer(path("locked").c_str(), false), TRUE);
    EXPECT_EQ(text(), "open the door\n\tand the gate");

    // With the stored key gone, the write has to ask for one. Aborting that question must come
    // before the file is created.
    currentBuffer->cryptKey[0] = '\0';
    type("\x07"); // abort the key prompt
    EXPECT_EQ(writeBuffer(path("unwritten").c_str(), "w"), ABORT);
    EXPECT_TRUE(saw("Encryption String: "));
    EXPECT_EQ(access(path("unwritten").c_str(), F_OK), -1);
}

TEST_F(FilesTest, LockFilesAndTheQuestionForASecondEditor)
{
    setenv("USER", "ann", 1);
    setenv("HOST", "near", 1);
    put("f", "text\n");
    ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
    // Reading the same file twice must not ask about the editor's own lock, nor count it a second
    // time.
    ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
    EXPECT_EQ(lockCount, 1) << "a file is locked once";
    std::string lock = get(path("_xlk/f"));
    EXPECT_EQ(lock.substr(0, lock.find('\n')), std::to_string(getpid()));
    EXPECT_NE(lock.find("\nann\nnear\n"), std::string::npos);
    // The four lines are the process number, the user, the host and the time.
    EXPECT_EQ(std::count(lock.begin(), lock.end(), '\n'), 4);

    ASSERT_EQ(mkdir(path("_xlk").c_str(), 0755) == 0 || errno == EEXIST, true);
    put("g", "other\n");
    // The lock is read leniently: CR LF ends and the blank after "bob" are dropped, and the
    // control character is shown as ^A, so it does not reach the screen raw.
    put("_xlk/g", "0\r\nbob \r\nfar\x01\r\nMon Jan  1 00:00:00 2024\r\n");
    type("n");
    EXPECT_EQ(readIntoBuffer(path("g").c_str(), true), ABORT);
    EXPECT_TRUE(saw("File in use by bob@far^A at Mon Jan  1 00:00:00 2024, overide? [y/n]? "));
    type("y");
    EXPECT_EQ(readIntoBuffer(path("g").c_str(), true), TRUE);
    EXPECT_EQ(lockCount, 2) << "an overridden lock is taken over, so it is not asked again";
    // Compares as many characters as the process number has in the lock of "f"; after the takeover
    // the lock of "g" must begin with the same number.
    EXPECT_EQ(get(path("_xlk/g")).substr(0, lock.find('\n')), std::to_string(getpid()));
    messages.clear();
    EXPECT_EQ(readIntoBuffer(path("g").c_str(), true), TRUE);
    EXPECT_FALSE(saw("File in use by bob@far^A at Mon Jan  1 00:00:00 2024, overide? [y/n]? "));

    // The other editor takes g back; its lock is then not ours to remove.
    unlink(path("_xlk/g").c_str());
    put("_xlk/g", "0\nbob\nfar\nMon Jan  1 00:00:00 2024\n");
    // Release looks at whose lock each file holds before removing it, and a lock taken back by
    // another editor still counts as success.
    EXPECT_EQ(releaseFileLocks(), TRUE);
    EXPECT_EQ(access(path("_xlk/f").c_str(), F_OK), -1);
    EXPECT_EQ(get(path("_xlk/g")).substr(0, 1), "0") << "the other editor's lock stays";
    unlink(path("_xlk/g").c_str());
    ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
    EXPECT_EQ(releaseFileLocks(), TRUE);
    // The earlier release had to leave the directory, as it still held the lock of "g". With that
    // gone, removing the lock of "f" empties it.
    EXPECT_EQ(access(path("_xlk").c_str(), F_OK), -1) << "an empty lock directory goes";
}

TEST_F(FilesTest, FileInAnUnwritableDirectoryOpensWithoutALock)
{
    put("f", "text\n");
    chmod(dir.c_str(), 0555);
    int status = FALSE;
    // The file itself is readable, so only creating the lock fails. The read succeeds, and the
    // message tells that no lock is held.
    asOrdinaryUser([&] { status = readIntoBuffer(path("f").c_str(), true); });
    EXPECT_EQ(status, TRUE);
    EXPECT_EQ(lastMessage, std::string("[Read 1 line, not locked: the directory is not writable]"));
    EXPECT_EQ(lockCount, 0);
    EXPECT_EQ(text(), "text");
}

// Another user's lock directory, not writable by this one, does not keep the file from being read.
TEST_F(FilesTest, UnwritableLockDirectoryOpensWithoutALock)
{
    put("f", "text\n");
    // The test directory is writable here, which leaves the mode of the lock directory as the
    // obstacle.
    chmod(dir.c_str(), 0777);
    ASSERT_EQ(mkdir(path("_xlk").c_str(), 0555), 0);
    int status = FALSE;
    asOrdinaryUser([&] { status = readIntoBuffer(path("f").c_str(), true); });
    EXPECT_EQ(status, TRUE);
    EXPECT_EQ(lastMessage,
              std::string("[Read 1 line, not locked: the lock directory is not writable]"));
    EXPECT_EQ(lockCount, 0);
    EXPECT_EQ(text(), "text");
}

// A lock directory that someone could point elsewhere is not used: the file is read unlocked.
TEST_F(FilesTest, LockDirectoryThatOthersControlIsRefused)
{
    // Each case plants one kind of lock directory and names the reason the message must give. In
    // each the text is still read, with TRUE as the result and nothing counted as locked.
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a symbolic link",
         [this] {
             ASSERT_EQ(mkdir(path("elsewhere").c_str(), 0755), 0);
             ASSERT_EQ(symlink("elsewhere", path("_xlk").c_str()), 0);
         },
         "the lock directory is a symbolic link"},
        {"another user's",
         [this] {
             ASSERT_EQ(mkdir(path("_xlk").c_str(), 0755), 0);
             ASSERT_EQ(chown(path("_xlk").c_str(), 4321, 4321), 0);
         },
         "the lock directory belongs to another user"},
        {"writable by everyone",
         [this] {
             ASSERT_EQ(mkdir(path("_xlk").c_str(), 0755), 0);
             // The umask would take bits from the mode given to mkdir, so chmod sets 0777 exactly.
             ASSERT_EQ(chmod(path("_xlk").c_str(), 0777), 0);
         },
         "the lock directory is writable by others"},
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a directory to another user needs root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before has planted, since each case makes its directories anew and
        // mkdir would fail on one that exists.
        ASSERT_EQ(system(("rm -rf '" + dir + "'/*").c_str()), 0);
        put("f", "text\n");
        c.plant();
        ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
        EXPECT_EQ(lastMessage, std::string("[Read 1 line, not locked: ") + c.reason + "]");
        EXPECT_EQ(lockCount, 0);
        EXPECT_EQ(text(), "text");
        // Looks at the link's target as well, where a lock made through the link would have
        // landed.
        EXPECT_EQ(access(path("elsewhere/f").c_str(), F_OK), -1);
        EXPECT_EQ(access(path("_xlk/f").c_str(), F_OK), -1);
    }
}

// The lock directory swapped for a link while the lock is held: release removes nothing through it.
TEST_F(FilesTest, LockReleaseDoesNotFollowARepointedDirectory)
{
    put("f", "text\n");
    ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
    ASSERT_EQ(lockCount, 1);
    ASSERT_EQ(rename(path("_xlk").c_str(), path("old").c_str()), 0);
    ASSERT_EQ(mkdir(path("victim").c_str(), 0755), 0);
    put("victim/f", "precious\n");
    ASSERT_EQ(symlink("victim", path("_xlk").c_str()), 0);
    // The lock taken now lies under "old", and the path leads to a file of the same name in
    // "victim". Release cannot remove its own lock there, so it answers FALSE and leaves that file
    // alone.
    EXPECT_EQ(releaseFileLocks(), FALSE);
    EXPECT_EQ(get(path("victim/f")), "precious\n");
}

TEST_F(FilesTest, StaleLockOfAnEndedProcessIsTakenOver)
{
    char host[256];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    // A process number means something only on its own machine, so the editor's host name and that
    // in the lock must agree before the process can be looked up.
    setenv("HOST", host, 1);
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Once waited for, the child is gone entirely; before that it would still exist as a zombie
    // and its number would look alive.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    put("f", "text\n");
    ASSERT_EQ(mkdir(path("_xlk").c_str(), 0755), 0);
    put("_xlk/f", std::to_string(child) + "\nann\n" + host + "\nMon Jan  1 00:00:00 2024\n");
    ASSERT_EQ(readIntoBuffer(path("f").c_str(), true), TRUE);
    EXPECT_EQ(lastMessage,
              "[Read 1 line, took over the stale lock of process " + std::to_string(child) + "]");
    EXPECT_EQ(lockCount, 1);
    std::string lock = get(path("_xlk/f"));
    EXPECT_EQ(lock.substr(0, lock.find('\n')), std::to_string(getpid()));

    // A live process's lock, on this machine, is still asked about.
    put("g", "text\n");
    // Process 1 runs as long as the system does, so its number stands for a live owner.
    put("_xlk/g", "1\nann\n" + std::string(host) + "\nMon Jan  1 00:00:00 2024\n");
    type("n");
    EXPECT_EQ(readIntoBuffer(path("g").c_str(), true), ABORT);
    EXPECT_EQ(releaseFileLocks(), TRUE);
}

// A lock that cannot be written (a full disk, a file-size limit) is a warning, not a lost file.
TEST_F(FilesTest, LockThatCannotBeWrittenStillReadsTheFile)
{
    put("f", "text\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = saved;
    // With a limit of 0 an empty file can still be created, but its first byte cannot be written,
    // so the failure comes after the lock file exists and has to be cleaned up.
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    int status = readIntoBuffer(path("f").c_str(), true);
    setrlimit(RLIMIT_FSIZE, &saved);
    // Puts back the handler that was in place before, so that later tests do not inherit the
    // ignored signal.
    signal(SIGXFSZ, previous);
    EXPECT_EQ(status, TRUE);
    EXPECT_EQ(text(), "text");
    // The failure concerns the lock alone, so the buffer must not be marked as cut short.
    EXPECT_FALSE(currentBuffer->flags & BUFFER_TRUNCATED);
    EXPECT_EQ(lastMessage, std::string("[Read 1 line, not locked: the lock could not be "
                                       "written (File too large)]"));
    // The check on the directory covers the lock file too, as a directory can be removed only when
    // it is empty.
    EXPECT_EQ(access(path("_xlk").c_str(), F_OK), -1) << "no empty lock is left";
    EXPECT_EQ(lockCount, 0);
}

} // namespace
} // namespace tovelin
