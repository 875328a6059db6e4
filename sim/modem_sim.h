// The virtual GSM modem: a pseudo-terminal whose other end the programmer opens as
// its modem port, and, behind the modem, the panel's SMS side.
#pragma once

#include <QStringList>

#include <memory>

namespace sim {

class PanelState;
class Side;

// tirval-sim modem [options]; returns the exit code.
int modem(const QStringList& args);

// The modem on a terminal of its own (its path printed), with the options of
// "tirval-sim modem"; with world, the panel behind it is the world's. Null after saying
// why, with the exit code in *code.
std::unique_ptr<Side> openModem(const QStringList& args, PanelState* world, int* code);

} // namespace sim
