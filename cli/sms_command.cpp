// tirval-cli sms: the PDU codec on its own (encode, decode) and the modem.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "gsm/pdu.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

const char* const kSmsHelp = R"(Usage:
  tirval-cli sms encode TEXT --number N [--country C]
      Prints "AT+CMGS=" with the length, then the SMS-SUBMIT PDU (without Ctrl-Z).
      --country defaults to "+7".
  tirval-cli sms decode PDU [--json]
      Reads a received PDU line: prints the sender's eleven digits and the text.
A TEXT that starts with "-" follows "--".)";

QString help() {
    return QString::fromUtf8(kSmsHelp);
}

const QString kDefaultCountry = QStringLiteral("+7");

int smsEncode(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--number"), QStringLiteral("--country")}, {});
    if (!args.ok() || args.positional().size() != 1 || !args.has(QStringLiteral("--number")))
        return usage(args.ok() ? QStringLiteral("sms encode takes TEXT and --number N")
                               : args.error(),
                     help());
    const pdu::Submit s =
        pdu::buildSubmit(args.positional()[0], args.value(QStringLiteral("--number")),
                         args.value(QStringLiteral("--country"), kDefaultCountry));
    if (!s.ok()) {
        printErr(s.error);
        return kFailed;
    }
    printOut(QStringLiteral("AT+CMGS=%1").arg(s.length));
    printOut(QString::fromLatin1(s.pdu));
    return kDone;
}

int smsDecode(const QStringList& argv) {
    Args args(argv, {}, {QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("sms decode takes one PDU") : args.error(), help());
    const QByteArray line = args.positional()[0].toLatin1();
    const pdu::Decoded sender = pdu::senderDigits(line);
    const pdu::Decoded text = pdu::decodePduText(line);
    if (!sender.ok() || !text.ok()) {
        printErr(sender.ok() ? text.error : sender.error);
        return kFailed;
    }
    if (args.flag(QStringLiteral("--json"))) {
        const QJsonObject o{{QStringLiteral("sender"), sender.value},
                            {QStringLiteral("text"), text.value}};
        printOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    } else {
        printOut(sender.value);
        printOut(text.value);
    }
    return kDone;
}

} // namespace

int sms(const QStringList& args) {
    if (args.isEmpty())
        return usage(QStringLiteral("sms needs a command"), help());
    const QString command = args[0];
    if (wantsHelp(args)) {
        printOut(help());
        return kDone;
    }
    if (command == QLatin1String("encode"))
        return smsEncode(args.mid(1));
    if (command == QLatin1String("decode"))
        return smsDecode(args.mid(1));
    return usage(QStringLiteral("unknown sms command '%1'").arg(command), help());
}

} // namespace cli
