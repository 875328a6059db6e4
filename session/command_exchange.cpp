#include "session/command_exchange.h"

#include "common/countdown.h"
#include "common/effects.h"
#include "image/rules.h"
#include "sms/pdu.h"

#include <QPointer>

namespace command_exchange {
namespace {

const QList<Tone> kReceived{{784, 200}, {660, 200}, {524, 600}};
const QList<Tone> kNotReceived{{200, 200}, {200, 200}, {200, 1000}};

struct Answer {
    ModemReceiveOutcome got;
    bool cancelled = false; // the user ended the wait
};

// The answer awaited from sim, the wait shown on countdown where one is given.
QCoro::Task<Answer> awaitAnswer(ModemPort& modem, QString sim, int waitSeconds,
                                QPointer<Countdown> countdown) {
    Answer a;
    if (!countdown) {
        a.got = co_await modem.receiveSms(sim, waitSeconds);
        co_return a;
    }
    bool cancelled = false;
    const QMetaObject::Connection cancel =
        QObject::connect(countdown, &Countdown::cancelRequested, &modem, [&modem, &cancelled] {
            cancelled = true;
            modem.cancelWait();
        });
    countdown->start(awaitedText(sim), waitSeconds * modem.scaledMs(1000));
    a.got = co_await modem.receiveSms(sim, waitSeconds);
    QObject::disconnect(cancel);
    // An answer that came fills the wait's bar, whatever it says.
    if (countdown)
        countdown->finish(a.got.done());
    a.cancelled = cancelled;
    co_return a;
}

// The command's end from the answer that came, or did not.
void takeAnswer(CommandOutcome& o, const ModemReceiveOutcome& got) {
    if (!got.done()) {
        o.info = QStringLiteral("Ошибка приема статуса");
        o.reason = got.reason;
        o.tones = kNotReceived;
        return;
    }
    const status::Parsed parsed = status::parseStatusText(got.text);
    if (!parsed.ok()) {
        // A text that is not a status is not taken: the line says so, not "accepted".
        o.info = QStringLiteral("Ошибка приема статуса");
        o.error = parsed.error;
        o.tones = kNotReceived;
        return;
    }
    o.info = got.info;
    o.result = Outcome::Result::Done;
    o.statusText = got.text;
    o.record = parsed.record;
    o.tones = kReceived;
}

} // namespace

QString awaitedText(const QString& sim) {
    return QStringLiteral("Ожидание статуса с номера %1").arg(sim);
}

QString simRefusal(const QString& sim) {
    if (sim.isEmpty() || !rules::isValidPhone(sim))
        return QStringLiteral("Ошибка в номере SIM-карты");
    return QString();
}

QCoro::Task<CommandOutcome> sendRemoteCommand(ModemPort& modem, QString command, QString sim,
                                              QString country, Effects& effects,
                                              std::function<void()> waiting, int waitSeconds,
                                              Countdown* countdown) {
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
    const Answer answer = co_await awaitAnswer(modem, sim, waitSeconds, countdown);
    const ModemReceiveOutcome& got = answer.got;
    o.closed = !sent.closed.isEmpty() ? sent.closed : got.closed;
    if (modem.closing()) {
        o.result = Outcome::Result::Ended;
        co_return o;
    }
    if (answer.cancelled && !got.done()) {
        o.result = Outcome::Result::Ended;
        o.info = Countdown::cancelledText();
        co_return o;
    }
    takeAnswer(o, got);
    co_return o;
}

} // namespace command_exchange
