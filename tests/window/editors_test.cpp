// The editors that keep the settings consistent while the user edits them.
#include "window_fixture.h"

#include "app/zones_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>

TEST_F(WindowTest, IgnoreMinutesSkipOneAndTwo) {
    open();
    struct Step {
        const char* button;
        const char* value;
        const char* unit;
    };
    // From 0 one step up leads to 3, and from 3 one step down leads back to 0. The value stops at
    // 0 and at 10. The unit follows Russian grammar: 3 and 4 take "минуты", 0 and 5 to 10 take
    // "минут".
    const std::vector<Step> steps{
        {"IgnoreCtrlDown", "0", "минут"}, {"IgnoreCtrlUp", "3", "минуты"},
        {"IgnoreCtrlDown", "0", "минут"}, {"IgnoreCtrlUp", "3", "минуты"},
        {"IgnoreCtrlUp", "4", "минуты"},  {"IgnoreCtrlUp", "5", "минут"},
        {"IgnoreCtrlUp", "6", "минут"},   {"IgnoreCtrlUp", "7", "минут"},
        {"IgnoreCtrlUp", "8", "минут"},   {"IgnoreCtrlUp", "9", "минут"},
        {"IgnoreCtrlUp", "10", "минут"},  {"IgnoreCtrlUp", "10", "минут"},
        {"IgnoreCtrlDown", "9", "минут"},
    };
    int n = 0;
    for (const Step& s : steps) {
        click(s.button);
        EXPECT_EQ(shown("IgnoreTime"), s.value) << "step " << n;
        EXPECT_EQ(shown("Label23"), QString::fromUtf8(s.unit)) << "step " << n;
        ++n;
    }
    // The last step went from 10 down to 9, and the model has to agree with the label.
    EXPECT_EQ(window->model().settings().ignoreMinutes, 9);
}

TEST_F(WindowTest, BoardModeAndZoneRelaysExcludeEachOther) {
    open();
    const auto& relays = window->controlArray("Relay");
    click("Relay5");
    window->model().data().fobs[2].relay = true;
    window->model().notifyChanged();
    ASSERT_EQ(cell("Radiobuttons", 3, 3), QStringLiteral(" *"));

    click("Lamp3");
    for (QWidget* r : relays) {
        EXPECT_FALSE(static_cast<QCheckBox*>(r)->isChecked()) << r->objectName().toStdString();
        EXPECT_FALSE(r->isEnabled()) << r->objectName().toStdString();
    }
    EXPECT_EQ(cell("Radiobuttons", 3, 3), QString());
    EXPECT_FALSE(window->model().settings().relay[4]);
    // No relay mark while in board mode.
    requiredChild<ZonesPage>(window.get())->radiobuttonsSelectCell(3, 1);
    EXPECT_EQ(cell("Radiobuttons", 1, 3), QString());

    click("Lamp4");
    click("Lamp3");
    EXPECT_FALSE(relays[0]->isEnabled()) << "Lamp4 still ticked";
    click("Lamp4");
    for (QWidget* r : relays) {
        EXPECT_TRUE(r->isEnabled());
        EXPECT_FALSE(static_cast<QCheckBox*>(r)->isChecked());
    }
}

TEST_F(WindowTest, ItemUpMovesTheSelectedChannel) {
    open();
    auto* grid = find<QTableWidget>("SendOrder");
    // The top row has nothing above it, so the click must change neither the order nor the
    // selection.
    grid->setCurrentCell(0, 1);
    click("ItemUp");
    EXPECT_EQ(cell("SendOrder", 0, 1), QStringLiteral("GPRS1"));
    EXPECT_EQ(grid->currentRow(), 0);

    // Row 8 holds SMS. It changes places with GPRS8 in row 7, and the selection moves along with
    // it, which is what lets the next click carry SMS on to row 6.
    grid->setCurrentCell(8, 1);
    click("ItemUp");
    EXPECT_EQ(cell("SendOrder", 7, 1), QStringLiteral("SMS"));
    EXPECT_EQ(cell("SendOrder", 8, 1), QStringLiteral("GPRS8"));
    EXPECT_EQ(grid->currentRow(), 7);
    click("ItemUp"); // the same channel goes on up
    EXPECT_EQ(cell("SendOrder", 6, 1), QStringLiteral("SMS"));
    EXPECT_EQ(window->model().settings().sendOrder[6], QStringLiteral("SMS"));
}

TEST_F(WindowTest, DeleteInARadioCodeClearsOneAltDeleteClearsAll) {
    open();
    // Gives all nine codes a different text, A00000 to A00008, so it can be seen which of them a
    // key press clears.
    auto fill = [&] {
        for (int k = 0; k < 9; ++k)
            window->model().data().code[k] = QStringLiteral("A0000%1").arg(k);
        window->model().notifyChanged();
    };
    fill();
    auto* code5 = find<QLineEdit>("Code5");
    EXPECT_TRUE(code5->isReadOnly());
    // The field is read-only, so ordinary editing would ignore Delete; the clearing is done by the
    // window itself.
    QTest::keyClick(code5, Qt::Key_Delete);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(shown(QStringLiteral("Code%1").arg(k)).isEmpty(), k == 5) << k;

    // Filled again, because Code5 is already empty and would otherwise prove nothing about
    // Alt+Delete.
    fill();
    QTest::keyClick(code5, Qt::Key_Delete, Qt::AltModifier);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(shown(QStringLiteral("Code%1").arg(k)), QString()) << k;
}

TEST_F(WindowTest, KeyTableShownOnlyForElectronicKeysWithItsContentsKept) {
    open();
    window->model().data().keys[0] = QStringLiteral("0A07060504030201");
    window->model().notifyChanged();
    // The table and the controls that serve it have to come and go together.
    const QStringList keyControls{"iButtons", "Label35", "MasterKey", "ClearAll", "DeleteDallas"};
    // Goes back to Dallas after each of the two contact modes, so the contents are checked after
    // hiding from both.
    for (const char* other : {"Contact_N_O", "Contact_N_C"}) {
        click(other);
        for (const QString& c : keyControls)
            EXPECT_TRUE(find(c)->isHidden()) << other << " " << c.toStdString();
        click("Dallas");
        for (const QString& c : keyControls)
            EXPECT_FALSE(find(c)->isHidden()) << c.toStdString();
        EXPECT_EQ(cell("iButtons", 0, 1), QStringLiteral("0A07060504030201"));
    }
    EXPECT_EQ(window->model().settings().arming, Arming::Dallas);
}

TEST_F(WindowTest, TextEventShowsStationNumbersThreeToSix) {
    open();
    // Element 4 belongs to DTMFNum5, a field that is hidden until TextEvent is ticked. Its number
    // must survive being shown and hidden again.
    window->model().data().dtmfNum[4] = QStringLiteral("9001234567");
    window->model().notifyChanged();
    click("TextEvent");
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(find(QStringLiteral("DTMFNum%1").arg(n))->isHidden()) << n;
        EXPECT_FALSE(find(QStringLiteral("DTMFLabel%1").arg(n))->isHidden()) << n;
    }
    click("TextEvent");
    // With TextEvent off, numbers 1 and 2 stay on view and 3 to 6 are hidden.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(find(QStringLiteral("DTMFNum%1").arg(n))->isHidden(), n > 2) << n;
    EXPECT_EQ(shown("DTMFNum5"), QStringLiteral("9001234567"));
}

// Changes a number, a phone, an event and the sending order first, to see which of them the switch
// to the other protocol resets and which it keeps.
TEST_F(WindowTest, ProtocolSwitchAndBack) {
    open();
    find<QSpinBox>("ObjNum")->setValue(20000);
    find<QLineEdit>("DTMFNum1")->setText("9001234567");
    find<QComboBox>("Alarm1")->setCurrentIndex(3);
    auto* order = find<QTableWidget>("SendOrder");
    // Moves GPRS4 from row 3 to row 2. Finding it in row 3 after the switch shows that the order
    // was reset.
    order->setCurrentCell(3, 1);
    click("ItemUp");

    click("Surgard");
    EXPECT_EQ(find<QSpinBox>("ObjNum")->minimum(), 1);
    EXPECT_EQ(shown("ObjNum"), QStringLiteral("20000")) << "the number shown stays";
    EXPECT_EQ(window->model().settings().objNum, 20000);
    EXPECT_FALSE(find("GroupBox3")->isEnabled());
    EXPECT_FALSE(order->isEnabled());
    EXPECT_FALSE(find("ItemUp")->isEnabled());
    EXPECT_EQ(shown("DTMFNum1"), QString());
    EXPECT_EQ(cell("SendOrder", 3, 1), QStringLiteral("GPRS4"));
    // Under Surgard the ninth row is empty; the switch back to Informer puts SMS there again.
    EXPECT_EQ(cell("SendOrder", 8, 1), QString());
    EXPECT_EQ(shown("Alarm1"), QStringLiteral("ТРЕВОГА ЗОНЫ 1"));

    click("Informer");
    EXPECT_EQ(find<QSpinBox>("ObjNum")->maximum(), 32500);
    EXPECT_TRUE(find("GroupBox3")->isEnabled());
    EXPECT_TRUE(order->isEnabled());
    EXPECT_TRUE(find("ItemUp")->isEnabled());
    // Switching back does not bring the phone number back: what the first switch cleared is gone.
    EXPECT_EQ(shown("DTMFNum1"), QString());
    EXPECT_EQ(cell("SendOrder", 8, 1), QStringLiteral("SMS"));
    EXPECT_EQ(find<QComboBox>("Restore7")->count(), 256);
    EXPECT_EQ(window->model().settings().protocol, Protocol::Informer);
}

TEST_F(WindowTest, UserEditsReachTheModel) {
    open();
    find<QSpinBox>("StartCode")->setValue(5);
    find<QLineEdit>("ObjName")->setText(QStringLiteral("Склад №2"));
    find<QComboBox>("Zone3")->setCurrentIndex(2);
    find<QComboBox>("APN")->setEditText("internet");
    click("Siren16");
    // Admin1 is ticked by default, so this click takes the tick away and false is expected below,
    // unlike for the other boxes.
    click("Admin1");
    click("ProgDisable");
    const Settings& s = window->model().settings();
    EXPECT_EQ(s.startCode, 5);
    EXPECT_EQ(s.objName, QStringLiteral("Склад №2"));
    // Controls are numbered from 1 and the settings from 0: Zone3 is zone[2] and Siren16 is
    // siren[15].
    EXPECT_EQ(s.zone[2], 2);
    EXPECT_EQ(s.apn, QStringLiteral("internet"));
    EXPECT_TRUE(s.siren[15]);
    EXPECT_FALSE(s.admin[0]);
    EXPECT_TRUE(s.progDisable);
}

TEST_F(WindowTest, NumbersOutsideTheirRangeAreShownAsTheyAre) {
    open();
    // An image may carry values the spin fields would not let a user type.
    Settings& s = window->model().data();
    // Each value lies outside what its field accepts from a user; the minutes end at 59, for
    // example, and the ports begin at 2048. A plain setValue() would pull such a value to the
    // nearest bound.
    s.objNum = 500;
    s.autotestM = 75;
    s.duration = 0;
    s.ipPort[0] = 80;
    window->model().notifyChanged();
    const std::vector<std::pair<const char*, int>> cases{
        {"ObjNum", 500}, {"Autotest_M", 75}, {"Duration", 0}, {"IP_Port1", 80}};
    for (const auto& [name, value] : cases)
        EXPECT_EQ(find<QSpinBox>(QString::fromLatin1(name))->value(), value) << name;
    // Showing the values must not write bounded ones back, or just opening an image would alter
    // its settings.
    const Settings& after = window->model().settings();
    EXPECT_EQ(after.objNum, 500);
    EXPECT_EQ(after.autotestM, 75);
    EXPECT_EQ(after.duration, 0);
    EXPECT_EQ(after.ipPort[0], 80);
}

// A spin arrow held down steps again and again: a change refreshes only the controls of
// the settings that changed, so the held arrow's own field is not reset under it.
TEST_F(WindowTest, AHeldSpinArrowKeepsStepping) {
    open();
    auto* spin = find<QSpinBox>("ObjNum");
    ASSERT_NE(spin, nullptr);
    spin->setFocus();
    const int start = spin->value();
    // The place of the arrow is left to the style, so the option is filled in by hand and the
    // style is asked for the rectangle. A fixed position would miss the arrow under another style.
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.subControls = QStyle::SC_SpinBoxUp;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.buttonSymbols = spin->buttonSymbols();
    opt.frame = spin->hasFrame();
    const QPoint up = spin->style()
                          ->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxUp, spin)
                          .center();
    QTest::mousePress(spin, Qt::LeftButton, Qt::NoModifier, up);
    EXPECT_EQ(spin->value(), start + 1) << "the press itself steps once";
    // qWait() keeps the event loop running, which the timer behind the repeated steps needs; a
    // plain sleep would stop it.
    QTest::qWait(2000);
    QTest::mouseRelease(spin, Qt::LeftButton, Qt::NoModifier, up);
    // Five steps are a low floor, since the rate of repeating depends on the style. A field reset
    // during the hold would stay near start + 1.
    EXPECT_GE(spin->value(), start + 5) << "held for two seconds";
    EXPECT_EQ(window->model().settings().objNum, spin->value());
}
