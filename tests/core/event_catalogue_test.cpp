// The event catalogue, its settings files and what a change of protocol does.
#include "common/cp1251.h"
#include "events/event_table.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// TIRVAL_FIXTURES has to be defined by the build as a quoted string, because QStringLiteral joins
// its prefix to a literal at compile time.
const QString kFixtures = QStringLiteral(TIRVAL_FIXTURES);

TEST(EventTable, BuiltInTexts) {
    // All 256, one a line at its position, as the catalogue lists them.
    QFile f(kFixtures + QStringLiteral("/event_texts.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // The closing line break would leave an empty last element, so empty parts are skipped. A
    // blank line in the middle would vanish as well and shift the texts after it; the count of 256
    // catches that.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 256);
    const QStringList& t = events::eventTable();
    ASSERT_EQ(t.size(), 256);
    for (int pos = 0; pos < 256; ++pos)
        EXPECT_EQ(t[pos], expected[pos]) << pos;
    for (const QString& text : t) {
        // Every built-in text must fit in 18 characters and be representable in CP1251; a new or
        // changed text has to keep to both limits.
        EXPECT_LE(text.size(), 18) << text.toStdString();
        EXPECT_TRUE(cp1251::canEncode(text)) << text.toStdString();
    }
}

TEST(EventTable, SettingsFileReplacesOnlyItsKeys) {
    const QStringList list =
        events::loadEventList(kFixtures + QStringLiteral("/informer_home/Informer.ini"));
    ASSERT_EQ(list.size(), 256);
    EXPECT_EQ(list[0], "[Нет]") << "key 0 of another section is not read";
    // Key k sets position k + 1. Key 97 therefore lands on 98, which leaves position 97 with its
    // built-in text, and key 255 would land on 256, past the last position, 255.
    EXPECT_EQ(list[98], "ТРЕВОГА ВХОДА") << "key 97 stands at position 98; its first line wins";
    EXPECT_EQ(list[2], "АВТОТЕСТ В КАВЫЧКАХ") << "the quotes are not part of the text";
    EXPECT_EQ(list[97], events::eventTable()[97]);
    EXPECT_EQ(list[255], "УТЕЧКА ВОДЫ") << "key 255 has no effect";
    // A missing settings file is not an error: the built-in table comes back unchanged.
    EXPECT_EQ(events::loadEventList(QStringLiteral("/nonexistent/Informer.ini")),
              events::eventTable());
}

TEST(EventCatalogue, FreshWindowUsesInformerFile) {
    SettingsModel model(kFixtures + QStringLiteral("/informer_home"));
    // The first alarm refers to position 98, the one whose text the settings file replaces, so a
    // new model shows the replaced text for it at once.
    EXPECT_EQ(model.settings().alarm[0], 98);
    EXPECT_EQ(model.settings().eventTexts[98], "ТРЕВОГА ВХОДА");
}

TEST(EventCatalogue, SurgardAndBackRestoresDefaults) {
    QTemporaryDir home;
    // Just Surgard.ini is copied into this folder. With no Informer.ini beside it, the return to
    // the first protocol must end with the built-in texts.
    QFile::copy(kFixtures + QStringLiteral("/surgard_home/Surgard.ini"),
                QDir(home.path()).filePath(QStringLiteral("Surgard.ini")));
    SettingsModel model(home.path());
    Settings& s = model.data();
    // Each field gets a value that differs from its default, so the checks below can tell a reset
    // from a field left alone. Object number 20000 is also above 9999, the upper bound of the
    // second protocol.
    s.dtmfNum[0] = QStringLiteral("9161234567");
    s.alarm[3] = 5;
    s.sendOrder[0] = QStringLiteral("SMS");
    s.objNum = 20000;

    model.setProtocol(Protocol::Surgard);
    // The entry in the table is shared and does not change. Its bounds depend on the protocol
    // passed to rangeUnder(), so the same reference serves before and after the switch.
    const settings_table::Setting& objNum = settings_table::find("ObjNum");
    EXPECT_EQ(objNum.rangeUnder(model.settings().protocol).lo, 1);
    EXPECT_EQ(objNum.rangeUnder(model.settings().protocol).hi, 9999);
    EXPECT_EQ(model.settings().objNum, 20000) << "changing bounds does not change the number";
    EXPECT_TRUE(model.settings().dtmfNum[0].isEmpty());
    EXPECT_EQ(model.settings().sendOrder[0], "GPRS1");
    EXPECT_TRUE(model.settings().sendOrder[8].isEmpty());
    EXPECT_EQ(model.settings().eventTexts[1], "СУРГАРД АВТОТЕСТ");
    EXPECT_EQ(model.settings().alarm[3], 101);

    model.setProtocol(Protocol::Informer);
    // The model is compared with newly made settings of the same folder: switching there and back
    // must not bring back the values set above, such as alarm 5 or the phone number.
    const Settings fresh = SettingsModel::freshSettings(home.path());
    EXPECT_EQ(objNum.rangeUnder(model.settings().protocol).lo, 1001);
    EXPECT_EQ(model.settings().sendOrder, fresh.sendOrder);
    EXPECT_EQ(model.settings().alarm, fresh.alarm);
    EXPECT_EQ(model.settings().restore, fresh.restore);
    EXPECT_EQ(model.settings().eventTexts, events::eventTable());
    EXPECT_TRUE(model.settings().dtmfNum[0].isEmpty());
}

} // namespace
