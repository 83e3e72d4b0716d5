#include "terminal/interrupt.h"

#include <ctime>

#include "terminal/signals.h"
#include "terminal/terminal.h"

namespace tovelin
{

InterruptState interruptState;

constexpr unsigned STEPS_PER_CLOCK_LOOK = 256;
constexpr long LOOK_INTERVAL_NS = 2000000; // 2 ms

static bool& interrupted = interruptState.interrupted;
static unsigned& steps = interruptState.steps;
static struct timespec lastLook = {0, 0};

static long nanosecondsSince(const struct timespec& then, const struct timespec& now)
{
    return (now.tv_sec - then.tv_sec) * 1000000000L + (now.tv_nsec - then.tv_nsec);
}

bool workInterrupted(bool longSteps)
{
    if (interrupted)
        return true;
    if (++steps < STEPS_PER_CLOCK_LOOK && !longSteps)
        return false;
    steps = 0;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (nanosecondsSince(lastLook, now) < LOOK_INTERVAL_NS)
        return false;
    lastLook = now;
    if (hangupPending())
        endAfterHangup();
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
