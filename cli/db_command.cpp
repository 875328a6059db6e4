// tirval-cli db: the device database of a folder, listed and searched as the window's
// page "Управление" does.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "database/device_database.h"
#include "model/settings_table.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

const char* const kDbHelp = R"(Вызов:
  tirval-cli db list DIR
      По строке на каждый файл прибора в DIR, который показало бы окно: имя файла,
      номер объекта, старт-код, имя объекта, номер SIM, через TAB.
  tirval-cli db find DIR --object NUM --start-code S
      Печатает номер SIM этого прибора.
  tirval-cli db find DIR --name NAME
      Первый в списке прибор, имя объекта которого равно NAME без учёта регистра букв:
      печатает его номер объекта, старт-код и номер SIM через TAB.)";

QString help() {
    return QString::fromUtf8(kDbHelp);
}

// Why DIR cannot be searched; an empty text when it can.
QString folderRefusal(const QString& dir) {
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(dir));
    if (!info.isDir())
        return QStringLiteral("%1 не является папкой").arg(QDir::toNativeSeparators(dir));
    return QString();
}

QString line(const QStringList& fields) {
    return fields.join(QLatin1Char('\t'));
}

int list(const QStringList& argv) {
    Args args(argv, {}, {});
    if (!args.ok() || args.positional().size() != 1 || args.positional()[0].isEmpty())
        return usage(args.ok() ? QStringLiteral("db list: укажите один DIR") : args.error(),
                     help());
    const QString dir = args.positional()[0];
    const QString refusal = folderRefusal(dir);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    const device_db::Listing l = device_db::list(dir);
    for (qsizetype i = 0; i < l.files.size(); ++i) {
        const device_db::Header& h = l.headers[i];
        printOut(line({l.files[i], QString::number(h.objNum), QString::number(h.startCode),
                       h.objName, h.simCard}));
    }
    if (!l.error.isEmpty()) {
        printErr(l.error);
        return kFailed;
    }
    return kDone;
}

int find(const QStringList& argv) {
    const QString object = QStringLiteral("--object");
    const QString startCode = QStringLiteral("--start-code");
    const QString name = QStringLiteral("--name");
    Args args(argv, {object, startCode, name}, {});
    if (!args.ok())
        return usage(args.error(), help());
    const bool byNumber = args.has(object) || args.has(startCode);
    if (args.positional().size() != 1 || args.positional()[0].isEmpty() ||
        byNumber == args.has(name) || (byNumber && !(args.has(object) && args.has(startCode))))
        return usage(QStringLiteral("db find: укажите DIR и либо --object NUM --start-code S, "
                                    "либо --name NAME"),
                     help());
    int objNum = 0;
    int code = 0;
    // The ranges of the page's fields "Объект" and "Старт-код".
    const settings_table::Range objects = settings_table::find("ObjNum").range;
    const settings_table::Range codes = settings_table::find("StartCode").range;
    if (byNumber && !(args.intValue(object, 0, objects.lo, objects.hi, &objNum) &&
                      args.intValue(startCode, 0, codes.lo, codes.hi, &code)))
        return usage(args.error(), help());
    const QString dir = args.positional()[0];
    const QString refusal = folderRefusal(dir);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }

    if (byNumber) {
        const device_db::HeaderRead r = device_db::findByNumber(dir, code, objNum);
        if (!r.ok()) {
            printErr(r.error);
            return kFailed;
        }
        printOut(r.header.simCard);
        return kDone;
    }
    const device_db::Listing l = device_db::list(dir);
    const int i = l.indexOfName(args.value(name));
    if (i < 0) {
        // A listing cut short may have stopped before the name.
        printErr(!l.error.isEmpty() ? l.error
                                    : QStringLiteral("Объект с именем \"%1\" в папке %2 не найден")
                                          .arg(args.value(name), QDir::toNativeSeparators(dir)));
        return kFailed;
    }
    const device_db::Header& h = l.headers[i];
    printOut(line({QString::number(h.objNum), QString::number(h.startCode), h.simCard}));
    return kDone;
}

} // namespace

int db(const QStringList& args) {
    return dispatch(QStringLiteral("db"), help(), {{"list", list}, {"find", find}}, args);
}

} // namespace cli
