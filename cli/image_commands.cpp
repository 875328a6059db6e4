// tirval-cli image: show and encode settings images.
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "common/program_folder.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_diff.h"
#include "image/settings_input.h"
#include "image/settings_json.h"
#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace cli {
namespace {

const char* const kImageHelp = R"(Вызов:
  tirval-cli image show FILE [--json]
      Расшифровывает файл прибора FILE в установки только что запущенного окна и
      печатает их по строке "Название: значение", с названиями, как в окне.
  tirval-cli image encode SETTINGS.json [-o FILE] [--date TEXT]
      Строит файл прибора из формы JSON (недостающие ключи сохраняют значения по
      умолчанию). Без -o байты идут на стандартный вывод. --date задаёт поле даты:
      существующий день, ДД.ММ.ГГГГ или ДД.ММ.ГГ.
  tirval-cli image check FILE|SETTINGS.json [--remote] [--port-open] [--yes]
      Выполняет проверки перед записью. Ошибки и вопросы ("? ...") идут в стандартный
      поток ошибок; на вопросы ответ "Нет", с --yes "Да". --remote действует так, как
      будто отмечено "Дистанционно", --port-open так, как будто порт прибора открыт.
      Код 0, когда запись может продолжаться.
  tirval-cli image diff A B [--json]
      A и B: файлы приборов или формы JSON, любой ревизии. По строке на каждую
      отличающуюся настройку: её имя, как в окне, значение в A и значение в B через
      TAB (--json: список {key, index, label, a, b}). Код 0, когда отличий нет, 1,
      когда есть, 2 при ошибке вызова или файле, который не читается.)";

QString help() {
    return QString::fromUtf8(kImageHelp);
}

// Text of a numbered choice: its index, then its name. An index outside the list is reported, not
// treated as an error, so a listing still shows what the settings hold: with two items, 1 gives
// "1" and the second name, while -1 or 2 gives the number and "(нет выбора)".
QString choiceText(int item, const QStringList& items) {
    if (item < 0 || item >= items.size())
        return QStringLiteral("%1 (нет выбора)").arg(item);
    return QStringLiteral("%1 %2").arg(item).arg(items[item]);
}

QStringList itemsOf(const settings_table::Setting& row) {
    QStringList out;
    for (int i = 0; i < int(row.names.size()); ++i)
        out << row.nameAt(i);
    return out;
}

// The settings as lines "Name: value", each named as the window and "image diff" name
// it, in the order of the window's groups.
QStringList listing(const Settings& s) {
    const QJsonObject o = settings_json::toJson(s);
    QStringList out;
    auto scalar = [](const QJsonValue& v) {
        if (v.isBool())
            return v.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
        if (v.isDouble())
            return QString::number(v.toInt());
        return v.toString();
    };
    for (const QString& key : settings_json::keys()) {
        const settings_table::Setting& row = settings_table::find(key.toStdString());
        auto line = [&](int i, const QString& value) {
            out << settings_table::label(row, i) + QStringLiteral(": ") + value;
        };
        const QJsonValue v = o.value(key);
        if (!v.isArray()) {
            line(0, scalar(v));
            continue;
        }
        const QStringList items =
            row.coding == settings_table::Coding::Event ? s.eventTexts : itemsOf(row);
        const QJsonArray a = v.toArray();
        for (int i = 0; i < a.size(); ++i) {
            if (row.kind == settings_table::Kind::Choice)
                line(i, choiceText(a[i].toInt(), items));
            else if (key == QLatin1String("Fobs"))
                line(i, QStringLiteral("%1 ТрКн=%2 Реле=%3")
                            .arg(a[i][QLatin1String("Code")].toString(),
                                 scalar(a[i][QLatin1String("Panic")]),
                                 scalar(a[i][QLatin1String("Relay")])));
            else
                line(i, scalar(a[i]));
        }
    }
    return out;
}

// Whether text names a real day as the date field holds it: day, month and year (two
// or four digits) separated by points.
bool isDate(const QString& text) {
    for (const char* format : {"d.M.yyyy", "d.M.yy"})
        if (QDate::fromString(text, QLatin1String(format)).isValid())
            return true;
    return false;
}

int show(const QStringList& argv) {
    Args args(argv, {}, {QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("image show: укажите один FILE") : args.error(),
                     help());
    SettingsModel model(program_folder::path());
    const QString refusal = settings_input::loadDeviceFile(args.positional()[0], model);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    if (args.flag(QStringLiteral("--json"))) {
        printOut(QString::fromUtf8(QJsonDocument(settings_json::toJson(model.settings()))
                                       .toJson(QJsonDocument::Indented)
                                       .trimmed()));
    } else {
        for (const QString& l : listing(model.settings()))
            printOut(l);
    }
    return kDone;
}

int encode(const QStringList& argv) {
    Args args(argv, {QStringLiteral("-o"), QStringLiteral("--date")}, {});
    if (!args.ok() || args.positional().size() != 1)
        return usage(args.ok() ? QStringLiteral("image encode: укажите один SETTINGS.json")
                               : args.error(),
                     help());
    SettingsModel model(program_folder::path());
    const QString refusal = settings_input::loadJsonFile(args.positional()[0], model);
    if (!refusal.isEmpty()) {
        printErr(refusal);
        return kFailed;
    }
    const QString date = args.value(QStringLiteral("--date"), image::todayDateText());
    if (args.has(QStringLiteral("--date")) && !isDate(date))
        return usage(QStringLiteral("--date: '%1' не является датой, укажите ДД.ММ.ГГГГ").arg(date),
                     help());
    const image::EncodeResult r = image::encode(model.settings(), date);
    if (!r.ok()) {
        printErr(r.error);
        return kFailed;
    }
    const QString error = writeImageOutput(args.value(QStringLiteral("-o")), r.image);
    if (!error.isEmpty()) {
        printErr(error);
        return kFailed;
    }
    return kDone;
}

int diff(const QStringList& argv) {
    Args args(argv, {}, {QStringLiteral("--json")});
    if (!args.ok() || args.positional().size() != 2)
        return usage(args.ok() ? QStringLiteral("image diff: укажите A и B") : args.error(),
                     help());
    SettingsModel a(program_folder::path());
    SettingsModel b(program_folder::path());
    // 1 means "they differ": a file that cannot be read is a usage error.
    for (const auto& [path, model] :
         {std::pair{args.positional()[0], &a}, std::pair{args.positional()[1], &b}}) {
        const QString refusal = settings_input::loadSettingsFile(path, *model);
        if (!refusal.isEmpty()) {
            printErr(refusal);
            return kUsage;
        }
    }
    const QList<settings_diff::Difference> d = settings_diff::between(a.settings(), b.settings());
    if (args.flag(QStringLiteral("--json"))) {
        printOut(QString::fromUtf8(
            QJsonDocument(settings_diff::toJson(d)).toJson(QJsonDocument::Indented).trimmed()));
    } else {
        for (const QString& l : settings_diff::lines(d))
            printOut(l);
    }
    return d.isEmpty() ? kDone : kFailed;
}

} // namespace

std::vector<Command> imageCommands() {
    return {{"show", show},
            {"encode", encode},
            {"check", [](const QStringList& a) { return imageCheck(a, help()); }},
            {"diff", diff}};
}

int image(const QStringList& args) {
    return dispatch(QStringLiteral("image"), help(), imageCommands(), args);
}

} // namespace cli
