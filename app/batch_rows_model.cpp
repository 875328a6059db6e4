#include "app/batch_rows_model.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

using batch::RowState;
using batch::State;

namespace {

const QList<RowState>& noRows() {
    static const QList<RowState> none;
    return none;
}

// The order in which the counts are told: what went well, what went wrong, what waits.
const QStringList& countOrder() {
    static const QStringList order{
        batch::stateLabel(State::Done),     batch::stateLabel(State::Failed),
        batch::stateLabel(State::Refused),  batch::stateLabel(State::Contested),
        batch::stateLabel(State::Transfer), batch::stateLabel(State::Sent),
        batch::stateLabel(State::Retry),    QStringLiteral("Ждёт адреса"),
        batch::stateLabel(State::Waiting)};
    return order;
}

} // namespace

BatchRowsModel::BatchRowsModel(QObject* parent) : QAbstractTableModel(parent) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(100);
    connect(&flushTimer_, &QTimer::timeout, this, &BatchRowsModel::flush);
}

void BatchRowsModel::setSource(Source source, QHash<qint64, QString> names) {
    beginResetModel();
    source_ = std::move(source);
    names_ = std::move(names);
    firstChanged_ = lastChanged_ = -1;
    flushTimer_.stop();
    endResetModel();
    Q_EMIT flushed();
}

const QList<RowState>& BatchRowsModel::rows() const {
    return source_.rows ? source_.rows() : noRows();
}

void BatchRowsModel::rowChanged(int index) {
    if (index < 0 || index >= rows().size())
        return;
    firstChanged_ = firstChanged_ < 0 ? index : std::min(firstChanged_, index);
    lastChanged_ = std::max(lastChanged_, index);
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void BatchRowsModel::flush() {
    flushTimer_.stop();
    if (firstChanged_ >= 0) {
        const int first = firstChanged_;
        const int last = std::min(lastChanged_, int(rows().size()) - 1);
        firstChanged_ = lastChanged_ = -1;
        if (first <= last)
            Q_EMIT dataChanged(index(first, 0), index(last, kColumns - 1),
                               {Qt::DisplayRole, Qt::ForegroundRole});
    }
    Q_EMIT flushed();
}

int BatchRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows().size());
}

int BatchRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString BatchRowsModel::stateText(const RowState& r, bool awaitingAddress,
                                  const QDateTime& retryAt) {
    if (r.state == State::Waiting && awaitingAddress)
        return QStringLiteral("Ждёт адреса");
    if (r.state == State::Retry && retryAt.isValid())
        return QStringLiteral("%1 в %2").arg(batch::stateLabel(r.state),
                                             retryAt.toString(QStringLiteral("HH:mm")));
    return batch::stateLabel(r.state);
}

QString BatchRowsModel::actionText(const QString& action) {
    if (action == QLatin1String("R"))
        return QStringLiteral("Чтение");
    if (action == QLatin1String("W"))
        return QStringLiteral("Запись");
    if (action == QLatin1String("P"))
        return QStringLiteral("Обновление");
    return action;
}

QVariant BatchRowsModel::data(const QModelIndex& index, int role) const {
    const QList<RowState>& all = rows();
    if (!index.isValid() || index.row() >= all.size())
        return {};
    const RowState& r = all[index.row()];
    if (role == Qt::ForegroundRole && index.column() == State) {
        if (r.state == State::Done)
            return QBrush(QColor(0, 120, 0));
        if (r.state == State::Failed || r.state == State::Refused || r.state == State::Contested)
            return QBrush(QColor(190, 0, 0));
        return {};
    }
    if (role == Qt::TextAlignmentRole &&
        (index.column() == Object || index.column() == Code || index.column() == Attempt))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (Column(index.column())) {
    case Object:
        return r.object;
    case Code:
        return r.startCode;
    case Name:
        return names_.value(nameKey(r.startCode, r.object));
    case Sim:
        return r.sim;
    case Action:
        return actionText(r.action);
    case State: {
        const bool awaiting = r.state == State::Waiting && source_.awaitingAddress &&
                              source_.awaitingAddress(index.row());
        const QDateTime at =
            r.state == State::Retry && source_.retryAt ? source_.retryAt(index.row()) : QDateTime();
        return stateText(r, awaiting, at);
    }
    case Attempt:
        return r.attempts > 0 ? QVariant(r.attempts) : QVariant(QString());
    case Modem:
        return r.modem;
    case Address:
        return r.callback;
    case Outcome:
        return r.outcome;
    }
    return {};
}

QVariant BatchRowsModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return section + 1;
    static const QStringList names{QStringLiteral("Объект"),   QStringLiteral("Код"),
                                   QStringLiteral("Название"), QStringLiteral("SIM"),
                                   QStringLiteral("Действие"), QStringLiteral("Состояние"),
                                   QStringLiteral("Попытка"),  QStringLiteral("Модем"),
                                   QStringLiteral("Адрес"),    QStringLiteral("Итог")};
    return names.value(section);
}

QString BatchRowsModel::countsText() const {
    const QList<RowState>& all = rows();
    QHash<QString, int> by;
    for (int i = 0; i < all.size(); ++i) {
        const RowState& r = all[i];
        // "Повтор в 10:20" and "Повтор в 10:25" count as one state.
        const bool awaiting =
            r.state == State::Waiting && source_.awaitingAddress && source_.awaitingAddress(i);
        ++by[stateText(r, awaiting, {})];
    }
    QStringList parts;
    for (const QString& s : countOrder())
        if (by.value(s) > 0)
            parts << QStringLiteral("%1 %2").arg(s).arg(by.value(s));
    return QStringLiteral("%1 (всего %2)")
        .arg(parts.isEmpty() ? QStringLiteral("нет строк") : parts.join(QStringLiteral(" · ")))
        .arg(all.size());
}
