// The exchange server's limits for one connection and for the station as a whole.
#pragma once

#include "exchange/exchange_settings.h"

namespace exchange {

struct ServerLimits {
    int maxConnections = kDefaultMaxConnections;
    int maxPerAddress = kDefaultMaxPerAddress;
    int loginTimeoutMs = 30'000;    // from the greeting to a login
    int idleTimeoutMs = 120'000;    // between two commands once logged in
    int dataTimeoutMs = 30'000;     // for a data connection to come, or to move again
    int failedLoginDelayMs = 1'000; // times the failures of the address so far
    int maxFailedLoginDelayMs = 15'000;
    int maxFailedLogins = 3; // of one connection; then it is closed
    qint64 maxUpload = 64 * 1024;
    qint64 maxServedFile = 16 * 1024 * 1024;
};

} // namespace exchange
