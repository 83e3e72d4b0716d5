// The editor's spine: the editor loop, and execute with the insertion of
// unbound printable keys. Its state is input/loop.h.
#pragma once

namespace tovelin
{

int editorLoop();
int execute(int c, int f, int n);

} // namespace tovelin
