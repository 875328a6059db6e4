// Base of the window's pages: their controls are bound to the settings model (see
// ControlBindings), so a refresh shows what changed and never writes back.
#pragma once

#include "app/control_bindings.h"
#include "model/settings_model.h"

#include <QComboBox>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

class ModelPage : public QWidget {
    Q_OBJECT
public:
    ModelPage(SettingsModel& model, QWidget* parent)
        : QWidget(parent), model_(model), bindings_(model) {}
    // Shows the settings of the model in the controls of the settings that changed (all
    // of them by default). A control whose setting stayed as it was is not touched, so a
    // spin arrow held down keeps repeating while the value it sets is shown elsewhere.
    void refresh(const settings_table::Changes& changes = settings_table::Changes::everything()) {
        bindings_.refresh(changes);
    }

protected:
    bool updating() const { return bindings_.updating(); }

    SettingsModel& model_;
    ControlBindings bindings_;
};

// A drop-down list as wide as a sample text: cheap to size, unlike one measured over
// all of its items, and the same width whatever the list holds.
class ChoiceBox : public QComboBox {
public:
    ChoiceBox(const QString& name, const QString& sample, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* e) override;

private:
    QString sample_;
    mutable QSize hint_;
};

namespace ui {

// w, named: every control carries its own name, by which code and tests find it.
template <class T> T* named(T* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// A spin field or an edit field for control index of a setting, named after it, with
// its range or length and the tooltip that shows them.
QSpinBox* spin(const settings_table::Setting& setting, int index, QWidget* parent);
QLineEdit* textEdit(const settings_table::Setting& setting, int index, QWidget* parent);
QSpinBox* spin(std::string_view key, QWidget* parent, int index = 0);
QLineEdit* textEdit(std::string_view key, QWidget* parent, int index = 0);
QLabel* label(const QString& text, QWidget* parent, const QString& name = QString());
// A label that names field: a screen reader, and whatever drives the window through
// the desktop's accessibility interface, finds field by the label's words.
QLabel* labelFor(QWidget* field, const QString& text, QWidget* parent);
// The width of a table column that shows length hexadecimal digits (after prefix)
// whole, whichever digits they are, with the cell's margins.
int hexColumnWidth(const QTableWidget* table, int length, const QString& prefix = QString());
// A number outside its normal range (from an image) is shown as it is: the range
// widens to hold it rather than silently changing the setting.
void showNumber(QSpinBox* box, const settings_table::Setting& setting, Protocol protocol,
                int value);
void showText(QLineEdit* edit, const QString& text);
void showText(QLabel* label, const QString& text);
void showChecked(QAbstractButton* box, bool on);
void showCell(QTableWidget* t, int row, int col, const QString& text);

// A grid cell that is a label: neither selectable nor editable, skipped by the
// arrow keys.
QTableWidgetItem* fixedCell(const QString& text);
// A compact grid of rows x cols with no headers, as tall as its rows.
QTableWidget* grid(const QString& name, int rows, int cols, QWidget* parent);
// Rows as tall as the font needs; the grid as tall as its rows.
void sizeRows(QTableWidget* t);

} // namespace ui
