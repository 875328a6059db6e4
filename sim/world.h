// A whole virtual installation: one panel on the cable and, behind a GSM modem, the
// same panel's SMS and GPRS sides, in one process.
#pragma once

#include <QStringList>

namespace sim {

// tirval-sim world [options]; returns the exit code.
int world(const QStringList& args);

} // namespace sim
