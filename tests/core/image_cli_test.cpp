// tirval-cli image show / encode, run as a user runs them.
#include "support/cli_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Runs the program inside a temporary folder that is removed together with the fixture, including
// what the program wrote there.
struct ImageCliTest : ::testing::Test {
    QTemporaryDir dir;

    CliRun cli(const QStringList& args) { return runCli(dir.path(), args); }
    // Opening for writing empties an existing file, so a loop can reuse one name. The QFile closes
    // on return, which puts the content on disk before the program is started with the path.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
};

TEST_F(ImageCliTest, EncodeDefaultsThenShowThemBack) {
    const QString json = file("empty.json", "{}");
    const CliRun stdoutRun = cli({"image", "encode", json, "--date", "14.12.2026"});
    ASSERT_EQ(stdoutRun.code, 0) << stdoutRun.err.toStdString();
    EXPECT_EQ(stdoutRun.out.size(), 1053);
    EXPECT_TRUE(stdoutRun.out.startsWith("050103E9114.12.2026^"));
    EXPECT_TRUE(stdoutRun.out.endsWith("00000000\r\n"));

    const QString dev = QDir(dir.path()).filePath("1_01001.dev");
    ASSERT_EQ(cli({"image", "encode", json, "-o", dev, "--date", "14.12.2026"}).code, 0);
    QFile f(dev);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stdoutRun.out);

    const CliRun show = cli({"image", "show", dev, "--json"});
    ASSERT_EQ(show.code, 0) << show.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(show.out).object();
    EXPECT_EQ(o["Version"].toString(), "V05.01");
    EXPECT_EQ(o["When"].toString(), "14.12.2026");
    EXPECT_EQ(o["ObjNum"].toInt(), 1001);
    EXPECT_EQ(o["Alarm"].toArray()[0].toInt(), 98);

    const CliRun listing = cli({"image", "show", dev});
    ASSERT_EQ(listing.code, 0);
    EXPECT_TRUE(listing.out.contains(QString("Срабатывание 1: 98 ТРЕВОГА ЗОНЫ 1\n").toUtf8()));
}

// "image show" names each setting as "image diff" (and the window) does.
TEST_F(ImageCliTest, ShowNamesTheSettingsAsDiffDoes) {
    const QString a = file("a.json", "{}");
    const QString b = file("b.json", R"({"ObjNum": 4200, "ObjName": "Дача", "SimCard": "9161234567",
        "CtrlNum": ["", "", "9160000003", "", "", "", "", "", "", ""], "Silent": true})");
    const CliRun diff = cli({"image", "diff", a, b});
    ASSERT_EQ(diff.code, 1) << diff.err.toStdString();
    const QString dev = QDir(dir.path()).filePath("b.dev");
    ASSERT_EQ(cli({"image", "encode", b, "-o", dev}).code, 0);
    const QStringList shown = QString::fromUtf8(cli({"image", "show", dev}).out).split('\n');
    const QStringList lines = QString::fromUtf8(diff.out).trimmed().split('\n');
    EXPECT_EQ(lines.size(), 5);
    for (const QString& line : lines) {
        const QStringList f = line.split('\t'); // label, A, B
        ASSERT_EQ(f.size(), 3) << line.toStdString();
        EXPECT_TRUE(shown.contains(f[0] + ": " + f[2])) << line.toStdString();
    }
}

TEST_F(ImageCliTest, EncodeTakesOnlyRealDates) {
    const QString json = file("empty.json", "{}");
    const struct {
        const char* date;
        int code;
    } cases[] = {{"14.12.2026", 0}, {"29.02.2024", 0}, {"1.2.26", 0},     {"31.02.2026", 2},
                 {"29.02.2025", 2}, {"32.01.2026", 2}, {"14.13.2026", 2}, {"завтра", 2}};
    for (const auto& c : cases) {
        const CliRun r = cli({"image", "encode", json, "--date", QString::fromUtf8(c.date)});
        EXPECT_EQ(r.code, c.code) << c.date;
        if (c.code == 2) {
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(
                r.err.startsWith(QStringLiteral("tirval-cli: --date: '%1' не является датой")
                                     .arg(QString::fromUtf8(c.date))))
                << r.err.toStdString();
        }
    }
}

TEST_F(ImageCliTest, EncodeTakesTheJsonForm) {
    // Settings left out keep their defaults, but an array is given whole, hence the 16 lamps and
    // 16 fobs although one of each matters here.
    const QString json = file("s.json", R"({"Protocol": "Surgard", "ObjNum": 42, "ObjName": "Дача",
        "Lamp": [false,false,true,false,false,false,false,false,false,false,false,false,false,false,false,false],
        "Fobs": [{"Code":"1A2B3C","Panic":true,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false},{"Code":"","Panic":false,"Relay":false},
                 {"Code":"","Panic":false,"Relay":false}]})");
    const QString dev = QDir(dir.path()).filePath("out.dev");
    // The date may also have one-digit day and month and a two-digit year.
    const CliRun r = cli({"image", "encode", json, "-o", dev, "--date", "1.2.26"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject o =
        QJsonDocument::fromJson(cli({"image", "show", dev, "--json"}).out).object();
    EXPECT_EQ(o["Protocol"].toString(), "Surgard");
    EXPECT_EQ(o["ObjNum"].toInt(), 42);
    EXPECT_EQ(o["ObjName"].toString(), "Дача");
    // BoardMode is not in the JSON. It follows from the third lamp being set.
    EXPECT_TRUE(o["BoardMode"].toBool());
    // The ninth row is empty although the JSON does not mention it, because the protocol is
    // Surgard.
    EXPECT_EQ(o["SendOrder"].toArray()[8].toString(), "");
    EXPECT_EQ(o["Fobs"].toArray()[0].toObject()["Code"].toString(), "1A2B3C");
    EXPECT_TRUE(o["Fobs"].toArray()[0].toObject()["Panic"].toBool());
}

TEST_F(ImageCliTest, RefusalsExitOneAndWriteNothing) {
    const QString out = QDir(dir.path()).filePath("never.dev");
    // Covers an unknown name, a wrong JSON type, an array that is too short, numbers out of range,
    // the caret that ends texts in the image, an unknown protocol, and input that is no JSON
    // object. 10000 is refused because Surgard object numbers end at 9999.
    const struct {
        const char* json;
        const char* names;
    } cases[] = {
        {R"({"Colour": 1})", "Colour"},
        {R"({"ObjNum": "1001"})", "ObjNum"},
        {R"({"CtrlNum": ["9161234567"]})", "CtrlNum"},
        {R"({"ObjNum": 40000})", "ObjNum"},
        {R"({"Protocol": "Surgard", "ObjNum": 10000})", "ObjNum"},
        {R"({"Autotest_M": 60})", "Autotest_M"},
        {R"({"ObjName": "a^b"})", "ObjName"},
        {R"({"Protocol": "Contact ID"})", "Protocol"},
        {R"([1, 2])", "JSON"},
        {R"({"ObjNum": )", "JSON"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli({"image", "encode", file("bad.json", c.json), "-o", out});
        EXPECT_EQ(r.code, 1) << c.json;
        EXPECT_TRUE(r.err.contains(c.names)) << c.json << " -> " << r.err.toStdString();
        // The message ends with its own line end, so one newline means one line.
        EXPECT_EQ(r.err.count('\n'), 1) << "one line";
        EXPECT_FALSE(QFile::exists(out)) << c.json;
    }
}

TEST_F(ImageCliTest, ShowRefusesBadFilesAndUsageErrorsExitTwo) {
    // The version is refused although the file is far too short for an image, so the user hears
    // the more useful reason.
    const CliRun wrong = cli({"image", "show", file("v4.dev", "0401\r\n")});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.err.trimmed(),
              "Несоответствие версии прибора 04.01 версии программатора 05.01");
    EXPECT_EQ(cli({"image", "show", file("empty.dev", "")}).code, 1);
    EXPECT_EQ(cli({"image", "show", QDir(dir.path()).filePath("missing.dev")}).code, 1);

    // A wrong command line gives 2, whereas a file that cannot be shown gives 1. Asking for help
    // is a success.
    EXPECT_EQ(cli({"image", "show"}).code, 2);
    EXPECT_EQ(cli({"image", "frobnicate"}).code, 2);
    EXPECT_EQ(cli({"image", "encode", "x.json", "--colour"}).code, 2);
    EXPECT_EQ(cli({"image", "--help"}).code, 0);
    EXPECT_EQ(cli({"--help"}).code, 0);
}

TEST_F(ImageCliTest, ShowReadsOnlyRegularFiles) {
#ifndef Q_OS_WIN // Windows has neither FIFOs in folders nor /dev
    const QString fifo = QDir(dir.path()).filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    const struct {
        QString path;
        const char* says;
    } cases[] = {
#ifndef Q_OS_WIN
        {"/dev/zero", "не является обычным файлом"}, // once read without end
        {fifo, "не является обычным файлом"},        // once waited for a writer forever
#endif
        {dir.path(), "папка, а не файл"},
        {QDir(dir.path()).filePath("missing.dev"), "не найден"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli({"image", "show", c.path});
        EXPECT_EQ(r.code, 1) << c.path.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
}

TEST_F(ImageCliTest, OutputIsWrittenOnlyWhereItCanBeWrittenWhole) {
    const QString json = file("s.json", "{}");
    const QString fifo = QDir(dir.path()).filePath("fifo");
#ifndef Q_OS_WIN
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    const QString missing = QDir(dir.path()).filePath("no/such/folder");
    const struct {
        QString out;
        const char* says;
    } cases[] = {
        {missing + "/x.dev", "не существует"},
        {dir.path(), "папка, а не файл"},
#ifndef Q_OS_WIN
        {fifo, "не обычный файл"},
        {"/proc/version", "нельзя создать файл"},
#endif
    };
    for (const auto& c : cases) {
        const CliRun r = cli({"image", "encode", json, "-o", c.out});
        EXPECT_EQ(r.code, 1) << c.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("No such file")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("no"))) << "no folder is made";
    EXPECT_FALSE(QFileInfo(fifo).isFile()) << "the FIFO is not replaced";
}

TEST_F(ImageCliTest, JsonWithAByteOrderMarkIsJsonWhateverItsName) {
    // The complaint about Colour proves that the content was parsed as JSON, with the three byte
    // order mark bytes and the blank skipped. The names have a matching, a foreign and no
    // extension, so the content must decide.
    for (const char* name : {"bom.json", "bom.txt", "bom"}) {
        const CliRun r = cli({"image", "check", file(name, "\xEF\xBB\xBF {\"Colour\": 1}")});
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_TRUE(r.err.contains("Colour")) << name << ": " << r.err.toStdString();
    }
}

} // namespace
