// The write of the settings refused by the checks before writing, by each kind of
// refusal and by either road: the device file, the panel's journal and the panel are
// left as they were.
#include "database/journal.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "memory_peer.h"
#include "model/settings_model.h"
#include "session/settings_write.h"
#include "support/script_effects.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using Road = settings_write::Road;

// A key of family 01 with a right CRC, as the key table shows it.
const QString kKey = QStringLiteral("E500000001B81C01");

// Passes every check without a question.
void makeValid(Settings& s) {
    s.objName = QStringLiteral("Склад 3");
    s.simCard = QStringLiteral("9161234567");
    s.ipAddr[0] = QStringLiteral("10.1.2.3");
    s.apn = QStringLiteral("internet");
    s.keys[0] = kKey;
}

void stations(Settings& s, std::initializer_list<int> filled) {
    for (int n : filled)
        s.dtmfNum[n - 1] = QStringLiteral("91600000%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contents(const QString& folder) {
    std::map<std::string, std::string> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        out[name.toStdString()] = f.readAll().toStdString();
    }
    return out;
}

struct Refusal {
    const char* what;
    std::function<void(Settings&, checks::Context&)> change;
    const char* last; // the last thing the user is shown: the refusal, or the question
};

// One of each kind of refusal, in the checks' order; each question is answered No.
const Refusal kRefusals[] = {
    {"no channel", [](Settings& s, checks::Context&) { s.ipAddr[0].clear(), s.apn.clear(); },
     "error: Не задан канал передачи сообшений"},
    {"addresses without APN", [](Settings& s, checks::Context&) { s.apn.clear(); },
     "error: Не указан APN"},
    {"no first address",
     [](Settings& s, checks::Context&) { s.ipAddr[0].clear(), s.ipAddr[1] = "10.1.2.4"; },
     "error: Не указан первый IP аддрес GPRS"},
    {"port closed", [](Settings&, checks::Context& c) { c.portOpen = false, c.remote = false; },
     "ask: Порт записи не открыт. Записать в файл?"},
    {"no object name", [](Settings& s, checks::Context&) { s.objName.clear(); },
     "ask: Не указано наименование объекта. Продолжить?"},
    {"no SIM", [](Settings& s, checks::Context&) { s.simCard.clear(); },
     "ask: Не указан номер SIM-карты объекта, дистанционное программирование невозможно. "
     "Продолжить?"},
    {"bad SIM", [](Settings& s, checks::Context&) { s.simCard = "916123456"; },
     "error: Ошибка в номере SIM-карты объекта"},
    {"bad control phone", [](Settings& s, checks::Context&) { s.ctrlNum[2] = "8161234567"; },
     "error: Ошибка в номере телефона управления 3"},
    {"bad station phone", [](Settings& s, checks::Context&) { s.dtmfNum[0] = "123"; },
     "error: Ошибка в номере 1 телефона ПЦН"},
    {"station phones out of order", [](Settings& s, checks::Context&) { stations(s, {2}); },
     "error: Нарушена поcледовательность записи телефонов ПЦН"},
    {"station phone twice",
     [](Settings& s, checks::Context&) {
         stations(s, {1, 2}), s.dtmfNum[1] = s.dtmfNum[0];
     },
     "error: Введены одинаковые номера телефонов ПЦН"},
    {"gap in the keys", [](Settings& s, checks::Context&) { s.keys[2] = kKey; },
     "error: В списке ключей постановки-снятия не должно быть пропусков"},
    {"no keys", [](Settings& s, checks::Context&) { s.keys[0].clear(); },
     "error: Не введены ключи постановки-снятия"},
    {"bad key", [](Settings& s, checks::Context&) { s.keys[0] = "E500000001B81C02"; },
     "error: Ошибка в коде ключа 1"},
    {"bad master key",
     [](Settings& s, checks::Context&) { s.keys[Settings::kMasterRow] = "9161234567"; },
     "error: Ошибка в коде мастер-ключа"},
    {"control phone as a key",
     [](Settings& s, checks::Context&) { s.ctrlNum[3] = "9161111111", s.keys[1] = "9161111111"; },
     "error: Телефон управления 9161111111 нельзя включать в список электронных ключей"},
    {"long name", [](Settings& s, checks::Context&) { s.objName = QString(51, QChar(0x042F)); },
     "error: Слишком длинное имя объкта ( > 50 символов)"},
    {"bad address", [](Settings& s, checks::Context&) { s.ipAddr[7] = "1.2.3.0004"; },
     "error: Некорректный формат IP-адреса ПЦН GPRS"},
    {"long APN", [](Settings& s, checks::Context&) { s.apn = QString(33, 'a'); },
     "error: Слишком длинный APN ( > 32 символов)"},
    {"no APN",
     [](Settings& s, checks::Context&) { s.ipAddr[0].clear(), s.apn.clear(), stations(s, {1}); },
     "ask: Не указан APN, удаленное программирование невозможно. Продолжить?"},
    {"relay fob in board mode",
     [](Settings& s, checks::Context&) {
         s.relayDisabled = true, s.fobs[3] = {"1A2B3C", false, true};
     },
     "error: В режиме \"Табло\" управление реле невожможно."},
    {"detector without an event",
     [](Settings& s, checks::Context&) { s.code[0] = "1A2B3C", s.alarm[7] = 0; },
     "error: Не указано событие для радиоизвещателя зоны  8"},
    {"same radio code",
     [](Settings& s, checks::Context&) { s.fobs[0].code = "00AA11", s.code[4] = "00AA11"; },
     "error: Одинаковые коды радиоизвещателей / брелоков: 00AA11"},
    {"Surgard object number",
     [](Settings& s, checks::Context&) { s.protocol = Protocol::Surgard, s.objNum = 10000; },
     "error: Номер прибора в протоколе Surgard не может быть более 9999"},
    {"Surgard permanent connection",
     [](Settings& s, checks::Context&) { s.protocol = Protocol::Surgard, s.forever = true; },
     "error: Прибор в протоколе Surgard не работает в постоянном коннекте"},
};

class RefusedWrite : public ::testing::TestWithParam<Road::Kind> {};

TEST_P(RefusedWrite, LeavesTheDeviceFileTheJournalAndThePanelAsTheyWere) {
    const Road::Kind kind = GetParam();
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        SettingsModel model(home.path());
        Settings& s = model.data();
        makeValid(s);
        // The panel's device file and journal from an earlier write.
        Settings before = s;
        before.objName = QStringLiteral("Склад 2");
        const QString file = device_file::path(home.path(), s.startCode, s.objNum);
        ASSERT_EQ(device_file::write(file, image::encode(before, "01.02.26").image), QString());
        const QString folder = device_file::folder(home.path());
        ASSERT_EQ(journal::append(folder, s.startCode, s.objNum,
                                  journal::record(journal::cableRoad(), "done", before, {})),
                  QString());
        const std::map<std::string, std::string> filesBefore = contents(folder);
        ASSERT_EQ(filesBefore.size(), 2u);

        // The panel on the cable, that answers nothing; the panel over GPRS, that is told
        // to fetch.
        ScriptedPanel panel;
        PanelPort port;
        port.cable().setByteTimeout(100);
        port.setOpener([&panel](ByteLink& link, const QString& name) {
            link.attach(panel.device(), name);
            return QString();
        });
        const PortGate::Entry pass = QCoro::waitFor(port.enter(PanelPort::Write));
        ASSERT_TRUE(port.open(QStringLiteral("mem")).done());
        int fetches = 0;
        Road road;
        road.kind = kind;
        road.context = {kind == Road::Kind::Gprs, kind == Road::Kind::Cable};
        road.panel = kind == Road::Kind::Cable ? &port : nullptr;
        road.settleMs = 0;
        road.fetch = [&fetches]() -> QCoro::Task<Outcome> {
            ++fetches;
            co_return Outcome();
        };
        c.change(s, road.context);
        ScriptEffects fx; // every question answered No

        const settings_write::Written w =
            QCoro::waitFor(settings_write::write(model, fx, road, {}));
        ASSERT_FALSE(fx.shown.isEmpty());
        EXPECT_EQ(fx.shown.last().toStdString(), c.last);
        EXPECT_FALSE(w.sent);
        EXPECT_TRUE(w.deviceFile.isEmpty());
        EXPECT_EQ(contents(folder), filesBefore) << "the device file and the journal";
        EXPECT_EQ(panel.heard(), QByteArray());
        EXPECT_EQ(fetches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RefusedWrite,
                         ::testing::Values(Road::Kind::Cable, Road::Kind::Gprs), [](const auto& p) {
                             return std::string(p.param == Road::Kind::Cable ? "Cable" : "Gprs");
                         });

} // namespace
