/*
 * Keeps the result of the last comparison and shows it in two stages: a count in the status line
 * along with a button, then a table on demand. compare() replaces the stored list and file name,
 * and showList() builds the window on first use. Both fill the table from that stored state, so a
 * window left open follows the next comparison.
 */
#include "app/differences_view.h"

#include "common/effects.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

DifferencesView::DifferencesView(QWidget* parent, Effects& effects)
    : QObject(parent), parent_(parent), effects_(effects),
      button_(new QPushButton(QStringLiteral("Отличия"), parent)) {
    button_->setObjectName(QStringLiteral("ShowDifferences"));
    button_->hide();
    connect(button_, &QPushButton::clicked, this, &DifferencesView::showList);
}

QString DifferencesView::infoText(int count, const QString& fileName) {
    return QStringLiteral("Настройки прибора отличаются от файла %1: %2").arg(fileName).arg(count);
}

void DifferencesView::compare(const QString& path, const Settings& panel,
                              const QString& programFolder) {
    const std::optional<QList<settings_diff::Difference>> d =
        settings_diff::againstFile(path, panel, programFolder);
    // No result and an empty result end alike: the old list is dropped, the button hides and
    // nothing is told. A list window already made is still refilled below, so rows of an earlier
    // comparison do not stay in it.
    differences_ = d.value_or(QList<settings_diff::Difference>());
    file_ = QFileInfo(path).fileName();
    button_->setVisible(!differences_.isEmpty());
    if (!differences_.isEmpty())
        effects_.info(infoText(int(differences_.size()), file_));
    if (window_)
        fill();
}

void DifferencesView::showList() {
    // Closing the window only hides it, so it is reused. table_ is its child and is valid only
    // while window_ is set.
    if (!window_) {
        // A window of its own, shown beside the main one: no modal loop.
        window_ = new QWidget(parent_, Qt::Window);
        window_->setObjectName(QStringLiteral("DifferencesWindow"));
        auto* l = new QVBoxLayout(window_);
        table_ = new QTableWidget(0, 3, window_);
        table_->setObjectName(QStringLiteral("Differences"));
        table_->setHorizontalHeaderLabels(
            {QStringLiteral("Настройка"), QStringLiteral("Файл"), QStringLiteral("Прибор")});
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->verticalHeader()->hide();
        table_->horizontalHeader()->setStretchLastSection(true);
        l->addWidget(table_);
        window_->resize(560, 360);
    }
    fill();
    window_->show();
    window_->raise();
}

// Needs window_ and table_ made. A shorter list drops the surplus rows, say from 5 to 2, and
// setItem() deletes the item it replaces.
void DifferencesView::fill() {
    window_->setWindowTitle(QStringLiteral("Отличия от файла %1").arg(file_));
    table_->setRowCount(int(differences_.size()));
    for (int r = 0; r < differences_.size(); ++r) {
        const settings_diff::Difference& d = differences_[r];
        int c = 0;
        for (const QString& text : {d.label, d.a, d.b})
            table_->setItem(r, c++, new QTableWidgetItem(text));
    }
    table_->resizeColumnsToContents();
}
