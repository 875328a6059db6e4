// The rows of a batch as the batch window's table shows them: one line per panel, its
// state in the user's words. The rows stay where the batch keeps them; a change of a row
// is only noted, and the table is told of all the changes since at most a tenth of a
// second later in one go, so that a batch of thousands of rows that changes many at once
// repaints the few lines on screen once.
#pragma once

#include "database/batch_journal.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QTimer>

#include <functional>

class BatchRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Object, Code, Name, Sim, Action, State, Attempt, Modem, Address, Outcome };
    static constexpr int kColumns = Outcome + 1;

    // Where the rows are, and what the batch knows of each beyond its state.
    struct Source {
        std::function<const QList<batch::RowState>&()> rows;
        std::function<bool(int index)> awaitingAddress;
        std::function<QDateTime(int index)> retryAt;
    };
    explicit BatchRowsModel(QObject* parent = nullptr);

    // The rows of another batch (or none: a source without rows); names: the panels'
    // names by start code and object number (nameKey()).
    void setSource(Source source, QHash<qint64, QString> names);
    static qint64 nameKey(int startCode, int object) { return qint64(startCode) << 32 | object; }

    // The row at index has changed; the table hears of it with the others soon.
    void rowChanged(int index);
    // Tells the table of every change noted, now.
    void flush();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // The state as the table says it: the batch's own words ("Ожидает", "Ждёт связи",
    // "Передача", "Готово", "Ошибка", "Отклонено" for a row its checks refused, "Спорно"),
    // "Ждёт адреса" for a write whose address is taken, "Повтор в ЧЧ:ММ".
    static QString stateText(const batch::RowState& r, bool awaitingAddress,
                             const QDateTime& retryAt);
    static QString actionText(const QString& action); // "Чтение", "Запись", "Обновление"
    // The rows by the state the table shows, in the order of the states above, only
    // those with rows: "Готово 12 · Ошибка 1 · Ожидает 7 (всего 20)".
    QString countsText() const;

Q_SIGNALS:
    // The table has been told of the changes: what sums the rows up may be shown anew.
    void flushed();

private:
    const QList<batch::RowState>& rows() const;

    Source source_;
    QHash<qint64, QString> names_;
    QTimer flushTimer_;
    int firstChanged_ = -1;
    int lastChanged_ = -1;
};
