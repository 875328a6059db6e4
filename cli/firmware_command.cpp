// tirval-cli firmware: the firmware image that panels fetch, built from an Intel HEX file.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "exchange/firmware_image.h"

#include <QDir>

namespace cli {
namespace {

const char* const kFirmwareHelp = R"(Вызов:
  tirval-cli firmware build FILE.hex [-o FILE]
      Преобразует файл Intel HEX в образ прошивки для приборов (по умолчанию
      "Firmware.fmw" в текущей папке) и печатает его путь и размер в байтах. Строка с
      неверной контрольной суммой: код 1 и то же сообщение об ошибке контрольной
      суммы, что в окне; нечитаемый файл или строка, не являющаяся записью: код 1 и
      причина. Файл тогда не записывается.)";

QString help() {
    return QString::fromUtf8(kFirmwareHelp);
}

int firmwareBuild(const QStringList& argv) {
    Args args(argv, {QStringLiteral("-o")}, {});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("firmware build: укажите один FILE.hex")
                               : args.error(),
                     help());
    const QString out = args.value(QStringLiteral("-o"), QStringLiteral("Firmware.fmw"));
    if (out.isEmpty())
        return usage(QStringLiteral("-o: укажите имя файла"), help());
    const firmware::Conversion c = firmware::buildFirmwareFile(args.positional()[0], out);
    if (!c.ok()) {
        printErr(c.message);
        return kFailed;
    }
    printOut(QStringLiteral("%1: %2 байт")
                 .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(out)))
                 .arg(c.image.size()));
    return kDone;
}

} // namespace

std::vector<Command> firmwareCommands() {
    return {{"build", firmwareBuild}};
}

int firmware(const QStringList& args) {
    return dispatch(QStringLiteral("firmware"), help(), firmwareCommands(), args);
}

} // namespace cli
