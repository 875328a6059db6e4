// The window's commands: restore from file, keys, printing, close; and the edit
// fields that refuse what the image cannot carry.
#include "window_fixture.h"

#include "app/text_validators.h"
#include "image/checks.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "session/panel_session.h"

#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

TEST_F(WindowTest, FromFileWithoutADeviceFileChangesNothing) {
    open();
    find<QLineEdit>("ObjName")->setText("Офис");
    const Settings before = window->model().settings();
    effects.answers = {true}; // the edits may go
    click("FromFile");
    EXPECT_EQ(effects.errors(),
              QStringList{
                  QStringLiteral("error: Параметры программирования прибора 1_01001 не найдены")});
    EXPECT_TRUE(window->model().settings() == before);
    EXPECT_EQ(shown("ObjName"), QStringLiteral("Офис"));
}

TEST_F(WindowTest, FromFileShowsTheDecodedSettings) {
    Settings s = SettingsModel::freshSettings(home.path());
    s.objNum = 1234;
    s.startCode = 3;
    s.objName = QStringLiteral("Склад");
    s.ctrlNum[9] = QStringLiteral("9001112233");
    s.protocol = Protocol::Surgard;
    s.sendOrder[8].clear();
    s.alarm[0] = 0;
    s.lamp[1] = true;
    s.relayDisabled = true;
    s.arming = Arming::ContactNC;
    s.textEvent = true;
    s.ignoreMinutes = 2;
    s.code[2] = QStringLiteral("ABC123");
    const image::EncodeResult img = image::encode(s, QStringLiteral("01.12.2026"));
    ASSERT_TRUE(img.ok()) << img.error.toStdString();
    ASSERT_EQ(device_file::write(device_file::path(home.path(), 3, 1234), img.image), QString());

    open();
    find<QSpinBox>("StartCode")->setValue(3);
    find<QSpinBox>("ObjNum")->setValue(1234);
    effects.answers = {true}; // the panel's number typed is an edit too
    click("FromFile");
    EXPECT_EQ(effects.errors(), QStringList());
    const std::vector<std::pair<const char*, QString>> expected{
        {"ObjName", "Склад"},   {"CtrlNum10", "9001112233"},
        {"Surgard", "1"},       {"Alarm1", "[Нет]"},
        {"Lamp2", "1"},         {"Contact_N_C", "1"},
        {"TextEvent", "1"},     {"IgnoreTime", "2"},
        {"Label23", "минут"},   {"Code3", "ABC123"},
        {"When", "01.12.2026"}, {"Version", "V05.01"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(shown(QString::fromLatin1(name)), value) << name;
    EXPECT_FALSE(find("Relay1")->isEnabled());
    EXPECT_TRUE(find("iButtons")->isHidden());
    EXPECT_FALSE(find("DTMFNum6")->isHidden());
    EXPECT_FALSE(find("GroupBox3")->isEnabled());
    EXPECT_EQ(cell("SendOrder", 8, 1), QString());
}

// The device file replaces edits kept nowhere only once the user agrees; without such
// edits it is loaded at once.
TEST_F(WindowTest, FromFileAsksBeforeItReplacesUnsavedEdits) {
    Settings s = SettingsModel::freshSettings(home.path());
    s.objName = QStringLiteral("Из файла");
    const image::EncodeResult img = image::encode(s, QStringLiteral("01.12.2026"));
    ASSERT_TRUE(img.ok()) << img.error.toStdString();
    ASSERT_EQ(device_file::write(device_file::path(home.path(), s.startCode, s.objNum), img.image),
              QString());
    const QString asked =
        QStringLiteral("ask: ") + PanelSession::replaceEditsQuestion(PanelSession::Replacing::File);
    open();
    auto* name = find<QLineEdit>("ObjName");

    // Answered later, as a user answers a box.
    effects.holdQuestions = true;
    name->setText(QStringLiteral("Набрано"));
    click("FromFile");
    EXPECT_EQ(effects.shown, QStringList{asked});
    effects.answerHeld(false);
    EXPECT_EQ(shown("ObjName"), QStringLiteral("Набрано")) << "No keeps the edit";
    EXPECT_TRUE(window->unsavedEdits().any());

    effects.shown.clear();
    click("FromFile");
    EXPECT_EQ(shown("ObjName"), QStringLiteral("Набрано")) << "nothing before the answer";
    effects.answerHeld(true);
    EXPECT_EQ(effects.shown, QStringList{asked});
    EXPECT_EQ(shown("ObjName"), QStringLiteral("Из файла"));
    EXPECT_FALSE(window->unsavedEdits().any());
    effects.holdQuestions = false;

    effects.shown.clear();
    name->setText(QStringLiteral("Набрано"));
    name->setText(QStringLiteral("Из файла")); // an edit undone is no edit
    click("FromFile");
    EXPECT_EQ(effects.shown, QStringList()) << "nothing to lose, nothing asked";
}

TEST_F(WindowTest, CtrlTShowsAndHidesTheStatusTextAndPassesTheKeyOn) {
    touch("EnableControl.ini");
    open();
    auto* text = find<QPlainTextEdit>("TextSMS");
    text->setPlainText("0000000000");
    // The first press shows the text and the second hides it; the added Shift does not stop the
    // shortcut. isHidden() reads the widget's own flag, whatever page is in front.
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(text->isHidden());
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(text->isHidden());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("0000000000"));

    // Keys reach the focused control; one press acts once, however far it travels.
    auto* name = find<QLineEdit>("ObjName");
    type(name, "AB");
    // If both the edit and the window acted on this press, the two switches would cancel out and
    // the text would stay hidden.
    QTest::keyClick(name, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QStringLiteral("AB"));
    EXPECT_FALSE(text->isHidden());
}

TEST_F(WindowTest, CtrlPRefillsThePortLists) {
    open();
    auto* port = find<QComboBox>("Port");
    auto* portM = find<QComboBox>("Port_M");
    // An item that no refill would bring back, made the current one, so that both its removal and
    // the return to the first entry can be seen.
    port->addItem("ttyS99 test");
    port->setCurrentIndex(port->count() - 1);
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(port->currentIndex(), 0);
    EXPECT_EQ(port->currentText(), QStringLiteral("[Не выбран]"));
    EXPECT_EQ(port->findText("ttyS99 test"), -1);
    EXPECT_EQ(portM->count(), port->count());
}

TEST_F(WindowTest, CtrlPAndCtrlTWorkInAnyKeyboardLayout) {
    open();
    auto* text = find<QPlainTextEdit>("TextSMS");
    auto* port = find<QComboBox>("Port");
    // Builds the events by hand because the native scan code has to be set. They go to ObjName, so
    // the shortcut must work from a focused field as well.
    const auto press = [&](int key, const QString& letter, quint32 scanCode) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier, scanCode, 0, 0, letter);
        QApplication::sendEvent(find("ObjName"), &e);
        QKeyEvent r(QEvent::KeyRelease, key, Qt::ControlModifier, scanCode, 0, 0, letter);
        QApplication::sendEvent(find("ObjName"), &r);
    };
    // Qt gives a Cyrillic letter its Unicode code point as the key: 0x0415 is Е, which sits on the
    // T key of the Russian layout.
    press(0x0415, QString::fromUtf8("е"), 0); // Russian layout, no scan code known
    EXPECT_FALSE(text->isHidden()) << "Ctrl+Е is Ctrl+T";
    press(Qt::Key_T, "t", 0);
    EXPECT_TRUE(text->isHidden());

    port->addItem("ttyS99 test");
    port->setCurrentIndex(port->count() - 1);
    // 0x0417 is З, on the P key of the Russian layout; the refill shows by the added item being
    // gone.
    press(0x0417, QString::fromUtf8("з"), 0);
    EXPECT_EQ(port->findText("ttyS99 test"), -1) << "Ctrl+З is Ctrl+P";

#ifndef Q_OS_WIN
    // The refill before removed the item, so each further press needs it added again. The scan
    // code 33 is the X11 number of the P key, hence no such check on Windows.
    port->addItem("ttyS99 test");
    press(0x03C0, QString::fromUtf8("π"), 33); // any other layout: the key where P is
    EXPECT_EQ(port->findText("ttyS99 test"), -1) << "the physical key of P";
    port->addItem("ttyS99 test");
    // The letter takes precedence over the key's position: Ctrl+L on the P key must not refill, so
    // the item stays.
    press(Qt::Key_L, "l", 33); // a Latin layout that puts L there means L
    EXPECT_NE(port->findText("ttyS99 test"), -1);
#endif
}

TEST_F(WindowTest, ARefusedWriteShowsThePageAndTheControlAtFault) {
    open();
    auto* pages = find<QTabWidget>("PageControl1");
    // Values are written straight into the model, so notifyChanged() has to follow for the window
    // to take them up. The other fields are filled so that the alarm is the first thing refused.
    Settings& s = window->model().data();
    s.objName = "Склад";
    s.simCard = "9161234567";
    s.ipAddr[0] = "10.1.2.3";
    s.apn = "internet";
    s.keys[0] = "E500000001B81C01";
    s.code[1] = "123456";
    s.alarm[8] = 0; // radio zone 9 without an event
    window->model().notifyChanged();
    // The script answers at once: the checks end before they return.
    std::optional<bool> pass;
    // Clears the last result before each run. An optional without a value does not equal false, so
    // a check that never answers fails the test instead of passing as a refusal.
    const auto check = [&] {
        pass.reset();
        checks::checkBeforeWriting(window->model(), {false, true}, window->effects(),
                                   [&pass](bool ok) { pass = ok; });
        return pass;
    };
    EXPECT_EQ(check(), false);
    // alarm[8] is the control Alarm9, on the second page; the refusal has to bring that page
    // forward and focus the control.
    EXPECT_EQ(effects.pointed, QStringList{"Alarm9"});
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), find("Alarm9"));

    // With the alarm mended the check gets as far as the keys: slots 0 and 2 are filled and slot 1
    // is empty, so row 1 is the one to be pointed at.
    s.alarm[8] = 98;
    s.keys[2] = "E500000001B81C01"; // a gap before it
    window->model().notifyChanged();
    EXPECT_EQ(check(), false);
    auto* keys = find<QTableWidget>("iButtons");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), keys);
    EXPECT_EQ(keys->currentRow(), 1);
    EXPECT_EQ(keys->currentColumn(), 1);
}

TEST_F(WindowTest, CloseAsksBeforeEditsKeptNowhereAreLost) {
    open();
    EXPECT_FALSE(window->unsavedEdits().any()) << "a fresh window holds no edits";
    auto* name = find<QLineEdit>("ObjName");
    type(name, "Склад");
    EXPECT_TRUE(window->unsavedEdits().any());

    effects.answers = {false};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible()) << "No keeps the window and its edits";
    EXPECT_EQ(effects.shown.last(), "ask: " + MainWindow::closeWithEditsQuestion());
    EXPECT_FALSE(window->closingFlag());

    name->clear();
    EXPECT_FALSE(window->unsavedEdits().any()) << "an edit undone is no edit";
    type(name, "Склад");
    Settings s = window->model().settings();
    const image::EncodeResult img = image::encode(s, "01.01.26");
    ASSERT_EQ(device_file::write(device_file::path(home.path(), 1, 1001), img.image), QString());
    type(name, " 2");
    effects.answers = {true};
    click("FromFile");
    EXPECT_FALSE(window->unsavedEdits().any()) << "loaded from a file";

    effects.shown.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(effects.shown.isEmpty());
}

TEST_F(WindowTest, PrintingToAPdfFileGivesALandscapePage) {
    open();
    // The APN box is set before printing so that the checks at the end can tell whether printing
    // disturbed its text or the model.
    find<QComboBox>("APN")->setEditText("my.apn");
    const QString pdf = file("print.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(window->printTo(printer));

    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Latin-1 turns every byte into one character, so the binary PDF can be searched as text.
    const QString text = QString::fromLatin1(f.readAll());
    // Captures the page width and height; landscape means the first is larger, as in 842 by 595
    // for A4.
    const QRegularExpressionMatch box =
        QRegularExpression(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])").match(text);
    ASSERT_TRUE(box.hasMatch());
    EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble());
    // Drawn as lines and text, not as one picture of the screen.
    EXPECT_TRUE(text.contains("/FontFile")) << "text stays text";
    EXPECT_LT(f.size(), 1024 * 1024);
    // The APN box is typable again and still holds its text.
    auto* apn = find<QComboBox>("APN");
    EXPECT_TRUE(apn->isEditable());
    EXPECT_EQ(apn->currentText(), QStringLiteral("my.apn"));
    EXPECT_EQ(window->model().settings().apn, QStringLiteral("my.apn"));
}

TEST_F(WindowTest, CloseStopsTheTimerAndTellsThePorts) {
    open();
    // Started by hand, so that the inactive timer after closing is the work of the close. No field
    // was edited, so no question gets in the way.
    window->timer1()->start();
    // Has to be attached before the click, since a spy counts only the signals sent after it was
    // made.
    QSignalSpy closing(window.get(), &MainWindow::closing);
    click("BitBtn2");
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(window->closingFlag());
    EXPECT_FALSE(window->timer1()->isActive());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, EditFieldsRefuseWhatTheImageCannotCarry) {
    open();
    struct Case {
        const char* field;
        QString typed;
        QString kept;
    };
    // Refused characters drop out and typing goes on: "Склад^1" leaves "Склад1". Length limits cut
    // the end: 60 characters become 50, and an eleventh SIM digit is ignored.
    const std::vector<Case> cases{
        {"ObjName", "Склад^1", "Склад1"}, {"ObjName", QString(60, 'x'), QString(50, 'x')},
        {"ObjName", "Дом 漢", "Дом "},    {"SimCard", "90012345678", "9001234567"},
        {"CtrlNum3", "72^", "72"},        {"IP_Addr2", "192.168.100.200.1", "192.168.100.200"},
        {"DTMFNum1", "9€1", "9€1"}, // the euro sign has a Windows-1251 byte
    };
    for (const Case& c : cases) {
        auto* e = find<QLineEdit>(QString::fromLatin1(c.field));
        // Several cases share ObjName, so the text of the one before must go first.
        e->clear();
        type(e, c.typed);
        EXPECT_EQ(e->text(), c.kept) << c.field << " " << c.typed.toStdString();
    }
    // Asked directly: three characters are well within the limit of 32, so it is the caret that
    // makes the text Invalid.
    ImageTextValidator apn(32, nullptr);
    QString t = QStringLiteral("a^b");
    int pos = 0;
    EXPECT_EQ(apn.validate(t, pos), QValidator::Invalid);
    auto* apnBox = find<QComboBox>("APN");
    // The same limit through the box's own line edit: of 40 typed letters 32 remain.
    type(apnBox->lineEdit(), QString(40, 'a'));
    EXPECT_EQ(apnBox->currentText().size(), 32);
}
