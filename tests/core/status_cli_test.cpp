// tirval-cli status show, run as a user runs it.
#include "status_example.h"
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The one temporary directory serves both as the directory given to the command and as the place
// for the files a test writes.
struct StatusCliTest : ::testing::Test {
    QTemporaryDir dir;
    CliRun cli(const QStringList& args) { return runCli(dir.path(), args); }
};

// Compared byte for byte with standard output, so the order of the lines and the line break after
// the last one count too.
const QByteArray kExampleLines = "Поставлен на охрану\n"
                                 "Поставлен пользователем 5\n"
                                 "Реле ВЫКЛ.\n"
                                 "Напряжение ИБП 13.3 В\n"
                                 "Уровень GSM = 31\n"
                                 "Время работы 1 сут 0 час 0 мин\n"
                                 "Программирование разрешено\n"
                                 "Прибор закрыт\n"
                                 "V 05.00\n";

TEST_F(StatusCliTest, ShowsATextOrAFileAsThePageDoes) {
    // The record itself stands where a path could stand; the command accepts either.
    const CliRun text = cli({"status", "show", status_example::text()});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_EQ(text.out, kExampleLines);
    EXPECT_EQ(text.err, QString());

    const QString path = QDir(dir.path()).filePath("01001_1 14-12-26 10ч 30м.sts");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line ending after the record must make no difference to what is shown.
    f.write(status_example::text().toLatin1() + "\r\n");
    // Closing writes out the buffered bytes; without it the command could find an empty or partial
    // file.
    f.close();
    // The object number equals the panel's number in the record, so no warning is expected on
    // standard error.
    const CliRun file = cli({"status", "show", path, "--object", "1001"});
    EXPECT_EQ(file.code, 0) << file.err.toStdString();
    EXPECT_EQ(file.out, kExampleLines);
    EXPECT_EQ(file.err, QString());
}

TEST_F(StatusCliTest, JsonHoldsEveryFieldTheLabelsAndTheVoltageColour) {
    // A different object number is only a warning: it goes to standard error, the exit code stays
    // 0, and standard output remains pure JSON.
    const CliRun r = cli({"status", "show", status_example::text(), "--json", "--object", "1002"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QStringLiteral("Номер прибора 1001 не совпадает с номером объекта 1002\n"));
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // The 21 fields of the record plus voltageColour and labels. The total catches a field that is
    // dropped or added without its own check here.
    EXPECT_EQ(o.size(), 23);
    EXPECT_EQ(o["GreenPattern"].toInt(), 0xFFFF);
    EXPECT_EQ(o["ZonePatterns"].toArray().size(), 16);
    EXPECT_EQ(o["ZonePatterns"].toArray()[0].toInt(), 0xFF);
    EXPECT_EQ(o["Armed"].toBool(), true);
    // The JSON carries raw values, not the figures of the labels: 884 is hex 374, which the page
    // shows as 13.3 V, and the uptime of 1440 minutes is the one day of its label.
    EXPECT_EQ(o["UpsVoltage"].toInt(), 884);
    EXPECT_EQ(o["Uptime"].toInt(), 1440);
    EXPECT_EQ(o["DeviceNumber"].toInt(), 1001);
    EXPECT_EQ(o["BypassMask"].toInt(), 2);
    EXPECT_EQ(o["VersionMajor"].toInt(), 5);
    EXPECT_EQ(o["voltageColour"].toString(), "green");
    EXPECT_EQ(o["labels"].toArray().size(), 9);
    EXPECT_EQ(o["labels"].toArray()[8].toString(), "V 05.00");
}

TEST_F(StatusCliTest, WhatIsNotAStatusIsRefused) {
    // Code 1 is for something that can't be read as a status: a text cut short, a missing file, a
    // directory. Code 2 is for a command line that is wrong in itself, such as an object number
    // that isn't a number.
    const std::vector<std::pair<QStringList, int>> cases{
        {{"status", "show", status_example::text().left(100)}, 1},
        {{"status", "show", QDir(dir.path()).filePath("missing.sts")}, 1},
        {{"status", "show", dir.path()}, 1},
        {{"status", "show"}, 2},
        {{"status", "show", status_example::text(), "--object", "x"}, 2},
        {{"status", "list"}, 2},
    };
    for (const auto& [args, code] : cases) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, code) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
    // The message names both the length found and the length needed, so a text cut off on its way
    // can be recognised.
    EXPECT_EQ(cli({"status", "show", status_example::text().left(100)}).err,
              QStringLiteral("Неверный текст статуса: 100 символов вместо 111\n"));
}

} // namespace
