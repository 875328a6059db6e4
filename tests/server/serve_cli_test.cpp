// tirval-cli serve: one line per event on standard output, the end on SIGTERM, and a
// port that cannot be bound.
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The child is started with port 0, so the system picks a free port and its first printed line is
// the only place to learn it. That line has to be read and parsed before curl can be given a URL.
TEST(ServeCli, EventLinesUploadInstalledAndTermination) {
    QTemporaryDir home, scratch;
    Settings s = SettingsModel::freshSettings(home.path());
    s.objNum = 1234;
    s.startCode = 3;
    const QByteArray image = image::encode(s, QStringLiteral("14.12.26")).image + "\r\n";
    const QString upload = QDir(scratch.path()).filePath("upload.dev");
    {
        QFile f(upload);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
    }
    QProcess serve;
    serve.start(TIRVAL_CLI, {"serve", "--listen", "127.0.0.1", "--port", "0", "--folder",
                             home.path(), "--session", "R"});
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    const QString first = QString::fromUtf8(serve.readLine()).trimmed();
    const QRegularExpressionMatch m =
        QRegularExpression("^Сервер слушает порт (\\d+)$").match(first);
    ASSERT_TRUE(m.hasMatch()) << first.toStdString();
    const QString url = QStringLiteral("ftp://127.0.0.1:%1/Temp.dev").arg(m.captured(1));
    QProcess curl;
    curl.start("curl",
               {"-s", "-S", "--max-time", "20", "-u", "Planwork:TRKWFon", "-T", upload, url});
    ASSERT_TRUE(curl.waitForFinished(20000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();

    // curl may exit before the install line is printed, so output is gathered until that line
    // shows or ten seconds pass. Reading under canReadLine leaves a half-arrived line in the
    // buffer for the next round.
    QStringList lines;
    QElapsedTimer t;
    t.start();
    while (!lines.join('\n').contains("Установлен") && t.elapsed() < 10000) {
        serve.waitForReadyRead(200);
        while (serve.canReadLine())
            lines << QString::fromUtf8(serve.readLine()).trimmed();
    }
    const QString target = QDir::toNativeSeparators(device_file::path(home.path(), 3, 1234));
    // The whole list is compared, so an extra line or another order fails too. The 1053 bytes are
    // those of the file built above, the encoded image of 1051 plus CR LF.
    EXPECT_EQ(lines, QStringList({"Соединение с 127.0.0.1", "Вход выполнен: Planwork",
                                  "Принят файл (1053 байт)", "Передача завершена",
                                  "Установлен файл " + target}));
    ::kill(pid_t(serve.processId()), SIGTERM);
    ASSERT_TRUE(serve.waitForFinished(10000));
    // A process that SIGTERM ends by default is reported as CrashExit. NormalExit with code 0
    // therefore shows that serve caught the signal and left by itself.
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
}

TEST(ServeCli, PortTakenExitsWithTheReason) {
    QTemporaryDir home;
    // This listener keeps its port for the whole test, so the bind of the child is certain to
    // collide.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    QProcess serve;
    serve.start(TIRVAL_CLI, {"serve", "--listen", "127.0.0.1", "--port",
                             QString::number(taken.serverPort()), "--folder", home.path()});
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(serve.readAllStandardError()).trimmed(),
              "Could not bind socket. Address and port are already in use.");
    // The reason belongs on standard error alone: a script reading event lines from standard
    // output must not take it for one.
    EXPECT_EQ(serve.readAllStandardOutput(), QByteArray());
}

} // namespace
