// The virtual panel on the cable: a pseudo-terminal pair whose other end the
// programmer opens as its panel port.
#pragma once

#include <QStringList>

namespace sim {

// tirval-sim panel [options]; returns the exit code.
int panel(const QStringList& args);

} // namespace sim
