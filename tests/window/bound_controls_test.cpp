// The controls of the window, each against its row of the settings table: what the spin
// and edit fields change, and the words the window writes at each control.
#include "window_fixture.h"

#include "image/image_codec.h"
#include "model/settings_table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace {

using settings_table::Kind;
using settings_table::Setting;

// Whether control i of setting row holds the same in a and b.
bool same(const Setting& row, int i, const Settings& a, const Settings& b) {
    return row.text ? row.text(a, i) == row.text(b, i) : row.number(a, i) == row.number(b, i);
}

QByteArray encoded(const Settings& s) {
    const image::EncodeResult r = image::encode(s, QStringLiteral("01.02.2026"));
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.image;
}

// A value the user would type that differs from the fresh window's.
QString typedText(const Setting& row) {
    switch (row.kind) {
    case Kind::Phone:
        return QStringLiteral("9161234567");
    case Kind::Address:
        return QStringLiteral("10.20.30.40");
    default:
        return QStringLiteral("Ёж+1").left(row.length);
    }
}

// The words the window writes at control w: the text of the label that names it, the text
// of a single setting's button, its accessible name; only those it has.
QStringList wordsAt(const QWidget* window, QWidget* w, bool family) {
    QStringList words;
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy() == w)
            words << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !family)
        words << b->text();
    if (!w->accessibleName().isEmpty())
        words << w->accessibleName();
    return words;
}

} // namespace

// A spin field steps, an edit field is typed into: its own setting, and within a family
// its own control, changes and nothing else does, in the settings and in the image that
// a write sends (the field of that control alone).
TEST_F(WindowTest, EverySpinAndEditChangesItsOwnSettingAlone) {
    open();
    const SettingsModel& model = window->model();
    int tried = 0;
    for (const Setting& row : settings_table::all()) {
        const bool field = row.kind == Kind::Number || row.kind == Kind::Text ||
                           row.kind == Kind::Phone || row.kind == Kind::Address;
        // The ignore minutes have a stepping control of their own (IgnoreMinutesSkipOneAndTwo);
        // radio codes are learned, not typed.
        if (!field || row.key == "IgnoreMinutes" || row.key == "Code")
            continue;
        for (int i = 0; i < row.controls; ++i) {
            const QString name = row.controlName(i);
            const Settings before = model.settings();
            QWidget* w = find(name);
            ASSERT_NE(w, nullptr);
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                spin->stepBy(spin->value() < spin->maximum() ? 1 : -1);
            } else {
                auto* combo = qobject_cast<QComboBox*>(w);
                auto* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
                ASSERT_NE(edit, nullptr) << name.toStdString();
                edit->clear();
                type(edit, typedText(row));
            }
            ++tried;
            const Settings& after = model.settings();
            for (const Setting& other : settings_table::all()) {
                if (!other.text && !other.number)
                    continue;
                for (int j = 0; j < other.controls; ++j)
                    EXPECT_EQ(same(other, j, before, after), &other == &row ? j != i : true)
                        << name.toStdString() << " and " << other.controlName(j).toStdString();
            }

            const QByteArray was = encoded(before);
            const QByteArray is = encoded(after);
            ASSERT_EQ(was.size(), is.size());
            const settings_table::Place p = row.place(after.layoutRevision);
            const qsizetype from = p.carried() ? p.at - 1 + i * p.width : is.size();
            const qsizetype to = p.carried() ? from + p.width : is.size();
            EXPECT_EQ(was.left(from), is.left(from)) << name.toStdString();
            EXPECT_EQ(was.mid(to), is.mid(to)) << name.toStdString();
            EXPECT_EQ(was.mid(from, to - from) != is.mid(from, to - from), p.carried())
                << name.toStdString();
        }
    }
    // ObjNum, StartCode, ObjName, Country, SimCard, Autotest_H, Autotest_M, Duration,
    // ArmDelay, DisarmDelay, 10 CtrlNum, 8 IP_Addr, 8 IP_Port, APN, 6 DTMFNum.
    EXPECT_EQ(tried, 43);
}

// Every label, heading and item text that the pages and the bar show for a setting is the
// one the settings table gives; the remote-control page names its panel by the same words.
TEST_F(WindowTest, TheWordsAtEveryControlAreTheTablesCaption) {
    touch("EnableControl.ini");
    open();
    const QStringList pageTwo{"ObjNum", "StartCode", "SimCard", "Country", "ObjName"};
    QStringList unfound;
    for (const Setting& row : settings_table::all()) {
        if (row.kind == Kind::Display || row.kind == Kind::Grid)
            continue;
        if (row.kind == Kind::Exclusive) {
            for (int p = 0; p < int(row.names.size()); ++p) {
                auto* radio = find<QRadioButton>(row.nameAt(p));
                EXPECT_EQ(radio->text().toStdString(),
                          settings_table::itemText(row, p).toStdString());
                auto* group = qobject_cast<QGroupBox*>(radio->parentWidget());
                ASSERT_NE(group, nullptr) << row.key;
                EXPECT_EQ(group->title().toStdString(), settings_table::heading(row).toStdString());
            }
            continue;
        }
        for (int i = 0; i < row.controls; ++i) {
            QStringList names{row.controlName(i)};
            if (pageTwo.contains(names[0]))
                names << names[0] + QLatin1Char('2');
            for (const QString& name : names) {
                QWidget* w = window->findChild<QWidget*>(name);
                if (!w) {
                    unfound << name;
                    continue;
                }
                const QStringList words = wordsAt(window.get(), w, row.controls > 1);
                EXPECT_FALSE(words.isEmpty()) << name.toStdString();
                for (const QString& word : words)
                    EXPECT_EQ(word.toStdString(), settings_table::caption(row, i).toStdString())
                        << name.toStdString();
            }
        }
    }
    // The ignore minutes are stepped by buttons of their own, named after their caption.
    EXPECT_EQ(unfound, QStringList{"IgnoreMinutes"});
    EXPECT_EQ(find("IgnoreCtrlUp")->accessibleName(),
              settings_table::caption(settings_table::find("IgnoreMinutes"), 0) + ": больше");

    // Column headings: the zone table's, and the fob grid's first row.
    QStringList headings;
    for (const QLabel* l : find("Inputs")->findChildren<QLabel*>())
        headings << l->text();
    for (const char* key : {"Wire", "Code", "Alarm", "Restore", "Zone", "Siren", "Relay", "Lamp"})
        EXPECT_TRUE(headings.contains(settings_table::heading(settings_table::find(key))))
            << key << ": " << headings.join('|').toStdString();
    const char* fobColumns[] = {"Fobs", "FobPanic", "FobRelay"};
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(cell("Radiobuttons", 0, c).toStdString(),
                  settings_table::heading(settings_table::find(fobColumns[c - 1])).toStdString());
}

// The protocol and the ban on programming again are bound as the pages' controls are: a
// change in the model shows, a click reaches the model with its reactions.
TEST_F(WindowTest, TheBarsSettingsFollowTheModelBothWays) {
    open();
    Settings& s = window->model().data();
    s.progDisable = true;
    s.protocol = Protocol::Surgard;
    window->model().notifyChanged();
    EXPECT_EQ(shown("ProgDisable"), "1");
    EXPECT_EQ(shown("Surgard"), "1");
    EXPECT_EQ(shown("Informer"), "0");

    click("ProgDisable");
    EXPECT_FALSE(window->model().settings().progDisable);
    click("Informer");
    EXPECT_EQ(window->model().settings().protocol, Protocol::Informer);
    // The model's protocol change ran: the SMS channel is back in the send order.
    EXPECT_EQ(cell("SendOrder", 8, 1), QStringLiteral("SMS"));
    EXPECT_EQ(shown("Surgard"), "0");
}
