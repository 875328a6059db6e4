// The virtual GSM modem: a pseudo-terminal whose other end the programmer opens as
// its modem port, and, behind the modem, the panel's SMS side; or, in a fleet
// (sim/fleet.h), one of many modems through which any panel of the fleet is reached.
#pragma once

#include "sim/peer_core.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace sim {

class PanelState;

// tirval-sim modem [options]; returns the exit code.
int modem(const QStringList& args);

// The modem on a terminal of its own (its path printed), with the options of
// "tirval-sim modem"; with world, the panel behind it is the world's. Null after saying
// why, with the exit code in *code.
std::unique_ptr<Side> openModem(const QStringList& args, PanelState* world, int* code);

// The status record (111 characters) that the panel with object number object
// answers a command with.
QByteArray panelStatus(int object);

// Where the messages that the modems of a fleet send go: called on the loop's thread
// once the modem has confirmed the send, with the number as the PDU names it
// ("+79160000003").
class SmsNetwork {
public:
    virtual void sent(int modem, const QByteArray& number, const QByteArray& text) = 0;

protected:
    ~SmsNetwork() = default;
};

// A modem that messages can also come to from elsewhere than standard input.
class ModemSide : public Side {
public:
    // A message from number comes into the modem's store.
    virtual void receive(const QByteArray& from, const QByteArray& text) = 0;
};

struct FleetModemOptions {
    int index = 1;        // named so in its event lines ("sms 2 +7916... R127.0.0.1")
    int errorPercent = 0; // the share of its sends answered "ERROR", drawn from seed
    quint32 seed = 1;
    bool verbose = false; // also a line per command, PDU and listing
};

// A modem of a fleet on a terminal of its own (its path printed): it speaks as
// "tirval-sim modem" speaks, and hands what it sends to network instead of a panel.
// Null after saying why.
std::unique_ptr<ModemSide> openFleetModem(const FleetModemOptions& options, SmsNetwork& network);

} // namespace sim
