// The virtual GSM modem: a pseudo-terminal whose other end the programmer opens as
// its modem port, and, behind the modem, the panel's SMS side.
#pragma once

#include <QStringList>

namespace sim {

// tirval-sim modem [options]; returns the exit code.
int modem(const QStringList& args);

} // namespace sim
