// The device database in the window: the start-up listing, the choice of the base folder,
// and the two look-ups of a panel's SIM number.
#include "window_fixture.h"

#include "support/identity_image.h"

#include "app/device_lookups.h"
#include "common/cp1251.h"
#include "image/image_codec.h"

namespace {

// The closing CR LF makes the content one finished line. Files put with "" have no line at all,
// and those are the ones the listing passes over.
QByteArray deviceFile(int startCode, int objNum, const QString& name, const QString& sim) {
    return identityImage(startCode, objNum, name, sim) + "\r\n";
}

// Creates the file or overwrites it; the folder has to exist, as QFile makes none. The ASSERT
// leaves this helper alone: the calling test is marked as failed but runs on. f closes when put()
// returns, so the bytes are on disk before the window reads them.
void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A device file named for one panel while its content speaks of another.
void putAs(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    put(QDir(folder).filePath(fileName), bytes);
}

// Writes a file whose name and content agree. Tests that need the two to differ call putAs() with
// a name of their own.
void putDevice(const QString& folder, int startCode, int objNum, const QString& name,
               const QString& sim) {
    // The object number is padded with zeros to five digits, the start code is not: 1 and 1001
    // give 1_01001.dev.
    putAs(folder, QStringLiteral("%1_%2.dev").arg(startCode).arg(objNum, 5, 10, QLatin1Char('0')),
          deviceFile(startCode, objNum, name, sim));
}

// The texts keep the order of the box, so comparing the result with a list checks the order of the
// names as well.
QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class DatabaseWindow : public WindowTest {
protected:
    // Gives the path and creates nothing: a test makes the folder itself before it calls
    // putDevice().
    QString device() const { return file(QStringLiteral("Device")); }
    // Reaches through window, so the window must have been opened first.
    DeviceLookups& lookups() { return window->deviceLookups(); }
    QComboBox* objName2() const { return find<QComboBox>(QStringLiteral("ObjName2")); }
    // findText() gives -1 for a name that is not listed, and setting that index clears the
    // selection; the ASSERT then reports the missing name. It ends choose() but not the test that
    // called it.
    void choose(const QString& name) {
        objName2()->setCurrentIndex(objName2()->findText(name));
        ASSERT_GE(objName2()->currentIndex(), 0) << name.toStdString();
    }
};

TEST_F(DatabaseWindow, StartUpListsTheDeviceFolderOrSaysWhyNot) {
    struct Case {
        const char* what;
        std::function<void(const QString& home)> prepare;
        QStringList names;
        QString error; // part of the one error shown; empty for none
    };
    const std::vector<Case> cases{
        {"no folder set", [](const QString&) {}, {}, "Не указан путь к папке Device"},
        {"the Device folder",
         [](const QString& h) {
             QDir(h).mkdir("Device");
             putDevice(h + "/Device", 1, 1001, QStringLiteral("Офис"), "9160000001");
         },
         {QStringLiteral("Офис")},
         ""},
        {"a file without a line is passed over and told in Info",
         [](const QString& h) {
             QDir(h).mkdir("Device");
             put(h + "/Device/0_bad.dev", "");
             putDevice(h + "/Device", 1, 1001, QStringLiteral("Офис"), "9160000001");
             put(h + "/Device/1_01002.dev", "");
             putDevice(h + "/Device", 1, 1003, QStringLiteral("Гараж"), "9160000003");
         },
         {QStringLiteral("Офис"), QStringLiteral("Гараж")},
         ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir fresh;
        c.prepare(fresh.path());
        effects.shown.clear();
        MainWindow w(fresh.path(), &effects);
        w.completePages();
        EXPECT_EQ(items(requiredChild<QComboBox>(&w, "ObjName2")), c.names) << c.what;
        if (QString(c.what).contains("passed over")) {
            EXPECT_EQ(effects.shown.filter("0_bad.dev"),
                      QStringList{QStringLiteral("info: Пропущены файлы, которые не читаются как "
                                                 "файлы приборов: 2 (0_bad.dev, 1_01002.dev)")});
        }
        if (c.error.isEmpty()) {
            EXPECT_EQ(effects.errors(), QStringList()) << c.what;
        } else {
            ASSERT_EQ(effects.errors().size(), 1) << c.what;
            EXPECT_TRUE(effects.errors()[0].contains(c.error))
                << c.what << ": " << effects.errors()[0].toStdString();
        }
    }
}

// The folder's name is Cyrillic, so the path written to the ini file shows whether it is encoded
// as cp1251. The files are created in the order 3, 1, 2, which is not the order of their names.
TEST_F(DatabaseWindow, ChangingTheFolderTwiceListsEachNameOnceWithItsOwnFile) {
    QDir(home.path()).mkdir(QStringLiteral("База"));
    const QString base = file(QStringLiteral("База"));
    putDevice(base, 3, 1234, QStringLiteral("Склад"), "9161234567");
    putDevice(base, 1, 1001, QStringLiteral("Офис"), "9160000001");
    putDevice(base, 2, 5000, QStringLiteral("Гараж"), "9160000002");
    // The name begins like 3_01234.dev and the content speaks of the same panel, but with another
    // name and SIM. It must not be listed, nor may its number 9169999999 turn up for Склад.
    putAs(base, "3_01234old.dev", deviceFile(3, 1234, QStringLiteral("Старый"), "9169999999"));
    // A folder that ends in .dev matches by name but is no file, so it must not become an item.
    QDir(base).mkdir("x.dev");
    open();
    QStringList titles;
    // Stands in for the folder dialog: it notes the title and answers at once through the
    // callback, so the choice is complete when click() returns.
    lookups().setFolderChooser([&](const QString& title, const DeviceLookups::Chosen& chosen) {
        titles << title;
        chosen(base); // as the dialog gives it: without a closing separator
    });
    // The same folder is chosen twice. If the second listing added to the first instead of
    // replacing it, there would be six names and not three.
    click("ChangeBaseDir");
    click("ChangeBaseDir");

    EXPECT_EQ(titles, (QStringList{"Папка базы", "Папка базы"}));
    // The window adds the closing separator that the chooser left out, and both the field and the
    // ini file hold the path in that form.
    const QString stored = QDir::toNativeSeparators(base) + QDir::separator();
    EXPECT_EQ(shown("BaseDir"), stored);
    QFile ini(file("BaseDirectory.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Raw bytes are compared, which fixes the CR LF line ends and the cp1251 encoding. It also
    // shows that the second choice replaced the entry and did not append another.
    EXPECT_EQ(ini.readAll(), "[Base]\r\nDirectory=" + cp1251::encode(stored) + "\r\n");

    const QStringList names = items(objName2());
    // The three SIM numbers differ, so an item that leads to a neighbour's file gives a wrong
    // number below.
    const QHash<QString, QString> sims{{QStringLiteral("Склад"), "9161234567"},
                                       {QStringLiteral("Офис"), "9160000001"},
                                       {QStringLiteral("Гараж"), "9160000002"}};
    // Three items with each expected name counted once leave no room for Старый or x.dev. The
    // order of the names is left open here.
    ASSERT_EQ(names.size(), 3);
    for (auto it = sims.cbegin(); it != sims.cend(); ++it)
        EXPECT_EQ(names.count(it.key()), 1) << it.key().toStdString();
    // Item i leads to entry i of the file list: the look-up by name finds that file.
    for (const QString& n : names) {
        choose(n);
        click("FindSim2");
        EXPECT_EQ(shown("SimCard2"), sims.value(n)) << n.toStdString();
    }
    EXPECT_EQ(effects.errors(), QStringList());
}

// One device is listed at the start, so a choice that emptied the box or listed it again would
// show.
TEST_F(DatabaseWindow, ACancelledFolderChoiceChangesNothing) {
    QDir(home.path()).mkpath("Device");
    putDevice(device(), 1, 1001, QStringLiteral("Офис"), "9160000001");
    open();
    const QString before = shown("BaseDir");
    // Cancelling means that the chooser returns without calling its callback; there is no separate
    // signal for it.
    lookups().setFolderChooser([](const QString&, const DeviceLookups::Chosen&) {}); // cancelled
    click("ChangeBaseDir");
    EXPECT_EQ(shown("BaseDir"), before);
    // No ini file existed before the click, so even writing the old folder back would be noticed.
    EXPECT_FALSE(QFile::exists(file("BaseDirectory.ini")));
    EXPECT_EQ(items(objName2()), QStringList{QStringLiteral("Офис")});
}

TEST_F(DatabaseWindow, LookUpByNumberFillsTheSimAndChoosesTheNameWhenListed) {
    QDir(home.path()).mkpath("Device");
    // Both panels have the number 1001 and differ in the start code. With start code 2 the look-up
    // has to give 9160000001; ignoring the code could give the 9160000009 of the other.
    putDevice(device(), 2, 1001, QStringLiteral("Офис"), "9160000001");
    putDevice(device(), 1, 1001, QStringLiteral("Склад"), "9160000009");
    open();
    // Written after the listing: the look-up reads them all the same.
    putDevice(device(), 2, 1002, QStringLiteral("Новый"), "9160000002");
    // The name in this file is in capitals while the box lists Офис. The look-up must find the
    // listed item and leave its spelling as it is.
    putDevice(device(), 2, 1003, QStringLiteral("ОФИС"), "9160000003");
    struct Case {
        int objNum;
        QString sim;
        QString chosen; // "" for no selection
    };
    const std::vector<Case> cases{
        {1001, "9160000001", QStringLiteral("Офис")},
        {1002, "9160000002", ""},
        {1003, "9160000003", QStringLiteral("Офис")}, // letter case ignored
    };
    // Set once for all the cases, which rely on the look-ups leaving the start code at 2.
    find<QSpinBox>("StartCode2")->setValue(2);
    for (const Case& c : cases) {
        // Start from a name that no case expects. A look-up that leaves the selection alone then
        // fails, also for 1002, where the selection has to be cleared.
        choose(QStringLiteral("Склад"));
        find<QSpinBox>("ObjNum2")->setValue(c.objNum);
        click("FindSim");
        EXPECT_EQ(shown("SimCard2"), c.sim) << c.objNum;
        EXPECT_EQ(objName2()->currentText(), c.chosen) << c.objNum;
        // The index is checked besides the text, because an empty text alone could also come from
        // an item without a name.
        EXPECT_EQ(objName2()->currentIndex() < 0, c.chosen.isEmpty()) << c.objNum;
    }
    EXPECT_EQ(effects.errors(), QStringList());

    // A failed look-up leaves nothing of the previous panel in its fields.
    find<QSpinBox>("ObjNum2")->setValue(1004);
    // The last case left a SIM number in the field and Офис chosen, so there is something for the
    // failed look-up to clear.
    click("FindSim");
    // The message names the panel as its file would be named, with the number padded: 2 and 1004
    // give 2_01004.
    EXPECT_EQ(effects.errors(),
              QStringList{"error: Параметры программирования прибора 2_01004 не найдены"});
    EXPECT_EQ(shown("SimCard2"), "");
    EXPECT_EQ(objName2()->currentIndex(), -1);
}

// Two panels share the number 9160000002: 3_01002 was listed at the start and 5_01003 came later.
// Both are counted, and the first fills the fields.
TEST_F(DatabaseWindow, LookUpBySimFillsThePanelAndSaysHowManyMatched) {
    QDir(home.path()).mkpath("Device");
    putDevice(device(), 2, 1001, QStringLiteral("Офис"), "9160000001");
    putDevice(device(), 3, 1002, QStringLiteral("Склад"), "9160000002");
    open();
    // Written after the listing: found all the same.
    putDevice(device(), 5, 1003, QStringLiteral("Гараж"), "9160000002");
    find<QLineEdit>("SimCard2")->setText("9160000002");
    click("FindObjectBySim");
    EXPECT_EQ(find<QSpinBox>("ObjNum2")->value(), 1002);
    EXPECT_EQ(find<QSpinBox>("StartCode2")->value(), 3);
    EXPECT_EQ(objName2()->currentText(), QStringLiteral("Склад"));
    // The whole list of messages is compared, so a second message of whatever kind would fail the
    // test.
    EXPECT_EQ(effects.shown,
              QStringList{QStringLiteral(
                  "info: Номер SIM-карты 9160000002: найдено объектов 2, выбран первый")});

    // The information about the two matches is dropped, so what follows belongs to the search that
    // finds nothing.
    effects.shown.clear();
    find<QLineEdit>("SimCard2")->setText("9160000009");
    click("FindObjectBySim");
    EXPECT_EQ(effects.errors(), QStringList{QStringLiteral(
                                    "error: Объект с номером SIM-карты 9160000009 не найден")});
    // Склад was chosen by the search before. A failed search must not leave it standing beside a
    // SIM number that belongs to nobody.
    EXPECT_EQ(objName2()->currentIndex(), -1);
}

TEST_F(DatabaseWindow, LookUpByNameTakesTheNumbersFromTheFilesContent) {
    QDir(home.path()).mkpath("Device");
    // Each file is named 1_0100x.dev, whatever its content says.
    QByteArray low = deviceFile(1, 1001, "Low", "9160000002");
    // Replaces the object number at bytes 4 to 7 by one far below 1001. The length stays the same,
    // so the fields after it keep their places, and the start code at byte 8 remains 1.
    low.replace(4, 4, "0010");
    QByteArray high = deviceFile(1, 1001, "High", "9160000003");
    // One byte more than above: the start code behind the number becomes 9, so both values are too
    // high. They are expected as 32500 and 7.
    high.replace(4, 5, "FFFF9");
    // Named for panel 1_01001 but holding 8000 and start code 5, which are the values the fields
    // must show.
    putAs(device(), "1_01001.dev", deviceFile(5, 8000, "Moved", "9160000001"));
    putAs(device(), "1_01002.dev", low);
    putAs(device(), "1_01003.dev", high);
    open();
    struct Case {
        const char* name;
        int objNum;
        int startCode;
        const char* sim;
    };
    // For Low the file name says 1002, so the 1001 expected cannot have come from the name; it is
    // the bound applied to the content.
    const std::vector<Case> cases{
        {"Moved", 8000, 5, "9160000001"},
        {"Low", 1001, 1, "9160000002"},   // below the range: its lower bound
        {"High", 32500, 7, "9160000003"}, // above: the upper bound
    };
    for (const Case& c : cases) {
        // 2000 and 3 are not expected by any case, so a field that the look-up fails to set is
        // noticed.
        find<QSpinBox>("ObjNum2")->setValue(2000);
        find<QSpinBox>("StartCode2")->setValue(3);
        choose(QString::fromUtf8(c.name));
        click("FindSim2");
        EXPECT_EQ(find<QSpinBox>("ObjNum2")->value(), c.objNum) << c.name;
        EXPECT_EQ(find<QSpinBox>("StartCode2")->value(), c.startCode) << c.name;
        EXPECT_EQ(shown("SimCard2"), c.sim) << c.name;
    }
    // Bringing a number into its range is not reported as an error.
    EXPECT_EQ(effects.errors(), QStringList());
}

TEST_F(DatabaseWindow, LookUpByNameRefusals) {
    QDir(home.path()).mkpath("Device");
    putDevice(device(), 1, 1001, QStringLiteral("Офис"), "9160000001");
    open();
    // Opening lists Офис without choosing it, so the first click meets an empty selection.
    click("FindSim2");
    EXPECT_EQ(effects.errors(), QStringList{"error: Не выбран объект"});

    // The file went after the listing: the box names it, the fields stay.
    choose(QStringLiteral("Офис"));
    // The file holds 1001. A different number in the field makes it visible that the refused
    // look-up does not write there.
    find<QSpinBox>("ObjNum2")->setValue(2000);
    ASSERT_TRUE(QFile::remove(QDir(device()).filePath("1_01001.dev")));
    // Drops the first refusal, so the count below is of the second alone.
    effects.shown.clear();
    click("FindSim2");
    ASSERT_EQ(effects.errors().size(), 1);
    EXPECT_TRUE(effects.errors()[0].contains("1_01001.dev")) << effects.errors()[0].toStdString();
    EXPECT_EQ(find<QSpinBox>("ObjNum2")->value(), 2000);
    EXPECT_EQ(shown("SimCard2"), "");
}

TEST_F(DatabaseWindow, WithoutABaseFolderTheLookUpsDoNotSearch) {
    open();
    // The field is emptied after opening, so the look-ups are seen to go by what it holds at the
    // time of the click.
    find<QLineEdit>("BaseDir")->setText(QString());
    effects.shown.clear();
    click("FindSim");
    click("FindSim2"); // says nothing at all
    window->listDeviceFolder();
    // The two errors come from FindSim and listDeviceFolder(). The whole list is compared, which
    // proves FindSim2 silent: it does not even complain that no object is chosen.
    EXPECT_EQ(effects.shown, (QStringList{"error: Не указан путь к папке Device",
                                          "error: Не указан путь к папке Device"}));
}
