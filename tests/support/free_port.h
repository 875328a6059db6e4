// A port for a test's server to listen on later: free now, and below the range that the
// system hands out by itself (to servers on port 0 and to the local ends of
// connections), so no other test takes it meanwhile, not even while the server is down
// between two activations.
#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

inline quint16 freeTestPort() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}
