#include "app/control_bindings.h"

#include "app/model_page.h"
#include "app/text_validators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

using settings_table::Setting;

namespace {

// The size is passed explicitly, so the key's characters need not end in a null.
QString keyName(const Setting& s) {
    return QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
}

// A family's control is told from its siblings by its caption, as the user reads it.
template <class W> W* described(W* w, const Setting& s, int index) {
    if (s.controls > 1)
        w->setAccessibleName(settings_table::caption(s, index));
    return w;
}

} // namespace

// A binding is due when its protocol or event text flag matches the change, or when one of its own
// settings changed. With neither flag set and no settings listed it is never due.
bool ControlBindings::Binding::due(const settings_table::Changes& changes) const {
    if ((protocol && changes.has("Protocol")) || (eventTexts && changes.eventTexts()))
        return true;
    for (const Setting* s : settings)
        if (changes.has(*s))
            return true;
    return false;
}

QString ControlBindings::mark() {
    return QStringLiteral(" *");
}

void ControlBindings::bind(const Setting& setting, std::function<void(const Settings&)> show) {
    Binding b;
    b.settings = {&setting};
    // A setting with a surgard entry is shown again on a protocol change even if its value stayed
    // the same, because what the control accepts may differ.
    b.protocol = !setting.surgard.empty();
    b.eventTexts = setting.coding == settings_table::Coding::Event;
    b.show = std::move(show);
    bindings_.push_back(std::move(b));
}

// Control signals arrive here whether the user or refresh caused them; updating_ tells the two
// apart, and only the user's changes go on to the model.
void ControlBindings::setNumber(const Setting& setting, int index, int value) {
    if (!updating_)
        model_.setNumber(setting, index, value);
}

void ControlBindings::setText(const Setting& setting, int index, const QString& text) {
    if (!updating_)
        model_.setText(setting, index, text);
}

QSpinBox* ControlBindings::spin(std::string_view key, QWidget* parent, int index) {
    const Setting& s = settings_table::find(key);
    QSpinBox* box = described(ui::spin(s, index, parent), s, index);
    QObject::connect(box, &QSpinBox::valueChanged, box,
                     [this, &s, index](int v) { setNumber(s, index, v); });
    bind(s, [box, &s, index](const Settings& v) {
        ui::showNumber(box, s, v.protocol, s.number(v, index));
    });
    return box;
}

QLineEdit* ControlBindings::edit(std::string_view key, QWidget* parent, int index) {
    const Setting& s = settings_table::find(key);
    QLineEdit* e = described(ui::textEdit(s, index, parent), s, index);
    QObject::connect(e, &QLineEdit::textChanged, e,
                     [this, &s, index](const QString& t) { setText(s, index, t); });
    bind(s, [e, &s, index](const Settings& v) { ui::showText(e, s.text(v, index)); });
    return e;
}

QLineEdit* ControlBindings::readOnlyEdit(std::string_view key, QWidget* parent, int index) {
    const Setting& s = settings_table::find(key);
    auto* e = described(ui::named(new QLineEdit(parent), s.controlName(index)), s, index);
    e->setReadOnly(true);
    bind(s, [e, &s, index](const Settings& v) { ui::showText(e, s.text(v, index)); });
    return e;
}

QCheckBox* ControlBindings::check(std::string_view key, QWidget* parent, int index,
                                  const QString& text) {
    const Setting& s = settings_table::find(key);
    auto* box =
        ui::named(new QCheckBox(s.controls == 1 ? settings_table::caption(s, 0) : text, parent),
                  s.controlName(index));
    described(box, s, index);
    QObject::connect(box, &QCheckBox::toggled, box,
                     [this, &s, index](bool on) { setNumber(s, index, on); });
    bind(s, [box, &s, index](const Settings& v) { ui::showChecked(box, s.number(v, index)); });
    return box;
}

ChoiceBox* ControlBindings::choice(std::string_view key, const QString& sample, QWidget* parent,
                                   int index, QAbstractItemModel* items) {
    const Setting& s = settings_table::find(key);
    auto* box = described(new ChoiceBox(s.controlName(index), sample, parent), s, index);
    if (items) {
        box->setModel(items);
    } else {
        for (int i = 0; i < int(s.names.size()); ++i)
            box->addItem(settings_table::itemText(s, i));
    }
    QObject::connect(box, &QComboBox::currentIndexChanged, box,
                     [this, &s, index](int v) { setNumber(s, index, v); });
    bind(s, [box, &s, index](const Settings& v) {
        const int at = s.number(v, index);
        if (box->currentIndex() != at)
            box->setCurrentIndex(at);
    });
    return box;
}

QComboBox* ControlBindings::textChoice(std::string_view key, const QStringList& suggestions,
                                       QWidget* parent) {
    const Setting& s = settings_table::find(key);
    auto* box = ui::named(new QComboBox(parent), s.controlName(0));
    box->setToolTip(settings_table::hint(s, Protocol::Informer));
    box->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list of suggestions.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(suggestions);
    limitImageText(box, s.length);
    // As in choice, connected after filling, so the first suggestion does not end up in the
    // setting.
    QObject::connect(box, &QComboBox::currentTextChanged, box,
                     [this, &s](const QString& t) { setText(s, 0, t); });
    bind(s, [box, &s](const Settings& v) {
        const QString text = s.text(v, 0);
        // When the user's own typing caused the refresh, the box already holds the text; setting
        // it again would move the cursor.
        if (box->currentText() == text)
            return;
        // Editing may have been switched off on the returned box. Then only a listed suggestion
        // can be shown, and a text not among them gives index -1, nothing selected.
        if (box->isEditable())
            box->setEditText(text);
        else
            box->setCurrentIndex(box->findText(text));
    });
    return box;
}

QRadioButton* ControlBindings::radio(std::string_view key, int position, QWidget* parent) {
    const Setting& s = settings_table::find(key);
    auto* button = ui::named(new QRadioButton(settings_table::itemText(s, position), parent),
                             s.nameAt(position));
    QObject::connect(button, &QRadioButton::toggled, button, [this, &s, position](bool on) {
        if (on)
            setNumber(s, 0, position);
    });
    // The button of the setting's item is checked; its group unchecks the others.
    bind(s, [button, &s, position](const Settings& v) {
        if (s.number(v, 0) == position)
            ui::showChecked(button, true);
    });
    return button;
}

QLabel* ControlBindings::label(std::string_view key, QWidget* parent, const QString& empty) {
    const Setting& s = settings_table::find(key);
    QLabel* l = ui::label(QString(), parent, keyName(s));
    bind(s, [l, &s, empty](const Settings& v) {
        const QString text = s.text(v, 0);
        ui::showText(l, text.isEmpty() ? empty : text);
    });
    return l;
}

void ControlBindings::column(std::string_view key, QTableWidget* grid, int col, int firstRow) {
    const Setting& s = settings_table::find(key);
    // A setting without a setText function is display only, so cell edits are not listened to.
    if (s.setText) {
        QObject::connect(grid, &QTableWidget::itemChanged, grid,
                         [this, &s, col, firstRow](QTableWidgetItem* it) {
                             // Converts a grid row to a control index: with firstRow 1, row 3 is
                             // control 2. The signal fires for the whole grid, so other columns,
                             // rows above firstRow, rows past the last control and cells that are
                             // not editable are filtered out.
                             const int i = it->row() - firstRow;
                             if (it->column() == col && i >= 0 && i < s.controls &&
                                 (it->flags() & Qt::ItemIsEditable))
                                 setText(s, i, it->text());
                         });
    }
    bind(s, [grid, &s, col, firstRow](const Settings& v) {
        for (int i = 0; i < s.controls; ++i) {
            // A text function takes precedence; without one, a non-zero number gives the mark and
            // zero an empty cell. Writing cells can raise itemChanged as well, which setText drops
            // during a refresh.
            const QString text = s.text ? s.text(v, i) : s.number(v, i) ? mark() : QString();
            ui::showCell(grid, firstRow + i, col, text);
        }
    });
}

// Unlike bind, this leaves the protocol flag false, so a protocol change runs show only if one of
// the keys covers it.
void ControlBindings::follow(std::initializer_list<std::string_view> keys,
                             std::function<void(const Settings&)> show, bool eventTexts) {
    Binding b;
    for (const std::string_view key : keys)
        b.settings.push_back(&settings_table::find(key));
    b.eventTexts = eventTexts;
    b.show = std::move(show);
    bindings_.push_back(std::move(b));
}

// Callbacks run in the order they were registered. They must not register new bindings, since that
// could reallocate bindings_ during the loop.
void ControlBindings::refresh(const settings_table::Changes& changes) {
    // The former value is restored rather than false, so a refresh started inside another one
    // leaves the flag raised until the outer one ends.
    const bool was = updating_;
    updating_ = true;
    const Settings& s = model_.settings();
    for (const Binding& b : bindings_)
        if (b.due(changes))
            b.show(s);
    updating_ = was;
}
