// Listings (bindings, buffers, variables, files, completions): shown page by
// page over the whole screen, or in a window of their own in VIEW mode. The
// commands that fill the listing buffers live with what they list.
#pragma once

#include "core/records.h"

namespace tovelin
{

extern int popflag; // $popflag: listings appear as pop-ups over the screen

int showList(Buffer* b);
int popupList(Buffer* b);

} // namespace tovelin
