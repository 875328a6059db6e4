// The settings of a freshly started window and the reactions that keep them consistent.
#include "model/settings_model.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own fixture, so changes made by one test don't reach the next. The order of
// the members matters: home must exist before model is built from its path, and on teardown model
// goes first, while its directory is still there.
struct ModelTest : ::testing::Test {
    QTemporaryDir home;
    SettingsModel model{home.path()};
    // Hands out a reference, so a call made after an edit shows the edited values. A test that
    // compares before and after must therefore take a copy first.
    const Settings& s() { return model.settings(); }
};

TEST_F(ModelTest, FreshWindowDefaults) {
    EXPECT_EQ(s().objNum, 1001);
    EXPECT_EQ(s().startCode, 1);
    EXPECT_EQ(s().country, "+7");
    EXPECT_EQ(s().autotestH, 4);
    EXPECT_EQ(s().duration, 2);
    EXPECT_EQ(s().protocol, Protocol::Informer);
    EXPECT_EQ(s().arming, Arming::Dallas);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    EXPECT_EQ((std::array<bool, 8>{true, true, true, true, true, true, false, false}), s().admin);
    for (int port : s().ipPort)
        EXPECT_EQ(port, 12016);
    EXPECT_EQ((std::array<int, 16>{0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), s().zone);
    // Entry i is 98 + i, except for entries 5 and 6, which hold 26 and 194 where 103 and 104 would
    // fall.
    EXPECT_EQ((std::array<int, 16>{98, 99, 100, 101, 102, 26, 194, 105, 106, 107, 108, 109, 110,
                                   111, 112, 113}),
              s().alarm);
    EXPECT_EQ((std::array<int, 7>{162, 163, 164, 165, 166, 0, 0}), s().restore);
    EXPECT_EQ(s().sendOrder[0], "GPRS1");
    EXPECT_EQ(s().sendOrder[8], "SMS");
    EXPECT_EQ(s().version, "V05.xx");
    EXPECT_EQ(s().layoutRevision, 1);
}

TEST_F(ModelTest, IgnoreMinutesSkipOneAndTwo) {
    // One step from a given value. The values in reach are 0 and 3 to 10, and a step past either
    // end stays where it is.
    struct Case {
        int from;
        bool up;
        int to;
    };
    // The gap is crossed in both directions: up from 0 lands on 3, and down from 3 lands on 0. The
    // cases 10 up and 0 down check the two ends.
    const Case cases[] = {{0, true, 3}, {3, false, 0}, {10, true, 10}, {0, false, 0},
                          {3, true, 4}, {9, true, 10}, {10, false, 9}, {4, false, 3}};
    for (const Case& c : cases) {
        // Sets the starting value afresh, so no case depends on where the one before it ended.
        model.setIgnoreMinutes(c.from);
        c.up ? model.ignoreUp() : model.ignoreDown();
        EXPECT_EQ(s().ignoreMinutes, c.to) << c.from << (c.up ? " up" : " down");
    }
    // The label is checked for 1 and 2 as well, although the up and down steps never stop there.
    // Of the eleven values only 3 and 4 take the other word form.
    for (int m = 0; m <= 10; ++m)
        EXPECT_EQ(SettingsModel::ignoreLabel(m), m == 3 || m == 4 ? "минуты" : "минут") << m;
}

TEST_F(ModelTest, BoardModeAndRelaysExcludeEachOther) {
    // A relay and a fob's relay mark are set first, so that ticking a lamp has something to clear
    // in both places.
    model.data().relay[4] = true;
    model.data().fobs[1].relay = true;
    model.setLamp(2, true);
    EXPECT_TRUE(s().relayDisabled);
    EXPECT_FALSE(s().relay[4]);
    EXPECT_FALSE(s().fobs[1].relay);
    EXPECT_FALSE(model.relayMarkAllowed());

    // Lamp index 3 goes on before index 2 goes off, so at least one lamp is ticked throughout. The
    // relays must stay disabled as long as that holds; looking only at the lamp just edited would
    // enable them too early.
    model.setLamp(3, true);
    model.setLamp(2, false);
    EXPECT_TRUE(s().relayDisabled) << "Lamp4 is still ticked";
    // With the last lamp off the relays can be used again, but the mark cleared earlier isn't
    // remembered or put back.
    model.setLamp(3, false);
    EXPECT_FALSE(s().relayDisabled);
    EXPECT_FALSE(s().relay[4]) << "relays come back unticked";
}

TEST_F(ModelTest, ItemUpMovesTheSameChannelFurther) {
    // The top row has nowhere to go: the call returns the same row and leaves the order alone.
    EXPECT_EQ(model.itemUp(0), 0);
    EXPECT_EQ(s().sendOrder[0], "GPRS1");
    // The result is the row where the moved channel now stands. Passing it back in moves that same
    // channel again, here from 8 to 7 and then to 6, while the channel it passes drops one row.
    int row = model.itemUp(8);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(s().sendOrder[7], "SMS");
    EXPECT_EQ(s().sendOrder[8], "GPRS8");
    row = model.itemUp(row);
    EXPECT_EQ(s().sendOrder[6], "SMS");
}

TEST_F(ModelTest, ClearCodeOneOrAll) {
    // Fills every slot first, so an empty one later can only come from clearCode.
    for (int i = 0; i < Settings::kRadioCodes; ++i)
        model.data().code[i] = QStringLiteral("A0000%1").arg(i);
    // With false only the given slot is emptied, and the codes around it don't move up. With true,
    // below, the whole list goes, although an index is still passed.
    model.clearCode(4, false);
    EXPECT_TRUE(s().code[4].isEmpty());
    EXPECT_FALSE(s().code[3].isEmpty());
    model.clearCode(4, true);
    for (const QString& c : s().code)
        EXPECT_TRUE(c.isEmpty());
}

// The key table's "Удалить" on each kind of row, and "Удалить все".
TEST_F(ModelTest, DeletingKeys) {
    struct Case {
        int row;
        // What each row must hold afterwards, written as the number that key() turns into a key.
        std::array<int, Settings::kKeyRows> after; // key numbers; 0 is an empty row
    };
    // Rows 0 to 15 close up when one of them goes, and the freed place appears at row 15. The
    // master key in row 16 never moves up: deleting row 14 brings key 16 into it, empties row 15
    // and leaves key 17 where it was. Deleting row 16 empties that row alone. Rows 17 and -1 don't
    // exist, so nothing changes.
    const Case cases[] = {
        {0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17}},
        {14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 0, 17}},
        {16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0}}, // the master key
        {17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {-1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    };
    // Pads the number with zeros to 16 digits, so 3 becomes 0000000000000003. For 0 it gives a
    // null string, which compares equal to an empty one.
    const auto key = [](int n) {
        return n ? QStringLiteral("%1").arg(n, 16, 10, QLatin1Char('0')) : QString();
    };
    for (const Case& c : cases) {
        // Refills the table for each case, because the deletion before it has shifted or emptied
        // rows.
        for (int r = 0; r < Settings::kKeyRows; ++r)
            model.data().keys[r] = key(r + 1);
        model.deleteKey(c.row);
        for (int r = 0; r < Settings::kKeyRows; ++r)
            EXPECT_EQ(s().keys[r], key(c.after[r])) << "row " << c.row << ", then row " << r;
    }
    // The last case deleted nothing, so all the rows are full here, and clearing must empty the
    // master key's row too.
    model.clearKeys();
    for (const QString& k : s().keys)
        EXPECT_TRUE(k.isEmpty());
}

TEST_F(ModelTest, FobMarksExcludeEachOtherAndNoRelayInBoardMode) {
    using Mark = SettingsModel::FobMark;
    // In the Fob values below the second member is the panic mark and the third the relay mark.
    // Setting one clears the other, and toggling a mark that is already set leaves the fob with
    // neither.
    model.toggleFobMark(0, Mark::Panic);
    EXPECT_EQ(s().fobs[0], (Fob{QString(), true, false}));
    model.toggleFobMark(0, Mark::Relay);
    EXPECT_EQ(s().fobs[0], (Fob{QString(), false, true}))
        << "the relay mark takes the panic's place";
    model.toggleFobMark(0, Mark::Panic);
    EXPECT_EQ(s().fobs[0], (Fob{QString(), true, false}));
    model.toggleFobMark(0, Mark::Panic);
    EXPECT_EQ(s().fobs[0], Fob{});

    // One ticked lamp is enough for board mode, in which the request for a relay mark is ignored.
    model.setLamp(0, true);
    model.toggleFobMark(1, Mark::Relay);
    EXPECT_FALSE(s().fobs[1].relay) << "board mode";
    model.toggleFobMark(Settings::kFobs, Mark::Panic); // no such fob
    // Comparing the whole list with the defaults covers both calls above: the refused relay mark
    // and the fob index one past the end.
    EXPECT_EQ(s().fobs, Settings().fobs);
}

TEST_F(ModelTest, DeletingFobs) {
    // Each fob gets its own code, fob 1 the panic mark and fob 2 the relay mark. When fob 1 is
    // deleted, the relay mark must travel to row 1 together with its code.
    for (int i = 0; i < Settings::kFobs; ++i)
        model.data().fobs[i] = Fob{QStringLiteral("00000%1").arg(i, 1, 16), i == 1, i == 2};
    const auto before = s().fobs;
    // The indexes just outside the list are tried while it is full, so an unwanted shift would
    // show.
    model.deleteFob(Settings::kFobs);
    model.deleteFob(-1);
    EXPECT_EQ(s().fobs, before);
    model.deleteFob(1);
    EXPECT_EQ(s().fobs[0], before[0]);
    for (int i = 1; i < Settings::kFobs - 1; ++i)
        EXPECT_EQ(s().fobs[i], before[i + 1]) << i;
    // The fobs behind the deleted one have moved up by one, and the last place becomes a default
    // fob without code or marks.
    EXPECT_EQ(s().fobs[Settings::kFobs - 1], Fob{});
    model.clearFobs();
    EXPECT_EQ(s().fobs, Settings().fobs);
}

// An edit of one control through the table: the value lands in that control alone, with
// the reactions of the setting, and an edit the setting cannot take changes nothing.
TEST_F(ModelTest, EditsThroughTheTableKeepTheirReactions) {
    const auto& find = settings_table::find;
    // The arguments are the table entry, the index within it and the new value. Index 2 changes
    // and the other seven ports keep 12016.
    model.setNumber(find("IP_Port"), 2, 3000);
    EXPECT_EQ(s().ipPort,
              (std::array<int, 8>{12016, 12016, 3000, 12016, 12016, 12016, 12016, 12016}));
    model.setText(find("CtrlNum"), 9, QStringLiteral("9161234567"));
    EXPECT_EQ(s().ctrlNum[9], QStringLiteral("9161234567"));

    model.data().relay[4] = true;
    // Editing the lamp through the table must have the same effect as setLamp(2, true), including
    // the loss of the relay mark.
    model.setNumber(find("Lamp"), 2, 1);
    EXPECT_TRUE(s().relayDisabled);
    EXPECT_FALSE(s().relay[4]);

    model.data().dtmfNum[0] = QStringLiteral("9161234567");
    model.setNumber(find("Protocol"), 0, int(Protocol::Surgard));
    EXPECT_EQ(s().protocol, Protocol::Surgard);
    EXPECT_TRUE(s().dtmfNum[0].isEmpty()) << "no station phones under Surgard";

    // A full copy, since s() follows the model and would compare equal to itself after any edit.
    const Settings before = s();
    // Three edits that can't be taken: index 8 is past the eight ports, ObjName is given a number,
    // and ObjNum is given a text, even though that text is made of digits.
    model.setNumber(find("IP_Port"), 8, 3000);
    model.setNumber(find("ObjName"), 0, 3);
    model.setText(find("ObjNum"), 0, QStringLiteral("5"));
    EXPECT_EQ(s(), before);
}

} // namespace
