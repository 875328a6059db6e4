// Controls bound to their settings through the settings table. A bound control is named
// after its setting, takes its range, length, items and tooltip from the table, writes
// what the user does into the model, and is shown again when (and only when) its own
// setting changed, so a spin arrow held down is never reset under the user's hand.
#pragma once

#include "model/settings_model.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class ChoiceBox;
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QWidget;

class ControlBindings {
public:
    explicit ControlBindings(SettingsModel& model) : model_(model) {}
    ControlBindings(const ControlBindings&) = delete;
    ControlBindings& operator=(const ControlBindings&) = delete;

    // Control index of a setting: "IP_Port3" is control 2 of "IP_Port". A control of a
    // family is named for the user by its caption in the table ("Порт 3"); the page puts
    // the caption of a single setting's control beside it.
    QSpinBox* spin(std::string_view key, QWidget* parent, int index = 0);
    QLineEdit* edit(std::string_view key, QWidget* parent, int index = 0);
    // An edit field that shows its setting and takes no typing (the setting is changed
    // by other means).
    QLineEdit* readOnlyEdit(std::string_view key, QWidget* parent, int index = 0);
    // A check box: that of a single setting says its caption; those of a family stand
    // under its heading and say text (their number, or nothing).
    QCheckBox* check(std::string_view key, QWidget* parent, int index = 0,
                     const QString& text = QString());
    // A drop-down list as wide as sample: the setting's items from the table, or the
    // shared list items (the event lists, which follow the event texts).
    ChoiceBox* choice(std::string_view key, const QString& sample, QWidget* parent, int index = 0,
                      QAbstractItemModel* items = nullptr);
    // A drop-down list of suggestions for a text setting, typed into as well.
    QComboBox* textChoice(std::string_view key, const QStringList& suggestions, QWidget* parent);
    // The radio button of one item of an exclusive setting, named after that item and
    // saying its text from the table. The buttons of one setting share a parent.
    QRadioButton* radio(std::string_view key, int position, QWidget* parent);
    // A label showing a setting that is not edited; empty stands for no text.
    QLabel* label(std::string_view key, QWidget* parent, const QString& empty = QString());
    // Column col of grid, from row firstRow on, shows the controls of a grid setting:
    // its texts, or a mark where a numeric one is set. Text typed into an editable cell
    // goes into the setting.
    void column(std::string_view key, QTableWidget* grid, int col, int firstRow = 0);

    // What else follows settings (a control shown, hidden or enabled by them): show
    // runs when one of keys changed, or with eventTexts when the event texts did.
    void follow(std::initializer_list<std::string_view> keys,
                std::function<void(const Settings&)> show, bool eventTexts = false);

    // Shows the settings that changed in their controls, writing nothing back.
    void refresh(const settings_table::Changes& changes);
    // Whether a refresh is running: the controls' own signals then mean nothing.
    bool updating() const { return updating_; }

    // The text of a set mark in a grid.
    static QString mark();

private:
    struct Binding {
        std::vector<const settings_table::Setting*> settings;
        bool protocol = false;   // also when the protocol changed (its range follows it)
        bool eventTexts = false; // also when the event texts changed
        std::function<void(const Settings&)> show;
        bool due(const settings_table::Changes& changes) const;
    };
    void bind(const settings_table::Setting& setting, std::function<void(const Settings&)> show);
    void setNumber(const settings_table::Setting& setting, int index, int value);
    void setText(const settings_table::Setting& setting, int index, const QString& text);

    SettingsModel& model_;
    std::vector<Binding> bindings_;
    bool updating_ = false;
};
