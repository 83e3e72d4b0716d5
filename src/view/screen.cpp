#include "view/screen.h"

#include <cstdlib>
#include <cstring>

#include "terminal/terminal.h"
#include "view/window.h"

namespace tovelin
{

Screen* createScreen(const char* name, Buffer* b)
{
    if (viewAllocFailures > 0) {
        --viewAllocFailures;
        return nullptr;
    }
    auto* s = static_cast<Screen*>(calloc(1, sizeof(Screen)));
    if (!s)
        return nullptr;
    s->name = strdup(name);
    if (!s->name) {
        free(s);
        return nullptr;
    }
    s->rowOrigin = term.rowOrigin;
    s->columnOrigin = term.columnOrigin;
    s->rows = term.lastRow;
    s->columns = term.columns;

    Window* w = allocateWindow();
    if (!w) {
        free(s->name);
        free(s);
        return nullptr;
    }
    w->buffer = b;
    ++b->windowCount;
    w->topLine = b->headerLine;
    w->dotLine = b->dotLine;
    w->dotOffset = b->dotOffset;
    w->rows = (uint8_t)(term.lastRow - 1);
    w->flags = WINDOW_HARD | WINDOW_MODE;
    w->foreground = (uint8_t)globalForeground;
    w->background = (uint8_t)globalBackground;
    s->firstWindow = s->currentWindow = w;

    if (!firstScreen) {
        firstScreen = s;
    } else {
        Screen* last = firstScreen;
        while (last->next)
            last = last->next;
        last->next = s;
    }
    return s;
}

void freeScreen(Screen* s)
{
    for (Window* w = s->firstWindow; w;) {
        Window* next = w->next;
        releaseWindow(w);
        w = next;
    }
    free(s->name);
    free(s);
}

void screensTeardown()
{
    while (firstScreen) {
        Screen* s = firstScreen;
        firstScreen = s->next;
        freeScreen(s);
    }
    firstWindow = currentWindow = nullptr;
    windowsTeardown();
}

} // namespace tovelin
