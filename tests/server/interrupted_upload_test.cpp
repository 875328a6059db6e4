// The exchange server killed in the middle of a panel's upload and started again: the
// panel's device file is the old one or the uploaded one, whole, and never a part of the
// upload; the server started again installs the next upload.
#include "database/device_database.h"
#include "image/device_file.h"
#include "image/image_codec.h"
#include "model/settings_model.h"
#include "serve_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray deviceFileOf(const QString& home, const QString& name) {
    Settings s = SettingsModel::freshSettings(home);
    s.objNum = 1234;
    s.startCode = 3;
    s.objName = name;
    return image::encode(s, QStringLiteral("14.12.26")).image + "\r\n";
}

// A panel's control connection, command by command.
class Panel {
public:
    explicit Panel(quint16 port) {
        control_.connectToHost(QHostAddress::LocalHost, port);
        reply(); // the greeting
    }
    QByteArray command(const QByteArray& line) {
        control_.write(line + "\r\n");
        return reply();
    }
    QByteArray reply() {
        while (!control_.canReadLine() && control_.waitForReadyRead(5000)) {
        }
        return control_.readLine().trimmed();
    }
    // Logs in, opens a passive data connection and starts the upload.
    bool startUpload(QTcpSocket& data) {
        if (!command("USER Planwork").startsWith("331") ||
            !command("PASS TRKWFon").startsWith("230"))
            return false;
        command("TYPE I");
        const QByteArray pasv = command("PASV");
        const QRegularExpressionMatch m =
            QRegularExpression("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)")
                .match(QString::fromLatin1(pasv));
        if (!m.hasMatch())
            return false;
        data.connectToHost(QHostAddress::LocalHost,
                           quint16(m.captured(5).toInt() * 256 + m.captured(6).toInt()));
        if (!data.waitForConnected(5000))
            return false;
        return command("STOR Temp.dev").startsWith("150");
    }

private:
    QTcpSocket control_;
};

TEST(InterruptedUpload, LeavesTheOldDeviceFileAndTheServerInstallsAgainOnceRestarted) {
    QTemporaryDir home;
    const QByteArray old = deviceFileOf(home.path(), QStringLiteral("Старый"));
    const QByteArray upload = deviceFileOf(home.path(), QStringLiteral("Новый"));
    const QString target = device_file::path(home.path(), 3, 1234);
    ASSERT_EQ(device_file::write(target, old.chopped(2)), QString());
    const auto deviceFolder = [&] { return device_db::search(device_file::folder(home.path())); };

    // Killed with nothing, a part, and all but the last byte of the upload sent.
    for (const int sent : {0, 500, int(upload.size()) - 1}) {
        ServeProcess server(home.path());
        ASSERT_NE(server.port(), 0);
        Panel panel(server.port());
        QTcpSocket data;
        ASSERT_TRUE(panel.startUpload(data)) << sent;
        data.write(upload.left(sent));
        ASSERT_TRUE(data.waitForBytesWritten(5000) || sent == 0);
        QThread::msleep(100);
        server.kill();
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old) << sent;
        EXPECT_EQ(deviceFolder(), QStringList{QFileInfo(target).fileName()}) << sent;
    }

    // Started again, the server takes a whole upload.
    ServeProcess server(home.path());
    Panel panel(server.port());
    QTcpSocket data;
    ASSERT_TRUE(panel.startUpload(data));
    data.write(upload);
    ASSERT_TRUE(data.waitForBytesWritten(5000));
    data.disconnectFromHost();
    EXPECT_TRUE(panel.reply().startsWith("226"));
    panel.command("QUIT");
    EXPECT_TRUE(server.said("Установлен файл"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), upload);
}

} // namespace
