// tirval-cli remote against tirval-sim's modem and its panel on GPRS: a write, a read and
// a firmware update end to end, a time-out of each, and a failed SMS.
#include "sim_modem.h"
#include "support/cli_run.h"
#include "support/free_port.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The name is made from panel.json below: StartCode 2, then ObjNum 1234 padded to five digits.
const QString kDevice = QStringLiteral("Device/2_01234.dev");

// Gives each test its own folder, a free port and the input files. The simulator and the
// tirval-cli process share only the modem's path and that port: the program serves the exchange on
// it and the simulated panel connects to it, so both must be given the same number.
class RemoteCli : public ::testing::Test {
protected:
    QTemporaryDir home;
    quint16 port = 0;
    // Null until startSim(), which has to come before remoteArgs() and simSaid(). Declared after
    // home, so it is destroyed before the folder is.
    std::unique_ptr<SimModem> sim;

    void SetUp() override {
        port = freeTestPort();
        ASSERT_NE(port, 0);
        QDir(home.path()).mkpath("Device");
        // One server address, an access point, a name and one key are filled in, enough for the
        // checks before a write to pass.
        write("panel.json",
              R"({"ObjNum": 1234, "StartCode": 2, "APN": "internet", "ObjName": "Склад 3",
                             "IP_Addr": ["10.1.2.3", "", "", "", "", "", "", ""],
                             "Keys": ["E500000001B81C01", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""]})");
        // A single record of 16 data bytes. Length 10 and data sum 78 make 88 hex, so the checksum
        // is 100 - 88 = 78.
        write("fw.hex", ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
    }
    void write(const QString& name, const QByteArray& text) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString path(const QString& name) const { return QDir(home.path()).filePath(name); }
    void startSim(QStringList options = {}) {
        // A second call in one test replaces the simulator, and with it the panel's state and the
        // printed lines, but keeps the port.
        sim = std::make_unique<SimModem>(options << "--ftp-port" << QString::number(port)
                                                 << "--reply-delay"
                                                 << "0");
        ASSERT_FALSE(sim->path().isEmpty());
    }
    bool simSaid(const QString& line) {
        // The simulator prints from its own process, so its line may come after the command has
        // ended; hence the wait of up to 3 s. The whole line has to match.
        return SimPanel::waitFor([&] { return sim->lines().contains(line); }, 3000);
    }
    QStringList remoteArgs(QStringList args) const {
        args << "--modem" << sim->path() << "--sim"
             << "9161234567"
             << "--ip"
             << "127.0.0.1"
             << "--port" << QString::number(port) << "--folder" << home.path();
        return QStringList{"remote"} + args;
    }
    CliRun remote(const QStringList& args) { return runCli(home.path(), remoteArgs(args)); }
};

TEST_F(RemoteCli, WriteReadAndUpdateEndToEnd) {
    startSim();
    CliRun r = remote({"write", path("panel.json"), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QDir::toNativeSeparators(path(kDevice)).toUtf8());
    EXPECT_TRUE(r.err.contains("Передача завершена"));
    EXPECT_TRUE(simSaid("sms +79161234567 W127.0.0.1"));

    // The panel took the settings as its own: a read brings them back.
    QFile::remove(path(kDevice));
    // It has to be the same simulator: a fresh one is object 2024 with start code 3, and its
    // settings would be saved under another name.
    r = remote({"read"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QDir::toNativeSeparators(path(kDevice)).toUtf8());
    EXPECT_TRUE(QFile::exists(path(kDevice)));

    r = remote({"firmware", path("fw.hex"), path("panel.json"), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(simSaid("sms +79161234567 P127.0.0.1"));
    // 16 is the size of the image built from the one data record of fw.hex.
    EXPECT_TRUE(simSaid("gprs fetched Firmware.fmw 16")) << sim->lines().join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(path("Firmware.fmw")));
    QFile device(path(kDevice));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Opened without text translation, so the bytes count as stored: the 1051 of the image and two
    // more, 1053 in all.
    EXPECT_EQ(device.readAll().size(), 1051 + 2) << "saved in revision 1";
}

TEST_F(RemoteCli, TimeOutsAndAFailedSmsExitOne) {
    startSim({"--gprs-never"});
    for (QStringList args :
         {QStringList{"write", path("panel.json"), "--yes"}, QStringList{"read"},
          QStringList{"firmware", path("fw.hex"), path("panel.json"), "--yes"}}) {
        // args is a copy for each round, so the wait is added to this command only and first()
        // still names it.
        const CliRun r = remote(args << "--wait"
                                     << "1");
        EXPECT_EQ(r.code, 1) << args.first().toStdString();
        EXPECT_TRUE(r.err.contains("Время ожидания истекло")) << r.err.toStdString();
        // The device file's path is printed on success; after a time-out standard output stays
        // empty, even for a write.
        EXPECT_TRUE(r.out.isEmpty());
    }

    startSim({"--no-prompt"});
    // The write that timed out above has already left this file; without removing it the check
    // below would prove nothing about the failed SMS.
    QFile::remove(path(kDevice));
    CliRun r = remote({"write", path("panel.json"), "--yes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Ошибка посылки SMS")) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(kDevice))) << "the device file is kept";

    // A wrong line checksum: said, and nothing is sent.
    write("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F79\r\n");
    // Counted before and after, so the result does not depend on what the simulator printed
    // earlier.
    const int sent = sim->lines().filter(QRegularExpression("^sms ")).size();
    r = remote({"firmware", path("bad.hex"), path("panel.json"), "--yes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("CheckSum Error")) << r.err.toStdString();
    EXPECT_EQ(sim->lines().filter(QRegularExpression("^sms ")).size(), sent);
}

// A panel whose download of the firmware breaks has not been updated: the update waits
// on to its end and keeps the image.
TEST_F(RemoteCli, ACutFirmwareDownloadFailsAndKeepsTheImage) {
    startSim({"--gprs-cut", "8"});
    const CliRun r =
        remote({"firmware", path("fw.hex"), path("panel.json"), "--yes", "--wait", "3"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Время ожидания истекло")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Передача прервана")) << r.err.toStdString();
    EXPECT_TRUE(SimPanel::waitFor(
        [&] {
            return !sim->lines()
                        .filter(QRegularExpression("^gprs cut Firmware.fmw \\d+ 426$"))
                        .isEmpty();
        },
        3000))
        << sim->lines().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(path("Firmware.fmw")));
}

#ifdef Q_OS_UNIX
// Ctrl+C ends a session that waits for its panel at once, as the window's cancel does:
// exit 1 and a line that says so, no time-out.
TEST_F(RemoteCli, AnInterruptEndsTheWaitingSession) {
    startSim({"--gprs-never"});
    qint64 afterMs = -1;
    const CliRun r =
        runCliUntilSignalled(home.path(), remoteArgs({"read"}),
                             "Чтение параметров. Ожидание соединения...", SIGINT, &afterMs);
    ASSERT_GE(afterMs, 0) << r.err.toStdString();
    EXPECT_LT(afterMs, 3000);
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\nОжидание отменено\n")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Время ожидания истекло"));
    EXPECT_TRUE(r.out.isEmpty());
    // The server ends with the command, once: it does not listen anew first.
    EXPECT_EQ(r.err.count("Сервер слушает порт"), 1) << r.err.toStdString();
    EXPECT_EQ(r.err.count("Сервер остановлен"), 1) << r.err.toStdString();
}
#endif

TEST_F(RemoteCli, UsageErrors) {
    // Needed even though no session runs, because remoteArgs() reads the simulator's path.
    startSim();
    // Exit code 2 means a wrong command line, 1 a session that failed. The cases are an unknown
    // action, a write without its settings file and a read without a modem.
    EXPECT_EQ(runCli(home.path(), {"remote", "erase"}).code, 2);
    EXPECT_EQ(remote({"write"}).code, 2);
    EXPECT_EQ(runCli(home.path(), {"remote", "read", "--sim", "9161234567"}).code, 2);
}

} // namespace
