// The commands that bind keys and describe the bindings, and the binding
// list they show. The binding table itself is input/bindings.h.
#pragma once

#include "core/records.h"

namespace tovelin
{

// Fills the binding list: every command with its keys, only the names that
// hold filter when it is not null.
Buffer* makeBindingList(const char* filter);

int bindToKey(int f, int n);
int macroToKey(int f, int n);
int unbindKey(int f, int n);
int describeKey(int f, int n);
int describeBindings(int f, int n);
int apropos(int f, int n);

} // namespace tovelin
