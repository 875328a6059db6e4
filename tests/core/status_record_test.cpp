// The status record: its fields, its refusals, and the texts of the page.
#include "sms/status_record.h"
#include "status_example.h"

#include <gtest/gtest.h>

using namespace status_example;

namespace {

// Records a failure when the text is refused, but still returns the record, since ASSERT can't be
// used where a value is returned.
status::StatusRecord parse(const QString& text) {
    const status::Parsed p = status::parseStatusText(text);
    EXPECT_TRUE(p.ok()) << p.error.toStdString();
    return p.record;
}

// The default object number is the panel number of the example, so a mismatch appears only when a
// test passes another one.
status::StatusTexts texts(const QString& text, int objNum = 1001) {
    return status::describe(parse(text), objNum);
}

} // namespace

TEST(StatusRecord, TheWorkedExampleReadsFieldByField) {
    const status::StatusRecord r = parse(text());
    // Starts from an empty record and sets only what isn't zero in the example. The final
    // comparison thus also proves that the remaining fields, such as the siren's pattern or the
    // relay, stay at their defaults.
    status::StatusRecord want;
    want.greenPattern = 0xFFFF;
    want.zonePatterns[0] = 0x00FF;
    want.armed = true;
    want.armedBy = 5;
    want.upsVoltage = 0x374;
    want.gsmLevel = 31;
    // The text has 05A000: the low 16 bits 05A0 are 1440 minutes, and the upper byte 00 adds
    // nothing.
    want.uptime = 1440;
    want.deviceNumber = 1001;
    want.bypassMask = 2;
    want.versionMajor = 5;
    EXPECT_TRUE(r == want);
}

TEST(StatusRecord, TheWorkedExampleShowsItsTexts) {
    const status::StatusTexts t = texts(text());
    // Nine lines in page order. No line about a lock is among them, because an unlocked panel gets
    // none.
    EXPECT_EQ(
        status::pageLines(t),
        (QStringList{"Поставлен на охрану", "Поставлен пользователем 5", "Реле ВЫКЛ.",
                     "Напряжение ИБП 13.3 В", "Уровень GSM = 31", "Время работы 1 сут 0 час 0 мин",
                     "Программирование разрешено", "Прибор закрыт", "V 05.00"}));
    EXPECT_EQ(t.voltageColour, status::VoltageColour::Green);
    EXPECT_TRUE(t.showBy);
    EXPECT_FALSE(t.locked);
    EXPECT_EQ(t.mismatch, QString());
}

TEST(StatusRecord, EveryFieldComesFromItsOwnPlace) {
    // A distinct value in each field, lower-case digits and odd flag characters
    // included, so that a field read from the wrong place shows.
    QString s = text();
    // The flags x, Y, 2 and 3 are there to show that a flag is on for characters other than 1 too,
    // whereas the armed flag 0 reads as off. The case flags are a number instead and keep their
    // value 3.
    const std::vector<std::pair<Field, const char*>> values{
        {kLightPattern, "a5c3"}, {kLightOnce, "x"},       {kSirenPattern, "8001"},
        {kSirenRunDown, "1"},    {kGreenPattern, "0F0F"}, {kZone1, "1234"},
        {kArmed, "0"},           {kArmedBy, "11"},        {kDisarmedBy, "2a"},
        {kRelayOn, "Y"},         {kUpsVoltage, "abc"},    {kGsmLevel, "63"},
        {kUptime, "234501"},     {kLocked, "1"},          {kProgDisabled, "2"},
        {kSpareFlag, "3"},       {kCaseFlags, "3"},       {kDeviceNumber, "FFFF"},
        {kBypassMask, "8000"},   {kVersionMajor, "12"},   {kVersionMinor, "0b"}};
    // Every value is as wide as its field, so the text keeps its length and no later field shifts.
    for (const auto& [f, v] : values)
        s.replace(f.at, f.width, QString::fromLatin1(v));
    // The last zone starts at 14 + 15 * 4 = 74 and ends right before the armed flag at 78. Zone 2
    // stays zero, which the check of zonePatterns[1] relies on.
    s.replace(kZone1.at + 15 * 4, 4, QStringLiteral("FEDC")); // zone 16
    const status::StatusRecord r = parse(s + QStringLiteral("tail is ignored"));
    EXPECT_EQ(r.lightPattern, 0xA5C3);
    EXPECT_TRUE(r.lightOnce);
    EXPECT_EQ(r.sirenPattern, 0x8001);
    EXPECT_TRUE(r.sirenRunDown);
    EXPECT_EQ(r.greenPattern, 0x0F0F);
    EXPECT_EQ(r.zonePatterns[0], 0x1234);
    EXPECT_EQ(r.zonePatterns[1], 0);
    EXPECT_EQ(r.zonePatterns[15], 0xFEDC);
    EXPECT_FALSE(r.armed);
    EXPECT_EQ(r.armedBy, 0x11);
    EXPECT_EQ(r.disarmedBy, 0x2A);
    EXPECT_TRUE(r.relayOn);
    EXPECT_EQ(r.upsVoltage, 0xABC);
    EXPECT_EQ(r.gsmLevel, 0x63);
    // 234501 splits into 2345 and 01, and the second part goes on top.
    EXPECT_EQ(r.uptime, 0x012345); // low 16 bits first, then bits 16 to 23
    EXPECT_TRUE(r.locked);
    EXPECT_TRUE(r.progDisabled);
    EXPECT_TRUE(r.spareFlag);
    EXPECT_EQ(r.caseFlags, 3);
    EXPECT_EQ(r.deviceNumber, 0xFFFF);
    EXPECT_EQ(r.bypassMask, 0x8000);
    EXPECT_EQ(r.versionMajor, 0x12);
    EXPECT_EQ(r.versionMinor, 0x0B);
}

TEST(StatusRecord, ATextThatIsNotARecordIsRefusedWhole) {
    struct Case {
        QString text;
        const char* error;
    };
    // Positions in the messages count from 1. The uptime begins at offset 89 and the space is its
    // fifth character, so offset 93 is reported as 94. The last case puts the bad digit in the
    // very last place, 111.
    const std::vector<Case> cases{
        {QString(), "Неверный текст статуса: 0 символов вместо 111"},
        {text().left(110), "Неверный текст статуса: 110 символов вместо 111"},
        {with(kLightPattern, "00G0"),
         "Неверный текст статуса: символ 3 («G») не шестнадцатеричная цифра"},
        {with(kUptime, "05A0 0"),
         "Неверный текст статуса: символ 94 (« ») не шестнадцатеричная цифра"},
        {with(kVersionMinor, "0-"),
         "Неверный текст статуса: символ 111 («-») не шестнадцатеричная цифра"},
    };
    for (const Case& c : cases) {
        const status::Parsed p = status::parseStatusText(c.text);
        EXPECT_EQ(p.error, QString::fromUtf8(c.error)) << c.text.toStdString();
        // The record stays at its defaults even when the fields before the bad character could be
        // read.
        EXPECT_TRUE(p.record == status::StatusRecord{});
    }
}

TEST(StatusRecord, WhoArmedOrDisarmed) {
    struct Case {
        Field field;
        const char* value;
        const char* shown;
    };
    // The values are hexadecimal. Up to 16 they name a user: 10 is user 16. From 17 to 32 they
    // name a control phone, less 16: 14 is 20, so phone 4, and 20 is 32, so phone 16. 31 and 32
    // are 49 and 50, which name phones 1 and 2 again.
    const std::vector<Case> cases{
        {kArmedBy, "05", "Поставлен пользователем 5"},
        {kArmedBy, "10", "Поставлен пользователем 16"},
        {kArmedBy, "11", "Поставлен с тел. управления 1"},
        {kArmedBy, "14", "Поставлен с тел. управления 4"},
        {kArmedBy, "20", "Поставлен с тел. управления 16"},
        {kArmedBy, "32", "Поставлен с тел. управления 2"},
        {kArmedBy, "31", "Поставлен с тел. управления 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(with(c.field, QString::fromLatin1(c.value))).by, QString::fromUtf8(c.shown))
            << c.value;

    QString disarmed = with(kArmed, QStringLiteral("0"));
    // 13 is 19, so phone 3. The record still says armed by user 5, but a disarmed panel must take
    // its text from the disarming field.
    disarmed.replace(kDisarmedBy.at, 2, QStringLiteral("13"));
    status::StatusTexts t = texts(disarmed);
    EXPECT_EQ(t.armed, QStringLiteral("Снят с охраны"));
    EXPECT_EQ(t.by, QStringLiteral("Снят с тел. управления 3"));
    EXPECT_TRUE(t.showBy);
    // Nobody named: the label says so but its visibility is left as it was.
    disarmed.replace(kDisarmedBy.at, 2, QStringLiteral("00"));
    t = texts(disarmed);
    EXPECT_EQ(t.by, QStringLiteral("Снят пользователем 0"));
    EXPECT_FALSE(t.showBy);
}

TEST(StatusRecord, VoltageLevelUptimeCase) {
    struct Case {
        Field field;
        const char* value;
        const char* shown;
    };
    // One voltage unit is 0.015 V: hex 312 is 786, so 11.79, shown as 11.8. The number is padded
    // to four places, hence the two spaces before 0.0. An uptime of 059F is 1439 minutes, under a
    // day, so the days are left out; 0BB8 is 3000, two days and 120 minutes. In the case flags bit
    // 0 means open and bit 1 tamper bypass.
    const std::vector<Case> cases{
        {kUpsVoltage, "374", "Напряжение ИБП 13.3 В"},
        {kUpsVoltage, "312", "Напряжение ИБП 11.8 В"},
        {kUpsVoltage, "320", "Напряжение ИБП 12.0 В"},
        {kUpsVoltage, "000", "Напряжение ИБП  0.0 В"},
        {kGsmLevel, "63", "Уровень GSM не определен"},
        {kGsmLevel, "00", "Уровень GSM = 0"},
        {kUptime, "059F00", "Время работы 23 час 59 мин"},
        {kUptime, "0BB800", "Время работы 2 сут 2 час 0 мин"},
        {kCaseFlags, "1", "Прибор открыт"},
        {kCaseFlags, "3", "Прибор открыт, обход тампера"},
        {kCaseFlags, "2", "Прибор закрыт, обход тампера"},
        {kRelayOn, "1", "Реле ВКЛ."},
        {kProgDisabled, "1", "Программирование запрещено"},
        {kVersionMajor, "0C", "V 12.00"},
    };
    for (const Case& c : cases) {
        const QStringList lines =
            status::pageLines(texts(with(c.field, QString::fromLatin1(c.value))));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.shown)))
            << c.value << ": " << lines.join(" | ").toStdString();
    }
}

TEST(StatusRecord, VoltageColourChangesAt13_25And11_8Volts) {
    // The colour follows the exact voltage, not the rounded label. 787 and 786 both read 11.8 V on
    // the page, yet the first is fuchsia and the second red.
    const std::vector<std::pair<const char*, status::VoltageColour>> cases{
        {"374", status::VoltageColour::Green},   // 884: 13.26 V
        {"373", status::VoltageColour::Fuchsia}, // 883: 13.245 V
        {"320", status::VoltageColour::Fuchsia}, // 800: 12.0 V
        {"313", status::VoltageColour::Fuchsia}, // 787: 11.805 V
        {"312", status::VoltageColour::Red},     // 786: 11.79 V
    };
    for (const auto& [value, colour] : cases)
        EXPECT_EQ(texts(with(kUpsVoltage, QString::fromLatin1(value))).voltageColour, colour)
            << value;
}

TEST(StatusRecord, LockAndAnotherPanelsNumber) {
    // The record is locked and comes from panel 1001, while object 1002 is asked for.
    const status::StatusTexts t = texts(with(kLocked, QStringLiteral("1")), 1002);
    EXPECT_TRUE(t.locked);
    EXPECT_EQ(t.mismatch, QStringLiteral("Номер прибора 1001 не совпадает с номером объекта 1002"));
    const QStringList lines = status::pageLines(t);
    // The usual nine lines plus the one about the lock, which stands between the uptime and the
    // programming line. The mismatch has a field of its own and adds no line to the page.
    EXPECT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.mid(5, 3), (QStringList{"Время работы 1 сут 0 час 0 мин", "Прибор заблокирован",
                                            "Программирование разрешено"}));
}
