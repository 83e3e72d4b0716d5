// C-mode typing: indentation after Return, re-indenting a closing brace to its
// opening one, preprocessor lines flush left, and the brief display of the
// fence that a typed closing fence matches. Used only in CMODE buffers.
#pragma once

namespace tovelin
{

int cModeNewline();
int cModeCloseBrace(int n, int c);
int cModeHash();
int showMatchingFence(int c);

} // namespace tovelin
