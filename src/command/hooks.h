// Fills every late-bound call of core/hooks.h with the function of the
// higher layer that answers it, and puts the built-in command table in use.
// The editor's start-up calls it once; it may be called again (a test that
// builds the editor anew).
#pragma once

namespace tovelin
{

void installHooks();

} // namespace tovelin
