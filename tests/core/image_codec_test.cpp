// The parameter image: the default image, decoding, encoding and their round trip.
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "model/settings_table.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fixed date keeps the expected images the same on whatever day the tests run.
const QString kDate = QStringLiteral("14.12.2026");

QByteArray encodeOk(const Settings& s) {
    // A failed encoding is reported but does not stop the caller, which then goes on with the
    // image of the failed result.
    const image::EncodeResult r = image::encode(s, kDate);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.image;
}

struct CodecTest : ::testing::Test {
    // Declared before the model, because members are built in this order and the model needs the
    // path of the folder.
    QTemporaryDir home;
    SettingsModel model{home.path()};
    // Settings independent of the model member, so a test can change them and still compare the
    // model with its earlier state.
    Settings fresh() { return SettingsModel::freshSettings(home.path()); }
    QByteArray defaultImage() { return encodeOk(fresh()); }
};

TEST_F(CodecTest, DefaultImageField_by_field) {
    // Fields have fixed widths and follow each other without separators. A text field includes
    // room for its closing caret and is filled up with carets: the object name takes 51 characters
    // for 50 of text, a server address 16 for 15.
    const QByteArray expected = "0501"
                                "03E9"
                                "1"
                                "14.12.2026^" +
                                QByteArray(51, '^') + QByteArray(11, '^') +
                                "04"
                                "00"
                                "0000000"
                                "61626364651"
                                "9C168696A6B6C6D6E6F70"
                                "A1A2A3A4A5FFFF" +
                                QByteArray("FF").repeated(9) + "0111" + QByteArray(12, '2') +
                                "0000"
                                "02"
                                "0000"
                                "0000"
                                "01"
                                "00"
                                "00"
                                "00" +
                                QByteArray(17 * 17, '^') + QByteArray(8 * 16, '^') +
                                QByteArray("2EF0").repeated(8) + QByteArray(33, '^') +
                                QByteArray(6 * 11, '^') + QByteArray(10 * 11, '^') +
                                "003F"
                                "012345678"
                                "00" +
                                QByteArray(9 * 7, '^') + QByteArray(16 * 7, '^') +
                                "0000"
                                "0000";
    const QByteArray got = defaultImage();
    EXPECT_EQ(got.size(), 1051);
    // Compared as standard strings so that a mismatch is printed as readable text.
    EXPECT_EQ(got.toStdString(), expected.toStdString());
}

TEST_F(CodecTest, ReverseKeyBytesOnlyForSixteen) {
    // Pairs of digits swap places while the digits inside a pair stay, so doing it twice gives the
    // key back. The texts of 7 and 10 characters are returned as they are.
    EXPECT_EQ(image::reverseKeyBytes("0123456789ABCDEF"), "EFCDAB8967452301");
    EXPECT_EQ(image::reverseKeyBytes("EFCDAB8967452301"), "0123456789ABCDEF");
    EXPECT_EQ(image::reverseKeyBytes("R1A2B3C"), "R1A2B3C");
    EXPECT_EQ(image::reverseKeyBytes("9161234567"), "9161234567");
}

// An image with one field replaced: at is the 1-based position of the field.
QByteArray patched(QByteArray image, int at, const QByteArray& value) {
    // Works on its own copy and overwrites as many characters as the value has, so the image keeps
    // its length as long as the value ends inside it. Position 87 is offset 86.
    return image.replace(at - 1, value.size(), value);
}

TEST_F(CodecTest, RefusedImagesChangeNothing) {
    const QByteArray good = defaultImage();
    // A name that differs from the default, so that a refused image that was partly applied would
    // show in the comparison.
    model.data().objName = QStringLiteral("До");
    const Settings before = model.settings();
    struct Case {
        const char* what;
        QByteArray image;
        QString message;
    };
    // The version is checked before the size: "0401" gets the version message although it has four
    // characters. The revision in positions 3 and 4 selects the expected length, so a revision 1
    // image marked 00 has the wrong size, and an unknown revision gets the same message.
    const Case cases[] = {
        {"version 04", patched(good, 1, "04"),
         "Несоответствие версии прибора 04.01 версии программатора 05.01"},
        {"version 04, any length", "0401",
         "Несоответствие версии прибора 04.01 версии программатора 05.01"},
        {"one character short", good.left(1050), "Несоответствие размера данных"},
        {"one character more", good + "^", "Несоответствие размера данных"},
        {"revision 2", patched(good, 3, "02"), "Несоответствие размера данных"},
        {"revision 0 with revision 1 length", patched(good, 3, "00"),
         "Несоответствие размера данных"},
        {"revision 255", patched(good, 3, "FF"), "Несоответствие размера данных"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image::decodeInto(model, c.image), c.message) << c.what;
        EXPECT_EQ(model.settings(), before) << c.what;
    }
    // A field that does not read is named with its place, and nothing of the image is
    // applied: fields that are skipped when read are checked all the same, and a text
    // may not hold a control character.
    Settings rev0 = fresh();
    // Revision 0 places later fields elsewhere, so these cases need an image of that revision. The
    // APN, for instance, starts at 563 there.
    rev0.layoutRevision = 0;
    const QByteArray good0 = encodeOk(rev0);
    // Positions count from 1 and include both ends. The NUL case passes its length explicitly,
    // because a plain literal would stop at the zero byte.
    const struct {
        const char* what;
        QByteArray image;
        const char* field;
        const char* positions;
    } fields[] = {
        {"not hexadecimal", patched(good, 867, "G1"), "IgnoreMinutes", "867-868"},
        {"radio zone restore", patched(good, 140, "ZZ"), "RadioRestore1", "140-141"},
        {"last radio zone restore", patched(good, 156, "F "), "RadioRestore9", "156-157"},
        {"revision 0 filler", patched(good0, 640, "X"), "Filler", "640-640"},
        {"NUL in the object name", patched(good, 21, QByteArray("A\0B", 3)), "ObjName", "21-71"},
        {"tab in a key", patched(good, 196, "R12\t456^"), "Keys1", "196-212"},
        {"line feed in the APN", patched(good0, 563, "in\nternet^"), "APN", "563-595"},
    };
    for (const auto& c : fields) {
        const QString refusal = image::decodeInto(model, c.image);
        // The blank after the name is part of the search, so Keys1 is not satisfied by a message
        // about Keys10.
        EXPECT_TRUE(refusal.contains(QStringLiteral("поле %1 ").arg(c.field)))
            << c.what << ": " << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.positions)) << c.what << ": " << refusal.toStdString();
        EXPECT_EQ(model.settings(), before) << c.what;
    }
    // A control character after the text's end is not part of the text.
    EXPECT_EQ(image::decodeInto(model, patched(good, 21, QByteArray("AB^\0^", 5))), QString());
}

TEST_F(CodecTest, DecodedFieldsTakeTheirValues) {
    QByteArray img = defaultImage();
    // An event is stored one lower than its item number: hexadecimal 61 is 97 and reads as 98,
    // while FF reads as 0, no event.
    img = patched(img, 94, "FF");                 // Alarm1: no event
    img = patched(img, 96, "61");                 // Alarm2: item 98
    img = patched(img, 196, "0000000000000000^"); // key 1: empty row
    img = patched(img, 213, "010203040506070A^"); // key 2: reversed
    img = patched(img, 230, "9161234567^^^^^^^"); // key 3: a phone, as it is
    img = patched(img, 867, "02");                // ignore minutes beyond the spin range
    // Hexadecimal 0010 has bit 4 set, which is lamp[4], the fifth lamp.
    img = patched(img, 184, "0010");              // lamp 5
    // All 16 relay bits are set, but the lamp above puts the board mode on, and then the relays
    // must read as off and disabled.
    img = patched(img, 180, "FFFF");              // relays, cleared by board mode
    // The choices are 0 to 2, so a 3 is accepted on reading and becomes -1, no selection.
    img = patched(img, 87, "3");                  // Wire1 without a choice
    ASSERT_EQ(image::decodeInto(model, img), QString());
    const Settings& s = model.settings();
    EXPECT_EQ(s.alarm[0], 0);
    EXPECT_EQ(s.alarm[1], 98);
    EXPECT_EQ(s.keys[0], "");
    EXPECT_EQ(s.keys[1], "0A07060504030201");
    EXPECT_EQ(s.keys[2], "9161234567");
    EXPECT_EQ(s.ignoreMinutes, 2);
    EXPECT_TRUE(s.lamp[4]);
    EXPECT_TRUE(s.relayDisabled);
    EXPECT_EQ(s.relay, (std::array<bool, 16>{}));
    EXPECT_EQ(s.wire[0], -1);
    EXPECT_EQ(s.version, "V05.01");
    EXPECT_EQ(s.when, kDate);
    // A choice without a selection cannot be written back in one digit.
    const image::EncodeResult again = image::encode(s, kDate);
    EXPECT_FALSE(again.ok());
    EXPECT_TRUE(again.error.contains("Wire1")) << again.error.toStdString();
}

TEST_F(CodecTest, SurgardImageUnderInformerKeepsItsOwnValues) {
    SettingsModel other(home.path());
    // The image is made in a second model, so the model that decodes it is still under Informer
    // and has to take over the protocol along with the values.
    other.setProtocol(Protocol::Surgard);
    Settings& s = other.data();
    s.objNum = 57;
    s.alarm[0] = 7;
    s.restore[0] = 9;
    s.dtmfNum[0] = QStringLiteral("9161234567");
    // Rows 1 and 3 exchange their default channels, so an order that was reset on the protocol
    // change would show.
    s.sendOrder[0] = QStringLiteral("GPRS3");
    s.sendOrder[2] = QStringLiteral("GPRS1");
    const QByteArray img = encodeOk(other.settings());

    // The test proves something only if the decoding model starts under the other protocol.
    ASSERT_EQ(model.settings().protocol, Protocol::Informer);
    ASSERT_EQ(image::decodeInto(model, img), QString());
    const Settings& d = model.settings();
    EXPECT_EQ(d.protocol, Protocol::Surgard);
    EXPECT_EQ(d.objNum, 57) << "an object number below 1001 survives under Surgard";
    EXPECT_EQ(d.alarm[0], 7);
    EXPECT_EQ(d.restore[0], 9);
    EXPECT_EQ(d.dtmfNum[0], "9161234567");
    EXPECT_EQ(d.sendOrder[0], "GPRS3");
    EXPECT_TRUE(d.sendOrder[8].isEmpty()) << "code 8 reads as an empty row under Surgard";
}

TEST_F(CodecTest, RevisionZeroStaysRevisionZero) {
    Settings s = fresh();
    s.layoutRevision = 0;
    // Two values that revision 0 cannot carry: it has no place for server 5, and its digit 5 does
    // not tell SMS from GPRS5.
    s.ipAddr[4] = QStringLiteral("10.0.0.5");
    s.sendOrder[0] = QStringLiteral("SMS");
    const QByteArray rev0 = encodeOk(s);
    // 130 characters shorter than revision 1, so the offsets below differ from those of the other
    // tests.
    ASSERT_EQ(rev0.size(), 921);
    EXPECT_EQ(rev0.mid(2, 2), "00");
    EXPECT_EQ(rev0.mid(639, 1), "0") << "filler after the fourth station phone";
    EXPECT_EQ(rev0.mid(728, 2), "3F") << "administrator mask in two digits";
    EXPECT_EQ(rev0.mid(730, 6), "512355") << "SMS and GPRS5 are written 5 in revision 0";

    // These values are unlike those in the image, so it shows which of them decoding leaves alone
    // and which it overwrites.
    model.data().ipAddr[4] = QStringLiteral("192.0.2.9");
    model.data().sendOrder[8] = QStringLiteral("GPRS2");
    ASSERT_EQ(image::decodeInto(model, rev0), QString());
    EXPECT_EQ(model.settings().layoutRevision, 0);
    EXPECT_EQ(model.settings().version, "V05.00");
    EXPECT_EQ(model.settings().ipAddr[4], "192.0.2.9") << "server 5 is not carried";
    EXPECT_EQ(model.settings().sendOrder[0], "GPRS1") << "code 5 leaves the row as it was";
    // The last four rows become GPRS5 to GPRS8 in this order, and the GPRS2 put in row 9 above is
    // lost.
    for (int r = 5; r < 9; ++r)
        EXPECT_EQ(model.settings().sendOrder[r], QStringLiteral("GPRS%1").arg(r)) << r;
    EXPECT_EQ(encodeOk(model.settings()).size(), 921);

    // The same settings under revision 1 have a separate digit for SMS, and the row holds all nine
    // channels.
    s.layoutRevision = 1;
    EXPECT_EQ(encodeOk(s).mid(857, 9), "812345678") << "SMS is written 8 in revision 1";
}

TEST_F(CodecTest, EncoderRefusesWhatDoesNotFit) {
    // A case makes a change to otherwise valid defaults, so the refusal can be tied to one field.
    // The names column counts array elements from 1: keys[3] is reported as Keys4.
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        const char* names;
    };
    const Case cases[] = {
        {"51-character name", [](Settings& s) { s.objName = QString(51, QChar(u'Ж')); }, "ObjName"},
        {"caret", [](Settings& s) { s.apn = QStringLiteral("inter^net"); }, "APN"},
        {"outside Windows-1251", [](Settings& s) { s.objName = QStringLiteral("日本"); },
         "ObjName"},
        {"17-character key", [](Settings& s) { s.keys[3] = QString(17, u'1'); }, "Keys4"},
        {"zone without a choice", [](Settings& s) { s.zone[9] = -1; }, "Zone10"},
        {"long date", [](Settings& s) { s.objName.clear(); }, "When"},
        {"number too wide", [](Settings& s) { s.ipPort[2] = 0x10000; }, "IP_Port3"},
        {"control character", [](Settings& s) { s.simCard = QStringLiteral("916\u0007"); },
         "SimCard"},
        // Every number within the range of its control, whatever path it came by.
        {"object number", [](Settings& s) { s.objNum = 40000; }, "ObjNum"},
        {"object number under Surgard",
         [](Settings& s) {
             // 10000 is too high because of the protocol, so both are set. The expected text
             // includes the range that applies.
             s.protocol = Protocol::Surgard;
             s.objNum = 10000;
         },
         "ObjNum: значение 10000 вне диапазона 1..9999"},
        {"start code", [](Settings& s) { s.startCode = 0; }, "StartCode"},
        {"autotest minutes", [](Settings& s) { s.autotestM = 60; }, "Autotest_M"},
        {"siren minutes", [](Settings& s) { s.duration = 0; }, "Duration"},
        {"disarm delay", [](Settings& s) { s.disarmDelay = 256; }, "DisarmDelay"},
        {"server port", [](Settings& s) { s.ipPort[0] = 80; }, "IP_Port1: значение 80"},
        {"alarm event", [](Settings& s) { s.alarm[15] = 300; }, "Alarm16"},
        {"restore event", [](Settings& s) { s.restore[1] = -5; }, "Restore2"},
        {"ignore minutes", [](Settings& s) { s.ignoreMinutes = 256; }, "IgnoreMinutes"},
        {"layout revision", [](Settings& s) { s.layoutRevision = 2; }, "LayoutRevision"},
    };
    for (const Case& c : cases) {
        // Starts from the defaults again, so a change from one case does not carry over to the
        // next.
        Settings s = fresh();
        c.change(s);
        // The date is an argument of encode and not a setting, so its case is made here: the long
        // form does not fit the field. The other cases use the valid date.
        const QString date = QString(c.names) == "When" ? QStringLiteral("14 декабря 2026") : kDate;
        const image::EncodeResult r = image::encode(s, date);
        EXPECT_FALSE(r.ok()) << c.what;
        // A refusal must not hand out a partial image that a caller could write to a file.
        EXPECT_TRUE(r.image.isEmpty()) << c.what;
        EXPECT_TRUE(r.error.contains(c.names)) << c.what << ": " << r.error.toStdString();
    }
    Settings s = fresh();
    // The longest name that leaves room for the closing caret in the 51 characters of the field.
    s.objName = QString(50, QChar(u'Ж'));
    EXPECT_TRUE(image::encode(s, kDate).ok()) << "50 characters fit";
    // Ignore minutes keep whatever two digits hold: a panel read is written back as it came.
    s.ignoreMinutes = 255;
    EXPECT_TRUE(image::encode(s, kDate).ok());
    s.protocol = Protocol::Surgard;
    // The upper end of the Surgard range is still accepted.
    s.objNum = 9999;
    EXPECT_TRUE(image::encode(s, kDate).ok());
}

TEST_F(CodecTest, FobMarksAndKeysAsWritten) {
    Settings s = fresh();
    // The marks of the 16 fobs form two numbers of four hexadecimal digits at the end of the
    // image, panic before relay. Fob 1 is bit 0, giving 0001, and fob 16 is bit 15, giving 8000.
    s.fobs[0].panic = true;
    s.fobs[15].relay = true;
    s.keys[0] = QStringLiteral("0A07060504030201");
    const QByteArray img = encodeOk(s);
    // A key of 16 digits is written with its pairs reversed, followed by the caret that ends the
    // field.
    EXPECT_EQ(img.mid(195, 17), "010203040506070A^");
    EXPECT_EQ(img.right(8), "00018000");
}

// ------------------------------------------------------------ round trip

QString randomText(QRandomGenerator& rng, int maxLen, const QString& alphabet) {
    // bounded excludes its upper end, so the + 1 lets a text reach the full length. Length 0
    // occurs too, which covers empty fields. The alphabet must not be empty.
    const int len = rng.bounded(maxLen + 1);
    QString t;
    for (int i = 0; i < len; ++i)
        t += alphabet[rng.bounded(int(alphabet.size()))];
    return t;
}

// Draws settings that can be encoded and that come back unchanged. Values that decoding would
// alter are avoided or adjusted below, otherwise the round trip would fail without a fault in the
// codec.
Settings randomSettings(QRandomGenerator& rng, const QString& home, Protocol protocol,
                        int revision) {
    SettingsModel m(home);
    // The protocol comes first, since the range of the object number and the meaning of channel
    // code 8 depend on it.
    m.setProtocol(protocol);
    Settings& s = m.data();
    const QString digits = QStringLiteral("0123456789");
    const QString hex = QStringLiteral("0123456789ABCDEF");
    // These characters exist in Windows-1251, and the caret is absent because it would end the
    // text.
    const QString names =
        QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжз №\"'.,-ABCxyz019");
    s.layoutRevision = revision;
    const settings_table::Range objNum = settings_table::find("ObjNum").rangeUnder(protocol);
    // Both ends of the range can be drawn, hence the + 1.
    s.objNum = objNum.lo + rng.bounded(objNum.hi - objNum.lo + 1);
    s.startCode = 1 + rng.bounded(7);
    s.objName = randomText(rng, 50, names);
    s.simCard = randomText(rng, 10, digits);
    s.autotestH = rng.bounded(256);
    s.autotestM = rng.bounded(60);
    s.duration = 1 + rng.bounded(255);
    s.jamming = rng.bounded(2);
    s.ignoreMinutes = rng.bounded(256);
    s.progDisable = rng.bounded(2);
    s.textEvent = rng.bounded(2);
    s.arming = static_cast<Arming>(rng.bounded(3));
    s.armDelay = rng.bounded(256);
    s.disarmDelay = rng.bounded(256);
    s.silent = rng.bounded(2);
    s.pendingArm = rng.bounded(2);
    for (auto& c : s.ctrlNum)
        c = randomText(rng, 10, digits);
    for (auto& a : s.admin)
        a = rng.bounded(2);
    for (auto& a : s.ipAddr)
        a = randomText(rng, 15, digits + QStringLiteral("."));
    // Covers 2048 to 32767, both included.
    for (auto& p : s.ipPort)
        p = 2048 + rng.bounded(32767 - 2048 + 1);
    s.apn = randomText(rng, 32, names);
    s.forever = rng.bounded(2);
    for (auto& d : s.dtmfNum)
        d = randomText(rng, 10, digits);
    for (int r = 0; r < 9; ++r) {
        // Code 8 is SMS under Informer but reads as an empty row under Surgard, so the drawn value
        // must already be in the form that decoding gives.
        const int c = rng.bounded(9);
        s.sendOrder[r] =
            c < 8 ? channelName(c) : (protocol == Protocol::Informer ? channelName(8) : QString());
    }
    // Revision 0 tells apart GPRS1 to GPRS4 and SMS in the first five rows, so only these are
    // drawn there. Decoding sets the other four to GPRS5 to GPRS8: row index 5 gets
    // channelName(4), which is GPRS5.
    if (revision == 0) {
        for (int r = 0; r < 5; ++r)
            s.sendOrder[r] = rng.bounded(5) < 4 ? channelName(rng.bounded(4)) : channelName(8);
        for (int r = 5; r < 9; ++r)
            s.sendOrder[r] = channelName(r - 1);
    }
    for (auto& k : s.keys) {
        // Half of the keys are plain digits of up to 16 characters, where a full length brings in
        // the reversal of the pairs. The rest have an R in front and up to six digits, which stay
        // in order.
        k = rng.bounded(2) ? randomText(rng, 16, hex)
                           : QStringLiteral("R") + randomText(rng, 6, hex);
        // A key of zeros reads back as an empty row, so one that starts with five zeros is emptied
        // here to match.
        if (k.startsWith(QLatin1String("00000")))
            k.clear();
    }
    for (auto& f : s.fobs)
        f = Fob{randomText(rng, 6, hex), bool(rng.bounded(2)), bool(rng.bounded(2))};
    // A missing choice, -1, is not drawn because encode refuses it.
    for (auto& w : s.wire)
        w = rng.bounded(3);
    for (auto& c : s.code)
        c = randomText(rng, 6, hex);
    for (auto& a : s.alarm)
        a = rng.bounded(256);
    for (auto& r : s.restore)
        r = rng.bounded(256);
    for (auto& z : s.zone)
        z = rng.bounded(3);
    for (auto& b : s.siren)
        b = rng.bounded(2);
    // About a third of the settings use lamps and the rest relays, not both, since decoding clears
    // the relays once a lamp is set.
    const bool board = rng.bounded(3) == 0;
    for (int n = 0; n < 16; ++n) {
        s.lamp[n] = board && rng.bounded(2);
        s.relay[n] = !board && rng.bounded(2);
    }
    // Taken from the lamps and not from board: if no lamp happened to be drawn, the image carries
    // no sign of the board mode and decoding leaves the relays enabled.
    s.relayDisabled = std::any_of(s.lamp.begin(), s.lamp.end(), [](bool b) { return b; });
    return s;
}

TEST_F(CodecTest, RoundTripOfRandomSettings) {
    // The constant seed makes the sequence repeatable, so the case number in a failure message
    // leads to the same settings again. Two revisions, two protocols and 150 draws make 600 cases.
    QRandomGenerator rng(20261214);
    for (int revision : {1, 0}) {
        for (Protocol protocol : {Protocol::Informer, Protocol::Surgard}) {
            for (int i = 0; i < 150; ++i) {
                const Settings s = randomSettings(rng, home.path(), protocol, revision);
                const QByteArray img = encodeOk(s);
                ASSERT_EQ(img.size(), revision ? 1051 : 921);
                // Revision 1 goes into a freshly started window; revision 0 does not carry
                // everything, so it goes into a window already showing the same settings.
                SettingsModel target(home.path());
                // What the image lacks is then already in place, such as the servers beyond the
                // fourth or an SMS row, whose digit 5 leaves the row untouched.
                if (revision == 0)
                    target.replace(s);
                ASSERT_EQ(image::decodeInto(target, img), QString());
                // The date and the version come from the image and not from the drawn settings, so
                // these two are set to what the encoding put there.
                Settings expected = s;
                expected.when = kDate;
                expected.version = revision ? QStringLiteral("V05.01") : QStringLiteral("V05.00");
                ASSERT_EQ(target.settings(), expected)
                    << "revision " << revision << ", case " << i << "\n"
                    << img.toStdString();
                // Encoding the decoded settings must give the same bytes, which also catches a
                // difference in the image that comparing the settings would not reveal.
                ASSERT_EQ(encodeOk(target.settings()), img);
            }
        }
    }
}

} // namespace
