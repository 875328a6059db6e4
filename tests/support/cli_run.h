// Runs tirval-cli as a user runs it, with its program folder in home.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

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

#ifdef Q_OS_UNIX
// Runs tirval-cli until its standard error says said, then sends it the signal: the run
// as it ended, and in afterMs how long it went on after the signal (-1: never said).
inline CliRun runCliUntilSignalled(const QString& home, const QStringList& args,
                                   const QString& said, int signal, qint64* afterMs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIRVAL_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TIRVAL_CLI), args);
    QByteArray err;
    QElapsedTimer sinceSignal;
    QDeadlineTimer deadline(30000);
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(20) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        err += p.readAllStandardError();
        if (!sinceSignal.isValid() && QString::fromUtf8(err).contains(said)) {
            sinceSignal.start();
            ::kill(pid_t(p.processId()), signal);
        }
    }
    *afterMs = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
    err += p.readAllStandardError();
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(err)};
}
#endif

// The same with a program folder of its own that goes when the run ends.
inline CliRun runCliInFreshHome(const QStringList& args) {
    QTemporaryDir home;
    return runCli(home.path(), args);
}
