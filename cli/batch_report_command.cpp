// tirval-cli remote batch status and report: a batch folder as its journal leaves it, read
// whether the batch ran to its end, was stopped, or is running now (the journal is only
// appended to, line by line, so it is read safely beside a run).
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "database/batch_journal.h"
#include "session/batch_run.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace cli {
namespace {

// The counts as the run's summary line gives them.
QString countsText(const QList<batch::RowState>& rows) {
    batch::Counts c;
    c.total = int(rows.size());
    for (const batch::RowState& r : rows)
        ++c.byState[r.state];
    return c.text();
}

QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QString();
}

// The rows of the batch in dir, or nothing after saying why not.
std::optional<QList<batch::RowState>> replayed(const QString& dir) {
    const QString shown = QDir::toNativeSeparators(dir);
    if (!QFileInfo(dir).isDir()) {
        printErr(QStringLiteral("Папка %1 не найдена").arg(shown));
        return std::nullopt;
    }
    // Every row of the plan: the journal holds only those that changed.
    const batch::BatchRun::Rows r = batch::BatchRun::rowsOf(dir);
    if (!r.error.isEmpty()) {
        printErr(r.error);
        return std::nullopt;
    }
    // A kill may tear the last line; the row keeps the state of the line before it.
    if (r.badLines > 0)
        printErr(QStringLiteral("Пропущено строк журнала, которые не являются состоянием строки "
                                "пакета: %1")
                     .arg(r.badLines));
    if (r.rows.isEmpty()) {
        printErr(QStringLiteral("В пакете %1 нет ни одной строки").arg(shown));
        return std::nullopt;
    }
    return r.rows;
}

int allDone(const QList<batch::RowState>& rows) {
    for (const batch::RowState& r : rows)
        if (r.state != batch::State::Done)
            return kFailed;
    return kDone;
}

} // namespace

int remoteBatchStatus(const QStringList& argv, const QString& help) {
    Args args(argv, {}, {});
    if (!args.ok() || args.positional().size() != 1 || args.positional()[0].isEmpty())
        return usage(args.ok() ? QStringLiteral("remote batch status: укажите DIR") : args.error(),
                     help);
    const std::optional<QList<batch::RowState>> rows = replayed(args.positional()[0]);
    if (!rows)
        return kFailed;
    printOut(countsText(*rows));
    for (const batch::RowState& r : *rows)
        if (!batch::isEnd(r.state))
            printOut(batch::BatchRun::changeLine(r));
    return allDone(*rows);
}

int remoteBatchReport(const QStringList& argv, const QString& help) {
    const QString json = QStringLiteral("--json");
    const QString csv = QStringLiteral("--csv");
    Args args(argv, {}, {json, csv});
    if (!args.ok() || args.positional().size() != 1 || args.positional()[0].isEmpty())
        return usage(args.ok() ? QStringLiteral("remote batch report: укажите DIR") : args.error(),
                     help);
    if (args.flag(json) && args.flag(csv))
        return usage(QStringLiteral("remote batch report: --json или --csv, не оба"), help);
    const std::optional<QList<batch::RowState>> rows = replayed(args.positional()[0]);
    if (!rows)
        return kFailed;
    if (args.flag(json) || args.flag(csv)) {
        // As the file holds it: its own line ends, no line added.
        const QByteArray bytes =
            args.flag(json) ? batch::reportJson(*rows) : batch::reportCsv(*rows);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return allDone(*rows);
    }
    printOut(QStringList{"Строка", "Действие", "SIM", "Объект", "Код", "Состояние", "Попыток",
                         "Модем", "Адрес", "Подключение с", "Начало", "Конец", "Итог",
                         "Файл прибора"}
                 .join(QLatin1Char('\t')));
    for (const batch::RowState& r : *rows) {
        printOut(QStringList{QString::number(r.row), r.action, r.sim, QString::number(r.object),
                             QString::number(r.startCode), batch::stateLabel(r.state),
                             QString::number(r.attempts), r.modem, r.callback, r.peer,
                             timeText(r.started), timeText(r.ended), r.outcome,
                             QDir::toNativeSeparators(r.deviceFile)}
                     .join(QLatin1Char('\t')));
        for (const QJsonValue& c : r.changes)
            printOut(QStringLiteral("  ") + QStringList{c[QLatin1String("label")].toString(),
                                                        c[QLatin1String("old")].toString(),
                                                        c[QLatin1String("new")].toString()}
                                                .join(QLatin1Char('\t')));
    }
    printOut(countsText(*rows));
    return allDone(*rows);
}

} // namespace cli
