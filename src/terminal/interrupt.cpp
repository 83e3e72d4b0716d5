#include "terminal/interrupt.h"

#include <cstdint>
#include <ctime>

#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace tovelin
{

InterruptState interruptState;

constexpr unsigned STEPS_PER_CLOCK_LOOK = 256;
constexpr int64_t LOOK_INTERVAL_NS = 2000000; // 2 ms

// Work that ends within this time is never stopped: an abort key typed ahead
// of it (while a startup file runs, say) waits for the key read that follows.
constexpr int64_t GRACE_NS = 50000000; // 50 ms

static bool& interrupted = interruptState.interrupted;
static unsigned& steps = interruptState.steps;
static int64_t& lastLook = interruptState.lastLook;
static int64_t& workBegan = interruptState.workBegan;

// The coarse clock (a few milliseconds fine) costs a fraction of the exact one,
// which a look at every macro line would feel.
static int64_t monotonicNanoseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

bool workInterrupted(bool longSteps)
{
    if (interrupted)
        return true;
    if (++steps < STEPS_PER_CLOCK_LOOK && !longSteps)
        return false;
    steps = 0;
    int64_t now = monotonicNanoseconds();
    if (lastLook != 0 && now - lastLook < LOOK_INTERVAL_NS)
        return false;
    lastLook = now;
    if (workBegan == 0)
        workBegan = now;
    if (hangupPending())
        endAfterHangup();
    if (now - workBegan < GRACE_NS)
        return false;
    if (interruptByte >= 0 && terminalAbortPending && terminalAbortPending(interruptByte))
        interrupted = true;
    return interrupted;
}

bool interruptSeen()
{
    return interrupted;
}

void clearInterrupt()
{
    interrupted = false;
    steps = 0;
    workBegan = 0;
}

InterruptPause::InterruptPause() : wasInterrupted(interrupted), byte(interruptByte)
{
    interrupted = false;
    interruptByte = -1;
}

InterruptPause::~InterruptPause()
{
    interrupted = interrupted || wasInterrupted;
    interruptByte = byte;
}

} // namespace tovelin
