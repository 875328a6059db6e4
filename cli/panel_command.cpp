// tirval-cli panel: reading and writing a panel on the cable, as the window's
// "Из прибора" and "Запись" do.
#include "model/settings_model.h"
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "cli/settings_input.h"
#include "common/program_folder.h"
#include "image/checks.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "link/panel_link.h"
#include "link/panel_transfer.h"
#include "link/port_list.h"
#include "link/serial_port.h"


namespace cli {
namespace {

const char* const kPanelHelp = R"(Usage:
  tirval-cli panel read PORT [-o FILE] [--wait SECONDS]
      Waits for the panel's greeting on PORT (default 60 seconds), reads its settings
      and writes them as a device file to FILE or to standard output.
  tirval-cli panel write PORT FILE [--wait SECONDS] [--yes]
      Runs the checks before writing on the settings of FILE (a device file or the JSON
      form; questions answered No, or Yes with --yes), then writes them to the panel.
PORT is a port name from the list (ttyUSB0) or a device path.)";

QString help() {
    return QString::fromUtf8(kPanelHelp);
}

constexpr int kDefaultWaitSeconds = 60;

// A device path as it stands; an entry of the port list ("ttyUSB0 USB Serial") by its name.
QString portArgument(const QString& arg) {
    return port_list::portName(arg);
}

// Opens the port, waits for the greeting and answers it. Returns an empty text when
// the panel is ready, else what went wrong.
QString connect(PanelLink& link, const QString& port, int waitSeconds) {
    const QString reason = serial_port::openPanelPort(link, port);
    if (!reason.isEmpty())
        return QStringLiteral("Ошибка открытия %1: %2").arg(port, reason);
    link.discardWaiting();
    switch (link.waitGreeting(waitSeconds * 1000)) {
    case PanelLink::Wait::Byte:
        link.sendBytes(QByteArrayLiteral("OK\r\n"));
        return QString();
    case PanelLink::Wait::Failed:
        return QStringLiteral("Порт %1 закрыт: связь с устройством потеряна (%2)")
            .arg(port, link.failure());
    default:
        return QStringLiteral("Прибор на порту %1 не прислал приветствие за %2 с")
            .arg(port)
            .arg(waitSeconds);
    }
}

QString lostText(const PanelLink& link, const QString& port) {
    return link.failed() ? QStringLiteral(". Порт %1 закрыт: связь с устройством потеряна (%2)")
                               .arg(port, link.failure())
                         : QString();
}

int panelRead(const QStringList& argv) {
    Args args(argv, {QStringLiteral("-o"), QStringLiteral("--wait")}, {});
    int wait = kDefaultWaitSeconds;
    if (!args.ok() || args.positional().size() != 1 ||
        !args.intValue(QStringLiteral("--wait"), kDefaultWaitSeconds, 0, 2000000, &wait))
        return usage(args.ok() ? QStringLiteral("panel read takes one PORT") : args.error(),
                     help());
    const QString port = portArgument(args.positional()[0]);
    PanelLink link;
    const QString refusal = connect(link, port, wait);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    const panel_transfer::ReadResult r = panel_transfer::readImage(link, image::kRevision1Length);
    if (!r.ok) {
        printErr(QStringLiteral("Ошибка чтения из прибора %1").arg(r.count) + lostText(link, port));
        return kFailed;
    }
    const QString error = writeImageOutput(args.value(QStringLiteral("-o")), r.image);
    if (!error.isEmpty()) {
        printErr(error);
        return kFailed;
    }
    return kDone;
}

int panelWrite(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--wait")}, {QStringLiteral("--yes")});
    int wait = kDefaultWaitSeconds;
    if (!args.ok() || args.positional().size() != 2 ||
        !args.intValue(QStringLiteral("--wait"), kDefaultWaitSeconds, 0, 2000000, &wait))
        return usage(args.ok() ? QStringLiteral("panel write takes PORT and FILE") : args.error(),
                     help());
    const QString port = portArgument(args.positional()[0]);
    SettingsModel model(program_folder::path());
    const QString refusal = loadSettingsFile(args.positional()[1], model);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    CliEffects effects(args.flag(QStringLiteral("--yes")));
    checks::Context context;
    context.portOpen = true;
    if (!checks::checkBeforeWriting(model, context, effects))
        return kFailed;
    const image::EncodeResult encoded = image::encode(model.settings(), image::todayDateText());
    if (!encoded.ok()) {
        printErr(encoded.error);
        return kFailed;
    }
    PanelLink link;
    const QString notReady = connect(link, port, wait);
    if (!notReady.isEmpty()) {
        printErr(notReady);
        return kFailed;
    }
    const panel_transfer::WriteResult r = panel_transfer::writeImage(link, encoded.image);
    switch (r.outcome) {
    case panel_transfer::WriteOutcome::Done:
        printOut(QStringLiteral("Программирование успешно завершено"));
        return kDone;
    case panel_transfer::WriteOutcome::ChecksumError:
        printErr(QStringLiteral("Ошибка контрольной суммы"));
        return kFailed;
    case panel_transfer::WriteOutcome::ExchangeError:
        break;
    }
    printErr(QStringLiteral("Ошибка обмена") + lostText(link, port));
    return kFailed;
}

} // namespace

int panel(const QStringList& args) {
    if (args.isEmpty())
        return usage(QStringLiteral("panel needs a command"), help());
    const QString command = args[0];
    if (wantsHelp(args)) {
        printOut(help());
        return kDone;
    }
    if (command == QLatin1String("read"))
        return panelRead(args.mid(1));
    if (command == QLatin1String("write"))
        return panelWrite(args.mid(1));
    return usage(QStringLiteral("unknown panel command '%1'").arg(command), help());
}

} // namespace cli
