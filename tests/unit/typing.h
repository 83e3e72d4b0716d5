// In-process typing: keys in the scenario notation run through the editor
// loop until they are used up, with beeps counted.
#pragma once

#include <string>

#include "editor_fixture.h"

namespace tovelin
{

// "{^K}" control keys, "{M-y}" ESC then y, "{RET}" "{TAB}" "{ESC}" "{SPC}", "{FNF}" and the
// other cursor keys as xterm sends them, "{0x00}" one raw input byte; any other character
// is typed as itself.
std::string keyBytes(const std::string& notation);

class TypingTest : public EditorTest
{
  public:
    static int beeps;

  protected:
    void SetUp() override;
    void TearDown() override;
    // Types the keys and runs the editor loop until they are used up.
    void type(const std::string& notation);
    int32_t dotLineNumber() const;
    int32_t dotOffset() const;
};

} // namespace tovelin
