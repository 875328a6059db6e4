// The differences between two records of settings, and tirval-cli image diff over
// device files and JSON forms.
#include "image/image_codec.h"
#include "image/settings_diff.h"
#include "model/settings_model.h"
#include "model/settings_table.h"
#include "support/cli_run.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Each line is label, value in a and value in b, separated by tabs. An empty value leaves two tabs
// in a row.
QStringList diffLines(const Settings& a, const Settings& b) {
    return settings_diff::lines(settings_diff::between(a, b));
}

TEST(SettingsDiff, NamesEachKindOfChangedSettingWithItsLabel) {
    QTemporaryDir home;
    const Settings base = SettingsModel::freshSettings(home.path());
    EXPECT_EQ(diffLines(base, base), QStringList());
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;
        QString line;
    };
    // Labels of array elements count from one, so ipPort[2] is "Порт 3". The event choice takes
    // its old text from the base record rather than fixing it here, and it needs base.alarm[1] to
    // be other than 0, or there would be no difference to report.
    const std::vector<Case> cases{
        {"number", [](Settings& s) { s.armDelay = 30; }, "Задержка постановки\t0\t30"},
        {"text", [](Settings& s) { s.objName = QStringLiteral("Склад"); },
         "Наим. объекта\t\tСклад"},
        {"flag", [](Settings& s) { s.silent = true; }, "Без сирены\tнет\tда"},
        {"array element", [](Settings& s) { s.ipPort[2] = 3000; }, "Порт 3\t12016\t3000"},
        {"key", [](Settings& s) { s.keys[1] = "0000001A2B3C4D01"; },
         "Электронный ключ 2\t\t0000001A2B3C4D01"},
        {"event choice", [](Settings& s) { s.alarm[1] = 0; },
         "Срабатывание 2\t" + base.eventTexts[base.alarm[1]] + "\t" + base.eventTexts[0]},
        {"phone", [](Settings& s) { s.ctrlNum[2] = "9161234567"; },
         "Тел. управления 3\t\t9161234567"},
        {"choice by name", [](Settings& s) { s.protocol = Protocol::Surgard; },
         "Протокол\tInformer\tSurgard"},
    };
    for (const Case& c : cases) {
        // A fresh copy per case keeps changes from piling up, so exactly one line is expected each
        // time.
        Settings changed = base;
        c.change(changed);
        EXPECT_EQ(diffLines(base, changed), QStringList{c.line}) << c.what;
    }
}

// Every setting of the table, each control of a family (each bit of a mask) on its own,
// changed once: exactly that one difference, or none for what the diff leaves out.
TEST(SettingsDiff, EachControlOfEverySettingIsOneDifference) {
    QTemporaryDir home;
    const Settings base = SettingsModel::freshSettings(home.path());
    // The window's own country code is in neither the image nor the JSON form; the board
    // mode follows from the lamps.
    const QStringList leftOut{"Country", "BoardMode"};
    for (const settings_table::Setting& s : settings_table::all()) {
        if (!s.number && !s.text)
            continue; // a field of the image alone: flags, fillers
        const QString key = QString::fromLatin1(s.key.data(), qsizetype(s.key.size()));
        for (int i = 0; i < s.controls; ++i) {
            Settings changed = base;
            if (s.isText())
                s.setText(changed, i, s.text(base, i) + QLatin1Char('1'));
            else
                s.setNumber(changed, i, s.number(base, i) == 0 ? 1 : 0);
            const QList<settings_diff::Difference> d = settings_diff::between(base, changed);
            const std::string what = s.controlName(i).toStdString();
            if (leftOut.contains(key)) {
                EXPECT_TRUE(d.isEmpty()) << what;
                continue;
            }
            ASSERT_EQ(d.size(), 1) << what;
            EXPECT_EQ(d[0].setting, &s) << what;
            EXPECT_EQ(d[0].index, s.controls == 1 ? -1 : i) << what;
            EXPECT_NE(d[0].a, d[0].b) << what;
        }
    }
}

TEST(SettingsDiff, JsonNamesTheKeyAndTheElementFromOne) {
    Settings a;
    Settings b;
    b.ipPort[2] = 3000;
    // Set after the port but reported before it: the order of differences does not follow the
    // order of assignment.
    b.objNum = 1002;
    const QJsonArray j = settings_diff::toJson(settings_diff::between(a, b));
    ASSERT_EQ(j.size(), 2);
    // Whole objects are compared, so this also checks that a plain setting has no "index" member,
    // while the array element below carries 3 for ipPort[2].
    EXPECT_EQ(
        j[0].toObject(),
        (QJsonObject{
            {"key", "ObjNum"}, {"label", QStringLiteral("Объект")}, {"a", 1001}, {"b", 1002}}));
    EXPECT_EQ(j[1].toObject(), (QJsonObject{{"key", "IP_Port"},
                                            {"index", 3},
                                            {"label", QStringLiteral("Порт 3")},
                                            {"a", 12016},
                                            {"b", 3000}}));
}

struct ImageDiffCli : ::testing::Test {
    QTemporaryDir home;
    QString put(const QString& name, const QByteArray& bytes) {
        QFile f(home.filePath(name));
        // A non-fatal check, because the fatal ASSERT form cannot be used in a function that
        // returns a value. The file is closed when f goes out of scope, so the bytes are on disk
        // before a command reads them.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The device file of s in a layout revision.
    QString device(const QString& name, Settings s, int revision) {
        // The settings come by value, so the caller's record keeps its own revision and can be
        // encoded again in the other one.
        s.layoutRevision = revision;
        const image::EncodeResult r = image::encode(s, QStringLiteral("14.12.26"));
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        // The encoded image has no line end of its own; it is added here to make the image a
        // complete first line.
        return put(name, r.image + "\r\n");
    }
    CliRun diff(const QStringList& args) {
        return runCli(home.path(), QStringList{"image", "diff"} + args);
    }
};

TEST_F(ImageDiffCli, AcrossRevisionsOnlyRealDifferencesAreNamed) {
    Settings s = SettingsModel::freshSettings(home.path());
    s.objName = QStringLiteral("Склад");
    s.ctrlNum[0] = "9161234567";
    s.ipAddr[1] = "10.0.0.2";
    s.ipAddr[6] = "10.0.0.7"; // revision 0 has no seventh server: never a difference
    s.apn = "internet";
    const QString rev0 = device("a.dev", s, 0);
    const QString rev1 = device("b.dev", s, 1);
    // Changed after the first two files were written, so the third differs from the second by the
    // APN alone.
    s.apn = "gprs";
    const QString rev1Changed = device("c.dev", s, 1);

    // The exit code tells the outcome: 0 for no differences, 1 for some, 2 when the comparison
    // could not be made. Two revisions of the same settings still give 1, since the version and
    // the revision itself differ.
    const CliRun same = diff({rev0, rev1});
    EXPECT_EQ(same.code, 1) << same.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(same.out),
              QStringLiteral("Версия\tV05.00\tV05.01\nРевизия образа\t0\t1\n"));
    EXPECT_EQ(diff({rev1, rev1}).code, 0);
    EXPECT_EQ(diff({rev1, rev1}).out, "");

    const CliRun changed = diff({rev0, rev1Changed});
    // Just the end is checked, because the version and revision lines come first here too.
    EXPECT_TRUE(QString::fromUtf8(changed.out).endsWith("APN\tinternet\tgprs\n"))
        << changed.out.toStdString();

    // A JSON form against the device file it describes.
    const QString json = put("b.json", "{\"LayoutRevision\": 1, \"ObjName\": \"Склад\", "
                                       "\"CtrlNum\": [\"9161234567\",\"\",\"\",\"\",\"\",\"\","
                                       "\"\",\"\",\"\",\"\"], \"APN\": \"gprs\"}");
    // The form gives revision 1, so no revision difference is expected. Settings it leaves out,
    // such as the object number, must not show up either, which the count of four below checks.
    const CliRun fromJson = diff({json, rev1Changed, "--json"});
    EXPECT_EQ(fromJson.code, 1) << fromJson.err.toStdString();
    const QJsonArray d = QJsonDocument::fromJson(fromJson.out).array();
    // A JSON form holds no version nor date of an image; the servers differ.
    ASSERT_EQ(d.size(), 4) << fromJson.out.toStdString();
    EXPECT_EQ(d[0]["key"].toString(), "Version");
    EXPECT_EQ(d[1]["key"].toString(), "When");
    // The servers set in the device file but not in the form: ipAddr[1] is labelled 2 and
    // ipAddr[6] has index 7. The seventh is reported this time because both sides are of revision
    // 1.
    EXPECT_EQ(d[2]["label"].toString(), QStringLiteral("IP адрес 2"));
    EXPECT_EQ(d[2]["b"].toString(), "10.0.0.2");
    EXPECT_EQ(d[3]["index"].toInt(), 7);
}

TEST_F(ImageDiffCli, UsageAndUnreadableFilesExitTwo) {
    const QString good = device("a.dev", Settings(), 1);
    const QString empty = put("empty.dev", "");
    // The argument lists cover too few files, too many, an empty file, a missing one and an
    // unknown option. The readable file comes first, so a refusal is due to what follows it.
    for (const QStringList& args :
         {QStringList{good}, QStringList{good, good, good}, QStringList{good, empty},
          QStringList{good, "none.dev"}, QStringList{good, good, "--frob"}}) {
        const CliRun r = diff(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        // Nothing may reach standard output on failure, not even a partial list, so a script
        // cannot take it for a result.
        EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
    }
    // The message must name the file that could not be read, since two were given.
    EXPECT_TRUE(diff({good, empty}).err.contains("empty.dev"));
}

} // namespace
