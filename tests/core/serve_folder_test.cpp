// tirval-cli serve names the folder it serves before anything else.
#include "support/cli_run.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

#ifdef Q_OS_UNIX
// The command is ended by a signal, as a station ends it.
TEST(ServeFolder, TheFirstLineOnStandardErrorNamesTheFolderServed) {
    QTemporaryDir home;
    QTemporaryDir other;
    const struct {
        QStringList options;
        QString folder;
    } cases[] = {{{}, home.path()}, {{"--folder", other.path()}, other.path()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        qint64 afterMs = -1;
        const CliRun r = runCliUntilSignalled(
            home.path(), QStringList{"serve", "--listen", "127.0.0.1", "--port", "0"} + c.options,
            QStringLiteral("Папка сервера"), SIGTERM, &afterMs);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err.section('\n', 0, 0),
                  QStringLiteral("Папка сервера: ") + QDir::toNativeSeparators(c.folder));
    }
}
#endif

} // namespace
