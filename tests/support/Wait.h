#pragma once

#include <functional>
#include <source_location>

// How much slower than an idle machine the suite may run: every wait for
// something to happen is stretched by it. VELMO2_TEST_TIME_FACTOR (a number
// from 1 to 100); 3 when unset, enough for two cores busy with a parallel
// build beside the suite.
double TestTimeFactor();
// ms stretched by the factor.
int Scaled(int ms);

// Processes events until condition holds or timeoutMs, stretched by the
// factor, has passed; returns the condition. A wait that runs out says on
// standard error where it was and how long it waited.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs,
             std::source_location where = std::source_location::current());

// Processes events for ms, not stretched: a pause, not a wait for something.
void IdleFor(int ms);
