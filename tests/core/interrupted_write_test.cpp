// Writers killed mid-way: a process that writes a device file, a status file, an INI
// file and the firmware image over and over, and appends to a journal, is killed
// (SIGKILL) at random moments; each file is then the old one or the new one, whole, never
// a mix and never empty, and the journal holds whole records only.
#include "support/write_round.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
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

// The journal after a kill: what an earlier check saw is still there as it was, and every
// line after it is a whole record of a round, ending with its line end; check keeps what
// the next check starts from.
struct JournalCheck {
    QByteArray seen; // the journal as the last check left it
    int records = 0; // whole records seen in all
};

void checkJournal(const QString& file, JournalCheck& check, int kill) {
    QByteArray now = contentOf(file);
    if (now == "(missing)")
        now.clear();
    ASSERT_TRUE(now.startsWith(check.seen))
        << "after kill " << kill << ": the journal lost or changed records it held";
    ASSERT_TRUE(now.isEmpty() || now.endsWith('\n'))
        << "after kill " << kill << ": the journal ends in a torn line";
    for (const QByteArray& line : now.mid(check.seen.size()).split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject got = QJsonDocument::fromJson(line).object();
        const int round = got.value(QLatin1String("outcome")).toString().toInt();
        ASSERT_EQ(got, write_round::journalRecord(round).toJson())
            << "after kill " << kill << ": a line of " << line.size() << " bytes is not a record";
        ++check.records;
    }
    // A long journal starts again, so that the checks stay quick.
    if (now.size() > 600 * 1024) {
        QFile::remove(file);
        now.clear();
    }
    check.seen = now;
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
    // A round as this build makes it (the sanitizers slow it several times over), with
    // the journal's first record: the kills fall within the writer's first rounds.
    QElapsedTimer round;
    round.start();
    ASSERT_TRUE(write_round::writeAll(home.path(), 0));
    ASSERT_EQ(write_round::appendJournal(home.path(), 0), QString());
    const int spanUs = int(qMax<qint64>(20'000, 2 * round.nsecsElapsed() / 1000));
    const QStringList files = write_round::files(home.path());
    JournalCheck journal{contentOf(write_round::journalFile(home.path()))};
#ifdef __SANITIZE_ADDRESS__
    // Each start and round of the writer takes several times as long under the sanitizers.
    constexpr int kKills = 100;
#else
    constexpr int kKills = 200;
#endif
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(TIRVAL_WRITE_LOOP), {home.path()});
        ASSERT_TRUE(writer.waitForReadyRead(20000)) << "the writer never got going";
        QThread::usleep(QRandomGenerator::global()->bounded(spanUs));
        ASSERT_EQ(writer.state(), QProcess::Running)
            << "after kill " << kill << ": " << writer.readAllStandardError().toStdString();
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        for (int i = 0; i < files.size(); ++i) {
            const QByteArray now = contentOf(files[i]);
            ASSERT_TRUE(now == whole[0][i] || now == whole[1][i])
                << "after kill " << kill + 1 << ": " << files[i].toStdString() << " holds "
                << now.size() << " bytes beginning " << now.left(16).toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(
            checkJournal(write_round::journalFile(home.path()), journal, kill + 1));
    }
    EXPECT_GT(journal.records, 0) << "the writer never reached its journal";
}

} // namespace
