// tirval-cli panel read and write against tirval-sim: exit codes, messages, output.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "sim_panel.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    // Raw bytes, because the tests compare them with an encoded image; only standard error is
    // decoded as text.
    QByteArray out;
    QString err;
};

CliRun cli(const QStringList& args, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the test's temporary folder as its home, so its files stay apart from those
    // of other tests.
    env.insert(QStringLiteral("TIRVAL_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIRVAL_CLI), args);
    // The panel process answers only while this one runs its events.
    SimPanel::waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

class PanelCli : public ::testing::Test {
protected:
    // EXPECT is used here because the fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    PanelCli() {
        Settings s = SettingsModel::freshSettings(home.path());
        s.objNum = 4321;
        s.objName = QStringLiteral("Склад 3");
        s.simCard = QStringLiteral("9161234567");
        s.ipAddr[0] = QStringLiteral("10.1.2.3");
        s.apn = QStringLiteral("internet");
        s.arming = Arming::ContactNO;
        // The date is fixed, so the write test has to encode again with today's date before it can
        // compare.
        image = image::encode(s, QStringLiteral("01.02.26")).image;
        file = home.filePath(QStringLiteral("4321.dev"));
        EXPECT_EQ(device_file::write(file, image), QString());
    }
    // Declared first, so the folder exists while the constructor body builds paths in it.
    QTemporaryDir home;
    QByteArray image;
    QString file;
};

TEST_F(PanelCli, ReadWritesTheDeviceFileToStandardOutputOrAFile) {
    SimPanel sim({"--image", file});
    const CliRun toStdout = cli({"panel", "read", sim.path(), "--wait", "5"}, home.path());
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    // The comparison is exact: the image, one CRLF and nothing else may reach standard output.
    EXPECT_EQ(toStdout.out, image + "\r\n");

    // Like a panel on a cable, the virtual one greets each newly opened port.
    const QString out = home.filePath(QStringLiteral("out.dev"));
    const CliRun toFile = cli({"panel", "read", sim.path(), "-o", out, "--wait", "5"}, home.path());
    EXPECT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), image + "\r\n");
}

TEST_F(PanelCli, TheVirtualPanelSendsTheFirstLineOfItsImageFile) {
    // A bare LF ends the first line, even with a CR later in the file.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(image + "\nnot part of it\r\n");
    // Closing flushes the text to disk before the panel process starts and reads it.
    f.close();
    SimPanel sim({"--image", file});
    const CliRun r = cli({"panel", "read", sim.path(), "--wait", "5"}, home.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The count is that of the image alone. Reading on to the CR would add the LF and the 14
    // characters after it, 15 in all.
    EXPECT_TRUE(sim.lines().contains(QStringLiteral("sent %1").arg(image.size())))
        << sim.lines().join('|').toStdString();
}

struct FailCase {
    const char* name;
    QStringList sim;
    QStringList args; // after the port; "FILE" stands for the settings file
    const char* err;  // a line of standard error; PORT stands for the port
};

// PanelCli is already a Test, so the parameter comes in through WithParamInterface; TestWithParam
// would bring a second Test base.
class PanelCliFails : public PanelCli, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PanelCliFails, ExitsOneWithTheReason) {
    const FailCase& c = GetParam();
    SimPanel sim(QStringList{"--image", file} + c.sim);
    // The port goes after the subcommand: {"write", "FILE", "--yes"} becomes panel, write, the
    // port, FILE, --yes, and the next line puts the real path in place of FILE.
    QStringList args = QStringList{"panel", c.args[0], sim.path()} + c.args.mid(1);
    args.replaceInStrings(QStringLiteral("FILE"), file);
    const CliRun r = cli(args, home.path());
    EXPECT_EQ(r.exitCode, 1);
    const QString err = QString::fromUtf8(c.err).replace(QStringLiteral("PORT"), sim.path());
    // Splitting at LF makes the reason match as a whole line, while other lines may stand around
    // it.
    EXPECT_TRUE(r.err.split(QLatin1Char('\n')).contains(err)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelCliFails,
    ::testing::Values(
        FailCase{"ReadStall", {"--stall-after", "100"}, {"read"}, "Ошибка чтения из прибора 101"},
        FailCase{"NoGreeting",
                 {"--greeting", "2525DA"},
                 {"read", "--wait", "1"},
                 "Прибор на порту PORT не прислал приветствие за 1 с"},
        FailCase{"WriteChecksum",
                 {"--bad-checksum"},
                 {"write", "FILE", "--yes"},
                 "Ошибка контрольной суммы"},
        FailCase{
            "WriteOverRequest", {"--over-request"}, {"write", "FILE", "--yes"}, "Ошибка обмена"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PanelCli, WriteSendsTheSettingsWithTodaysDate) {
    const QString saved = home.filePath(QStringLiteral("received.bin"));
    // The requested block sizes include the smallest useful one, an empty one and 255, so the
    // sender must follow the panel's counts and not a fixed size.
    SimPanel sim({"--blocks", "1,7,0,255", "--save", saved});
    const CliRun r = cli({"panel", "write", sim.path(), file}, home.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("Программирование успешно завершено\n"));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    SettingsModel model(home.path());
    // The fixture's image carries a fixed date, so it is decoded into a model and encoded again
    // with today's date; the bytes received must equal that result.
    ASSERT_EQ(image::decodeInto(model, image), QString());
    EXPECT_EQ(f.readAll(), image::encode(model.settings(), image::todayDateText()).image);
    // The command writes no device file of its own.
    EXPECT_FALSE(QFile::exists(device_file::path(home.path(), 1, 4321)));
}

} // namespace
