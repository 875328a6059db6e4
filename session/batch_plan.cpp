#include "session/batch_plan.h"

#include "common/file_access.h"
#include "image/rules.h"
#include "model/settings_table.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace batch {
namespace {

// Far above a plan of many thousands of rows; a bigger file is not a plan.
constexpr qint64 kMaxPlanBytes = 64 * 1024 * 1024;

const QStringList& columns() {
    static const QStringList names = {QStringLiteral("action"),   QStringLiteral("sim"),
                                      QStringLiteral("object"),   QStringLiteral("start_code"),
                                      QStringLiteral("settings"), QStringLiteral("firmware"),
                                      QStringLiteral("source")};
    return names;
}

// The columns every row must have; the others may be left out of the header.
bool required(const QString& column) {
    return columns().indexOf(column) < 4;
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// One row's values by column name, as the plan gave them.
using Fields = QHash<QString, QString>;

// Collects the reader's problems of one row.
struct RowProblems {
    PlanRow& row;
    std::vector<Problem>& out;
    void add(const QString& text) {
        out.push_back({row.number, row.sim, row.object, text});
        row.readable = false;
    }
};

// A whole number in range, or -1 (and a problem) for what is missing or not one.
int number(const Fields& f, const QString& column, const QString& name, int lo, int hi,
           RowProblems& problems) {
    const QString text = f.value(column).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (text.isEmpty())
        problems.add(QStringLiteral("не указан %1 (%2)").arg(name, column));
    else if (!ok || value < lo || value > hi)
        problems.add(QStringLiteral("%1 «%2» не является числом от %3 до %4")
                         .arg(name, text)
                         .arg(lo)
                         .arg(hi));
    else
        return value;
    return -1;
}

bool parseAction(const QString& text, Action* action) {
    if (text == QLatin1String("R"))
        *action = Action::Read;
    else if (text == QLatin1String("W"))
        *action = Action::Write;
    else if (text == QLatin1String("P"))
        *action = Action::Update;
    else
        return false;
    return true;
}

// A file the action needs (or must not have): its absolute path, or empty.
QString file(const Fields& f, const QString& column, bool needed, const QString& what,
             const QString& folder, RowProblems& problems) {
    const QString text = f.value(column).trimmed();
    if (text.isEmpty()) {
        if (needed)
            problems.add(QStringLiteral("не указан %1 (%2)").arg(what, column));
        return QString();
    }
    if (!needed) {
        problems.add(QStringLiteral("%1 (%2) этому действию не нужен").arg(what, column));
        return QString();
    }
    const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(text));
    const QString refusal = file_access::readRefusal(path);
    if (!refusal.isEmpty())
        problems.add(refusal);
    return path;
}

PlanRow readRow(int number, const Fields& f, const QString& folder, std::vector<Problem>& out) {
    PlanRow row;
    row.number = number;
    row.readable = true;
    row.sim = f.value(QStringLiteral("sim")).trimmed();
    RowProblems problems{row, out};
    const QString action = f.value(QStringLiteral("action")).trimmed();
    const bool known = parseAction(action, &row.action);
    row.object = batch::number(f, QStringLiteral("object"), QStringLiteral("номер объекта"), 0,
                               65535, problems);
    const settings_table::Range codes = settings_table::find("StartCode").range;
    row.startCode = batch::number(f, QStringLiteral("start_code"), QStringLiteral("старт-код"),
                                  codes.lo, codes.hi, problems);
    if (!known) {
        problems.add(
            action.isEmpty()
                ? QStringLiteral("не указано действие (action): R, W или P")
                : QStringLiteral("неизвестное действие «%1»: ожидается R, W или P").arg(action));
        return row;
    }
    row.settingsFile = file(f, QStringLiteral("settings"), row.action != Action::Read,
                            QStringLiteral("файл установок"), folder, problems);
    row.firmwareFile = file(f, QStringLiteral("firmware"), row.action == Action::Update,
                            QStringLiteral("файл прошивки"), folder, problems);
    row.source = f.value(QStringLiteral("source")).trimmed();
    if (!row.source.isEmpty() && !rules::isValidAddress(row.source))
        problems.add(QStringLiteral("некорректный IP-адрес прибора (source) «%1»").arg(row.source));
    return row;
}

// The records of a CSV text: fields split at commas, a field in double quotes may hold
// commas, line breaks and doubled quotes. Blank lines hold no record.
QList<QStringList> csvRecords(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool any = false; // the record has a character
    auto endRecord = [&] {
        record << field;
        if (any)
            records << record;
        record.clear();
        field.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            endRecord();
            continue;
        }
        if (c == QLatin1Char('\r'))
            continue;
        any = any || !c.isSpace();
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char(','))
            record << std::exchange(field, QString());
        else
            field += c;
    }
    endRecord();
    return records;
}

void parseCsv(const QString& text, BatchPlan& plan) {
    const QList<QStringList> records = csvRecords(text);
    if (records.isEmpty()) {
        plan.problems.push_back({0, {}, -1, QStringLiteral("В плане нет строк")});
        return;
    }
    QStringList header;
    for (const QString& name : records.first())
        header << name.trimmed().toLower();
    for (const QString& name : header)
        if (!columns().contains(name))
            plan.problems.push_back(
                {0, {}, -1, QStringLiteral("Неизвестный столбец плана «%1»").arg(name)});
    for (const QString& name : columns())
        if (required(name) && !header.contains(name))
            plan.problems.push_back(
                {0, {}, -1, QStringLiteral("В заголовке плана нет столбца «%1»").arg(name)});
    if (!plan.problems.empty())
        return;
    for (int r = 1; r < records.size(); ++r) {
        Fields f;
        for (int c = 0; c < std::min(header.size(), records[r].size()); ++c)
            f.insert(header[c], records[r][c]);
        plan.rows.push_back(readRow(r, f, plan.folder, plan.problems));
        if (records[r].size() != header.size())
            RowProblems{plan.rows.back(), plan.problems}.add(
                QStringLiteral("полей %1, а в заголовке %2")
                    .arg(records[r].size())
                    .arg(header.size()));
    }
}

// A JSON value as the text a CSV cell would hold.
bool jsonText(const QJsonValue& v, QString* text) {
    if (v.isString())
        *text = v.toString();
    else if (v.isDouble())
        *text = QString::number(v.toDouble(), 'g', 17);
    else if (v.isNull() || v.isUndefined())
        text->clear();
    else
        return false;
    return true;
}

void readJsonRow(int number, const QJsonValue& item, BatchPlan& plan) {
    Fields f;
    QStringList faults;
    const QJsonObject o = item.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        QString text;
        if (!columns().contains(it.key()))
            faults << QStringLiteral("неизвестное поле «%1»").arg(it.key());
        else if (!jsonText(it.value(), &text))
            faults << QStringLiteral("поле «%1»: ожидается строка или число").arg(it.key());
        else
            f.insert(it.key(), text);
    }
    if (!item.isObject())
        faults << QStringLiteral("элемент списка не является объектом");
    plan.rows.push_back(readRow(number, f, plan.folder, plan.problems));
    for (const QString& fault : faults)
        RowProblems{plan.rows.back(), plan.problems}.add(fault);
}

void parseJson(const QByteArray& bytes, BatchPlan& plan) {
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        plan.problems.push_back({0,
                                 {},
                                 -1,
                                 err.error != QJsonParseError::NoError
                                     ? QStringLiteral("План не является JSON: %1 (смещение %2)")
                                           .arg(err.errorString())
                                           .arg(err.offset)
                                     : QStringLiteral("План JSON должен быть списком объектов")});
        return;
    }
    const QJsonArray items = doc.array();
    for (int i = 0; i < items.size(); ++i)
        readJsonRow(i + 1, items[i], plan);
}

QByteArray withoutByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

} // namespace

QString Problem::line() const {
    if (row <= 0)
        return text;
    QString where = QStringLiteral("Строка %1").arg(row);
    if (!sim.isEmpty())
        where += QStringLiteral(", SIM %1").arg(sim);
    if (object >= 0)
        where += QStringLiteral(", объект %1").arg(object);
    return where + QStringLiteral(": ") + text;
}

BatchPlan parsePlan(const QByteArray& bytes, const QString& folder, bool json) {
    BatchPlan plan;
    plan.folder = folder;
    const QByteArray text = withoutByteOrderMark(bytes);
    if (json || text.trimmed().startsWith('['))
        parseJson(text, plan);
    else
        parseCsv(QString::fromUtf8(text), plan);
    if (plan.rows.empty() && plan.problems.empty())
        plan.problems.push_back({0, {}, -1, QStringLiteral("В плане нет строк")});
    return plan;
}

BatchPlan readPlan(const QString& path) {
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    const file_access::Head head = file_access::readHead(absolute, kMaxPlanBytes + 1);
    BatchPlan plan;
    if (!head.ok())
        plan.problems.push_back({0, {}, -1, head.error});
    else if (head.bytes.size() > kMaxPlanBytes)
        plan.problems.push_back({0,
                                 {},
                                 -1,
                                 QStringLiteral("Файл %1 слишком велик для плана (больше %2 байт)")
                                     .arg(native(absolute))
                                     .arg(kMaxPlanBytes)});
    else
        plan = parsePlan(head.bytes, info.absolutePath(),
                         absolute.endsWith(QLatin1String(".json"), Qt::CaseInsensitive));
    plan.path = absolute;
    plan.folder = info.absolutePath();
    return plan;
}

} // namespace batch
