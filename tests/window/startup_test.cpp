// The window as it opens: defaults, numbered controls, pages and settings files.
#include "window_fixture.h"

#include "common/ini_file.h"
#include "common/program_folder.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// A control's name and the text that shown() gives for it. For boxes and buttons that can be
// ticked the text is "1" or "0".
struct Default {
    const char* control;
    QString value;
};

} // namespace

TEST_F(WindowTest, OpensWithTheDefaultsOfEveryGroup) {
    open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Тирвал программатор V05.xx.1"));
    // Long families are mostly checked at their ends and wherever the pattern breaks: Alarm6,
    // Alarm7, Restore6 and Restore7 do not have the numbered text of their neighbours. Hidden
    // fields such as DTMFNum6 are read in the same way.
    const std::vector<Default> defaults{// Object identity
                                        {"ObjNum", "1001"},
                                        {"StartCode", "1"},
                                        {"ObjName", ""},
                                        {"Country", "+7"},
                                        {"SimCard", ""},
                                        {"Version", "V05.xx"},
                                        {"When", "Дата записи"},
                                        // General
                                        {"Autotest_H", "4"},
                                        {"Autotest_M", "0"},
                                        {"Duration", "2"},
                                        {"Jamming", "0"},
                                        {"IgnoreTime", "0"},
                                        {"Label23", "минут"},
                                        {"ProgDisable", "0"},
                                        {"TextEvent", "0"},
                                        {"Informer", "1"},
                                        {"Surgard", "0"},
                                        // Arming
                                        {"Dallas", "1"},
                                        {"Contact_N_O", "0"},
                                        {"Contact_N_C", "0"},
                                        {"ArmDelay", "0"},
                                        {"DisarmDelay", "0"},
                                        {"Silent", "0"},
                                        {"PendingArm", "0"},
                                        {"MasterKey", "0"},
                                        // Phones and servers
                                        {"CtrlNum1", ""},
                                        {"CtrlNum10", ""},
                                        {"Admin1", "1"},
                                        {"Admin6", "1"},
                                        {"Admin7", "0"},
                                        {"Admin8", "0"},
                                        {"IP_Addr1", ""},
                                        {"IP_Port1", "12016"},
                                        {"IP_Port8", "12016"},
                                        {"APN", ""},
                                        {"Forever", "0"},
                                        {"DTMFNum1", ""},
                                        {"DTMFNum6", ""},
                                        // Zones
                                        {"Wire1", "Резистивный"},
                                        {"Wire7", "Резистивный"},
                                        {"Zone1", "С задерж."},
                                        {"Zone2", "С постан."},
                                        {"Zone4", "С постан."},
                                        {"Zone5", "24 ч"},
                                        {"Zone16", "24 ч"},
                                        {"Alarm1", "ТРЕВОГА ЗОНЫ 1"},
                                        {"Alarm5", "ТРЕВОГА ЗОНЫ 5"},
                                        {"Alarm6", "ТРЕВОЖНАЯ КНОПКА"},
                                        {"Alarm7", "ПОЖАР В ЗОНЕ 1."},
                                        {"Alarm8", "ТРЕВОГА ЗОНЫ 8"},
                                        {"Alarm16", "ТРЕВОГА ЗОНЫ 16"},
                                        {"Restore1", "ВОССТАНОВ. ЗОНЫ 1"},
                                        {"Restore5", "ВОССТАНОВ. ЗОНЫ 5"},
                                        {"Restore6", "[Нет]"},
                                        {"Restore7", "[Нет]"},
                                        {"Code1", ""},
                                        {"Siren1", "0"},
                                        {"Relay16", "0"},
                                        {"Lamp1", "0"},
                                        // Bar and the control page
                                        {"Port", "[Не выбран]"},
                                        {"Port_M", "[Не выбран]"},
                                        {"Remote", "0"},
                                        {"ObjNum2", "1001"},
                                        {"StartCode2", "1"},
                                        {"Country2", "+7"},
                                        {"SimCard2", ""},
                                        {"Z_Bypass", "0"},
                                        {"Bypass", "0"},
                                        {"Info", ""}};
    for (const Default& d : defaults)
        EXPECT_EQ(shown(QString::fromLatin1(d.control)), d.value) << d.control;

    // The limits need checks of their own, because the table above compares just the value shown.
    EXPECT_EQ(find<QSpinBox>("ObjNum")->maximum(), 32500);
    EXPECT_EQ(find<QSpinBox>("Autotest_M")->maximum(), 59);
    EXPECT_EQ(find<QSpinBox>("IP_Port3")->minimum(), 2048);
    EXPECT_EQ(find<QSpinBox>("Z_Bypass")->maximum(), 17);
    EXPECT_EQ(find<QAbstractButton>("Bypass")->text(), QStringLiteral("Запрет обхода всех зон"));
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false for
    // a control that merely sits on a page not in front, so it could not be used here.
    EXPECT_TRUE(find("DisableBypass")->isHidden());
    EXPECT_FALSE(find("FromDevice")->isEnabled());
    EXPECT_FALSE(find("SaveStatus")->isEnabled());
    EXPECT_TRUE(find("TextSMS")->isHidden());
    EXPECT_TRUE(find("Label74")->isHidden());
    for (const char* remote : {"Port_M", "IP_Remote", "Firmware", "NextGen", "Shape1"})
        EXPECT_TRUE(find(QString::fromLatin1(remote))->isHidden()) << remote;
    for (const char* hidden : {"DTMFNum3", "DTMFNum6", "DTMFLabel3"})
        EXPECT_TRUE(find(QString::fromLatin1(hidden))->isHidden()) << hidden;
    EXPECT_EQ(find<QTabWidget>("PageControl1")->currentIndex(), 0);

    // Rows 0 to 7 are GPRS1 to GPRS8, and SMS closes the list in row 8.
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(cell("SendOrder", r, 0), QStringLiteral(" %1").arg(r + 1));
        EXPECT_EQ(cell("SendOrder", r, 1), r < 8 ? QStringLiteral("GPRS%1").arg(r + 1) : "SMS");
    }
    // The padding belongs to the text: two spaces before the key numbers here, one before the fob
    // numbers further down.
    EXPECT_EQ(cell("iButtons", 0, 0), QStringLiteral("  01"));
    EXPECT_EQ(cell("iButtons", 15, 0), QStringLiteral("  16"));
    EXPECT_EQ(cell("iButtons", 16, 0), QStringLiteral("Мастер"));
    // The headings are ordinary cells in row 0, so fob 1 is in row 1 and fob 16 in row 16.
    const QStringList head{" №", "Код", "ТрКн", "Реле"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(cell("Radiobuttons", 0, c), head[c]);
    EXPECT_EQ(cell("Radiobuttons", 1, 0), QStringLiteral(" 01"));
    EXPECT_EQ(cell("Radiobuttons", 16, 0), QStringLiteral(" 16"));
}

TEST_F(WindowTest, TheEventListsShareOneListOfTexts) {
    open();
    // The pointers are compared, not the texts: the lists of all zones must be the very same
    // model, and lists that merely hold equal texts would fail.
    const QAbstractItemModel* shared = find<QComboBox>("Alarm1")->model();
    EXPECT_EQ(shared->rowCount(), 256);
    for (const char* name : {"Alarm", "Restore"}) {
        for (QWidget* w : window->controlArray(name))
            EXPECT_EQ(static_cast<QComboBox*>(w)->model(), shared) << w->objectName().toStdString();
    }
}

TEST_F(WindowTest, ControlArraysReachTheNumberedControls) {
    open();
    // The counts differ on purpose: there are 16 alarm lists but 7 restore lists, and 9 codes. A
    // control added to a family or taken from it has to be changed here as well.
    const std::vector<std::pair<QString, int>> families{
        {"Wire", 7},   {"Alarm", 16},  {"Restore", 7}, {"Zone", 16},   {"Siren", 16},
        {"Relay", 16}, {"Code", 9},    {"Lamp", 16},   {"DTMFNum", 6}, {"CtrlNum", 10},
        {"Admin", 8},  {"IP_Addr", 8}, {"IP_Port", 8}, {"Bulb", 16}};
    for (const auto& [prefix, count] : families) {
        const QVector<QWidget*>& a = window->controlArray(prefix);
        // An ASSERT, because the loop below goes up to the expected count and would run past the
        // end of a shorter array.
        ASSERT_EQ(a.size(), count) << prefix.toStdString();
        for (int slot = 0; slot < count; ++slot) {
            ASSERT_NE(a[slot], nullptr) << prefix.toStdString() << slot;
            // Slot 0 holds the control whose name ends in 1, so the slot is always one less than
            // the number in the name.
            EXPECT_EQ(a[slot]->objectName(), prefix + QString::number(slot + 1));
        }
    }
    // qobject_cast gives null for a wrong type. Other tests use static_cast on these arrays, which
    // does not check, and so rely on the types being right.
    EXPECT_NE(qobject_cast<QComboBox*>(window->controlArray("Alarm")[15]), nullptr);
    EXPECT_NE(qobject_cast<QCheckBox*>(window->controlArray("Lamp")[0]), nullptr);
    EXPECT_NE(qobject_cast<QSpinBox*>(window->controlArray("IP_Port")[7]), nullptr);
    // Goes by the name alone: there are just 8 ports, yet IP_Port12 gives 11. It also shows that
    // both digits are read and that the result counts from zero.
    EXPECT_EQ(MainWindow::controlNumber("IP_Port12"), 11);
    EXPECT_EQ(MainWindow::controlNumber("Code1"), 0);
}

TEST_F(WindowTest, TheControlPageNeedsItsSwitchFile) {
    for (const bool present : {false, true}) {
        QTemporaryDir fresh;
        if (present) {
            QFile f(QDir(fresh.path()).filePath("EnableControl.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // empty is enough
        }
        MainWindow w(fresh.path(), &effects);
        w.completePages();
        auto* pages = requiredChild<QTabWidget>(&w, "PageControl1");
        ASSERT_EQ(pages->count(), present ? 3 : 2);
        EXPECT_EQ(pages->tabText(0), QStringLiteral("Параметры"));
        EXPECT_EQ(pages->tabText(1), QStringLiteral("Шлейфы"));
        if (present) {
            EXPECT_EQ(pages->tabText(2), QStringLiteral("Управление"));
        }
        EXPECT_NE(w.findChild<QWidget*>("ObjNum2"), nullptr);
    }
}

TEST_F(WindowTest, SavedCallbackAddressNotOfThisComputerIsListedFirstAndSelected) {
    // Saved before open(), because the list is filled when the window starts.
    ASSERT_TRUE(ini::writeString(file("MyIPAddr.ini"), "IP", "MyIPAddress", "203.0.113.77"));
    open();
    auto* box = find<QComboBox>("IP_Remote");
    EXPECT_EQ(box->itemText(0), QStringLiteral("203.0.113.77"));
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(WindowTest, NoSavedCallbackAddressSelectsNothing) {
    open();
    // -1 means no selection at all, so an address of this computer is not chosen in the user's
    // place.
    EXPECT_EQ(find<QComboBox>("IP_Remote")->currentIndex(), -1);
}

TEST_F(WindowTest, BaseDirFromItsFileElseTheDeviceFolder) {
    struct Case {
        bool deviceFolder;
        QString saved;
        QString expected; // relative to the program folder unless absolute
    };
    const std::vector<Case> cases{
        {true, "", "<home>/Device/"},
        {false, "", ""},
        {true, "/srv/base/", "/srv/base/"},
    };
    for (const Case& c : cases) {
        QTemporaryDir fresh;
        const QDir dir(fresh.path());
        if (c.deviceFolder) {
            ASSERT_TRUE(dir.mkdir("Device"));
        }
        if (!c.saved.isEmpty()) {
            ASSERT_TRUE(
                ini::writeString(dir.filePath("BaseDirectory.ini"), "Base", "Directory", c.saved));
        }
        MainWindow w(fresh.path(), &effects);
        w.completePages();
        QString expected = c.expected;
        expected.replace("<home>", fresh.path());
        EXPECT_EQ(requiredChild<QLineEdit>(&w, "BaseDir")->text(),
                  QDir::toNativeSeparators(expected))
            << c.saved.toStdString();
        EXPECT_TRUE(dir.exists("Firmware"));
    }
}

#ifndef Q_OS_WIN
// The installed window's first start in the user's folder: its folders and the device
// folder named are there, so it opens without a box; a folder named already is kept.
// (On Windows a test's own folder is writable, and so its program folder.)
TEST_F(WindowTest, TheUserFolderOnItsFirstStartOpensWithoutABox) {
    const QByteArray forced = qgetenv("TIRVAL_HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qunsetenv("TIRVAL_HOME");
    qputenv("XDG_DATA_HOME", file("data").toUtf8());
    const QString folder = program_folder::path();
    EXPECT_EQ(folder, file("data/tirval"));
    {
        MainWindow w(folder, &effects);
        w.completePages();
        EXPECT_EQ(effects.shown, QStringList());
        EXPECT_EQ(w.findChild<QLineEdit*>("BaseDir")->text(),
                  QDir::toNativeSeparators(folder + "/Device/"));
    }
    for (const char* name : {"Device", "Status", "Firmware", "BaseDirectory.ini"})
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(name))) << name;
    ASSERT_TRUE(ini::writeString(QDir(folder).filePath("BaseDirectory.ini"), "Base", "Directory",
                                 "/srv/base/"));
    program_folder::path();
    EXPECT_EQ(ini::readString(QDir(folder).filePath("BaseDirectory.ini"), "Base", "Directory"),
              "/srv/base/");
    qputenv("TIRVAL_HOME", forced);
    if (data.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", data);
}
#endif

TEST_F(WindowTest, TheHiddenPagesFollowTheFirstPaintWithTheSettingsOfTheirTime) {
    // The file has to be there before the window is built, or the third tab would be missing.
    touch("EnableControl.ini");
    // Built directly and not yet shown, so the moment before the hidden pages exist can be
    // observed.
    window = std::make_unique<MainWindow>(home.path(), &effects);
    auto* pages = find<QTabWidget>("PageControl1");
    // The tabs are all present from the start; what is still missing is their content, as the
    // search for Siren3 shows.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(window->findChild<QWidget*>("Siren3"), nullptr);
    // Settings changed before the page is there show on it all the same.
    window->model().data().siren[2] = true;
    // Nothing on screen can take up this change yet. The page has to read the model when it is
    // built, or Siren3 would appear without its tick.
    window->model().notifyChanged();
    window->show();
    // Runs the event loop until the page is there or the time is up. The page is built after the
    // first paint, so a check made straight after show() would come too early.
    QTRY_VERIFY(window->findChild<QWidget*>("Siren3") != nullptr);
    EXPECT_EQ(shown("Siren3"), "1");
    EXPECT_NE(window->findChild<QWidget*>("BaseDir"), nullptr);
    EXPECT_EQ(window->controlArray("Siren").size(), 16);
}

TEST_F(WindowTest, TheHiddenPagesAreThereWhenAskedForOrTurnedTo) {
    window = std::make_unique<MainWindow>(home.path(), &effects);
    // Asking for a control array builds the pages it needs, even in a window that was never shown.
    EXPECT_EQ(window->controlArray("Alarm").size(), 16);
    // A new window, because the pages of the first one are already built and would prove nothing
    // about turning to a tab.
    window = std::make_unique<MainWindow>(home.path(), &effects);
    find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    EXPECT_NE(window->findChild<QWidget*>("Alarm1"), nullptr);
}

TEST_F(WindowTest, FieldsAreNamedByTheWordsBesideThem) {
    touch("EnableControl.ini"); // the remote-control page too
    open();
    // Gives the name that a screen reader would be told. A control without an accessible interface
    // yields an empty name, which the comparison then reports.
    const auto nameOf = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name).trimmed() : QString();
    };
    // The number in the name is the one the user sees, which may differ from the one in the
    // control's name: Code1 belongs to 8. The two IgnoreCtrl buttons share one label and are told
    // apart by the word after the colon.
    const std::pair<const char*, const char*> names[] = {
        {"ObjNum", "Объект"},
        {"StartCode", "Старт-код"},
        {"ObjName", "Наим. объекта"},
        {"SimCard", "Номер SIM-карты"},
        {"Autotest_H", "Автотест"},
        {"Autotest_M", "Автотест М"},
        {"Duration", "Сирена"},
        {"IgnoreCtrlUp", "Игнорировать повторные сработки: больше"},
        {"IgnoreCtrlDown", "Игнорировать повторные сработки: меньше"},
        {"ArmDelay", "Задержка постановки"},
        {"CtrlNum10", "Тел. управления 10"},
        {"IP_Addr8", "IP адрес 8"},
        {"IP_Port3", "Порт 3"},
        {"APN", "APN"},
        {"DTMFNum2", "Посылка SMS 2"},
        {"Code1", "Радиоизвещатели 8"},
        {"Siren16", "Сирена 16"},
        {"ObjNum2", "Объект"},
        {"Z_Bypass", "Зона"},
    };
    for (const auto& [control, name] : names)
        EXPECT_EQ(nameOf(find(control)), QString::fromUtf8(name)) << control;
    // Lists show their choice as their name; their label is tied to them.
    for (const auto& [control, name] :
         {std::pair{"Port", "Порт прибора"}, std::pair{"Alarm16", "Срабатывание 16"}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(find(control));
        // The words may reach the user in several ways, so the description and the texts of the
        // related labels are gathered here, and the accessibleName property is accepted below as
        // well.
        QStringList labels{a->text(QAccessible::Description)};
        for (const auto& [label, relation] : a->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_TRUE(labels.contains(QString::fromUtf8(name)) ||
                    a->object()->property("accessibleName").toString() == QString::fromUtf8(name))
            << control << ": " << labels.join('|').toStdString();
    }

    // No field is left with its group's title, or with no name at all.
    QList<QWidget*> fields;
    // Keeps spin boxes, line edits and tool buttons that have a name of their own. The editor
    // inside a combo box is left out, as are the parts that Qt creates itself, whose names begin
    // with qt_.
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
             qobject_cast<QToolButton*>(w)) &&
            !qobject_cast<QComboBox*>(w->parentWidget()) && !w->objectName().isEmpty() &&
            !w->objectName().startsWith("qt_"))
            fields << w;
    // Guards the loop below, which would pass without checking anything if the filter stopped
    // finding fields.
    EXPECT_GT(fields.size(), 40);
    for (QWidget* w : fields) {
        const QString name = nameOf(w);
        // Looks at the direct parent alone: a field that lies in no group box is checked just for
        // having a name.
        auto* group = qobject_cast<QGroupBox*>(w->parentWidget());
        EXPECT_FALSE(name.isEmpty())
            << w->objectName().toStdString() << " " << w->metaObject()->className();
        if (group) {
            EXPECT_NE(name, group->title()) << w->objectName().toStdString();
        }
    }
}
