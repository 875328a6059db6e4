// The virtual fleet: many panels behind many GSM modems, for a station that programs a
// batch of panels remotely. Each modem is the modem of "tirval-sim modem" on a terminal
// of its own; a message sent through any of them reaches the panel whose number it
// names after a delay, and a session message makes that panel connect to the exchange
// server from its own loopback address. Faults are given to a share of the panels.
// Waiting panels cost a timer each, not a thread: the loop of the modems keeps the
// timers, and a bounded pool of workers runs the sessions under way.
#pragma once

#include <QStringList>

namespace sim {

// tirval-sim fleet [options]; returns the exit code.
int fleet(const QStringList& args);

} // namespace sim
