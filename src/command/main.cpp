// Program entry: read the options that decide how the editor runs (--help,
// --version, --headless, "-"), open the display, build the editor, take the
// rest of the command line, run the editor loop, and close everything on the
// way out.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command/editor_loop.h"
#include "command/startup.h"
#include "core/hooks.h"
#include "core/records.h"
#include "core/utf8.h"
#include "display/display.h"
#include "input/loop.h"
#include "syntax/highlight.h"
#include "terminal/headless.h"
#include "terminal/terminal.h"
#include "view/buffer_commands.h"

using namespace tovelin;

// Input ended before an exit was asked for: release the locks, save nothing (the
// journals of unsaved changes stay), status 2.
static void inputEnded()
{
    if (keepJournals)
        keepJournals();
    if (releaseAllLocks)
        releaseAllLocks();
    update(false);
    headlessWriteScreenFile();
    displayClose();
    _exit(2);
}

static const char usage[] =
    "Usage: tovelin [options] [files...]\n"
    "\n"
    "  -c          files named after this are editable (cancels -v)\n"
    "  -v          files named after this are opened read-only (VIEW mode)\n"
    "  -e          after all arguments, run the command file error.cmd\n"
    "  -gN, +N     after start-up, go to line N\n"
    "  -pN         go to character N of the goto line\n"
    "  -iNAME VALUE  set the macro variable NAME to VALUE ('-i$fillcol' 60)\n"
    "  -kKEY       files named after this are enciphered with KEY\n"
    "  -r          restricted mode: no file or shell commands\n"
    "  -sTEXT      after start-up, search forward for TEXT\n"
    "  @FILE       run the command file FILE at once\n"
    "  -           edit standard input as the buffer \"stdin\"; keys come from the terminal\n"
    "  --          what follows is a file name, even when it begins with - @ or +\n"
    "  --headless  read keys from standard input, with no terminal (scripts, tests)\n"
    "  --help      print this and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "In the editor, M-? or F1 shows the help file and ^X^C leaves.\n";

static void printVersion()
{
#if defined(__clang__)
    const char* compiler = "clang";
#else
    const char* compiler = "GCC";
#endif
#if TOVELIN_ADDRESS_SANITIZER
    const char* checks = ", with AddressSanitizer";
#else
    const char* checks = "";
#endif
    printf("Tovelin %s\n", TOVELIN_VERSION);
    printf("%s build, %s %s%s\n", TOVELIN_BUILD_TYPE, compiler, __VERSION__, checks);
}

// What the options before any "--" ask of the program itself. --help and
// --version answer at once; an unknown long option is refused.
struct ProgramOptions {
    bool headless = false;
    bool standardInputText = false; // "-": standard input is the text of a buffer
};

static ProgramOptions readProgramOptions(int argc, char** argv)
{
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--") == 0)
            break;
        if ((arg[1] == 'i' || arg[1] == 'I') && arg[0] == '-') {
            ++i; // the value of -i is the next argument, whatever it looks like
        } else if (strcmp(arg, "-") == 0) {
            options.standardInputText = true;
        } else if (strcmp(arg, "--headless") == 0) {
            options.headless = true;
        } else if (strcmp(arg, "--help") == 0) {
            fputs(usage, stdout);
            exit(0);
        } else if (strcmp(arg, "--version") == 0) {
            printVersion();
            exit(0);
        } else if (strncmp(arg, "--", 2) == 0) {
            fprintf(stderr, "tovelin: unknown option %s (tovelin --help lists the options)\n", arg);
            exit(1);
        }
    }
    return options;
}

int main(int argc, char** argv)
{
    signal(SIGXFSZ, SIG_IGN); // a file-size limit is a write error, not the end of the editor
    ProgramOptions program = readProgramOptions(argc, argv);
    if (program.headless && program.standardInputText) {
        fprintf(stderr, "tovelin: with --headless, standard input gives the keys; it cannot "
                        "also be the text of \"-\"\n");
        return 1;
    }
    utf8 = localeIsUtf8(); // text is taken as the terminal's encoding
    StartupOptions options;
    // The text is read from a copy of standard input, which then becomes the terminal.
    if (program.standardInputText && !isatty(0))
        options.standardInputFd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (!selectTerminalDriver(program.headless)) {
        fprintf(stderr, "tovelin: standard input is not a terminal (use --headless to read keys "
                        "from it)\n");
        return 1;
    }
    inputEndedHandler = inputEnded;
    exitRequested = false;
    if (!displayOpen())
        requestExit(1);
    if (!exitRequested) {
        if (editorInit("main") != TRUE)
            requestExit(1);
    }
    if (!exitRequested) {
        // Colours by default where the terminal has them; headless runs ask with $syntax.
        syntaxEnabled = terminalColours > 0;
        processCommandLine(argc, argv, options);
        finishStartup(options);
        showSyntaxErrors();
        editorLoop();
    }
    headlessWriteScreenFile();
    displayClose();
    return exitStatus;
}
