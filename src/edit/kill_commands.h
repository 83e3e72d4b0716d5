// The commands over the kill ring: collecting a run of kills into one, the
// yanks, and the ring's own commands. The kill ring's text is core/kill_ring.h.
#pragma once

namespace tovelin
{

// A run of kill commands collects into one kill; the first of a run starts a new one.
void killPrepare();

// Replaces the text of dot's line with s, the old text going to the kill ring
// ($line); dot goes to the line's start.
int lineReplace(const char* s);

int yank(int f, int n);
int yankPop(int f, int n);
int cycleRing(int f, int n);
int deleteKillRing(int f, int n);

} // namespace tovelin
