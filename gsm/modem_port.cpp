#include "gsm/modem_port.h"

#include "gsm/pdu.h"
#include "link/serial_port.h"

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
    : QObject(parent), at_(link_), gate_(admit), opener_([](ByteLink& link, const QString& name) {
          return serial_port::open(link, name, kBaud);
      }) {
    // A device that fails between exchanges is closed at once; during an exchange the
    // exchange ends first and tells it.
    connect(&link_, &ByteLink::lost, this, [this] {
        if (gate_.busy() || !link_.failed())
            return;
        const QString line = lostText();
        link_.detach();
        Q_EMIT lost(line);
    });
}

ModemPort::~ModemPort() {
    close();
}

QString ModemPort::busyText() {
    return QStringLiteral("Идет обмен с модемом: команда отклонена, повторите ее после его "
                          "окончания");
}

QString ModemPort::lostText() const {
    return QStringLiteral("Порт модема %1 закрыт: связь с устройством потеряна (%2)")
        .arg(link_.name(), link_.failure());
}

void ModemPort::closeIfFailed(ModemOutcome& outcome) {
    if (!link_.failed())
        return;
    outcome.result = ModemOutcome::Result::Failed;
    outcome.closed = lostText();
    link_.detach();
}

QCoro::Task<PortGate::Entry> ModemPort::enter(Activity activity) {
    if (activity == Opening && gate_.busy())
        link_.cancel(); // the port is going: what runs on it ends now
    PortGate::Entry entry = co_await gate_.enter(activity);
    if (entry.entered())
        link_.clearCancel();
    co_return entry;
}

QCoro::Task<ModemOutcome> ModemPort::open(QString portName, bool clearStore) {
    link_.detach();
    ModemOutcome o;
    if (closing())
        co_return o;
    const QString reason = opener_(link_, portName);
    if (!reason.isEmpty()) {
        o.result = ModemOutcome::Result::Failed;
        o.info = QStringLiteral("Ошибка открытия порта ") + portName;
        o.reason = reason;
        co_return o;
    }
    link_.discard();
    ByteLink::Status s = ByteLink::Status::Ok;
    // Later listings see only what arrives from now on; whether the modem confirms
    // does not matter.
    if (clearStore)
        s = co_await this->clearStore();
    if (!ended(s)) {
        o.result = ModemOutcome::Result::Done;
        o.info = QStringLiteral("Порт ") + portName + QStringLiteral(" успешно открыт");
    }
    closeIfFailed(o);
    co_return o;
}

QCoro::Task<ByteLink::Status> ModemPort::clearStore() {
    at_.sendLine("AT+CMGD=1,4");
    co_return co_await at_.waitText("OK", ms(kClearWaitMs));
}

ModemOutcome ModemPort::portReady() const {
    ModemOutcome o;
    if (isOpen()) {
        o.result = ModemOutcome::Result::Done;
    } else {
        o.result = ModemOutcome::Result::Failed;
        o.error = QStringLiteral("Не открыт порт модема");
    }
    return o;
}

QCoro::Task<bool> ModemPort::modemInit() {
    for (int attempt = 0; attempt < kInitAttempts; ++attempt) {
        for (int i = 0; i < 5; ++i) {
            at_.sendLine("AT");
            if (co_await link_.sleep(ms(kInitPauseMs)) != ByteLink::Status::Timeout)
                co_return false;
        }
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

QCoro::Task<ModemOutcome> ModemPort::sendSms(QString text, QString number, QString countryCode) {
    ModemOutcome o;
    const pdu::Submit submit = pdu::buildSubmit(text, number, countryCode);
    if (!submit.ok()) {
        o.result = ModemOutcome::Result::Failed;
        o.error = submit.error;
        co_return o;
    }
    if (!co_await modemInit()) {
        if (!link_.closing() && !link_.failed() && isOpen()) {
            o.result = ModemOutcome::Result::Failed;
            o.error = QStringLiteral("Нет связи с GSM-модемом");
        }
        closeIfFailed(o);
        co_return o;
    }
    at_.sendLine("AT+CMGS=" + QByteArray::number(submit.length));
    ByteLink::Status s = co_await at_.waitByte(kPrompt, ms(kPromptWaitMs));
    if (s == ByteLink::Status::Timeout) {
        o.result = ModemOutcome::Result::Failed;
        o.info = QStringLiteral("Нет готовности к посылке SMS");
    } else if (s == ByteLink::Status::Ok) {
        at_.sendRaw(submit.pdu + kCtrlZ);
        s = co_await at_.waitText("OK", ms(kSentWaitMs));
        if (s == ByteLink::Status::Ok) {
            o.result = ModemOutcome::Result::Done;
        } else if (s == ByteLink::Status::Timeout) {
            o.result = ModemOutcome::Result::Failed;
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
    o.result = ModemOutcome::Result::Failed;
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
    o.result = ModemOutcome::Result::Done;
    o.info = QStringLiteral("Статус принят");
    co_return o;
}

void ModemPort::close() {
    gate_.shut();
    link_.close();
    link_.detach();
}
