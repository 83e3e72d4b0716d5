/*
 * Checks the built-in command and key tables against the functions that look things up in them.
 * Both table tests call installHooks() before they read the tables, and key names are turned into
 * codes and back to show that the two directions agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "command/command_table.h"
#include "command/hooks.h"
#include "input/bindings.h"

namespace tovelin
{
namespace
{

TEST(Tables, CommandNamesAreSortedAndUniqueSoLookupsCanBisect)
{
    installHooks();
    ASSERT_EQ(commandTable, builtInCommands);
    // Strictly less between neighbours proves the order and also rules out duplicates, since equal
    // names compare as 0.
    for (int i = 1; i < commandCount; ++i)
        EXPECT_LT(strcmp(commandTable[i - 1].name, commandTable[i].name), 0)
            << commandTable[i - 1].name << " / " << commandTable[i].name;
    for (int i = 0; i < commandCount; ++i)
        EXPECT_EQ(findCommand(commandTable[i].name), commandTable[i].function)
            << commandTable[i].name;
    EXPECT_EQ(findCommand("no-such-command"), nullptr);
}

TEST(Tables, DefaultBindingsNameDistinctKeysOfKnownCommands)
{
    installHooks();
    std::set<int> codes;
    for (int i = 0; i < defaultBindingCount; ++i) {
        int code = parseKeyName(defaultBindings[i].key);
        EXPECT_TRUE(codes.insert(code).second) << "bound twice: " << defaultBindings[i].key;
        EXPECT_NE(commandName(defaultBindings[i].function), nullptr)
            << defaultBindings[i].key << " is bound to a command without a name";
        char name[KEY_NAME_SIZE];
        keyName(code, name);
        // The printed name may differ from the table's spelling, but it must parse to the same
        // code.
        EXPECT_EQ(parseKeyName(name), code) << defaultBindings[i].key;
    }
    EXPECT_LT(defaultBindingCount, BINDING_TABLE_SIZE);
}

TEST(KeyNames, ParseAndPrint)
{
    const struct {
        const char* text;
        int code;
        const char* printed;
    } cases[] = {
        {"^X^C", 0x0543, "^X^C"}, {"M-^C", 0x0343, "M-^C"},   {"FN^B", 0x0942, "FN^B"},
        {"^X", 0x0158, "^X"},     {"M-x", 0x0258, "M-X"},     {"^Xa", 0x0441, "^XA"},
        {"^@", 0x0140, "^@"},     {"S-FN1", 0x2831, "S-FN1"}, {"MSa", 0x1061, "MSa"},
        {"A-F", 0x4046, "A-F"},   {"^X ", 0x0420, "^X "},     {"FNa", 0x0861, "FNa"},
        {"\x01", 0x0141, "^A"},   {"x", 0x0078, "x"},         {"^X^@", 0x0540, "^X^@"},
    };
    // A code is a character plus prefix bits: "^X^C" is 0x0400 for the prefix, 0x0100 for control
    // and 0x43 for 'C'. Letters are folded to upper case after "^X", "M-" and "A-", but not after
    // "FN" or "MS".
    for (const auto& c : cases) {
        EXPECT_EQ(parseKeyName(c.text), c.code) << c.text;
        char name[KEY_NAME_SIZE];
        keyName(c.code, name);
        EXPECT_STREQ(name, c.printed) << c.text;
    }
}

} // namespace
} // namespace tovelin
