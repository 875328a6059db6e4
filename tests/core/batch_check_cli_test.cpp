// tirval-cli remote batch check: every fault of a plan named on a line of its own, before
// any SMS, and the time a good plan may take.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "image/settings_input.h"
#include "model/settings_model.h"
#include "support/cli_run.h"
#include "support/intel_hex.h"
#include "support/temp_folder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const char* const kHeader = "action,sim,object,start_code,settings,firmware,source\n";

// The settings of panel 2024, start code 3, that pass every check, with changes.
QByteArray settingsJson(const QJsonObject& changes = {}) {
    QJsonArray keys;
    for (int i = 0; i < 17; ++i)
        keys.append(i == 0 ? "E500000001B81C01" : "");
    QJsonObject o{{"ObjNum", 2024},
                  {"StartCode", 3},
                  {"ObjName", "Склад 7"},
                  {"APN", "internet"},
                  {"IP_Addr", QJsonArray{"10.1.2.3", "", "", "", "", "", "", ""}},
                  {"Keys", keys}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        o[it.key()] = it.value();
    return QJsonDocument(o).toJson();
}

struct BatchCheckCli : TempFolder {
    // A path as the command names it, with the system's separators.
    QString shown(const QString& name) { return QDir::toNativeSeparators(path(name)); }
    void SetUp() override {
        write("panel.json", settingsJson());
        write("other.json", settingsJson({{"ObjNum", 2025}}));
        write("nokeys.json", settingsJson({{"Keys", QJsonArray{"", "", "", "", "", "", "", "", "",
                                                               "", "", "", "", "", "", "", ""}}}));
        write("noapn.json", settingsJson({{"APN", ""}}));
        write("fw.hex", hexRecord(0, "\x01\x02\x03") + hexRecord(0, {}, 1));
        QByteArray bad = hexRecord(0, "\x01\x02\x03");
        bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0'; // the checksum's digit
        write("bad.hex", bad + hexRecord(0, {}, 1));
        // The same panel as a device file, in a folder of its own.
        SettingsModel model(dir.path());
        ASSERT_EQ(settings_input::loadJsonFile(path("panel.json"), model), QString());
        const image::EncodeResult r = image::encode(model.settings(), QStringLiteral("14.12.26"));
        ASSERT_TRUE(QDir(dir.path()).mkdir("dev"));
        ASSERT_EQ(device_file::write(path("dev/3_02024.dev"), r.image), QString());
    }
    CliRun check(const QString& plan) {
        return runCli(dir.path(), {"remote", "batch", "check", path(plan)});
    }
};

TEST_F(BatchCheckCli, EachFaultIsItsRowsLine) {
    const QString row = QStringLiteral("Строка 1, SIM 9161112233, объект 2024: ");
    const struct {
        const char* name;
        QByteArray plan;
        QString line;
    } cases[] = {
        {"action.csv", "X,9161112233,2024,3,,,",
         row + "неизвестное действие «X»: ожидается R, W или P"},
        {"other.csv", "W,9161112233,2024,3,other.json,,",
         row + "файл " + shown("other.json") + " — установки другого прибора (объект 2025, код 3)"},
        {"refused.json",
         R"([{"action": "W", "sim": "9161112233", "object": 2024, "start_code": 3,
              "settings": "nokeys.json"}])",
         row + "Не введены ключи постановки-снятия"},
        {"apn.json",
         R"([{"action": "P", "sim": 9161112233, "object": "2024", "start_code": 3,
              "settings": "noapn.json", "firmware": "fw.hex"}])",
         row + "Не указан APN, программирование невозможно"},
        {"checksum.csv", "P,9161112233,2024,3,dev/3_02024.dev,bad.hex,",
         row + "Файл прошивки " + shown("bad.hex") + ", строка 1: CheckSum Error"},
        {"source.json",
         R"([{"action": "R", "sim": "9161112233", "object": 2024, "start_code": 3,
              "source": "10.0.0.256"}])",
         row + "некорректный IP-адрес прибора (source) «10.0.0.256»"},
        {"missing.csv", "W,9161112233,2024,3,dev/3_02025.dev,,",
         row + "Файл " + shown("dev/3_02025.dev") + " не найден"},
        {"sim.csv", "R,916111223,2024,3,,,",
         "Строка 1, SIM 916111223, объект 2024: Ошибка в номере SIM-карты объекта"},
        {"code.csv", "R,9161112233,2024,9,,,", row + "старт-код «9» не является числом от 1 до 7"},
        {"column.csv", "", "В заголовке плана нет столбца «start_code»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header =
            QByteArray(c.name) == "column.csv" ? "action,sim,object\nR,9161112233,2024\n" : kHeader;
        write(c.name, QByteArray(c.name).endsWith(".json") ? c.plan : header + c.plan);
        const CliRun r = check(c.name);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.line + '\n');
    }
}

TEST_F(BatchCheckCli, AGoodPlanMayGoAndSaysHowLongItMayTake) {
    write("good.csv", QByteArray(kHeader) + "R,9161112233,2024,3,,,\n"
                                            "W,9161112233,2024,3,dev/3_02024.dev,,\n"
                                            "P,9161112233,2024,3,panel.json,fw.hex,10.0.0.7\n");
    write("good.json", R"([
        {"action": "R", "sim": "9161112233", "object": 2024, "start_code": 3},
        {"action": "W", "sim": "9161112233", "object": 2024, "start_code": 3,
         "settings": "dev/3_02024.dev"},
        {"action": "P", "sim": "9161112233", "object": 2024, "start_code": 3,
         "settings": "panel.json", "firmware": "fw.hex", "source": "10.0.0.7"}])");
    for (const char* plan : {"good.csv", "good.json"}) {
        SCOPED_TRACE(plan);
        const CliRun r = check(plan);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, QString());
        // The write on the shared call-back address holds it for its wait of 120 s and
        // the hold of 300 s, longer than three SMS 6 s apart and an update's two waits.
        EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(
            QStringLiteral("Строк в плане: 3, все могут идти\n"
                           "Оценка времени: не более 7 мин 0 с (чтение 1, запись 1, "
                           "обновление 1;")))
            << r.out.toStdString();
    }
}

TEST_F(BatchCheckCli, AMissingPlanOrAnUnknownOptionIsAUsageError) {
    for (const QStringList& args : {QStringList{"remote", "batch", "check"},
                                    QStringList{"remote", "batch", "check", "p.csv", "--yes"}}) {
        const CliRun r = runCli(dir.path(), args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Вызов:\n  tirval-cli remote batch check")));
    }
    const CliRun r = runCli(dir.path(), {"remote", "batch", "check", path("none.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("Файл %1 не найден\n").arg(shown("none.csv")));
}

// A run's every malformed option is a usage error, found before anything is made.
TEST_F(BatchCheckCli, AMalformedRunOptionIsAUsageErrorAndMakesNothing) {
    write("good.csv", QByteArray(kHeader) + "R,9161112233,2024,3,,,\n");
    const QStringList base{"remote", "batch", "run", path("good.csv"), "--batch", path("b")};
    const QStringList modem{"--modem", "/dev/null"};
    const QStringList callback{"--callback", "127.0.0.2"};
    const QList<QStringList> bad{
        base + callback,                                         // no modem
        base + modem,                                            // no call-back address
        base + modem + QStringList{"--callback", "127.0.0"},     // not an address
        base + modem + QStringList{"--callback", "1.2.3.4=5.6"}, // nor the local one
        base + modem + callback + QStringList{"--sms-per-minute", "0"},
        base + modem + callback + QStringList{"--wait", "soon"},
        base + modem + callback + QStringList{"--max-failures", "120"},
        base + modem + callback + QStringList{"--attempts", "-1"},
        base + modem + callback + QStringList{"--port", "70000"},
        {"remote", "batch", "resume"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = runCli(dir.path(), args);
        EXPECT_EQ(r.code, 2) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("b")));
    }
    // A folder without a batch is nothing to resume.
    const CliRun none = runCli(dir.path(), {"remote", "batch", "resume", path("dev")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, QStringLiteral("В папке %1 нет пакета\n").arg(shown("dev")));
}

} // namespace
