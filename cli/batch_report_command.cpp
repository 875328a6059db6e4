// tirval-cli remote batch status and report: a batch folder as its journal leaves it, read
// whether the batch ran to its end, was stopped, or is running now (the journal is only
// appended to, line by line, so it is read safely beside a run).
#include "cli/args.h"
#include "cli/cli_effects.h"
#include "cli/commands.h"
#include "database/batch_journal.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace cli {
namespace {

// A state as a row of the readable report names it.
QString rowStateText(batch::State s) {
    switch (s) {
    case batch::State::Waiting:
        return QStringLiteral("ждёт");
    case batch::State::Sent:
        return QStringLiteral("SMS отправлено");
    case batch::State::Transfer:
        return QStringLiteral("на связи");
    case batch::State::Retry:
        return QStringLiteral("ждёт повтора");
    case batch::State::Done:
        return QStringLiteral("готово");
    case batch::State::Failed:
        return QStringLiteral("ошибка");
    case batch::State::Refused:
        return QStringLiteral("отклонено");
    case batch::State::Contested:
        return QStringLiteral("оспорено");
    }
    return QString();
}

// "готово 12, ошибок 1, ждут 3 из 16": the states that rows are in, ended ones first.
QString countsText(const QList<batch::RowState>& rows) {
    struct Named {
        batch::State state;
        const char* words;
    };
    static const Named kOrder[] = {
        {batch::State::Done, "готово"},       {batch::State::Failed, "ошибок"},
        {batch::State::Refused, "отклонено"}, {batch::State::Contested, "оспорено"},
        {batch::State::Waiting, "ждут"},      {batch::State::Sent, "SMS отправлено"},
        {batch::State::Transfer, "на связи"}, {batch::State::Retry, "ждут повтора"},
    };
    QStringList parts;
    for (const Named& n : kOrder) {
        const auto count =
            std::count_if(rows.cbegin(), rows.cend(),
                          [&n](const batch::RowState& r) { return r.state == n.state; });
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(n.words)).arg(count);
    }
    return QStringLiteral("%1 из %2").arg(parts.join(QStringLiteral(", "))).arg(rows.size());
}

QString timeText(const QDateTime& t) {
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QString();
}

// "Строка 3 (SIM 9160000003, объект 1003): ждёт повтора — Время ожидания истекло"
QString rowLine(const batch::RowState& r) {
    QString line = QStringLiteral("Строка %1 (SIM %2, объект %3): %4")
                       .arg(r.row)
                       .arg(r.sim)
                       .arg(r.object)
                       .arg(rowStateText(r.state));
    if (!r.outcome.isEmpty())
        line += QStringLiteral(" — ") + r.outcome;
    return line;
}

// The rows of the batch in dir, or nothing after saying why not.
std::optional<QList<batch::RowState>> replayed(const QString& dir) {
    const QString shown = QDir::toNativeSeparators(dir);
    if (!QFileInfo(dir).isDir()) {
        printErr(QStringLiteral("Папка %1 не найдена").arg(shown));
        return std::nullopt;
    }
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("journal.jsonl")))) {
        printErr(QStringLiteral("В папке %1 нет пакета: нет журнала journal.jsonl").arg(shown));
        return std::nullopt;
    }
    const batch::Replay r = batch::replay(dir);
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
        printErr(QStringLiteral("В журнале пакета %1 нет ни одной строки").arg(shown));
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
            printOut(rowLine(r));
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
                             QString::number(r.startCode), rowStateText(r.state),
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
