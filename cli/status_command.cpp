// tirval-cli status: a panel's status record as the page "Управление" shows it.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "sms/status_file.h"
#include "sms/status_record.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {
namespace {

// Both kinds of input, the record's text and a file holding it, share one argument; statusShow
// tells them apart.
const char* const kStatusHelp = R"(Вызов:
  tirval-cli status show TEXT|FILE.sts [--object NUM] [--json]
      Расшифровывает запись состояния (сам текст или файл состояния) и печатает
      тексты надписей страницы, по одной в строке, затем версию. С --object номер
      прибора, отличный от NUM, сообщается в стандартный поток ошибок. --json
      печатает все поля записи, надписи и цвет напряжения.)";

QString help() {
    return QString::fromUtf8(kStatusHelp);
}

// Joins two sources: the fields of the parsed record as plain numbers and flags, and the last two
// keys, which come from the texts made for the page. "labels" holds the same lines that the output
// without --json prints. The key names are what scripts read, so renaming one changes the output
// format.
QJsonObject toJson(const status::StatusRecord& r, const status::StatusTexts& t) {
    QJsonArray zones;
    // The order of the record is kept, so a zone is known by its position in the array.
    for (std::uint16_t z : r.zonePatterns)
        zones.append(int(z));
    return QJsonObject{
        {QStringLiteral("LightPattern"), int(r.lightPattern)},
        {QStringLiteral("LightOnce"), r.lightOnce},
        {QStringLiteral("SirenPattern"), int(r.sirenPattern)},
        {QStringLiteral("SirenRunDown"), r.sirenRunDown},
        {QStringLiteral("GreenPattern"), int(r.greenPattern)},
        {QStringLiteral("ZonePatterns"), zones},
        {QStringLiteral("Armed"), r.armed},
        {QStringLiteral("ArmedBy"), int(r.armedBy)},
        {QStringLiteral("DisarmedBy"), int(r.disarmedBy)},
        {QStringLiteral("RelayOn"), r.relayOn},
        {QStringLiteral("UpsVoltage"), int(r.upsVoltage)},
        {QStringLiteral("GsmLevel"), int(r.gsmLevel)},
        {QStringLiteral("Uptime"), int(r.uptime)},
        {QStringLiteral("Locked"), r.locked},
        {QStringLiteral("ProgDisabled"), r.progDisabled},
        {QStringLiteral("SpareFlag"), r.spareFlag},
        {QStringLiteral("CaseFlags"), int(r.caseFlags)},
        {QStringLiteral("DeviceNumber"), int(r.deviceNumber)},
        {QStringLiteral("BypassMask"), int(r.bypassMask)},
        {QStringLiteral("VersionMajor"), int(r.versionMajor)},
        {QStringLiteral("VersionMinor"), int(r.versionMinor)},
        {QStringLiteral("labels"), QJsonArray::fromStringList(status::pageLines(t))},
        {QStringLiteral("voltageColour"), status::colourName(t.voltageColour)},
    };
}

int statusShow(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--object")}, {QStringLiteral("--json")});
    // This 0 is never taken for a number to compare with: the call at the end passes object only
    // when --object was given, and -1 otherwise. So "--object 0" does ask for a comparison with 0.
    int object = 0;
    if (!args.ok() || args.positional().size() != 1 ||
        !args.intValue(QStringLiteral("--object"), 0, 0, 65535, &object))
        return usage(args.ok() ? QStringLiteral("status show: укажите один TEXT или FILE.sts")
                               : args.error(),
                     help());
    QString text = args.positional()[0];
    // A status text is hexadecimal digits and flags: it never names a file.
    if (QFileInfo::exists(text) || text.endsWith(QLatin1String(".sts"), Qt::CaseInsensitive)) {
        // A name ending in ".sts" comes here even if no such file exists, so a mistyped name is
        // reported as a file error and not as a malformed status text.
        const status_file::Loaded loaded = status_file::load(text);
        if (!loaded.ok()) {
            printErr(loaded.error);
            return kFailed;
        }
        text = loaded.text;
    }
    return printStatus(text, args.has(QStringLiteral("--object")) ? object : -1,
                       args.flag(QStringLiteral("--json")));
}

} // namespace

// Shared with the "command" command, which passes the text a panel answered with; a negative
// object means that no number is to be checked.
int printStatus(const QString& text, int object, bool json) {
    const status::Parsed parsed = status::parseStatusText(text);
    if (!parsed.ok()) {
        printErr(parsed.error);
        return kFailed;
    }
    // Without a number to check, the record is compared with its own: for a record of device 1001,
    // object -1 passes 1001, and object 1002 passes 1002, which differs.
    const status::StatusTexts t =
        status::describe(parsed.record, object < 0 ? parsed.record.deviceNumber : object);
    // A mismatch is a warning only: it goes to standard error, the status is still printed in
    // full, and the result stays kDone.
    if (!t.mismatch.isEmpty())
        printErr(t.mismatch);
    // Indented JSON from Qt ends with a line break; trimmed() removes it before the text is
    // printed as a line.
    if (json)
        printOut(QString::fromUtf8(
            QJsonDocument(toJson(parsed.record, t)).toJson(QJsonDocument::Indented).trimmed()));
    else
        for (const QString& line : status::pageLines(t))
            printOut(line);
    return kDone;
}

std::vector<Command> statusCommands() {
    return {{"show", statusShow}};
}

int status(const QStringList& args) {
    return dispatch(QStringLiteral("status"), help(), statusCommands(), args);
}

} // namespace cli
