// tirval-cli sms: the PDU codec on its own (encode, decode) and the modem.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "model/settings_table.h"
#include "session/programmer.h"
#include "sms/pdu.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

// "send" and "receive" need a modem; "encode" and "decode" work on the text alone and never enter
// the event loop.
const char* const kSmsHelp = R"(Вызов:
  tirval-cli sms encode TEXT --number N [--country C]
      Печатает "AT+CMGS=" с длиной, затем PDU SMS-SUBMIT (без Ctrl-Z).
      --country по умолчанию "+7".
  tirval-cli sms decode PDU [--json]
      Читает строку принятого PDU: печатает одиннадцать цифр отправителя и текст.
  tirval-cli sms send PORT TEXT --number N [--country C]
      Открывает модем на порту PORT на 115200 8N1 (хранимые сообщения удаляются) и
      посылает TEXT на код страны и N.
  tirval-cli sms receive PORT --sim N [--wait SECONDS]
      Опрашивает модем на порту PORT, ожидая первое непрочитанное сообщение (по
      умолчанию 90 секунд), и печатает его текст, если оно пришло с номера SIM N
      (десять цифр).
PORT: имя порта из списка (ttyUSB0) или путь к устройству. TEXT, начинающийся
с "-", ставится после "--".)";

QString help() {
    return QString::fromUtf8(kSmsHelp);
}

const QString kDefaultCountry = settings_table::find("Country").defaultText();

// Needs no port: the PDU is built and printed, which shows what a message would look like before
// one is sent.
int smsEncode(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--number"), QStringLiteral("--country")}, {});
    if (!args.ok() || args.positional().size() != 1 || !args.has(QStringLiteral("--number")))
        return usage(args.ok() ? QStringLiteral("sms encode: укажите TEXT и --number N")
                               : args.error(),
                     help());
    const pdu::Submit s =
        pdu::buildSubmit(args.positional()[0], args.value(QStringLiteral("--number")),
                         args.value(QStringLiteral("--country"), kDefaultCountry));
    if (!s.ok()) {
        printErr(s.error);
        return kFailed;
    }
    // The length is the one buildSubmit reports, not a count of the characters printed on the next
    // line.
    printOut(QStringLiteral("AT+CMGS=%1").arg(s.length));
    printOut(QString::fromLatin1(s.pdu));
    return kDone;
}

int smsDecode(const QStringList& argv) {
    Args args(argv, {}, {QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("sms decode: укажите один PDU") : args.error(),
                     help());
    // A PDU is written in hexadecimal digits, so one byte per character is enough.
    const QByteArray line = args.positional()[0].toLatin1();
    // Both parts are decoded before anything is printed, so a PDU with a good sender and a bad
    // text leaves no half result on standard output. If both fail, the sender's error is the one
    // shown.
    const pdu::Decoded sender = pdu::senderDigits(line);
    const pdu::Decoded text = pdu::decodePduText(line);
    if (!sender.ok() || !text.ok()) {
        printErr(sender.ok() ? text.error : sender.error);
        return kFailed;
    }
    if (args.flag(QStringLiteral("--json"))) {
        const QJsonObject o{{QStringLiteral("sender"), sender.value},
                            {QStringLiteral("text"), text.value}};
        // The compact form keeps the whole object on one line, with line breaks in the message
        // escaped.
        printOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        printOut(sender.value);
        printOut(text.value);
    }
    return kDone;
}

// Opens the modem's port; false (and the reason said) when it did not open.
QCoro::Task<bool> openModem(ModemPort& modem, QString port, bool clearStore) {
    // sendSms passes true for clearStore and receiveSms false: sending deletes the stored
    // messages, as the help says, while receiving looks for an unread one that may be among them.
    const Outcome opened = co_await modem.open(port, clearStore);
    if (!opened.done())
        printFailure(opened);
    co_return opened.done();
}

QCoro::Task<int> sendSms(QString port, QString text, QString number, QString country) {
    SettingsModel model(program_folder::locate()); // no file is written
    CliEffects effects(false);
    Programmer programmer(model, effects);
    ModemPort& modem = programmer.modem();
    const PortGate::Entry pass = co_await modem.enter();
    if (!co_await openModem(modem, port, true))
        co_return kFailed;
    const Outcome sent = co_await modem.sendSms(text, number, country);
    if (!sent.done()) {
        printFailure(sent);
        co_return kFailed;
    }
    co_return kDone;
}

QCoro::Task<int> receiveSms(QString port, QString sim, int waitSeconds) {
    SettingsModel model(program_folder::locate()); // no file is written
    CliEffects effects(false);
    Programmer programmer(model, effects);
    ModemPort& modem = programmer.modem();
    const PortGate::Entry pass = co_await modem.enter();
    if (!co_await openModem(modem, port, false))
        co_return kFailed;
    const ModemReceiveOutcome got = co_await modem.receiveSms(sim, waitSeconds);
    if (!got.done()) {
        printFailure(got);
        co_return kFailed;
    }
    printOut(got.text);
    co_return kDone;
}

int smsSend(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--number"), QStringLiteral("--country")}, {});
    // Read before the argument check below, hence the guard: indexing an empty list would be
    // invalid. An empty port is then refused there with the other mistakes.
    const QString port =
        args.positional().isEmpty() ? QString() : port_list::portName(args.positional()[0]);
    // When the parser itself found an error, its text is shown; otherwise the arguments parsed
    // well but their number or the port is wrong, and the general hint is given.
    if (!args.ok() || args.positional().size() != 2 || !args.has(QStringLiteral("--number")) ||
        port.isEmpty())
        return usage(args.ok() ? QStringLiteral("sms send: укажите PORT, TEXT и --number N")
                               : args.error(),
                     help());
    return runInLoop(sendSms(port, args.positional()[1], args.value(QStringLiteral("--number")),
                             args.value(QStringLiteral("--country"), kDefaultCountry)));
}

// Accepts exactly ten characters from '0' to '9'. "0123456789" passes; an empty text or a number
// with its country code fails on the length, and digits of other scripts fail on the range, which
// QChar::isDigit would let through.
bool tenDigits(const QString& text) {
    if (text.size() != 10)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Unlike smsSend, which leaves the number to the modem code, this checks the SIM number before the
// port is opened.
int smsReceive(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--sim"), QStringLiteral("--wait")}, {});
    // The same default is passed to intValue below, so a command without --wait waits
    // kReceiveSeconds; 0 is accepted as a given value.
    int wait = ModemPort::kReceiveSeconds;
    const QString port =
        args.positional().isEmpty() ? QString() : port_list::portName(args.positional()[0]);
    if (!args.ok() || args.positional().size() != 1 || port.isEmpty() ||
        !tenDigits(args.value(QStringLiteral("--sim"))) ||
        !args.intValue(QStringLiteral("--wait"), ModemPort::kReceiveSeconds, 0, 2000000, &wait))
        return usage(args.ok() ? QStringLiteral("sms receive: укажите PORT и --sim N (десять цифр)")
                               : args.error(),
                     help());
    return runInLoop(receiveSms(port, args.value(QStringLiteral("--sim")), wait));
}

} // namespace

std::vector<Command> smsCommands() {
    return {
        {"encode", smsEncode}, {"decode", smsDecode}, {"send", smsSend}, {"receive", smsReceive}};
}

int sms(const QStringList& args) {
    return dispatch(QStringLiteral("sms"), help(), smsCommands(), args);
}

} // namespace cli
