// Screens: named arrangements of windows, one shown at a time. The screen
// list is in order of use; the head is the screen on display.
#pragma once

#include "core/records.h"

namespace tovelin
{

Screen* createScreen(const char* name, Buffer* b);
void freeScreen(Screen* s);
void screensTeardown(); // frees every screen and its windows

} // namespace tovelin
