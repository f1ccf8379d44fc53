#pragma once

#include <functional>

// Processes events until condition holds or timeoutMs has passed; returns the condition.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs);
