#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "command/binding_commands.h"
#include "command/command_table.h"
#include "core/buffer.h"
#include "core/kill_ring.h"
#include "core/line.h"
#include "display/message.h"
#include "input/bindings.h"
#include "input/loop.h"
#include "search/pattern.h"
#include "search/search.h"
#include "typing.h"

namespace tovelin
{
namespace
{

TEST(CommandTable, RowsOfOneFunctionAgreeAndEveryRowIsDescribed)
{
    std::map<CommandFunction, const CommandEntry*> first;
    for (int i = 0; i < commandCount; ++i) {
        const CommandEntry& row = commandTable[i];
        // The dispatcher takes the traits of a function's first row.
        auto [seen, inserted] = first.emplace(row.function, &row);
        if (!inserted) {
            EXPECT_EQ(row.traits, seen->second->traits) << row.name << " / " << seen->second->name;
        }
        std::string description = row.description ? row.description : "";
        EXPECT_FALSE(description.empty()) << row.name;
        EXPECT_EQ(description.find_first_of("\n\t%"), std::string::npos) << row.name;
        EXPECT_LE(description.size(), 79 - DESCRIPTION_COLUMN) << row.name;
    }
}

class CommandTraitsTest : public TypingTest
{
  protected:
    void TearDown() override
    {
        restrictedMode = false;
        commandTable = builtInCommands;
        commandCount = builtInCommandCount;
        TypingTest::TearDown();
    }
};

// A key, a name typed at M-X, a command line and execute-named-command on a
// command line all meet the refusal, before the command asks for anything.
TEST_F(CommandTraitsTest, EveryWayOfRunningACommandAppliesItsTraits)
{
    const struct {
        bool view; // else restricted mode
        const char* keys;
        const char* message;
    } cases[] = {
        {true, "{^W}", "[Key illegal in VIEW mode]"},
        {true, "{M-x}kill-region{RET}", "[Key illegal in VIEW mode]"},
        {true, "{M-^X}kill-region{RET}", "[Key illegal in VIEW mode]"},
        {true, "{M-^X}execute-named-command kill-region{RET}", "[Key illegal in VIEW mode]"},
        {true, "{M-^X}2 yank{RET}", "[Key illegal in VIEW mode]"},
        {false, "{^X}{^F}", "[That command is RESTRICTED]"},
        {false, "{M-x}find-file{RET}", "[That command is RESTRICTED]"},
        {false, "{M-^X}find-file other{RET}", "[That command is RESTRICTED]"},
        {false, "{M-^X}execute-named-command find-file{RET}", "[That command is RESTRICTED]"},
    };
    for (const auto& c : cases) {
        setText("one\ntwo");
        currentWindow->markLines[0] = lineAt(0);
        currentWindow->markOffsets[0] = 0;
        moveDot(1, 2);
        killInsert(false, 'k');
        if (c.view)
            currentBuffer->modes |= MODE_VIEW;
        restrictedMode = !c.view;
        Buffer* before = currentBuffer;
        beeps = 0;
        type(c.keys);
        EXPECT_STREQ(lastMessage, c.message) << c.keys;
        EXPECT_EQ(beeps, 1) << c.keys;
        EXPECT_EQ(text(), "one\ntwo") << c.keys;
        EXPECT_EQ(currentBuffer, before) << c.keys;
        currentBuffer->modes &= (uint16_t)~MODE_VIEW;
    }
    // A command refused on both counts says RESTRICTED.
    currentBuffer->modes |= MODE_VIEW;
    restrictedMode = true;
    type("{^X}{^I}");
    EXPECT_STREQ(lastMessage, "[That command is RESTRICTED]");
}

// In a VIEW buffer a command that changes text is refused before it does
// anything, and a motion runs and changes nothing.
TEST_F(CommandTraitsTest, TraitsHoldForEveryRowInAViewBuffer)
{
    for (int i = 0; i < commandCount; ++i) {
        const CommandEntry& row = commandTable[i];
        if (!(row.traits & (CHANGES_TEXT | MOTION)))
            continue;
        setText("one two\n\tthree (four)\nfive");
        currentWindow->markLines[0] = lineAt(0);
        currentWindow->markOffsets[0] = 0;
        moveDot(1, 1);
        currentBuffer->modes |= MODE_VIEW;
        beeps = 0;
        lastMessage[0] = '\0';
        int status = runCommand(&row, TRUE, 1);
        EXPECT_EQ(text(), "one two\n\tthree (four)\nfive") << row.name;
        EXPECT_FALSE(currentBuffer->flags & BUFFER_CHANGED) << row.name;
        if (row.traits & CHANGES_TEXT) {
            EXPECT_EQ(status, FALSE) << row.name;
            EXPECT_EQ(beeps, 1) << row.name;
            EXPECT_STREQ(lastMessage, "[Key illegal in VIEW mode]") << row.name;
        } else {
            EXPECT_STRNE(lastMessage, "[Key illegal in VIEW mode]") << row.name;
        }
        currentBuffer->modes &= (uint16_t)~MODE_VIEW;
    }
}

// What a session of keys leaves behind: the text, dot and the last message.
struct Outcome {
    std::string text;
    int32_t line;
    int32_t offset;
    std::string message;
};

TEST_F(CommandTraitsTest, AnAliasRowChangesNothingThatKeysDo)
{
    std::vector<CommandEntry> aliased(builtInCommands, builtInCommands + builtInCommandCount);
    CommandEntry alias{"s-forward", searchForward, 0, "search forward for a pattern"};
    aliased.insert(std::lower_bound(aliased.begin(), aliased.end(), alias,
                                    [](const CommandEntry& a, const CommandEntry& b) {
                                        return strcmp(a.name, b.name) < 0;
                                    }),
                   alias);
    ASSERT_STREQ(commandName(searchForward), "search-forward");

    const char* sessions[] = {
        "{^X}Sone{^S}{^S}{ESC}x",      // ^S inside a search finds the next match
        "{^X}Stwo{^H}{^H}ne{^S}{^F}x", // ^H takes back a character; ^F ends and moves
        "{^X}Sone{^S}{^X}R{ESC}x",     // a ^X key in the search turns it backward
        "{M->}{^X}Rtwo{^R}{^S}{ESC}x", // back, back again, then forward
        "{^S}two{ESC}x{^S}{ESC}y",     // the prompt, then the same pattern again
        "{M-x}search-forward{RET}one{ESC}x",
        "{M-^X}search-forward two{RET}x", // a command line gives the pattern
        "{ESC}>{^X}{^X}x",                // the editor loop's own META and ^X prefixes
    };
    auto play = [&](const char* keys) {
        setText("one two\none two\none");
        searchPattern[0] = '\0';
        lastMessage[0] = '\0';
        type(keys);
        return Outcome{text(), dotLineNumber(), dotOffset(), lastMessage};
    };
    for (const char* keys : sessions) {
        commandTable = builtInCommands;
        commandCount = builtInCommandCount;
        Outcome plain = play(keys);
        commandTable = aliased.data();
        commandCount = (int)aliased.size();
        ASSERT_STREQ(commandName(searchForward), "s-forward");
        Outcome withAlias = play(keys);
        EXPECT_EQ(withAlias.text, plain.text) << keys;
        EXPECT_EQ(withAlias.line, plain.line) << keys;
        EXPECT_EQ(withAlias.offset, plain.offset) << keys;
        EXPECT_EQ(withAlias.message, plain.message) << keys;
    }
}

TEST_F(CommandTraitsTest, ListingsShowDescriptionsWhenAsked)
{
    Buffer* macro = findBuffer("[kill-tool]", true, BUFFER_INVISIBLE);
    bindKey(KeyBinding{(uint16_t)parseKeyName("A-Q"), BINDING_MACRO, nullptr, macro});
    Buffer* list = makeBindingList(nullptr, true);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> lines;
    for (Line* l = firstLine(list); l != list->headerLine; l = l->next)
        lines.emplace_back(reinterpret_cast<const char*>(l->text), (size_t)l->used);
    auto padded = [](std::string text, size_t column) {
        text.resize(column, ' ');
        return text;
    };
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        padded(padded("kill-region", 25) + "^W", DESCRIPTION_COLUMN) +
                            "kill the text between dot and mark"),
              lines.end());
    // A second key of a command, and a macro, have no description.
    EXPECT_NE(std::find(lines.begin(), lines.end(), padded("", 25) + "^?"), lines.end());
    EXPECT_EQ(lines.back(), padded("[kill-tool]", 25) + "A-Q");
}

} // namespace
} // namespace tovelin
