/*
 * Exercises the values of the macro language, from cutting a command line into tokens to
 * converting, computing, storing and reading them back. Plain tests cover tokens, conversions and
 * the random generator; tests that need a buffer and window use a fixture that points
 * commandCursor at an expression and fetches one argument from it. Most tests run a table through
 * one loop and add the failing input to the message. Where evaluation or assignment changes editor
 * state, later checks build on earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/buffer.h"
#include "core/records.h"
#include "display/message.h"
#include "editor_fixture.h"
#include "input/bindings.h"
#include "macro/exec.h"
#include "macro/functions.h"
#include "macro/values.h"
#include "macro/variables.h"

namespace tovelin
{
namespace
{

TEST(MacroTokens, CuttingTokens)
{
    // An opening quote stays in the token, so that tokenKind can tell a string; the closing quote
    // is dropped and the blank after it is left in the rest. A tilde before a character without a
    // special meaning yields that character, and a tilde at the end of the line vanishes. The size
    // counts the terminator: 5 leaves room for "abcd", and the uncopied "efghij" is skipped rather
    // than returned as the next token.
    const struct {
        const char* line;
        int size;
        const char* token;
        const char* rest;
    } cases[] = {
        {"  set %x 1", 128, "set", "%x 1"},
        {"\tword\tnext", 128, "word", "next"},
        {"\"two words\" after", 128, "\"two words", " after"},
        {"a~tb~nc", 128, "a\tb\rc", ""},
        {"~r~l~b~f~~~q", 128, "\r\n\b\f~q", ""},
        {"ab~ c", 128, "ab c", ""},
        {"ab~", 128, "ab", ""},
        {"x\"y z\" w", 128, "x\"y z", " w"},
        {"\"unclosed quote", 128, "\"unclosed quote", ""},
        {"abcdefghij rest", 5, "abcd", "rest"},
        {"", 128, "", ""},
        {"   ", 128, "", ""},
    };
    for (const auto& c : cases) {
        // No size in the table may exceed this array, because nextToken is given c.size and not
        // the array's own length.
        char token[128];
        const char* rest = nextToken(c.line, token, c.size);
        EXPECT_STREQ(token, c.token) << c.line;
        EXPECT_STREQ(rest, c.rest) << c.line;
    }
}

TEST(MacroTokens, Kinds)
{
    // The first character settles the kind. A minus sign does not start a number here, so "-3" is
    // a word, although toInteger still reads a signed text as a number.
    const struct {
        const char* token;
        int kind;
    } cases[] = {
        {"", TOKEN_EMPTY},
        {"@prompt", TOKEN_PROMPT},
        {"#buf", TOKEN_BUFFER},
        {"%x", TOKEN_USER},
        {"$fillcol", TOKEN_ENVIRONMENT},
        {"&add", TOKEN_FUNCTION},
        {"!if", TOKEN_DIRECTIVE},
        {"*label", TOKEN_LABEL},
        {"12", TOKEN_NUMBER},
        {"\"text", TOKEN_STRING},
        {"-3", TOKEN_WORD},
        {"word", TOKEN_WORD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokenKind(c.token), c.kind) << c.token;
}

TEST(MacroConversions, NumbersWrapAtSixteenBits)
{
    // Reading stops at the first character that is not a digit, and text without digits gives 0.
    // Results keep 16 signed bits: 65537 - 65536 = 1, 32768 becomes -32768, and 655360 is ten
    // times 65536, hence 0.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"12abc", 12},  {"abc", 0},         {"", 0},          {"-+5", -5},
        {"  \t42", 42}, {"+7", 7},          {"32767", 32767}, {"32768", -32768},
        {"65537", 1},   {"-32768", -32768}, {"655360", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toInteger(c.text), c.value) << c.text;
    EXPECT_STREQ(integerText(-32768), "-32768");
    EXPECT_STREQ(integerText(32768), "-32768");
    // longText must not wrap; through 16 bits 100000 would come out as -31072.
    EXPECT_STREQ(longText(100000), "100000");
}

TEST(MacroConversions, TruthValues)
{
    // Only a capital T makes a word true, so "true" falls through to its numeric value 0 and is
    // false. Numbers are true when they are not zero, negative ones included.
    const struct {
        const char* text;
        bool value;
    } cases[] = {
        {"TRUE", true},   {"FALSE", false}, {"T", true},  {"Fnord", false}, {"true", false},
        {"false", false}, {"1", true},      {"0", false}, {"", false},      {"-2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toBoolean(c.text), c.value) << c.text;
    EXPECT_STREQ(booleanText(true), "TRUE");
    EXPECT_STREQ(booleanText(false), "FALSE");
}

TEST(MacroRandom, ParkAndMillerMinimalStandard)
{
    randomSeed = 1;
    // From seed 1 the first value is the multiplier itself, and the second is its square, 16807 *
    // 16807 = 282475249, still below the modulus 2147483647. The third is the first one reduced by
    // the modulus.
    EXPECT_EQ(nextRandom(), 16807);
    EXPECT_EQ(nextRandom(), 282475249);
    EXPECT_EQ(nextRandom(), 1622650073);
    // Seeding again restarts the sequence; otherwise the three draws above would count towards the
    // 10000.
    randomSeed = 1;
    int32_t last = 0;
    for (int i = 0; i < 10000; ++i)
        last = nextRandom();
    EXPECT_EQ(last, 1043618065); // the published check value of the generator
    randomSeed = 0;              // a zero state does not stick at zero
    EXPECT_GT(nextRandom(), 0);
    EXPECT_GT(nextRandom(), 0);
}

class MacroTest : public EditorTest
{
  protected:
    // The value of one expression, as the next argument of a command line.
    std::string value(const char* expression)
    {
        // The cursor points into the caller's text, so that text has to live until fetchArgument
        // returns.
        commandCursor = expression;
        char out[ARGUMENT_SIZE];
        int status = fetchArgument(out);
        return status == TRUE ? std::string(out) : "<none:" + std::string(out) + ">";
    }
};

TEST_F(MacroTest, Functions)
{
    // Function names count by their first three letters in either case, so ADDITION is add.
    // Arithmetic wraps at 16 bits: 256 * 256 = 65536 gives 0, and &abs -32768 stays negative.
    // Division truncates towards zero, so 7 by -2 gives -3 with remainder 1. Positions start at 1,
    // and &mid pulls a start outside the text to the nearest end. In &xla, letters without a
    // partner stay: "elo" to "i" changes only the e. Nested calls take their arguments in turn: (1
    // + 2) + (10 - 4) = 9.
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"&abs -5", "5"},
        {"&abs -32768", "-32768"},
        {"&add 32767 1", "-32768"},
        {"&ADDITION 2 3", "5"},
        {"&and TRUE FALSE", "FALSE"},
        {"&and 1 T", "TRUE"},
        {"&asc A", "65"},
        {"&asc \"", "0"},
        {"&ban 12 10", "8"},
        {"&bin ^F", "forward-character"},
        {"&bin A-Q", "ERROR"},
        {"&bno 0", "-1"},
        {"&bor 12 3", "15"},
        {"&bxo 12 10", "6"},
        {"&cat ab \"c d\"", "abc d"},
        {"&chr 65", "A"},
        {"&chr 0", ""},
        {"&chr 321", "A"},
        {"&div 7 -2", "-3"},
        {"&div -32768 -1", "-32768"},
        {"&div 1 0", "ERROR"},
        {"&equ 3 03", "TRUE"},
        {"&gre 3 2", "TRUE"},
        {"&gre 2 3", "FALSE"},
        {"&ind %nope", "ERROR"},
        {"&isn \"\"", "TRUE"},
        {"&isn 1.5", "TRUE"},
        {"&isn 1.2.3", "FALSE"},
        {"&isn \" -12 \"", "TRUE"},
        {"&isn 12a", "FALSE"},
        {"&lef abcdef 2", "ab"},
        {"&lef abc 9", "abc"},
        {"&lef abc -1", ""},
        {"&len \"hello world\"", "11"},
        {"&les -1 0", "TRUE"},
        {"&mid abcdef 3 2", "cd"},
        {"&mid abc 9 5", "c"},
        {"&mid abc 0 2", "ab"},
        {"&mid abc -5 9", "abc"},
        {"&mid \"\" 1 1", ""},
        {"&mid abc 2 -1", ""},
        {"&mod 7 -2", "1"},
        {"&mod -7 2", "-1"},
        {"&mod -32768 -1", "0"},
        {"&mod 5 0", "ERROR"},
        {"&neg -32768", "-32768"},
        {"&neg 5", "-5"},
        {"&not FALSE", "TRUE"},
        {"&or FALSE 0", "FALSE"},
        {"&or FALSE 2", "TRUE"},
        {"&rev abc", "cba"},
        {"&rig abcdef 2", "ef"},
        {"&rig abc 7", "abc"},
        {"&rig abc -2", ""},
        {"&rnd 0", "0"},
        {"&seq abc abc", "TRUE"},
        {"&seq abc ABC", "FALSE"},
        {"&sgr b a", "TRUE"},
        {"&sin abcabc CA", "3"},
        {"&sin abc \"\"", "1"},
        {"&sin \"\" \"\"", "0"},
        {"&sin ab abc", "0"},
        {"&low \"MiXeD 1\"", "mixed 1"},
        {"&upp \"MiXeD 1\"", "MIXED 1"},
        {"&slo \"\" \"\"", ""},
        {"&sle a b", "TRUE"},
        {"&sub 3 5", "-2"},
        {"&sub -32768 1", "32767"},
        {"&tim 256 256", "0"},
        {"&tim -3 4", "-12"},
        {"&tri \"ab  ~t\"", "ab"},
        {"&tru 42", "TRUE"},
        {"&tru 41", "FALSE"},
        {"&xla hello el ip", "hippo"},
        {"&xla hello elo i", "hillo"},
        {"&add &add 1 2 &sub 10 4", "9"},
        {"&nosuch 1", "ERROR"},
        {"&gro 0", ""},
        {"&gro 9", ""},
        {"&gro 10", "ERROR"},
        {"&gro -1", "ERROR"},
        {"$match", ""},
        {"&add 1 !if", "ERROR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.expression), c.result) << c.expression;
}

TEST_F(MacroTest, SearchInTextFollowsExactMode)
{
    // With the exact bit set, "CA" no longer matches the "ca" at position 3, which the table above
    // finds without it.
    currentBuffer->modes |= MODE_EXACT;
    EXPECT_EQ(value("&sin abcabc CA"), "0");
    EXPECT_EQ(value("&sin abcabc ca"), "3");
    currentBuffer->modes &= (uint16_t)~MODE_EXACT;
}

TEST_F(MacroTest, DeclaredLettersChangeCase)
{
    // Both declarations have to be evaluated before the conversions below, which rely on the pair
    // they set up. They return an empty text and work by their side effect.
    char lower[] = "&slo \xe9 \xc9";
    char upper[] = "&sup \xc9 \xe9";
    EXPECT_EQ(value(lower), "");
    EXPECT_EQ(value(upper), "");
    char word[] = "&upp \xe9t\xe9";
    EXPECT_EQ(value(word), "\xc9T\xc9");
    char back[] = "&low \xc9T\xc9";
    EXPECT_EQ(value(back), "\xe9t\xe9");
}

TEST_F(MacroTest, RandomNumbersStayInRange)
{
    const int ranges[] = {1, 6, -6, 32767, -32768};
    for (int range : ranges) {
        int limit = range < 0 ? -range : range;
        // The size of -32768 is 32768, which a 16-bit value cannot hold, so the largest number
        // allowed is one less.
        if (limit > 32767)
            limit = 32767;
        std::string expression = "&rnd " + std::to_string(range);
        for (int i = 0; i < 200; ++i) {
            // std::stoi throws on text such as "ERROR", so a failed evaluation ends the test here
            // instead of passing as a number.
            int n = std::stoi(value(expression.c_str()));
            EXPECT_GE(n, 1) << expression;
            EXPECT_LE(n, limit) << expression;
        }
    }
}

TEST_F(MacroTest, UserVariables)
{
    // Characters from the tenth on do not distinguish names: this twelve-letter name is found
    // again by its first nine letters, and also with a different ending.
    VariableRef ref = findVariable("%abcdefghijkl");
    ASSERT_EQ(ref.kind, VARIABLE_USER);
    EXPECT_EQ(setVariable(ref, "long"), TRUE);
    EXPECT_STREQ(readUserVariable("abcdefghi"), "long");
    EXPECT_STREQ(readUserVariable("abcdefghiXYZ"), "long");
    EXPECT_EQ(value("%abcdefghijk"), "long");

    EXPECT_STREQ(readUserVariable("unset"), "ERROR");
    // Looking up an unknown user name creates it, unlike an unknown environment name, which gives
    // VARIABLE_NONE.
    VariableRef created = findVariable("%made");
    EXPECT_STREQ(readUserVariable("made"), "ERROR"); // exists, but has no value yet
    // "ERROR" is what reading an unset variable returns, so it is refused as a value. An empty
    // text is accepted and reads back as empty.
    EXPECT_EQ(setVariable(created, "ERROR"), FALSE);
    EXPECT_STREQ(readUserVariable("made"), "ERROR");
    EXPECT_EQ(setVariable(created, ""), TRUE);
    EXPECT_STREQ(readUserVariable("made"), "");

    EXPECT_EQ(findVariable("%").kind, VARIABLE_NONE);
    EXPECT_EQ(findVariable("plain").kind, VARIABLE_NONE);
    EXPECT_EQ(findVariable("$nope").kind, VARIABLE_NONE);
    EXPECT_EQ(findVariable("$fillcol").kind, VARIABLE_ENVIRONMENT);
}

TEST_F(MacroTest, UserSlotsRunOut)
{
    // Each lookup takes a slot, so this passes only if no user variable exists when the test
    // starts.
    for (int i = 0; i < USER_VARIABLE_COUNT; ++i) {
        std::string name = "%v" + std::to_string(i);
        ASSERT_EQ(findVariable(name.c_str()).kind, VARIABLE_USER) << name;
    }
    EXPECT_EQ(findVariable("%onemore").kind, VARIABLE_NONE);
    // This name exists only while USER_VARIABLE_COUNT is above 511; with a smaller table the
    // lookup would fail for want of a slot.
    EXPECT_EQ(findVariable("%v511").kind, VARIABLE_USER); // existing names are still found
}

TEST_F(MacroTest, IndirectNames)
{
    setVariable(findVariable("%target"), "old");
    setVariable(findVariable("%name"), "%target");
    // The indirect lookup takes its argument from the command line, so the cursor must be set
    // first. Here %name yields "%target", and the reference then stands for that variable, not for
    // %name.
    commandCursor = "%name";
    VariableRef ref = findVariable("&indirect");
    ASSERT_EQ(ref.kind, VARIABLE_USER);
    setVariable(ref, "new");
    EXPECT_STREQ(readUserVariable("target"), "new");
    EXPECT_EQ(value("&ind %name"), "new");
    // With nothing left on the line there is no name to follow.
    commandCursor = "";
    EXPECT_EQ(findVariable("&ind").kind, VARIABLE_NONE);
}

TEST_F(MacroTest, BufferLinesStepThroughTheBuffer)
{
    setText("first\nsecond");
    // Reading a buffer token returns dot's line and moves dot to the next one, so each evaluation
    // here changes what the following one sees. Past the last line the fetch still succeeds, with
    // "<END>"; only a missing buffer makes it fail.
    EXPECT_EQ(value("#main"), "first");
    EXPECT_EQ(currentWindow->dotLine, lineAt(1));
    EXPECT_EQ(value("#main"), "second");
    EXPECT_EQ(value("#main"), "<END>");
    EXPECT_EQ(value("#nosuchbuffer"), "<none:#nosuchbuffer>");
}

TEST_F(MacroTest, EnvironmentTableIsSortedForBisection)
{
    // The comparison is strict, so duplicate names fail as well as misplaced ones. An entry added
    // out of order could be missed by the bisection.
    for (int i = 1; i < environmentCount; ++i)
        EXPECT_LT(strcmp(environmentTable[i - 1].name, environmentTable[i].name), 0)
            << environmentTable[i].name;
    for (int i = 0; i < environmentCount; ++i)
        EXPECT_EQ(findEnvironmentVariable(environmentTable[i].name), i);
    for (int i = 1; i < functionCount; ++i)
        EXPECT_LT(strcmp(functionTable[i - 1].name, functionTable[i].name), 0)
            << functionTable[i].name;
    EXPECT_STREQ(readEnvironmentVariable("nosuch"), "ERROR");
}

TEST_F(MacroTest, ClampedSettings)
{
    // Rows run in order on the same settings: "plaid" is refused and leaves the GREEN of the row
    // before. Some values move to the nearest limit, as $mmove 5 to 2, while others fall back to a
    // fixed one, as $searchpnt 3 to 0.
    const struct {
        const char* name;
        const char* assigned;
        const char* reads;
    } cases[] = {
        {"$mmove", "5", "2"},
        {"$mmove", "-1", "0"},
        {"$hardtab", "0", "1"},
        {"$seed", "-7", "7"},
        {"$fcol", "-4", "0"},
        {"$status", "FALSE", "FALSE"},
        {"$version", "9", "3.12"},
        {"$hjump", "0", "1"},
        {"$hjump", "500", "79"},
        {"$hilight", "20", "255"},
        {"$searchpnt", "3", "0"},
        {"$searchpnt", "2", "2"},
        {"$searchpnt", "-1", "0"},
        {"$search", "needle", "needle"},
        {"$diagflag", "T", "TRUE"},
        {"$hilight", "16", "16"},
        {"$deskcolor", "green", "GREEN"},
        {"$deskcolor", "plaid", "GREEN"},
        {"$wraphook", "nop", "nop"},
        {"$cmdhook", "", ""},
        {"$os", "DOS", "UNIX"},
        {"$cbflags", "255", "3"},
        {"$sterm", "M-x", "M-X"},
        {"$modeflag", "7", "TRUE"},
        {"$lastmesg", "kept", "kept"},
    };
    for (const auto& c : cases) {
        VariableRef ref = findVariable(c.name);
        ASSERT_EQ(ref.kind, VARIABLE_ENVIRONMENT) << c.name;
        // Assignment reports TRUE even when the value is altered or ignored, as for $version, so
        // only reading back shows the effect.
        EXPECT_EQ(setVariable(ref, c.assigned), TRUE) << c.name;
        EXPECT_EQ(value(c.name), c.reads) << c.name << " <- " << c.assigned;
    }
}

TEST_F(MacroTest, HooksNameCommandsAndProcedures)
{
    EXPECT_EQ(value("$wraphook"), "wrap-word");
    EXPECT_EQ(value("$bufhook"), "nop");
    // An unknown name also returns TRUE; the message and the unchanged hook are the only signs of
    // the refusal.
    EXPECT_EQ(setVariable(findVariable("$bufhook"), "no-such-thing"), TRUE);
    EXPECT_STREQ(lastMessage, "[No such function]");
    EXPECT_EQ(value("$bufhook"), "nop");
    // A procedure is a buffer with its name in brackets. The hook is assigned the bare name but
    // reads back with the brackets.
    findBuffer("[onentry]", true, BUFFER_INVISIBLE);
    EXPECT_EQ(setVariable(findVariable("$bufhook"), "onentry"), TRUE);
    EXPECT_EQ(value("$bufhook"), "[onentry]");
    EXPECT_EQ(bufHook.kind, BINDING_MACRO);
}

TEST_F(MacroTest, CurrentCharacterAndLine)
{
    setText("abc\nxyz\nend");
    moveDot(0, 3);
    // At the end of a line the current character reads as 13, and assigning 13 below puts a line
    // break in place of the character.
    EXPECT_EQ(value("$curchar"), "13");
    moveDot(0, 1);
    EXPECT_EQ(value("$curchar"), "98");
    setVariable(findVariable("$curchar"), "66");
    EXPECT_EQ(text(), "aBc\nxyz\nend");
    EXPECT_EQ(currentWindow->dotOffset, 1);
    setVariable(findVariable("$curchar"), "13");
    EXPECT_EQ(text(), "a\nc\nxyz\nend");
    // The split above added a line, so index 2 is now "xyz".
    moveDot(2, 1);
    setVariable(findVariable("$line"), "replaced");
    EXPECT_EQ(text(), "a\nc\nreplaced\nend");
    EXPECT_EQ(value("$line"), "replaced");
    EXPECT_EQ(value("$lwidth"), "8");

    moveDot(3, 2); // the last line is replaced without a line added after it
    setVariable(findVariable("$line"), "last");
    EXPECT_EQ(text(), "a\nc\nreplaced\nlast");
    EXPECT_EQ(currentWindow->dotLine, lineAt(3));
    EXPECT_EQ(currentWindow->dotOffset, 0);
}

} // namespace
} // namespace tovelin
