#include "gsm/modem_port.h"

#include "sms/pdu.h"

#include <QElapsedTimer>

namespace {

PortGate::Decision admit(PortGate::Kind running, PortGate::Kind wanted) {
    (void)running;
    // A new port choice waits for the exchange that it ends; any other exchange asked
    // for meanwhile is refused, so two never interleave on the modem.
    return wanted == ModemPort::Opening ? PortGate::Decision::Queue : PortGate::Decision::Refuse;
}

bool ended(ByteLink::Status s) {
    return s == ByteLink::Status::Closed || s == ByteLink::Status::Cancelled;
}

constexpr char kCtrlZ = 0x1A;
constexpr quint8 kPrompt = '>';
constexpr quint8 kCr = '\r';

} // namespace

ModemPort::ModemPort(QObject* parent)
    : DevicePort(admit, kBaud, QStringLiteral("Порт модема"), parent), at_(link_) {}

// Closing here, not in the base destructor, matters because at_ is destroyed right after this
// body, before the base part that holds link_.
ModemPort::~ModemPort() {
    close();
}

QString ModemPort::busyText() {
    return busyLine(QStringLiteral("модемом"));
}

// Hides the base method of the same name and adds the result: when the base reports that it closed
// the port, the outcome also becomes Failed, whatever it held before.
void ModemPort::closeIfFailed(Outcome& outcome) {
    if (DevicePort::closeIfFailed(outcome))
        outcome.result = Outcome::Result::Failed;
}

QCoro::Task<PortGate::Entry> ModemPort::enter(Activity activity) {
    // A port choice: what runs on the port that goes ends now.
    co_return co_await enterGate(activity, activity == Opening && gate_.busy());
}

// The strings are taken by value because a coroutine outlives the caller's temporaries. The entry
// stays in this frame until open() has finished, so the port is held throughout.
QCoro::Task<Outcome> ModemPort::choose(QString portName, bool clearStore) {
    const PortGate::Entry pass = co_await enter(Opening);
    if (!pass.entered())
        co_return Outcome();
    co_return co_await open(portName, clearStore);
}

QCoro::Task<Outcome> ModemPort::open(QString portName, bool clearStore) {
    Outcome o = openPort(portName, QStringLiteral("Ошибка открытия порта "));
    if (!o.done())
        co_return o;
    // Later listings see only what arrives from now on; whether the modem confirms
    // does not matter.
    if (clearStore && ended(co_await this->clearStore()))
        o = Outcome();
    // Comes after the clearing too, since the device can fail during that wait; an outcome that
    // was Done then becomes Failed.
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<ByteLink::Status> ModemPort::clearStore() {
    at_.sendLine("AT+CMGD=1,4");
    co_return co_await at_.waitText("OK", ms(kClearWaitMs));
}

Outcome ModemPort::portReady() const {
    Outcome o;
    if (isOpen()) {
        o.result = Outcome::Result::Done;
    } else {
        o.result = Outcome::Result::Failed;
        o.error = QStringLiteral("Не открыт порт модема");
    }
    return o;
}

// A silent modem costs 5 x (5 x 100 ms + 1000 ms) = 7.5 s at scale 1 before this gives false.
// False also comes early when a wait stops for another reason, so the caller has to tell the two
// apart.
QCoro::Task<bool> ModemPort::modemInit() {
    for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
        for (int i = 0; i < 5; ++i) {
            at_.sendLine("AT");
            // Timeout is the normal end of a sleep; any other status means that the link was
            // stopped or failed, and further attempts are pointless.
            if (co_await link_.sleep(ms(kInitPauseMs)) != ByteLink::Status::Timeout)
                co_return false;
        }
        // Drops the answers to the "AT" lines, otherwise one of their "OK"s would pass for the
        // answer to ATE0.
        link_.discard();
        at_.sendLine("ATE0");
        const ByteLink::Status s = co_await at_.waitText("OK", ms(kInitWaitMs));
        if (s == ByteLink::Status::Ok)
            co_return true;
        if (s != ByteLink::Status::Timeout)
            co_return false;
    }
    co_return false;
}

QCoro::Task<Outcome> ModemPort::sendSms(QString text, QString number, QString countryCode) {
    Outcome o;
    const pdu::Submit submit = pdu::buildSubmit(text, number, countryCode);
    if (!submit.ok()) {
        o.result = Outcome::Result::Failed;
        o.error = submit.error;
        co_return o;
    }
    if (!co_await modemInit()) {
        if (!link_.closing() && !link_.failed() && isOpen()) {
            o.result = Outcome::Result::Failed;
            o.error = QStringLiteral("Нет связи с GSM-модемом");
        }
        closeIfFailed(o);
        co_return o;
    }
    at_.sendLine("AT+CMGS=" + QByteArray::number(submit.length));
    ByteLink::Status s = co_await at_.waitByte(kPrompt, ms(kPromptWaitMs));
    if (s == ByteLink::Status::Timeout) {
        o.result = Outcome::Result::Failed;
        o.info = QStringLiteral("Нет готовности к посылке SMS");
    } else if (s == ByteLink::Status::Ok) {
        at_.sendRaw(submit.pdu + kCtrlZ);
        // The modem's refusal of the message ends the wait at once, as its time-out would.
        bool refused = false;
        s = co_await at_.waitResult(ms(kSentWaitMs), &refused);
        if (s == ByteLink::Status::Ok && !refused) {
            o.result = Outcome::Result::Done;
        } else if (s == ByteLink::Status::Timeout || refused) {
            o.result = Outcome::Result::Failed;
            o.info = QStringLiteral("Ошибка посылки SMS");
        }
    }
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<QByteArray> ModemPort::readIncomingPdu(int waitSeconds) {
    co_return (co_await pollPdu(waitSeconds)).line;
}

QCoro::Task<ModemPort::Polled> ModemPort::pollPdu(int waitSeconds) {
    QElapsedTimer clock;
    clock.start();
    // Scaled like the other waits: 90 s at scale 0.5 gives 90 x 500 = 45000 ms. The limit is
    // tested only before a poll, so the last one may run past it.
    const qint64 limit = static_cast<qint64>(waitSeconds) * ms(1000);
    while (clock.elapsed() < limit) {
        at_.sendLine("AT+CMGL=0");
        ByteLink::Status s = co_await at_.waitText("+CMGL:", ms(kListWaitMs));
        if (s == ByteLink::Status::Timeout)
            continue;
        if (s == ByteLink::Status::Ok) {
            // The PDU line follows the header; further lines of the listing stay unread.
            s = co_await at_.waitByte(kCr, ms(kPduEndWaitMs));
            if (s == ByteLink::Status::Ok)
                co_return Polled{at_.lineBuffer(), s};
        }
        // Once a header has been seen there is no further poll: a missing line end returns an
        // empty line with Timeout, and a stopped or failed link returns its own status.
        co_return Polled{QByteArray(), s};
    }
    co_return Polled{QByteArray(), ByteLink::Status::Timeout};
}

QCoro::Task<ModemReceiveOutcome> ModemPort::receiveSms(QString sim, int waitSeconds) {
    ModemReceiveOutcome o;
    const Polled polled = co_await pollPdu(waitSeconds);
    o.pdu = polled.line;
    if (polled.stop == ByteLink::Status::Failed) {
        closeIfFailed(o);
        co_return o;
    }
    if (ended(polled.stop))
        co_return o;
    // Failure is set first, so each early return below reports it; only a decoded text from the
    // expected number replaces it.
    o.result = Outcome::Result::Failed;
    o.info = QStringLiteral("Ошибка приема статуса");
    if (o.pdu.isEmpty())
        co_return o;
    o.sender = pdu::senderDigits(o.pdu).value;
    if (!pdu::senderIsSim(o.pdu, sim)) {
        if (!o.sender.isEmpty())
            o.reason = QStringLiteral("сообщение пришло с номера %1").arg(o.sender);
        co_return o;
    }
    const pdu::Decoded text = pdu::decodePduText(o.pdu);
    if (!text.ok()) {
        o.reason = text.error;
        co_return o;
    }
    o.text = text.value;
    o.result = Outcome::Result::Done;
    o.info = QStringLiteral("Статус принят");
    co_return o;
}
