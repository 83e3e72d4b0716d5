// The commands that bind keys and describe the bindings, and the binding
// list they show. The binding table itself is input/bindings.h.
#pragma once

#include "core/records.h"

namespace tovelin
{

void bindingsInit(); // the default bindings and hooks

// The text of "describe-bindings" (filter null) or "apropos" in the buffer "Binding list";
// `described` adds each command's description.
Buffer* makeBindingList(const char* filter, bool described = false);

int bindToKey(int f, int n);
int macroToKey(int f, int n);
int unbindKey(int f, int n);
int describeKey(int f, int n);
int describeBindings(int f, int n);
int apropos(int f, int n);

} // namespace tovelin
