// Listings (bindings, buffers, variables, files, completions): shown page by
// page over the whole screen, or in a window of their own in VIEW mode. The
// commands that fill the listing buffers live with what they list.
#pragma once

#include "core/records.h"

namespace tovelin
{

// The pop-up listing's setting and the page it shows.
struct PopupState {
    int popflag = 1; // $popflag: listings appear as pop-ups over the screen
    // The page of a listing on the screen: from pageStart up to pageEnd.
    const Buffer* listing = nullptr;
    const Line* pageStart = nullptr;
    const Line* pageEnd = nullptr;
    bool pageFull = false; // the page filled rows 0 to lastRow - 2
    bool operator==(const PopupState&) const = default;
};
extern PopupState popupState;

inline int& popflag = popupState.popflag;

int showList(Buffer* b);
int popupList(Buffer* b);

} // namespace tovelin
