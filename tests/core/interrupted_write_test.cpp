// Writers killed mid-way: a process that writes a device file, a status file, an INI
// file and the firmware image over and over is killed (SIGKILL) at random moments; each
// file is then the old one or the new one, whole, never a mix and never empty.
#include "support/write_round.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

TEST(InterruptedWrite, LeavesTheOldFileOrTheNewOneWhole) {
    // The two contents of every file, as the same writes leave them when not interrupted.
    QList<QList<QByteArray>> whole(2);
    for (int k = 0; k < 2; ++k) {
        QTemporaryDir reference;
        write_round::writeHexFiles(reference.path());
        ASSERT_TRUE(write_round::writeAll(reference.path(), k));
        for (const QString& file : write_round::files(reference.path()))
            whole[k] << contentOf(file);
    }

    QTemporaryDir home;
    write_round::writeHexFiles(home.path());
    ASSERT_TRUE(write_round::writeAll(home.path(), 0));
    const QStringList files = write_round::files(home.path());
    constexpr int kKills = 200;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(TIRVAL_WRITE_LOOP), {home.path()});
        ASSERT_TRUE(writer.waitForReadyRead(20000)) << "the writer never got going";
        // A moment within its first rounds of writes (a round takes a few milliseconds).
        QThread::usleep(QRandomGenerator::global()->bounded(8000));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        for (int i = 0; i < files.size(); ++i) {
            const QByteArray now = contentOf(files[i]);
            ASSERT_TRUE(now == whole[0][i] || now == whole[1][i])
                << "after kill " << kill + 1 << ": " << files[i].toStdString() << " holds "
                << now.size() << " bytes beginning " << now.left(16).toStdString();
        }
    }
}

} // namespace
