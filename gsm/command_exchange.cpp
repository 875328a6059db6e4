#include "gsm/command_exchange.h"

#include "common/effects.h"
#include "gsm/pdu.h"
#include "image/rules.h"

namespace command_exchange {
namespace {

const QList<Tone> kReceived{{784, 200}, {660, 200}, {524, 600}};
const QList<Tone> kNotReceived{{200, 200}, {200, 200}, {200, 1000}};

} // namespace

QString simRefusal(const QString& sim) {
    if (sim.isEmpty() || !rules::isValidPhone(sim))
        return QStringLiteral("Ошибка в номере SIM-карты");
    return QString();
}

QCoro::Task<CommandOutcome> sendRemoteCommand(ModemPort& modem, QString command, QString sim,
                                              QString country, Effects& effects,
                                              std::function<void()> waiting, int waitSeconds) {
    CommandOutcome o;
    const Outcome ready = modem.portReady();
    if (!ready.done()) {
        static_cast<Outcome&>(o) = ready;
        co_return o;
    }
    o.result = Outcome::Result::Failed;
    o.error = simRefusal(sim);
    if (!o.error.isEmpty())
        co_return o;
    // A destination the modem cannot send to ends the command before anything goes
    // out: no answer can come, so none is awaited.
    o.error = pdu::buildSubmit(command, sim, country).error;
    if (!o.error.isEmpty()) {
        o.tones = kNotReceived;
        co_return o;
    }
    const PortGate::Entry pass = co_await modem.enter();
    if (!pass.entered()) {
        o.result = Outcome::Result::Ended;
        o.info = ModemPort::busyText();
        co_return o;
    }

    effects.info(QStringLiteral("Посылка команды..."));
    // An empty store makes the answer the first message the modem lists.
    co_await modem.clearStore();
    // Whether the message went out or not, the answer is awaited: a command that did
    // not go out ends when no answer comes.
    const Outcome sent = co_await modem.sendSms(command, sim, country);
    // The closed port is told once, at the command's end.
    Outcome step = sent;
    step.closed.clear();
    present(step, effects);
    if (waiting)
        waiting();
    effects.info(QStringLiteral("Ожидание приема статуса..."));
    const ModemReceiveOutcome got = co_await modem.receiveSms(sim, waitSeconds);
    o.closed = !sent.closed.isEmpty() ? sent.closed : got.closed;
    if (modem.closing()) {
        o.result = Outcome::Result::Ended;
        co_return o;
    }
    if (!got.done()) {
        o.info = QStringLiteral("Ошибка приема статуса");
        o.reason = got.reason;
        o.tones = kNotReceived;
        co_return o;
    }
    const status::Parsed parsed = status::parseStatusText(got.text);
    if (!parsed.ok()) {
        // A text that is not a status is not taken: the line says so, not "accepted".
        o.info = QStringLiteral("Ошибка приема статуса");
        o.error = parsed.error;
        o.tones = kNotReceived;
        co_return o;
    }
    o.info = got.info;
    o.result = Outcome::Result::Done;
    o.statusText = got.text;
    o.record = parsed.record;
    o.tones = kReceived;
    co_return o;
}

} // namespace command_exchange
