// The page "Шлейфы": the zone table (wired loops 1-7, radio detectors 8-16) and the
// fob table.
#pragma once

#include "app/model_page.h"

#include <array>

class QBoxLayout;
class QStringListModel;

class ZonesPage : public ModelPage {
    Q_OBJECT
public:
    ZonesPage(SettingsModel& model, QWidget* parent);
    // Too narrow for the zones and the fobs side by side: the fobs go under the zones,
    // where the page scrolls down rather than across.
    void fitWidth(int width);

    // The one list of event texts behind all 23 event lists.
    QStringListModel* eventList() const { return events_; }

    // A cell of the fob table became selected (by mouse or keyboard).
    void radiobuttonsSelectCell(int column, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildZoneTable();
    QWidget* buildFobTable();

    QBoxLayout* columns_ = nullptr;

    QStringListModel* events_;
    std::array<QLineEdit*, Settings::kRadioCodes> code_{};
    QTableWidget* fobs_;
};
