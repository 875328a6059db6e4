// The console demo of the run command: every step succeeds against the virtual
// installation, on a folder of its own that goes with it.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ConsoleDemo, EveryStepSucceedsOnAFolderOfItsOwnThatGoesWithIt) {
    // The user's own program folder, which the demo must leave alone.
    QTemporaryDir home;
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home.path());
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(TIRVAL_CLI), {QStringLiteral("demo")});
    ASSERT_TRUE(demo.waitForFinished(280000));
    const QStringList lines =
        QString::fromUtf8(demo.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    const QString all = lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                        QString::fromUtf8(demo.readAllStandardError());
    EXPECT_EQ(demo.exitCode(), 0) << all.toStdString();

    // A heading, one line per step, a summary.
    ASSERT_GE(lines.size(), 3) << all.toStdString();
    const QStringList steps = lines.mid(1, lines.size() - 2);
    const QStringList expected = {"Чтение прибора по кабелю",
                                  "Изменение настройки",
                                  "Запись в прибор по кабелю",
                                  "Повторное чтение по кабелю",
                                  "Команда «S»",
                                  "Поиск прибора 3_2024 в папке Device",
                                  "Чтение по GPRS",
                                  "Запись по GPRS",
                                  "Чтение по кабелю после записи по GPRS"};
    ASSERT_EQ(steps.size(), expected.size()) << all.toStdString();
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].startsWith(QStringLiteral("%1. ").arg(i + 1) + expected[i]))
            << steps[i].toStdString();
        EXPECT_TRUE(steps[i].endsWith(QStringLiteral("— выполнено"))) << steps[i].toStdString();
    }
    // What was written by cable is what GPRS read, and the other way round.
    EXPECT_TRUE(steps[3].contains(QStringLiteral("«Склад 7 (демо)»"))) << steps[3].toStdString();
    EXPECT_TRUE(steps[6].contains(QStringLiteral("«Склад 7 (демо)»"))) << steps[6].toStdString();
    EXPECT_TRUE(steps[8].contains(QStringLiteral("«Склад 7 (GPRS)»"))) << steps[8].toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("все 9 шагов выполнены")));

    const QRegularExpressionMatch folder =
        QRegularExpression(QStringLiteral("в папке (\\S+):")).match(lines.first());
    ASSERT_TRUE(folder.hasMatch()) << lines.first().toStdString();
    EXPECT_FALSE(QDir(folder.captured(1)).exists());
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

} // namespace
