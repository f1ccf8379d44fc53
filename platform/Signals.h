#pragma once

#include <functional>

namespace platform {

// Calls handler on the thread of the event loop when SIGTERM, SIGINT or
// SIGHUP arrives, so the program can end as if its window was closed.
void onTerminationSignal(std::function<void()> handler);

} // namespace platform
