// A freshly started editor for each test: headless terminal, the first
// buffers and screen, and helpers to fill and read the current buffer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "command/startup.h"
#include "core/records.h"

namespace tovelin
{

class EditorTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the current buffer's text (lines split at '\n') with dot at the start.
    void setText(const std::string& text);
    // Lines "line 0", "line 1" ... up to count - 1.
    void setNumberedLines(int count);
    // The current buffer's text, lines joined with '\n'.
    std::string text() const;
    // Puts dot on line `line` (from 0) at `offset`.
    void moveDot(int line, int offset);
    Line* lineAt(int index) const;
    // Keys that later prompts and key reads take, as raw input bytes.
    void feed(const std::string& bytes);
    // Runs a command as one key of the editor loop does.
    int run(int (*command)(int, int), int f = FALSE, int n = 1);
    // Types the characters of s, one key each.
    void type(const std::string& s);
    // Sets the first mark on line `line` (from 0) at `offset`.
    void setMarkAt(int line, int offset);
};

} // namespace tovelin
