// The checks before writing: each check's refusal and its passing neighbour, in order,
// and tirval-cli image check.
#include "image/checks.h"
#include "model/settings_model.h"
#include "support/cli_run.h"
#include "support/script_effects.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A key of family 01 with a right CRC, as the key table shows it.
const QString kKey = QStringLiteral("E500000001B81C01");

// Passes every check without a question.
void makeValid(Settings& s) {
    // The values are the least that keeps the checks silent. Everything not set here keeps its
    // default, so a test that empties the address and the APN also has no station phone and fails
    // the channel check.
    s.objName = QStringLiteral("Склад 3");
    s.simCard = QStringLiteral("9161234567");
    // Address and APN belong together. An address without an APN is refused, and with neither of
    // them nor a station phone there is no channel at all.
    s.ipAddr[0] = QStringLiteral("10.1.2.3");
    s.apn = QStringLiteral("internet");
    // One key in the first row is enough while keys do the arming. A test that clears it must fill
    // the master row or switch to key contacts, or the missing-keys refusal comes.
    s.keys[0] = kKey;
}

// The checks with the script's answers, which come at once: so does their outcome.
bool check(SettingsModel& model, const checks::Context& context, ScriptEffects& effects) {
    // Starts empty, so that a callback that never ran can be told from one that reported a
    // refusal.
    std::optional<bool> pass;
    // The callback writes to a local by reference, so this helper suits only effects that answer
    // before the call returns. The test with open questions calls the checks itself for that
    // reason.
    checks::checkBeforeWriting(model, context, effects, [&pass](bool ok) { pass = ok; });
    EXPECT_TRUE(pass.has_value()) << "questions answered at once end the checks at once";
    // Without an outcome the expectation above has already failed the test; false merely lets the
    // caller go on to its own comparisons.
    return pass.value_or(false);
}

// These three build entries of the effects' shown list. The prefix tells which kind of box came
// up, so a question where an error is expected fails the comparison even if the text is the same.
QString error(const QString& m) {
    return QStringLiteral("error: ") + m;
}
QString ask(const QString& m) {
    return QStringLiteral("ask: ") + m;
}
QString info(const QString& m) {
    return QStringLiteral("info: ") + m;
}

// The texts are compared character by character with what the checks show, so spelling, spacing
// and punctuation must match the program's. A message changed there has to change here too.
const QString kNoChannel = QStringLiteral("Не задан канал передачи сообшений");
const QString kNoApn = QStringLiteral("Не указан APN");
const QString kNoFirstAddress = QStringLiteral("Не указан первый IP аддрес GPRS");
const QString kPortClosed = QStringLiteral("Порт записи не открыт. Записать в файл?");
const QString kNoName = QStringLiteral("Не указано наименование объекта. Продолжить?");
const QString kBadSim = QStringLiteral("Ошибка в номере SIM-карты объекта");
// An empty SIM number only raises this question, while a number that is filled in but malformed is
// refused with the error text above.
const QString kNoSim = QStringLiteral(
    "Не указан номер SIM-карты объекта, дистанционное программирование невозможно. Продолжить?");
const QString kStationOrder = QStringLiteral("Нарушена поcледовательность записи телефонов ПЦН");
const QString kStationTwice = QStringLiteral("Введены одинаковые номера телефонов ПЦН");
const QString kKeyGap =
    QStringLiteral("В списке ключей постановки-снятия не должно быть пропусков");
const QString kNoKeys = QStringLiteral("Не введены ключи постановки-снятия");
// The master key sits in keys[16] and has its own text; the other key rows are reported by number.
const QString kBadMaster = QStringLiteral("Ошибка в коде мастер-ключа");
const QString kLongName = QStringLiteral("Слишком длинное имя объкта ( > 50 символов)");
const QString kBadAddress = QStringLiteral("Некорректный формат IP-адреса ПЦН GPRS");
const QString kLongApn = QStringLiteral("Слишком длинный APN ( > 32 символов)");
// The same lack as the earlier APN refusal, but milder. With an address filled in, a missing APN
// is an error; without any address it becomes this question, asked much later in the order.
const QString kNoApnAsk =
    QStringLiteral("Не указан APN, удаленное программирование невозможно. Продолжить?");
const QString kBoardRelay = QStringLiteral("В режиме \"Табло\" управление реле невожможно.");
const QString kSurgardNumber =
    QStringLiteral("Номер прибора в протоколе Surgard не может быть более 9999");
const QString kSurgardForever =
    QStringLiteral("Прибор в протоколе Surgard не работает в постоянном коннекте");

// Numbers in messages count from 1 while the arrays count from 0: a bad ctrlNum[2] is reported as
// phone 3.
QString badControl(int n) {
    return QStringLiteral("Ошибка в номере телефона управления %1").arg(n);
}
QString badStation(int n) {
    return QStringLiteral("Ошибка в номере %1 телефона ПЦН").arg(n);
}
// A bad key is expected twice with this text, first as an info entry and then as an error, and
// both stand in the shown list.
QString badKey(int n) {
    return QStringLiteral("Ошибка в коде ключа %1").arg(n);
}
QString controlAsKey(const QString& phone) {
    return QStringLiteral("Телефон управления ") + phone +
           QStringLiteral(" нельзя включать в список электронных ключей");
}
// Takes the zone number itself. Detector code[i] belongs to zone i + 8, whose event is alarm[i +
// 7]: code[0] goes with zone 8 and alarm[7], code[8] with zone 16 and alarm[15].
QString noZoneEvent(int zone) {
    return QStringLiteral("Не указано событие для радиоизвещателя зоны  %1").arg(zone);
}
// Takes the bare code. A fob entered in the key table carries a leading R, which is not part of
// what is compared or shown: R1A2B3C clashes with 1A2B3C.
QString sameCode(const QString& code) {
    return QStringLiteral("Одинаковые коды радиоизвещателей / брелоков: ") + code;
}

// Fills the station phones with the given numbers, counted from 1, and leaves the others alone.
// Each gets a valid ten-digit value of its own, 4 giving 9160000004, so neither the format check
// nor the duplicate check fires unless a test overwrites one.
void stations(Settings& s, std::initializer_list<int> filled) {
    for (int n : filled)
        s.dtmfNum[n - 1] = QStringLiteral("91600000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// One row of the table: a change to otherwise valid settings and what must follow from it.
struct Case {
    const char* name;
    // Gets the context as well as the settings, because the port question depends on whether the
    // port is open and whether the write is remote, not on anything stored in the settings.
    std::function<void(Settings&, checks::Context&)> change;
    QStringList shown; // what the user sees, in order
    bool writeMayGoOn;
    // One answer for every question of the row. With the default No the first question ends the
    // checks, so such a row can show at most one question, as its last entry.
    bool answerYes = false;
};

// The number at the start of a row's name is the place of the check in the order. Rows named
// "before" break two checks at once and expect only the earlier one to be shown, so a changed
// order fails here even if each check still works.
TEST(CheckBeforeWriting, EachCheckRefusesAndItsNeighbourPassesInOrder) {
    using S = Settings;
    using C = checks::Context;
    const Case cases[] = {
        {"all valid", [](S&, C&) {}, {}, true},

        {"1: no address, APN or station phone",
         [](S& s, C&) { s.ipAddr[0].clear(), s.apn.clear(); },
         {error(kNoChannel)},
         false},
        {"1 passes on station phone 1; the APN question comes last",
         [](S& s, C&) { s.ipAddr[0].clear(), s.apn.clear(), stations(s, {1}); },
         {ask(kNoApnAsk)},
         false},
        {"2: addresses without APN", [](S& s, C&) { s.apn.clear(); }, {error(kNoApn)}, false},
        {"2 passes without addresses: the port question comes first",
         [](S& s, C& c) {
             // With no address and no APN, station phone 1 is the only channel left, which gets
             // past checks 1 to 3. The APN question would also be due, but the port question is
             // answered No first and ends the run.
             s.ipAddr[0].clear(), s.apn.clear(), stations(s, {1}), c.portOpen = false;
         },
         {ask(kPortClosed)},
         false},
        {"3: a later address without the first",
         [](S& s, C&) { s.ipAddr[0].clear(), s.ipAddr[1] = "10.1.2.4"; },
         {error(kNoFirstAddress)},
         false},
        {"3 passes without any address",
         [](S& s, C&) { s.ipAddr[0].clear(), stations(s, {1}); },
         {},
         true},

        {"4: port closed and not remote",
         [](S&, C& c) { c.portOpen = false; },
         {ask(kPortClosed)},
         false},
        {"4 passes for a remote write",
         [](S&, C& c) { c.portOpen = false, c.remote = true; },
         {},
         true},
        {"5: no object name", [](S& s, C&) { s.objName.clear(); }, {ask(kNoName)}, false},
        {"6a: SIM with country code",
         [](S& s, C&) { s.simCard = "+79161234567"; },
         {error(kBadSim)},
         false},
        {"6a: SIM beginning with 8",
         [](S& s, C&) { s.simCard = "8161234567"; },
         {error(kBadSim)},
         false},
        {"6a: SIM of nine digits",
         [](S& s, C&) { s.simCard = "916123456"; },
         {error(kBadSim)},
         false},
        {"6a passes on 72...", [](S& s, C&) { s.simCard = "7212345678"; }, {}, true},
        {"6b: no SIM", [](S& s, C&) { s.simCard.clear(); }, {ask(kNoSim)}, false},
        {"6 before 15",
         [](S& s, C&) { s.simCard = "1", s.objName = QString(51, 'x'); },
         {error(kBadSim)},
         false},
        {"every question answered Yes",
         [](S& s, C& c) {
             // Station phone 1 keeps the channel check quiet once address and APN are gone. What
             // remains are the four questions, and each Yes must lead to the next one rather than
             // end the checks.
             c.portOpen = false, s.objName.clear(), s.simCard.clear(), s.ipAddr[0].clear(),
             s.apn.clear(), stations(s, {1});
         },
         {ask(kPortClosed), ask(kNoName), ask(kNoSim), ask(kNoApnAsk)},
         true,
         true},

        {"7: control phone 3",
         [](S& s, C&) { s.ctrlNum[2] = "8161234567"; },
         {error(badControl(3))},
         false},
        {"7: control phone 10",
         [](S& s, C&) { s.ctrlNum[9] = "91612"; },
         {error(badControl(10))},
         false},
        {"7 stops at the first",
         [](S& s, C&) { s.ctrlNum[1] = "x", s.ctrlNum[4] = "y"; },
         {error(badControl(2))},
         false},
        {"7 passes on valid phones",
         [](S& s, C&) { s.ctrlNum[0] = "9160000001", s.ctrlNum[9] = "7200000010"; },
         {},
         true},
        {"8: station phone 2",
         [](S& s, C&) { stations(s, {1}), s.dtmfNum[1] = "123"; },
         {error(badStation(2))},
         false},
        {"8 before 9: station phone 6",
         [](S& s, C&) { s.dtmfNum[5] = "1"; },
         {error(badStation(6))},
         false},
        {"9: phones 1, 2 and 4",
         [](S& s, C&) {
             // Phone 3 is left empty, so phone 4 stands after a gap.
             stations(s, {1, 2, 4});
         },
         {error(kStationOrder)},
         false},
        {"9: five phones",
         [](S& s, C&) {
             // There is no gap here; the row is refused because only the first four station phones
             // may be filled. The row with phones 1 to 4 is its passing neighbour.
             stations(s, {1, 2, 3, 4, 5});
         },
         {error(kStationOrder)},
         false},
        {"9: phone 2 alone", [](S& s, C&) { stations(s, {2}); }, {error(kStationOrder)}, false},
        {"9 passes on phones 1-4",
         [](S& s, C&) {
             stations(s, {1, 2, 3, 4});
         },
         {},
         true},
        {"10: phones 1 and 3 equal",
         [](S& s, C&) {
             // Phones 1 to 3 are filled without a gap first, so the order check passes and only
             // the copy of phone 1 in place 3 is left to refuse.
             stations(s, {1, 2, 3}), s.dtmfNum[2] = s.dtmfNum[0];
         },
         {error(kStationTwice)},
         false},

        {"11: key row 3 after an empty row 2",
         [](S& s, C&) { s.keys[2] = kKey; },
         {error(kKeyGap)},
         false},
        {"11 and 12 pass on the master key alone",
         [](S& s, C&) { s.keys[0].clear(), s.keys[16] = kKey; },
         {},
         true},
        {"12: no key and no master key",
         [](S& s, C&) { s.keys[0].clear(); },
         {error(kNoKeys)},
         false},
        {"12 and 13 pass on key contacts",
         [](S& s, C&) { s.keys[0] = "not a key", s.arming = Arming::ContactNO; },
         {},
         true},
        {"13: key 1 not ending in 01",
         [](S& s, C&) { s.keys[0] = "E500000001B81C02"; },
         {info(badKey(1)), error(badKey(1))},
         false},
        {"13: key 2 with a wrong CRC",
         [](S& s, C&) { s.keys[1] = "E400000001B81C01", s.keys[2] = "bad"; },
         {info(badKey(2)), error(badKey(2))},
         false},
        {"13: fob entry not hexadecimal",
         [](S& s, C&) { s.keys[1] = "R1A2G3C"; },
         {info(badKey(2)), error(badKey(2))},
         false},
        {"13: a phone as master key",
         [](S& s, C&) { s.keys[16] = "9161234567"; },
         {info(kBadMaster), error(kBadMaster)},
         false},
        {"13 passes on a phone, a fob and a master fob",
         [](S& s, C&) { s.keys[1] = "9161234567", s.keys[2] = "R1A2B3C", s.keys[16] = "RABCDEF"; },
         {},
         true},
        {"14: control phone 4 in the key table",
         [](S& s, C&) { s.ctrlNum[3] = "9161111111", s.keys[1] = "9161111111"; },
         {error(controlAsKey("9161111111"))},
         false},
        {"14 passes on a different phone",
         [](S& s, C&) { s.ctrlNum[3] = "9161111111", s.keys[1] = "9162222222"; },
         {},
         true},

        {"14 does not look at the master row",
         [](S& s, C&) {
             // A phone in the master row would be refused as a bad master key. Key contacts turn
             // that check off, so the row shows that the control phone comparison leaves keys[16]
             // out.
             s.arming = Arming::ContactNO, s.ctrlNum[3] = "9161111111", s.keys[16] = "9161111111";
         },
         {},
         true},

        {"15: name of 51 characters",
         [](S& s, C&) { s.objName = QString(51, QChar(0x042F)); },
         {error(kLongName)},
         false},
        {"15 passes on 50 characters",
         [](S& s, C&) { s.objName = QString(50, QChar(0x042F)); },
         {},
         true},
        {"16: address 8",
         [](S& s, C&) { s.ipAddr[7] = "1.2.3.0004"; },
         {error(kBadAddress)},
         false},
        {"16: address 1 with a leading blank",
         [](S& s, C&) { s.ipAddr[0] = " 10.1.2.3"; },
         {error(kBadAddress)},
         false},
        {"17: APN of 33 characters",
         [](S& s, C&) { s.apn = QString(33, 'a'); },
         {error(kLongApn)},
         false},
        {"17 passes on 32 characters", [](S& s, C&) { s.apn = QString(32, 'a'); }, {}, true},

        {"19: a relay fob in board mode",
         [](S& s, C&) {
             // The third value of a fob entry is its relay mark. It counts only together with a
             // code and only while the relay is disabled, which the next two rows show by taking
             // away one of these conditions each.
             s.relayDisabled = true, s.fobs[3] = {"1A2B3C", false, true};
         },
         {error(kBoardRelay)},
         false},
        {"19 passes on a relay mark without a code in board mode",
         [](S& s, C&) {
             s.relayDisabled = true, s.fobs[3] = {"", false, true};
         },
         {},
         true},
        {"19 passes on a relay fob outside board mode",
         [](S& s, C&) {
             s.fobs[3] = {"1A2B3C", false, true};
         },
         {},
         true},
        {"20: detector of zone 8 without an event",
         [](S& s, C&) { s.code[0] = "1A2B3C", s.alarm[7] = 0; },
         {error(noZoneEvent(8))},
         false},
        {"20: detector of zone 16 without an event",
         [](S& s, C&) { s.code[8] = "1A2B3C", s.alarm[15] = 0; },
         {error(noZoneEvent(16))},
         false},
        {"20 passes on a detector with its event, and no event without a detector",
         [](S& s, C&) { s.code[0] = "1A2B3C", s.alarm[8] = 0; },
         {},
         true},
        {"21: a fob used as a key and in the fob table",
         [](S& s, C&) { s.keys[1] = "R1A2B3C", s.fobs[1].code = "1A2B3C"; },
         {error(sameCode("1A2B3C"))},
         false},
        {"21: a fob and a detector",
         [](S& s, C&) { s.fobs[0].code = "00AA11", s.code[4] = "00AA11"; },
         {error(sameCode("00AA11"))},
         false},
        {"21 reports the first entry that stands twice",
         [](S& s, C&) {
             // Both codes stand twice, in opposite order in the two tables. BBBBBB is expected
             // because key row 2 is the first entry that has a double; going by the first fob
             // would report AAAAAA instead.
             s.keys[1] = "RBBBBBB", s.keys[2] = "RAAAAAA", s.fobs[0].code = "AAAAAA",
             s.fobs[1].code = "BBBBBB";
         },
         {error(sameCode("BBBBBB"))},
         false},
        {"21 passes on different codes",
         [](S& s, C&) { s.keys[1] = "R1A2B3C", s.fobs[1].code = "1A2B3D", s.code[0] = "1A2B3E"; },
         {},
         true},

        {"22: Surgard object 10000",
         [](S& s, C&) { s.protocol = Protocol::Surgard, s.objNum = 10000; },
         {error(kSurgardNumber)},
         false},
        {"22 passes on 9999",
         [](S& s, C&) { s.protocol = Protocol::Surgard, s.objNum = 9999; },
         {},
         true},
        {"20 before 22",
         [](S& s, C&) {
             // Zone 8 has a detector but no event, and the object number is one above the Surgard
             // limit of 9999. Only the zone is reported.
             s.protocol = Protocol::Surgard, s.objNum = 10000, s.code[0] = "1A2B3C", s.alarm[7] = 0;
         },
         {error(noZoneEvent(8))},
         false},
        {"23: Surgard and a permanent connection",
         [](S& s, C&) { s.protocol = Protocol::Surgard, s.forever = true; },
         {error(kSurgardForever)},
         false},
        {"23 passes under Informer", [](S& s, C&) { s.forever = true; }, {}, true},

        // Neighbouring checks that both refuse: the earlier one speaks.
        {"1 before 2 and 3",
         [](S& s, C&) { s.ipAddr[0].clear(), s.ipAddr[1] = "10.0.0.2", s.apn.clear(); },
         {error(kNoChannel)},
         false},
        {"2 before 3",
         [](S& s, C&) {
             // The station phone is what separates this row from the previous one: it satisfies
             // the channel check, so the missing APN is the first thing left to refuse.
             s.ipAddr[0].clear(), s.ipAddr[1] = "10.0.0.2", s.apn.clear(), stations(s, {1});
         },
         {error(kNoApn)},
         false},
        {"3 before 4",
         [](S& s, C& c) { s.ipAddr[0].clear(), s.ipAddr[1] = "10.0.0.2", c.portOpen = false; },
         {error(kNoFirstAddress)},
         false},
        {"4 before 5",
         [](S& s, C& c) { s.objName.clear(), c.portOpen = false; },
         {ask(kPortClosed)},
         false},
        {"5 before 6", [](S& s, C&) { s.objName.clear(), s.simCard = "123"; }, {ask(kNoName)}, false},
        {"6 before 7",
         [](S& s, C&) { s.simCard = "123", s.ctrlNum[2] = "123"; },
         {error(kBadSim)},
         false},
        {"7 before 8",
         [](S& s, C&) { s.ctrlNum[2] = "123", s.dtmfNum[1] = "123"; },
         {error(badControl(3))},
         false},
        {"8 before 9",
         [](S& s, C&) { stations(s, {1, 2, 3, 4}), s.dtmfNum[4] = "123"; },
         {error(badStation(5))},
         false},
        {"9 before 10",
         [](S& s, C&) { stations(s, {1, 4}), s.dtmfNum[1] = s.dtmfNum[0]; },
         {error(kStationOrder)},
         false},
        {"10 before 11",
         [](S& s, C&) { stations(s, {1}), s.dtmfNum[1] = s.dtmfNum[0], s.keys[2] = kKey; },
         {error(kStationTwice)},
         false},
        {"11 before 12", [](S& s, C&) { s.keys[0].clear(), s.keys[2] = kKey; }, {error(kKeyGap)}, false},
        {"13 before 14",
         [](S& s, C&) {
             // Key 1 does not end in 01, and key 2 is a valid phone that equals control phone 1.
             // The key format check goes through the table before phones are compared.
             s.keys[0] = "0000000000000002", s.ctrlNum[0] = "9161111111", s.keys[1] = "9161111111";
         },
         {info(badKey(1)), error(badKey(1))},
         false},
        {"14 before 15",
         [](S& s, C&) {
             s.ctrlNum[3] = "9161111111", s.keys[1] = "9161111111", s.objName = QString(51, 'x');
         },
         {error(controlAsKey("9161111111"))},
         false},
        {"15 before 16",
         [](S& s, C&) { s.objName = QString(51, 'x'), s.ipAddr[7] = "1.2.3"; },
         {error(kLongName)},
         false},
        {"16 before 17",
         [](S& s, C&) { s.ipAddr[7] = "1.2.3", s.apn = QString(33, 'a'); },
         {error(kBadAddress)},
         false},
        {"18 before 19",
         [](S& s, C&) {
             // The address has to go too, since an address without an APN is refused by check 2
             // long before the APN question. The station phone then stands in as the channel.
             s.ipAddr[0].clear(), s.apn.clear(), stations(s, {1}), s.relayDisabled = true,
                                                                  s.fobs[3] = {"1A2B3C", false, true};
         },
         {ask(kNoApnAsk)},
         false},
        {"19 before 20",
         [](S& s, C&) {
             s.relayDisabled = true, s.fobs[3] = {"1A2B3C", false, true}, s.code[0] = "0A0B0C",
             s.alarm[7] = 0;
         },
         {error(kBoardRelay)},
         false},
        {"20 before 21",
         [](S& s, C&) { s.code[0] = "0A0B0C", s.alarm[7] = 0, s.fobs[0].code = "0A0B0C"; },
         {error(noZoneEvent(8))},
         false},
        {"21 before 22",
         [](S& s, C&) {
             // Detector code[4] belongs to zone 12, whose event keeps its default, so the
             // missing-event check stays quiet and the double code is the first fault found.
             s.fobs[0].code = "0A0B0C", s.code[4] = "0A0B0C", s.protocol = Protocol::Surgard,
             s.objNum = 10000;
         },
         {error(sameCode("0A0B0C"))},
         false},
        {"22 before 23",
         [](S& s, C&) { s.protocol = Protocol::Surgard, s.objNum = 10000, s.forever = true; },
         {error(kSurgardNumber)},
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Directory, model and effects are made anew for each row, so no change or shown message
        // carries over to the next.
        QTemporaryDir home;
        SettingsModel model(home.path());
        makeValid(model.data());
        checks::Context context;
        // An open port is the starting point, so the port question appears only in rows that close
        // it.
        context.portOpen = true;
        c.change(model.data(), context);
        // Taken after the row's change, so that the comparison at the end catches only what the
        // checks themselves altered.
        const Settings before = model.settings();
        ScriptEffects effects;
        effects.defaultAnswer = c.answerYes;

        // Has to run before the shown list is compared, since the checks fill that list. Neither
        // expectation stops the test, so a wrong outcome is reported together with the messages
        // that led to it.
        EXPECT_EQ(check(model, context, effects), c.writeMayGoOn);
        EXPECT_EQ(effects.shown, c.shown);
        // Valid phone entries go back in their final form: nothing changes, refused or not.
        EXPECT_TRUE(model.settings() == before);
    }
}

// Every row must be refused, and the control recorded must be the one the user has to correct,
// given by its name in the window.
TEST(CheckBeforeWriting, ARefusalPointsAtTheControlItNames) {
    using S = Settings;
    const struct {
        const char* name;
        std::function<void(Settings&)> change;
        // Empty where the refusal concerns no single control, as with a missing channel.
        QStringList pointed;
    } cases[] = {
        {"no channel names none", [](S& s) { s.ipAddr[0].clear(), s.apn.clear(); }, {}},
        {"APN", [](S& s) { s.apn.clear(); }, {"APN"}},
        {"object name, answered No", [](S& s) { s.objName.clear(); }, {"ObjName"}},
        {"control phone 10", [](S& s) { s.ctrlNum[9] = "91612"; }, {"CtrlNum10"}},
        {"station phone after a gap",
         [](S& s) {
             // The phone after the gap is pointed at, not the empty field 3.
             stations(s, {1, 2, 4});
         },
         {"DTMFNum4"}},
        {"fifth station phone",
         [](S& s) {
             stations(s, {1, 2, 3, 4, 5});
         },
         {"DTMFNum5"}},
        {"same station phone twice",
         [](S& s) {
             // Of two equal phones the later one is pointed at. Double radio codes follow the same
             // rule, with key rows before fobs and fobs before detectors.
             stations(s, {1, 2}), s.dtmfNum[1] = s.dtmfNum[0];
         },
         {"DTMFNum2"}},
        {"gap in the key table", [](S& s) { s.keys[2] = kKey; }, {"iButtons 1,1"}},
        {"bad master key", [](S& s) { s.keys[16] = "E500000001B81C02"; }, {"iButtons 16,1"}},
        {"address 3", [](S& s) { s.ipAddr[2] = "10.1.2"; }, {"IP_Addr3"}},
        {"relay of fob 2 on a board",
         [](S& s) {
             // Fob rows count from 1 in the control name, so fobs[1] is row 2, and column 3 is the
             // relay mark. Key rows count from 0: iButtons 1,1 is the empty keys[1] and iButtons
             // 16,1 the master key.
             s.relayDisabled = true, s.fobs[1] = {"ABCDEF", false, true};
         },
         {"Radiobuttons 2,3"}},
        {"radio zone 9 without an event",
         [](S& s) { s.code[1] = "123456", s.alarm[8] = 0; },
         {"Alarm9"}},
        {"a fob code that a detector has: the detector",
         [](S& s) { s.fobs[0].code = "123456", s.code[3] = "123456"; },
         {"Code4"}},
        {"a fob code that a key row has: the fob",
         [](S& s) { s.keys[1] = "R123456", s.fobs[4].code = "123456"; },
         {"Radiobuttons 5,1"}},
        {"Surgard object number",
         [](S& s) { s.protocol = Protocol::Surgard, s.objNum = 10000; },
         {"ObjNum"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        SettingsModel model(home.path());
        makeValid(model.data());
        c.change(model.data());
        // The answer to questions is left at its default, and the row without an object name
        // relies on that being No.
        ScriptEffects effects;
        // One flag is set, and either an open port or a remote write is enough to pass check 4, so
        // no port question gets in before the change under test.
        EXPECT_FALSE(check(model, {false, true}, effects));
        // The messages are printed on a mismatch, because a wrong control often means that another
        // check refused first.
        EXPECT_EQ(effects.pointed, c.pointed) << effects.shown.join('\n').toStdString();
    }
}

// Questions left open until the test answers them, as the window leaves its boxes open.
class OpenQuestions : public ScriptEffects {
public:
    // Callbacks of questions shown but not yet answered. Calling one with true or false answers
    // it, and the checks go on from inside that call.
    QList<Closed> open;
    // Only questions are held back. Other boxes go to the base class, which records them and lets
    // the checks go on without the test's help.
    void box(Box kind, const QString& t, Closed closed) override {
        if (kind != Box::Question)
            return ScriptEffects::box(kind, t, std::move(closed));
        // Recorded here because the base class never sees the question. The prefix is the one
        // ask() builds, so expected lists read the same in all tests.
        shown << QStringLiteral("ask: ") + t;
        open << std::move(closed);
    }
};

// Covers the checks as a chain of callbacks: the first call returns while a question is still
// open, and each later answer resumes behind that question without repeating what was already
// asked.
TEST(CheckBeforeWriting, AQuestionAnsweredLaterGoesOnFromWhereItStood) {
    using S = Settings;
    const struct {
        const char* name;
        std::function<void(Settings&)> change;
        // One answer for each question expected, in order. The third row has a single one, since
        // the bad control phone after it ends the checks without asking.
        QList<bool> answers;
        QStringList shown;
        bool writeMayGoOn;
        QStringList pointed;
    } cases[] = {
        {"Yes, Yes",
         [](S& s) { s.objName.clear(), s.simCard.clear(); },
         {true, true},
         {ask(kNoName), ask(kNoSim)},
         true,
         {}},
        {"Yes, No",
         [](S& s) { s.objName.clear(), s.simCard.clear(); },
         {true, false},
         {ask(kNoName), ask(kNoSim)},
         false,
         {"SimCard"}},
        {"Yes, then a refusal",
         [](S& s) { s.objName.clear(), s.ctrlNum[1] = "91612"; },
         {true},
         {ask(kNoName), error(QStringLiteral("Ошибка в номере телефона управления 2"))},
         false,
         {"CtrlNum2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModel model(QString{});
        makeValid(model.data());
        c.change(model.data());
        OpenQuestions effects;
        // Must stay in scope until the last answer, because the callback that writes it may run
        // from inside any of the answers given in the loop.
        std::optional<bool> pass;
        checks::checkBeforeWriting(model, {false, true}, effects, [&pass](bool ok) { pass = ok; });
        // For Yes, No: the name question is open, Yes brings up the SIM question, and No to that
        // one ends the checks with a refusal.
        for (const bool answer : c.answers) {
            EXPECT_FALSE(pass.has_value()) << "the checks wait for the answer";
            // Stops the test rather than letting takeFirst run on an empty list.
            ASSERT_EQ(effects.open.size(), 1) << "one question at a time";
            // The callback is taken off the list before it is called, since the call itself may
            // append the next question. The list therefore holds one entry again at the next turn,
            // or none once the checks have ended.
            effects.open.takeFirst()(answer);
        }
        // An empty optional is unequal to false as well as to true, so checks that never report an
        // outcome fail here even where a refusal is expected.
        EXPECT_EQ(pass, c.writeMayGoOn);
        EXPECT_EQ(effects.shown, c.shown);
        // A question answered Yes leaves no control pointed at: after Yes, No only SimCard is
        // recorded, not ObjName.
        EXPECT_EQ(effects.pointed, c.pointed);
        EXPECT_TRUE(effects.open.isEmpty());
    }
}

// tirval-cli image check, run as a user runs it.
struct CheckCli : ::testing::Test {
    // Belongs to one test, as the fixture object is made anew for each, and is deleted with its
    // files at the end.
    QTemporaryDir dir;

    CliRun cli(const QStringList& args) {
        return runCli(dir.path(),
                      QStringList{QStringLiteral("image"), QStringLiteral("check")} + args);
    }
    // Reads the fixture afresh on each call, so a test can spoil one value, run the program and
    // start again from valid settings.
    static QJsonObject valid() {
        QFile f(QStringLiteral(TIRVAL_FIXTURES "/checks_valid.json"));
        // An EXPECT because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. If the file cannot be read, the object comes out empty.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Writes to the same name each time, so a returned path holds the settings of the latest call.
    // The file is closed on return, which puts its contents on disk before the program is started.
    QString json(const QJsonObject& o) {
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
        return path;
    }
};

// The program exits with 0 when writing may go on and 1 when it may not. Both an open port and a
// remote write avoid the port question; without either, it is printed on standard error.
TEST_F(CheckCli, ExitCodesAndQuestions) {
    const QString fixture = QStringLiteral(TIRVAL_FIXTURES "/checks_valid.json");
    // Questions carry a question mark and a blank in front, while errors are printed as the bare
    // text.
    const QString question = QStringLiteral("? ") + kPortClosed + QLatin1Char('\n');
    const struct {
        QStringList args;
        int code;
        QString err;
    } cases[] = {
        {{fixture, "--port-open"}, 0, ""},
        {{fixture, "--remote"}, 0, ""},
        {{fixture}, 1, question},
        {{fixture, "--yes"}, 0, question},
    };
    // With --yes the question is still printed and only the answer changes, so both runs without a
    // port option expect the same text but different codes.
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err) << c.args.join(' ').toStdString();
    }
}

TEST_F(CheckCli, ValuesReachTheChecksAsGiven) {
    QJsonObject o = valid();
    // One character more than the 50 allowed.
    o[QStringLiteral("ObjName")] = QString(51, QLatin1Char('N'));
    CliRun r = cli({json(o), QStringLiteral("--port-open")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kLongName + QLatin1Char('\n'));

    o = valid();
    o[QStringLiteral("SimCard")] = QStringLiteral("+79161234567");
    // No port option is given, so the port question comes first and --yes carries it. The
    // malformed SIM number is an error, not a question, so --yes cannot get past it and the exit
    // code stays 1.
    r = cli({json(o), QStringLiteral("--yes")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("? ") + kPortClosed + QLatin1Char('\n') + kBadSim + QLatin1Char('\n'));

    // A key error, shown in the window's status line and in a box, is one line here.
    o = valid();
    // toArray returns a copy, so the changed array has to be put back into the object below to
    // have any effect.
    QJsonArray keys = o[QStringLiteral("Keys")].toArray();
    // The valid key with its last byte changed from 01 to 02, which the key check refuses.
    keys[0] = QStringLiteral("E500000001B81C02");
    o[QStringLiteral("Keys")] = keys;
    r = cli({json(o), QStringLiteral("--port-open")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, badKey(1) + QLatin1Char('\n'));
}

TEST_F(CheckCli, DeviceFileAndBadInput) {
    // The same settings as a device file, made by the program's own encoder, so the test needs no
    // binary fixture.
    const QString device = dir.filePath(QStringLiteral("1_01001.dev"));
    QProcess encode;
    encode.start(QStringLiteral(TIRVAL_CLI), {QStringLiteral("image"), QStringLiteral("encode"),
                                              QStringLiteral(TIRVAL_FIXTURES "/checks_valid.json"),
                                              QStringLiteral("-o"), device});
    // Starting the encoder does not wait for it. Both this and its exit code are asserted, because
    // without the finished file the run below would fail for an unrelated reason.
    ASSERT_TRUE(encode.waitForFinished(30000));
    ASSERT_EQ(encode.exitCode(), 0) << encode.readAllStandardError().toStdString();
    // The encoded settings must pass just as their JSON source does, which shows that the checks
    // read either kind of file.
    EXPECT_EQ(cli({device, QStringLiteral("--port-open")}).code, 0);

    // A file that cannot be read gives 1, like a refusal, so the message on standard error is what
    // tells the user the reason.
    const CliRun missing = cli({dir.filePath(QStringLiteral("none.dev"))});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.err.isEmpty());
    // Wrong usage has its own code, 2, whether the file is left out or, as below, a good file
    // comes with an unknown option.
    EXPECT_EQ(cli({}).code, 2);
    EXPECT_EQ(cli({device, QStringLiteral("--bogus")}).code, 2);
}

} // namespace
