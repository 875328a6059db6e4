// The table of a batch's rows: each state in the user's words, changes told to the view
// in one go, and a table of 10,000 rows that scrolls and repaints a burst of changes
// quickly.
#include "app/batch_rows_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

using batch::RowState;
using batch::State;

namespace {

RowState row(int n, State s = State::Waiting) {
    RowState r;
    r.row = n;
    r.action = QStringLiteral("W");
    r.sim = QStringLiteral("916%1").arg(n, 7, 10, QLatin1Char('0'));
    r.object = 1000 + n;
    r.startCode = 1 + (n - 1) % 7;
    r.state = s;
    return r;
}

struct Rows {
    QList<RowState> rows;
    QSet<int> awaiting; // indices waiting for their address
    QDateTime retry;
    BatchRowsModel::Source source() {
        return {[this]() -> const QList<RowState>& { return rows; },
                [this](int i) { return awaiting.contains(i); }, [this](int) { return retry; }};
    }
};

QString shown(const BatchRowsModel& m, int r, int c) {
    return m.data(m.index(r, c), Qt::DisplayRole).toString();
}

} // namespace

TEST(BatchRows, EachStateIsShownInTheUsersWordsAndCountedUnderThem) {
    Rows rows;
    const struct {
        State state;
        bool awaiting;
        const char* text;
    } cases[] = {
        {State::Waiting, false, "Ожидает"},      {State::Waiting, true, "Ждёт адреса"},
        {State::Sent, false, "Ждёт связи"},      {State::Transfer, false, "Передача"},
        {State::Retry, false, "Повтор в 14:05"}, {State::Done, false, "Готово"},
        {State::Failed, false, "Ошибка"},        {State::Refused, false, "Отклонено"},
        {State::Contested, false, "Спорно"},     {State::Done, false, "Готово"},
    };
    for (const auto& c : cases) {
        if (c.awaiting)
            rows.awaiting.insert(int(rows.rows.size()));
        rows.rows << row(int(rows.rows.size()) + 1, c.state);
    }
    rows.retry = QDateTime(QDate(2026, 3, 1), QTime(14, 5));
    BatchRowsModel model;
    model.setSource(rows.source(), {{BatchRowsModel::nameKey(1, 1001), QStringLiteral("Склад")}});
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    for (int i = 0; i < model.rowCount(); ++i)
        EXPECT_EQ(shown(model, i, BatchRowsModel::State), QString::fromUtf8(cases[i].text)) << i;
    EXPECT_EQ(shown(model, 0, BatchRowsModel::Name), QStringLiteral("Склад"));
    EXPECT_EQ(shown(model, 0, BatchRowsModel::Action), QStringLiteral("Запись"));
    EXPECT_EQ(model.countsText(), QStringLiteral("Готово 2 · Ошибка 1 · Отклонено 1 · Спорно 1 · "
                                                 "Передача 1 · Ждёт связи 1 · Повтор 1 · "
                                                 "Ждёт адреса 1 · Ожидает 1 (всего 10)"));
}

// Changes are told to the view once per burst, as one span from the first row changed
// to the last; a row outside the batch is not told at all.
TEST(BatchRows, ABurstOfChangesReachesTheViewAsOneSpan) {
    Rows rows;
    for (int i = 1; i <= 100; ++i)
        rows.rows << row(i);
    BatchRowsModel model;
    model.setSource(rows.source(), {});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy flushed(&model, &BatchRowsModel::flushed);
    for (int i : {40, 7, 93, 7, 500, -1})
        model.rowChanged(i);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(flushed.wait(1000)); // by itself, soon
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 7);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 93);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().column(), BatchRowsModel::kColumns - 1);
    model.flush(); // nothing new: the view hears nothing
    EXPECT_EQ(changed.count(), 1);
}

// 10,000 rows, every one changing at once while the table is scrolled: the view shows
// the new states where it stands, and the burst costs a small part of a second.
TEST(BatchRows, TenThousandRowsScrollAndRepaintABurstOfChangesQuickly) {
    Rows rows;
    for (int i = 1; i <= 10000; ++i)
        rows.rows << row(i);
    BatchRowsModel model;
    model.setSource(rows.source(), {});
    QTableView view;
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    view.setModel(&model);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QElapsedTimer clock;
    qint64 worst = 0;
    const State waves[] = {State::Sent, State::Transfer, State::Done};
    for (int wave = 0; wave < 3; ++wave) {
        // Each wave stands the view elsewhere: top, middle, bottom.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() * wave / 2);
        QApplication::processEvents();
        clock.start();
        for (int i = 0; i < rows.rows.size(); ++i) {
            rows.rows[i].state = waves[wave];
            model.rowChanged(i);
        }
        model.flush();
        view.viewport()->repaint();
        worst = std::max(worst, clock.elapsed());
        const int top = view.rowAt(0);
        ASSERT_GE(top, 0);
        EXPECT_EQ(shown(model, top, BatchRowsModel::State),
                  BatchRowsModel::stateText(rows.rows[top], false, {}));
    }
    EXPECT_EQ(view.rowAt(view.viewport()->height() - 1), 9999) << "scrolled to the last row";
    std::cout << "[ figure ] 10,000 row changes told and repainted: worst of 3 bursts " << worst
              << " ms\n";
    RecordProperty("burst_ms", int(worst));
    // A frame or so on any machine; a view told row by row, or one that lays out every
    // row, takes far longer.
    EXPECT_LT(worst, 250);
}
