// Commands of a logged-in panel that the exchange server refuses, through tirval-cli serve
// and a raw FTP dialogue.
#include "exchange/exchange_rules.h"
#include "serve_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The replies to lines, one per line, the greeting first.
QStringList talk(quint16 port, const QStringList& lines) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral(TIRVAL_SERVER_TESTS "/ftp_client.py"), "talk", "127.0.0.1",
                        QString::number(port)} +
                lines);
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(ServeCommands, RetrWithoutAFileNameGets501AndNoTransfer) {
    QTemporaryDir home;
    // A firmware image to serve, so that a fetch taken for one would have something to send.
    QFile firmware(exchange::firmwareFile(home.path()));
    ASSERT_TRUE(firmware.open(QIODevice::WriteOnly));
    firmware.write(QByteArray(512, 'F'));
    firmware.close();
    ServeProcess server(home.path(), QStringLiteral("P"));
    ASSERT_NE(server.port(), 0);

    const QStringList replies =
        talk(server.port(), {"USER Planwork", "PASS TRKWFon", "PASV", "RETR", "RETR ", "QUIT"});
    QStringList codes;
    for (const QString& r : replies)
        codes << r.left(3);
    EXPECT_EQ(codes, QString("220 331 230 227 501 501 221").split(' '))
        << replies.join('\n').toStdString();
    ASSERT_TRUE(server.said(QStringLiteral("Передача завершена")));
    EXPECT_TRUE(server.lines().filter(QStringLiteral("Отправлен файл")).isEmpty())
        << server.lines().join('\n').toStdString();
}

} // namespace
