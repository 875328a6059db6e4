// tirval-cli panel: reading and writing a panel on the cable, as the window's
// "Из прибора" and "Запись" do.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "image/image_codec.h"
#include "image/settings_input.h"
#include "link/port_list.h"
#include "model/settings_model.h"
#include "session/programmer.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace cli {
namespace {

const char* const kPanelHelp = R"(Вызов:
  tirval-cli panel read PORT [-o FILE] [--wait SECONDS]
      Ждёт приветствия прибора на порту PORT (по умолчанию 60 секунд), считывает его
      установки и записывает их файлом прибора в FILE или на стандартный вывод.
  tirval-cli panel write PORT FILE [--wait SECONDS] [--yes]
      Выполняет проверки перед записью над установками из FILE (файл прибора или
      форма JSON; на вопросы ответ "Нет", с --yes "Да"), затем записывает их в прибор.
PORT: имя порта из списка (ttyUSB0) или путь к устройству.)";

QString help() {
    return QString::fromUtf8(kPanelHelp);
}

constexpr int kDefaultWaitSeconds = 60;

// A device path as it stands; an entry of the port list ("ttyUSB0 USB Serial") by its name.
QString portArgument(const QString& arg) {
    return port_list::portName(arg);
}

QString noPortText(const QString& arg) {
    return QStringLiteral(
               "\"%1\" не является портом: укажите имя из списка (ttyUSB0) или путь к устройству")
        .arg(arg);
}

QCoro::Task<int> readPanel(QString port, int waitSeconds, QString output) {
    SettingsModel model(program_folder::path());
    CliEffects effects(false);
    Programmer programmer(model, effects);
    const PanelReadOutcome read = co_await programmer.readPanel(port, waitSeconds);
    if (!read.done()) {
        printFailure(read);
        co_return kFailed;
    }
    const QString error = writeImageOutput(output, read.image);
    if (!error.isEmpty()) {
        printErr(error);
        co_return kFailed;
    }
    // The file keeps what the panel sent; whether it can be used is another matter.
    const QString refusal = image::decodeInto(model, read.image);
    if (!refusal.isEmpty()) {
        printErr(QStringLiteral("Считанные установки сохранены, но не могут быть использованы: ") +
                 refusal);
        co_return kFailed;
    }
    co_return kDone;
}

// The checks before writing run on the settings of the file as if the port were open:
// it is opened, and the greeting answered, once they have passed.
QCoro::Task<int> writePanel(QString port, int waitSeconds, std::unique_ptr<SettingsModel> settings,
                            bool yes) {
    CliEffects effects(yes);
    Programmer programmer(*settings, effects);
    const std::function<void(const Outcome&)> show = [](const Outcome& o) {
        if (!o.done())
            printFailure(o);
    };
    const settings_write::Written written = co_await programmer.writePanel(port, waitSeconds, show);
    if (!written.done())
        co_return kFailed;
    printOut(written.info);
    co_return kDone;
}

int panelRead(const QStringList& argv) {
    Args args(argv, {QStringLiteral("-o"), QStringLiteral("--wait")}, {});
    int wait = kDefaultWaitSeconds;
    if (!args.ok() || args.positional().size() != 1 ||
        !args.intValue(QStringLiteral("--wait"), kDefaultWaitSeconds, 0, 2000000, &wait))
        return usage(args.ok() ? QStringLiteral("panel read: укажите один PORT") : args.error(),
                     help());
    const QString port = portArgument(args.positional()[0]);
    if (port.isEmpty())
        return usage(noPortText(args.positional()[0]), help());
    return runInLoop(readPanel(port, wait, args.value(QStringLiteral("-o"))));
}

int panelWrite(const QStringList& argv) {
    Args args(argv, {QStringLiteral("--wait")}, {QStringLiteral("--yes")});
    int wait = kDefaultWaitSeconds;
    if (!args.ok() || args.positional().size() != 2 ||
        !args.intValue(QStringLiteral("--wait"), kDefaultWaitSeconds, 0, 2000000, &wait))
        return usage(args.ok() ? QStringLiteral("panel write: укажите PORT и FILE") : args.error(),
                     help());
    const QString port = portArgument(args.positional()[0]);
    if (port.isEmpty())
        return usage(noPortText(args.positional()[0]), help());
    auto model = std::make_unique<SettingsModel>(program_folder::path());
    const QString refusal = settings_input::loadSettingsFile(args.positional()[1], *model);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    return runInLoop(writePanel(port, wait, std::move(model), args.flag(QStringLiteral("--yes"))));
}

} // namespace

std::vector<Command> panelCommands() {
    return {{"read", panelRead}, {"write", panelWrite}};
}

int panel(const QStringList& args) {
    return dispatch(QStringLiteral("panel"), help(), panelCommands(), args);
}

} // namespace cli
