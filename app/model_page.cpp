/*
 * Builds the pages' controls and puts values into them without disturbing a control that already
 * shows the value. The factories in ui take a field's name, range or length and tooltip from its
 * setting, and the overloads that take a key look the setting up and hand over to the others. The
 * show functions compare before they set, so a refresh that repeats a value raises no change
 * signal. Tables get a height fixed to their rows, and ChoiceBox keeps its measured size until the
 * font or style changes.
 */
#include "app/model_page.h"

#include "app/text_validators.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>

ChoiceBox::ChoiceBox(const QString& name, const QString& sample, QWidget* parent)
    : QComboBox(parent), sample_(sample) {
    setObjectName(name);
}

QSize ChoiceBox::sizeHint() const {
    // An invalid hint_ means not measured yet. Layouts ask for the size often, so the measuring is
    // done once and the result kept.
    if (!hint_.isValid()) {
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QFontMetrics fm = fontMetrics();
        // One average character is added as slack beside the sample; the style then adds its frame
        // and arrow.
        const QSize text(fm.horizontalAdvance(sample_) + fm.averageCharWidth(), fm.height());
        hint_ = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, this);
    }
    return hint_;
}

void ChoiceBox::changeEvent(QEvent* e) {
    // The kept size depends on both font and style. It is dropped before the base class acts, so
    // that a layout asking during that call gets a fresh one.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        hint_ = QSize();
    QComboBox::changeEvent(e);
}

namespace ui {

QSpinBox* spin(const settings_table::Setting& setting, int index, QWidget* parent) {
    auto* b = new QSpinBox(parent);
    b->setObjectName(setting.controlName(index));
    // A new field starts with the Informer range; showNumber replaces it when the protocol or the
    // value calls for other bounds.
    const settings_table::Range r = setting.rangeUnder(Protocol::Informer);
    b->setRange(r.lo, r.hi);
    b->setToolTip(settings_table::hint(setting, Protocol::Informer));
    b->setAccelerated(true);
    return b;
}

QLineEdit* textEdit(const settings_table::Setting& setting, int index, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(setting.controlName(index));
    limitImageText(e, setting.length);
    e->setToolTip(settings_table::hint(setting, Protocol::Informer));
    return e;
}

QSpinBox* spin(std::string_view key, QWidget* parent, int index) {
    return spin(settings_table::find(key), index, parent);
}

QLineEdit* textEdit(std::string_view key, QWidget* parent, int index) {
    return textEdit(settings_table::find(key), index, parent);
}

QLabel* label(const QString& text, QWidget* parent, const QString& name) {
    auto* l = new QLabel(text, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

QLabel* labelFor(QWidget* field, const QString& text, QWidget* parent) {
    auto* l = label(text, parent);
    l->setBuddy(field);
    return l;
}

int hexColumnWidth(const QTableWidget* table, int length, const QString& prefix) {
    const QFontMetrics fm = table->fontMetrics();
    int widest = 0;
    // In a proportional font the digits differ in width, so the widest stands for them all: at 8
    // pixels, 6 digits take 48.
    for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
        widest = std::max(widest, fm.horizontalAdvance(digit));
    // The item's text margins on both sides and the grid line.
    const int margins =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
    return fm.horizontalAdvance(prefix) + widest * length + margins + 4;
}

void showNumber(QSpinBox* box, const settings_table::Setting& setting, Protocol protocol,
                int value) {
    const settings_table::Range r = setting.rangeUnder(protocol);
    // The bounds come first because a spin box clamps its value to them. With a normal range of 0
    // to 99, the value 120 makes the range 0 to 120, and a later 50 brings back 0 to 99.
    const int lo = std::min(r.lo, value);
    const int hi = std::max(r.hi, value);
    // Setting a range, even the same one, stops a spin arrow that is held down.
    if (box->minimum() != lo || box->maximum() != hi) {
        box->setRange(lo, hi);
        box->setToolTip(settings_table::hint(setting, protocol));
    }
    // Compared only now, since a narrower range may already have moved the value.
    if (box->value() != value)
        box->setValue(value);
}

void showText(QLineEdit* edit, const QString& text) {
    // Setting even the same text would move the cursor to the end and drop the selection and the
    // undo history.
    if (edit->text() != text)
        edit->setText(text);
}

void showText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

void showChecked(QAbstractButton* box, bool on) {
    if (box->isChecked() != on)
        box->setChecked(on);
}

void showCell(QTableWidget* t, int row, int col, const QString& text) {
    QTableWidgetItem* it = t->item(row, col);
    // A table cell has no item until one is set. The new item can be selected but not edited, and
    // the table owns it from then on.
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        t->setItem(row, col, it);
    }
    if (it->text() != text)
        it->setText(text);
}

QTableWidgetItem* fixedCell(const QString& text) {
    auto* it = new QTableWidgetItem(text);
    // Without flags the cell counts as disabled, so the button colours are given explicitly. The
    // caller owns the item until it is put in a table.
    it->setFlags(Qt::NoItemFlags);
    it->setBackground(QPalette().button());
    it->setForeground(QPalette().buttonText());
    return it;
}

QTableWidget* grid(const QString& name, int rows, int cols, QWidget* parent) {
    auto* t = new QTableWidget(parent);
    t->setObjectName(name);
    // Headers hidden before the grid has rows and columns: the table then never
    // measures them, which costs much of its start-up time.
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setRowCount(rows);
    t->setColumnCount(cols);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Comes after the row count is set, because the height is summed from the rows present.
    sizeRows(t);
    return t;
}

void sizeRows(QTableWidget* t) {
    const int rowHeight = t->fontMetrics().height() + 4;
    // The minimum goes first so that it cannot hold rows taller than this. The default size serves
    // rows added later, the loop those already there.
    t->verticalHeader()->setMinimumSectionSize(rowHeight);
    t->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int r = 0; r < t->rowCount(); ++r)
        t->setRowHeight(r, rowHeight);
    // The frame counts at top and bottom: 8 rows of 20 pixels with a frame of 1 give 162. The
    // height is fixed, so call this again after adding rows or changing the font.
    int h = 2 * t->frameWidth();
    for (int r = 0; r < t->rowCount(); ++r)
        h += t->rowHeight(r);
    t->setFixedHeight(h);
}

} // namespace ui
