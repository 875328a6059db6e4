// SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break or a closed console) for the
// commands that run until they are told to stop: each one calls the stop given, on
// the main thread's event loop.
#pragma once

#include <functional>

namespace cli {

// From now on each stop signal calls stop; false when they cannot be caught.
bool catchStopSignals(std::function<void()> stop);
// The signals end the program again as they would without catchStopSignals().
void releaseStopSignals();

} // namespace cli
