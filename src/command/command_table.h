// The built-in tables, which only the program's own layer knows in full: every
// command and the default key bindings. Start-up puts the command table in
// place as the one in use (input/bindings.h).
#pragma once

#include "input/bindings.h"

namespace tovelin
{

extern const CommandEntry builtInCommands[]; // sorted by name in byte order
extern const int builtInCommandCount;
extern const DefaultBinding defaultBindings[];
extern const int defaultBindingCount;

} // namespace tovelin
