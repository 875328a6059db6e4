// A remote command as one exchange with the modem: the message store cleared, the
// command sent to the panel by SMS, its status answer awaited and read. The window
// and the command line both run it and only show its outcome.
#pragma once

#include "gsm/modem_port.h"
#include "sms/status_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class Countdown;
class Effects;

namespace command_exchange {

struct Tone {
    int hz;
    int ms;
    bool operator==(const Tone&) const = default;
};

// A command's end: the status line, an error box, and the tones that say how it went.
struct CommandOutcome : Outcome {
    QString statusText;          // the panel's status as received; empty when none was read
    status::StatusRecord record; // its fields, when statusText holds one
    QList<Tone> tones;
};

// "Ошибка в номере SIM-карты" for a SIM number that is empty or breaks the phone rule;
// an empty text for one the command may go to.
QString simRefusal(const QString& sim);

// The whole remote command, once the display has gone idle: the checks (an open modem
// port, the SIM number), then, holding the modem's port, the store cleared, the
// command sent to country and sim, and the answer awaited (90 s) from that number.
// Lines and boxes on the way go to effects; waiting() is called when the command has
// gone out and the answer is awaited. A text that came from the panel but is not a
// status record ends the command as a failure, with the record's refusal. The wait for
// the answer is shown on countdown, where one is given; its cancel ends the command at
// once (Ended, "Ожидание отменено", no tones).
QCoro::Task<CommandOutcome> sendRemoteCommand(ModemPort& modem, QString command, QString sim,
                                              QString country, Effects& effects,
                                              std::function<void()> waiting = {},
                                              int waitSeconds = ModemPort::kReceiveSeconds,
                                              Countdown* countdown = nullptr);

// What the wait for the answer awaits, and from which number.
QString awaitedText(const QString& sim);

} // namespace command_exchange
