// tirval-cli firmware: the firmware image that panels fetch, built from an Intel HEX file.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "remote/firmware_image.h"

#include <QDir>

namespace cli {
namespace {

const char* const kFirmwareHelp = R"(Usage:
  tirval-cli firmware build FILE.hex [-o FILE]
      Converts an Intel HEX file into the firmware image that panels fetch
      (default "Firmware.fmw" in the current folder) and prints its path and size.
      A line whose checksum is wrong exits 1 with "CheckSum Error"; an unreadable file
      or a line that is not a record exits 1 with the reason. Nothing is written then.)";

QString help() {
    return QString::fromUtf8(kFirmwareHelp);
}

int firmwareBuild(const QStringList& argv) {
    Args args(argv, {QStringLiteral("-o")}, {});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("firmware build takes one FILE.hex") : args.error(),
                     help());
    const QString out = args.value(QStringLiteral("-o"), QStringLiteral("Firmware.fmw"));
    if (out.isEmpty())
        return usage(QStringLiteral("-o needs a file name"), help());
    const firmware::Conversion c = firmware::buildFirmwareFile(args.positional()[0], out);
    if (!c.ok()) {
        printErr(c.message);
        return kFailed;
    }
    printOut(QStringLiteral("%1: %2 bytes")
                 .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(out)))
                 .arg(c.image.size()));
    return kDone;
}

} // namespace

int firmware(const QStringList& args) {
    if (args.isEmpty())
        return usage(QStringLiteral("firmware needs a command"), help());
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || wantsHelp(args)) {
        printOut(help());
        return kDone;
    }
    if (command == QLatin1String("build"))
        return firmwareBuild(args.mid(1));
    return usage(QStringLiteral("unknown firmware command '%1'").arg(command), help());
}

} // namespace cli
