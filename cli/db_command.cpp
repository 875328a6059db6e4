// tirval-cli db: the device database of a folder, listed and searched as the window's
// page "Управление" does.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "database/device_database.h"
#include "database/journal.h"
#include "model/settings_table.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace cli {
namespace {

const char* const kDbHelp = R"(Вызов:
  tirval-cli db list DIR
      По строке на каждый файл прибора в DIR, который показало бы окно: имя файла,
      номер объекта, старт-код, имя объекта, номер SIM, через TAB.
  tirval-cli db find DIR --object NUM --start-code S
      Печатает номер SIM этого прибора.
  tirval-cli db find DIR --name NAME [--exact]
      Каждый прибор в списке, имя объекта которого содержит NAME (с --exact: равно
      NAME) без учёта регистра букв, по строке: номер объекта, старт-код и номер SIM
      через TAB.
  tirval-cli db find DIR --sim NUMBER
      Каждый прибор в списке с номером SIM NUMBER (ведущие +7, 7 или 8 номера из 11
      цифр не учитываются), по строке: имя файла, номер объекта, старт-код и имя
      объекта через TAB.
  tirval-cli db history DIR --object NUM --start-code S [--json]
      Журнал этого прибора: каждая запись любым путём, от старых к новым (время, путь,
      итог и изменённые настройки: имя, было, стало). --json: записи как хранятся,
      списком.
Файл, который не читается как файл прибора, называется в стандартном потоке ошибок
и пропускается; код 0, если папка прочитана и найдено хоть что-то.)";

// The one help text serves dispatch() and the usage errors of the subcommands alike. A change to
// an option has to be made in kDbHelp as well as in the option lists handed to Args.
QString help() {
    return QString::fromUtf8(kDbHelp);
}

// Why DIR cannot be searched; an empty text when it can.
QString folderRefusal(const QString& dir) {
    // The path is tested for existence first, so that a mistyped folder and a plain file given as
    // DIR get different messages.
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(dir));
    if (!info.isDir())
        return QStringLiteral("%1 не является папкой").arg(QDir::toNativeSeparators(dir));
    return QString();
}

// An empty field still keeps its TAB, so the columns stay in place for a script that splits the
// line: {"5", "", "x"} becomes 5, TAB, TAB, x.
QString line(const QStringList& fields) {
    return fields.join(QLatin1Char('\t'));
}

// The listing of dir, the files passed over named on standard error; an empty
// optional, its reason printed, when the folder cannot be read.
std::optional<device_db::Listing> listed(const QString& dir) {
    const QString refusal = folderRefusal(dir);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return std::nullopt;
    }
    device_db::Listing l = device_db::list(dir);
    if (!l.error.isEmpty()) {
        printErr(l.error);
        return std::nullopt;
    }
    // Passed-over files are only reported. The listing goes on with the rest, and the messages
    // stay out of the table on standard output.
    for (const device_db::Skipped& s : l.skipped)
        printErr(s.reason);
    return l;
}

int list(const QStringList& argv) {
    Args args(argv, {}, {});
    // An empty DIR, such as an unset shell variable leaves behind, is a usage error (code 2),
    // whereas a folder that cannot be read gives code 1.
    if (!args.ok() || args.positional().size() != 1 || args.positional()[0].isEmpty())
        return usage(args.ok() ? QStringLiteral("db list: укажите один DIR") : args.error(),
                     help());
    const std::optional<device_db::Listing> l = listed(args.positional()[0]);
    if (!l)
        return kFailed;
    for (qsizetype i = 0; i < l->files.size(); ++i) {
        // files and headers run parallel: the same index gives a file's name and its header.
        const device_db::Header& h = l->headers[i];
        printOut(line({l->files[i], QString::number(h.objNum), QString::number(h.startCode),
                       h.objName, h.simCard}));
    }
    return kDone;
}

// The panels of a listing whose object name holds part, letter case ignored.
QList<int> indicesHolding(const device_db::Listing& l, const QString& part) {
    QList<int> out;
    for (int i = 0; i < l.headers.size(); ++i)
        if (l.headers[i].objName.contains(part, Qt::CaseInsensitive))
            out << i;
    return out;
}

// The panels of a listing whose name (the whole of it when exact, else a part) or SIM
// number matches, one a line.
int matches(const QString& dir, const QString& name, const QString& sim, bool exact) {
    const std::optional<device_db::Listing> l = listed(dir);
    if (!l)
        return kFailed;
    const QList<int> found = !sim.isNull() ? l->indicesOfSim(sim)
                             : exact       ? l->indicesOfName(name)
                                           : indicesHolding(*l, name);
    if (found.isEmpty()) {
        printErr(sim.isNull() ? QStringLiteral("Объект с именем \"%1\" в папке %2 не найден")
                                    .arg(name, QDir::toNativeSeparators(dir))
                              : QStringLiteral("Объект с номером SIM-карты %1 в папке %2 не найден")
                                    .arg(sim, QDir::toNativeSeparators(dir)));
        return kFailed;
    }
    for (const int i : found) {
        const device_db::Header& h = l->headers[i];
        const QString objNum = QString::number(h.objNum);
        const QString startCode = QString::number(h.startCode);
        printOut(sim.isNull() ? line({objNum, startCode, h.simCard})
                              : line({l->files[i], objNum, startCode, h.objName}));
    }
    return kDone;
}

int find(const QStringList& argv) {
    const QString object = QStringLiteral("--object");
    const QString startCode = QStringLiteral("--start-code");
    const QString name = QStringLiteral("--name");
    const QString sim = QStringLiteral("--sim");
    const QString exact = QStringLiteral("--exact");
    Args args(argv, {object, startCode, name, sim}, {exact});
    if (!args.ok())
        return usage(args.error(), help());
    const bool byNumber = args.has(object) || args.has(startCode);
    const int ways = int(byNumber) + int(args.has(name)) + int(args.has(sim));
    if (args.positional().size() != 1 || args.positional()[0].isEmpty() || ways != 1 ||
        (byNumber && !(args.has(object) && args.has(startCode))))
        return usage(QStringLiteral("db find: укажите DIR и одно из: --object NUM --start-code S, "
                                    "--name NAME, --sim NUMBER"),
                     help());
    if (args.flag(exact) && !args.has(name))
        return usage(QStringLiteral("db find: --exact только вместе с --name"), help());
    if (args.has(name) && args.value(name).isEmpty())
        return usage(QStringLiteral("db find: --name: укажите имя или его часть"), help());
    if (args.has(sim) && device_db::simDigits(args.value(sim)).isEmpty())
        return usage(QStringLiteral("db find: --sim ждёт номер телефона"), help());
    int objNum = 0;
    int code = 0;
    // The ranges of the page's fields "Объект" and "Старт-код".
    const settings_table::Range objects = settings_table::find("ObjNum").range;
    const settings_table::Range codes = settings_table::find("StartCode").range;
    if (byNumber && !(args.intValue(object, 0, objects.lo, objects.hi, &objNum) &&
                      args.intValue(startCode, 0, codes.lo, codes.hi, &code)))
        return usage(args.error(), help());
    const QString dir = args.positional()[0];
    if (!byNumber)
        return matches(dir, args.value(name), args.has(sim) ? args.value(sim) : QString(),
                       args.flag(exact));
    const QString refusal = folderRefusal(dir);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    const device_db::HeaderRead r = device_db::findByNumber(dir, code, objNum);
    if (!r.ok()) {
        printErr(r.error);
        return kFailed;
    }
    printOut(r.header.simCard);
    return kDone;
}

int history(const QStringList& argv) {
    const QString object = QStringLiteral("--object");
    const QString startCode = QStringLiteral("--start-code");
    const QString json = QStringLiteral("--json");
    Args args(argv, {object, startCode}, {json});
    if (!args.ok())
        return usage(args.error(), help());
    // Unlike find(), there is one way to name the panel, so both options are required.
    if (args.positional().size() != 1 || args.positional()[0].isEmpty() || !args.has(object) ||
        !args.has(startCode))
        return usage(QStringLiteral("db history: укажите DIR, --object NUM и --start-code S"),
                     help());
    int objNum = 0;
    int code = 0;
    if (!(args.intValue(object, 0, 1, 32500, &objNum) && args.intValue(startCode, 0, 1, 7, &code)))
        return usage(args.error(), help());
    const QString dir = args.positional()[0];
    const QString refusal = folderRefusal(dir);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    const journal::History h = journal::read(journal::path(dir, code, objNum));
    if (!h.error.isEmpty()) {
        printErr(h.error);
        return kFailed;
    }
    // Unreadable lines are counted on standard error and leave the exit code alone, which keeps
    // the output of --json parseable.
    if (h.badLines > 0)
        printErr(QStringLiteral("Пропущено строк, которые не являются записями журнала: %1")
                     .arg(h.badLines));
    if (args.flag(json)) {
        QJsonArray all;
        for (const QJsonObject& r : h.records)
            all << r;
        // toJson() ends its text with a line break and printOut() adds one, so trimmed() prevents
        // an empty line at the end. Without records an empty array is printed.
        printOut(QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented).trimmed()));
        return kDone;
    }
    for (const QJsonObject& r : h.records) {
        // One record may take several lines.
        for (const QString& l : journal::lines(r))
            printOut(l);
    }
    return kDone;
}

} // namespace

std::vector<Command> dbCommands() {
    return {{"list", list}, {"find", find}, {"history", history}};
}

int db(const QStringList& args) {
    return dispatch(QStringLiteral("db"), help(), dbCommands(), args);
}

} // namespace cli
