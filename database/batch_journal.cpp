#include "database/batch_journal.h"

#include <QDir>
#include <QJsonDocument>
#include <QMap>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace batch {

namespace {

const QString kJournal = QStringLiteral("journal.jsonl");

struct StateName {
    State state;
    const char* name;
    const char* label; // UTF-8
};
constexpr StateName kStates[] = {
    {State::Waiting, "waiting", "Ожидает"},    {State::Sent, "sent", "Ждёт связи"},
    {State::Transfer, "transfer", "Передача"}, {State::Retry, "retry", "Повтор"},
    {State::Done, "done", "Готово"},           {State::Failed, "failed", "Ошибка"},
    {State::Refused, "refused", "Отклонено"},  {State::Contested, "contested", "Спорно"},
};

// With its offset, so that a report read elsewhere names the same moment.
QString isoTime(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

std::optional<QDateTime> timeFrom(const QJsonValue& v) {
    const QString text = v.toString();
    if (text.isEmpty())
        return QDateTime();
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
}

// The descriptor is our own so that it can be synced alike on every platform.
int openForAppend(const QString& path) {
#ifdef Q_OS_WIN
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
                  _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0644);
#endif
}

bool syncToDisk(int fd) {
#ifdef Q_OS_WIN
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

void closeFd(int fd) {
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether the journal ends within a line: a kill cut its last write short.
bool endsTorn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || !f.seek(f.size() - 1))
        return false;
    return f.read(1) != "\n";
}

QString csvField(const QString& cell) {
    static const QString special = QStringLiteral(",\"\r\n");
    for (const QChar c : cell) {
        if (special.contains(c))
            return QLatin1Char('"') +
                   QString(cell).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                   QLatin1Char('"');
    }
    return cell;
}

QString writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return QStringLiteral("Отчёт %1 не записан: %2")
            .arg(QDir::toNativeSeparators(path), f.errorString());
    return QString();
}

} // namespace

QString stateName(State s) {
    for (const StateName& n : kStates)
        if (n.state == s)
            return QString::fromLatin1(n.name);
    return QString();
}

QString stateLabel(State s) {
    for (const StateName& n : kStates)
        if (n.state == s)
            return QString::fromUtf8(n.label);
    return QString();
}

std::optional<State> stateFromName(const QString& name) {
    for (const StateName& n : kStates)
        if (name == QLatin1String(n.name))
            return n.state;
    return std::nullopt;
}

bool isEnd(State s) {
    return s == State::Done || s == State::Failed || s == State::Refused || s == State::Contested;
}

QList<State> allStates() {
    QList<State> all;
    for (const StateName& n : kStates)
        all << n.state;
    return all;
}

QJsonObject RowState::toJson() const {
    return QJsonObject{
        {"row", row},
        {"action", action},
        {"sim", sim},
        {"object", object},
        {"start_code", startCode},
        {"state", stateName(state)},
        {"attempts", attempts},
        {"modem", modem},
        {"callback", callback},
        {"peer", peer},
        {"started", isoTime(started)},
        {"ended", isoTime(ended)},
        {"outcome", outcome},
        {"device_file", deviceFile},
        {"changes", changes},
    };
}

std::optional<RowState> RowState::fromJson(const QJsonObject& o) {
    RowState r;
    r.row = o.value("row").toInt(0);
    r.action = o.value("action").toString();
    const std::optional<State> state = stateFromName(o.value("state").toString());
    const std::optional<QDateTime> started = timeFrom(o.value("started"));
    const std::optional<QDateTime> ended = timeFrom(o.value("ended"));
    if (r.row < 1 || !QStringList{"R", "W", "P"}.contains(r.action) || !state || !started || !ended)
        return std::nullopt;
    r.state = *state;
    r.started = *started;
    r.ended = *ended;
    r.sim = o.value("sim").toString();
    r.object = o.value("object").toInt();
    r.startCode = o.value("start_code").toInt();
    r.attempts = o.value("attempts").toInt();
    r.modem = o.value("modem").toString();
    r.callback = o.value("callback").toString();
    r.peer = o.value("peer").toString();
    r.outcome = o.value("outcome").toString();
    r.deviceFile = o.value("device_file").toString();
    r.changes = o.value("changes").toArray();
    return r;
}

QString Journal::open(const QString& folder) {
    path_ = QDir(folder).filePath(kJournal);
    const QString& path = path_;
    const auto refusal = [&path](const QString& why) {
        return QStringLiteral("Журнал пакета %1 не открыт: %2")
            .arg(QDir::toNativeSeparators(path), why);
    };
    file_.close();
    fd_ = -1;
    // The fragment a kill left keeps a line of its own, for the next line to stay whole.
    const bool torn = endsTorn(path);
    const int fd = openForAppend(path);
    if (fd < 0)
        return refusal(systemError());
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        closeFd(fd);
        return refusal(file_.errorString());
    }
    fd_ = fd;
    if (torn && (file_.write("\n") != 1 || !file_.flush()))
        return refusal(file_.errorString());
    return QString();
}

QString Journal::append(const RowState& r) {
    const auto refusal = [this](const QString& why) {
        return QStringLiteral("Журнал пакета %1 не записан: %2")
            .arg(QDir::toNativeSeparators(path_), why);
    };
    if (!file_.isOpen())
        return refusal(QStringLiteral("журнал не открыт"));
    const QByteArray line = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact) + '\n';
    if (file_.write(line) != line.size() || !file_.flush())
        return refusal(file_.errorString());
    // The row's next step may not start before its state would outlive a power cut.
    if (!syncToDisk(fd_))
        return refusal(systemError());
    return QString();
}

Replay replay(const QString& folder) {
    Replay out;
    QFile f(QDir(folder).filePath(kJournal));
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Журнал пакета %1 не прочитан: %2")
                        .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
        return out;
    }
    QMap<int, RowState> last;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const std::optional<RowState> r =
            doc.isObject() ? RowState::fromJson(doc.object()) : std::nullopt;
        if (r)
            last.insert(r->row, *r);
        else
            ++out.badLines;
    }
    out.rows = last.values();
    return out;
}

QStringList csvColumns() {
    return {"row",     "action",   "sim",     "object",      "start_code",
            "state",   "attempts", "modem",   "callback",    "peer",
            "started", "ended",    "outcome", "device_file", "changes"};
}

QStringList csvCells(const RowState& r) {
    const QJsonObject o = r.toJson();
    QStringList cells;
    for (const QString& column : csvColumns()) {
        const QJsonValue v = o.value(column);
        cells << (v.isArray()
                      ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                  : v.isDouble() ? QString::number(v.toInt())
                                 : v.toString());
    }
    return cells;
}

QByteArray reportJson(const QList<RowState>& rows) {
    QJsonArray list;
    QMap<State, int> counts;
    for (const State s : allStates())
        counts.insert(s, 0);
    for (const RowState& r : rows) {
        list.append(r.toJson());
        ++counts[r.state];
    }
    QJsonObject countsJson;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        countsJson.insert(stateName(it.key()), it.value());
    const QJsonObject report{{"rows", list}, {"counts", countsJson}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

QByteArray reportCsv(const QList<RowState>& rows) {
    QString csv = csvColumns().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const RowState& r : rows) {
        QStringList cells = csvCells(r);
        for (QString& cell : cells)
            cell = csvField(cell);
        csv += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}

QString writeReports(const QString& folder, const QList<RowState>& rows) {
    const QString why =
        writeWhole(QDir(folder).filePath(QStringLiteral("report.json")), reportJson(rows));
    return why.isEmpty()
               ? writeWhole(QDir(folder).filePath(QStringLiteral("report.csv")), reportCsv(rows))
               : why;
}

} // namespace batch
