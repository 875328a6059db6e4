// Runs tirval-cli as a user runs it, with its program folder in home.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct CliRun {
    int code;
    QByteArray out;
    QString err;
};

inline CliRun runCli(const QString& home, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIRVAL_CLI), args);
    // Other processes of the test (a simulator) keep being read while it runs.
    QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(20) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

// The same with a program folder of its own that goes when the run ends.
inline CliRun runCliInFreshHome(const QStringList& args) {
    QTemporaryDir home;
    return runCli(home.path(), args);
}
